// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "weblinks.h"

#include "buddy.h"
#include "protocol_debug.h"
#include "settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrlQuery>

namespace
{
QUrl onHost(const QString &host, const QString &path)
{
    QUrl url(QStringLiteral("http://") + host);
    url.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    return url;
}
}

namespace WebLinks
{
QUrl portalCode(const QString &code)
{
    QUrl url = onHost(Settings::portalHost(), QStringLiteral("/index.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), code);
    url.setQuery(query);
    return url;
}

QUrl webPage(const QString &path)
{
    return onHost(Settings::webHost(), path);
}

QUrl mavreloPage(const QString &path)
{
    return onHost(Settings::mavreloHost(), path);
}

QUrl portalHome()
{
    return onHost(Settings::portalHost(), QString());
}

QUrl buddyProfile(const Buddy &buddy, const QString &ticket)
{
    QUrl url = portalCode(QStringLiteral("F009"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("t"), ticket);
    query.addQueryItem(QStringLiteral("param"), buddy.handle);
    url.setQuery(query);
    return url;
}

QUrl buddyMiniKivra(const Buddy &buddy, const QString &ticket)
{
    const bool mainPage = buddy.mainPageState && !buddy.mainPageParam.isEmpty();
    QUrl url = portalCode(mainPage ? QStringLiteral("D012") : QStringLiteral("D024"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("t"), ticket);
    query.addQueryItem(QStringLiteral("param"), mainPage ? buddy.mainPageParam : buddy.kivraId);
    url.setQuery(query);
    return url;
}

QString memoRecipient(const Buddy &buddy)
{
    return QLatin1Char('"') + buddy.name + QStringLiteral("\" <") + buddy.loginId + QLatin1Char('>');
}

void open(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url)) {
        qCDebug(KZEMVIK_PROTOCOL) << "could not open" << url.toDisplayString();
    }
}

void openDownloadFolder()
{
    QString dir = Settings::downPath();
    if (dir.isEmpty()) {
        dir = QDir::homePath();
    }
    open(QUrl::fromLocalFile(dir));
}

void openPortalCode(const QString &code)
{
    open(portalCode(code));
}
}
