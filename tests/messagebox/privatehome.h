// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDir>
#include <QTemporaryDir>

//! Points HOME and the XDG directories of this test process at a fresh directory of its own, so
//! tests running side by side never read each other's data. Call before anything looks them up.
inline QString usePrivateHome()
{
    static QTemporaryDir home;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        qputenv(name, QFile::encodeName(dir));
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    return home.path();
}
