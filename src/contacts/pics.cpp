// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "pics.h"

#include "contacts_debug.h"

#include <QFileInfo>
#include <QPixmapCache>
#include <QStandardPaths>

namespace Pics
{
QString path(const QString &name)
{
    // An installed copy under the generic data locations is preferred; the source tree is tried
    // only when none is found.
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kzemvik/pics/") + name);
    if (!installed.isEmpty()) {
        return installed;
    }
    const QString source = QStringLiteral(KZEMVIK_SOURCE_PICS_DIR "/") + name;
    if (QFileInfo::exists(source)) {
        return source;
    }
    qCDebug(KZEMVIK_CONTACTS) << "picture not found:" << name;
    return QString();
}

QString directory()
{
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kzemvik/pics"), QStandardPaths::LocateDirectory);
    if (!installed.isEmpty()) {
        return installed + QLatin1Char('/');
    }
    const QString source = QStringLiteral(KZEMVIK_SOURCE_PICS_DIR);
    // Both branches add the trailing slash, so callers can append a file name directly.
    return QFileInfo(source).isDir() ? source + QLatin1Char('/') : QString();
}

QPixmap pixmap(const QString &name)
{
    const QString file = path(name);
    QPixmap pm;
    if (file.isEmpty()) {
        return pm;
    }
    // The cache is keyed by the resolved full path, so the file is read from disk only while the
    // cache holds no entry for that path.
    if (!QPixmapCache::find(file, &pm)) {
        pm.load(file);
        QPixmapCache::insert(file, pm);
    }
    return pm;
}
}
