// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "weblinks.h"
#include "memoaddress.h"

#include "buddy.h"
#include "protocol_debug.h"
#include "settings.h"

#include <QDesktopServices>
#include <QDir>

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
// The same page with no further query values.
QUrl portalCode(const QString &code)
{
    return portalCode(code, {});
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

QUrl portalCode(const QString &code, const QList<QPair<QString, QString>> &values)
{
    QUrl url = onHost(Settings::portalHost(), QStringLiteral("/index.php"));
    // The code is percent-encoded like each value, so a "&" in it arrives as "%26" and cannot
    // start a key of its own.
    QString query = QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
    for (const auto &value : values) {
        query += QLatin1Char('&') + value.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value.second));
    }
    // The text is already percent-encoded here, so it is handed over in strict mode rather than
    // passed through another round of encoding.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl memberProfile(const QString &handle, const QString &ticket)
{
    return portalCode(QStringLiteral("F009"), {{QStringLiteral("t"), ticket}, {QStringLiteral("param"), handle}});
}

QUrl buddyProfile(const Buddy &buddy, const QString &ticket)
{
    return memberProfile(buddy.handle, ticket);
}

QUrl buddyMiniKivra(const Buddy &buddy, const QString &ticket)
{
    // The main page is used only when the flag is set and its parameter is non-empty; otherwise
    // "D024" goes with the buddy's kivraId.
    const bool mainPage = buddy.mainPageState && !buddy.mainPageParam.isEmpty();
    return portalCode(mainPage ? QStringLiteral("D012") : QStringLiteral("D024"),
                      {{QStringLiteral("t"), ticket}, {QStringLiteral("param"), mainPage ? buddy.mainPageParam : buddy.kivraId}});
}

QString memoRecipient(const Buddy &buddy)
{
    return memoRecipient(buddy.name, buddy.loginId);
}

QString memoRecipient(const QString &name, const QString &id)
{
    // A name cannot end its quotes or its entry and so name somebody else.
    return MemoAddress::entry(name, id);
}

QUrl mavreloMain()
{
    return portalCode(QStringLiteral("D007"));
}

QUrl ownMiniKivra(bool mainPageState, const QString &mainPageParam, const QString &mvCmn, const QString &ticket)
{
    // Unlike buddyMiniKivra, the main page is chosen on the flag alone, even when mainPageParam is
    // empty.
    if (mainPageState) {
        return portalCode(QStringLiteral("D011"), {{QStringLiteral("t"), ticket}, {QStringLiteral("param"), mainPageParam}});
    }
    return portalCode(QStringLiteral("D023"), {{QStringLiteral("t"), ticket}, {QStringLiteral("param"), mvCmn}});
}

QUrl freeSms(const QString &ticket, const QString &userId, const QString &mobile1, const QString &mobile2)
{
    // The four fields are joined into one string and then encoded as a single "param" value:
    // ticket "T", ID "u" and mobiles "1" and "2" give "TICKET=T&ID=u&mobile=1|2", whose "&" and
    // "=" travel as "%26" and "%3D".
    const QString account =
        QStringLiteral("TICKET=") + ticket + QStringLiteral("&ID=") + userId + QStringLiteral("&mobile=") + mobile1 + QLatin1Char('|') + mobile2;
    return portalCode(QStringLiteral("G047"), {{QStringLiteral("param"), account}});
}

void open(const QUrl &url)
{
    // A browser that cannot be started is only logged; callers get no result either way.
    if (!QDesktopServices::openUrl(url)) {
        qCDebug(KZEMVIK_PROTOCOL) << "could not open" << url.toDisplayString();
    }
}

void openDownloadFolder()
{
    QString dir = Settings::downPath();
    // An unset "Down_Path" falls back to the home directory, so something always opens.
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
