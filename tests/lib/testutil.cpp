// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "testutil.h"

#include <QFile>

#include <sqlite3.h>

namespace TestUtil
{
// Returns the path fixed at build time through the ZEMVIK_LOCALSERVICE_PATH macro; nothing is
// looked up at run time.
QString localServicePath()
{
    return QStringLiteral(ZEMVIK_LOCALSERVICE_PATH);
}

// Takes the number after "VmRSS:"; for example, "VmRSS:\t  12345 kB" trims to "12345 kB", and its
// first word gives 12345. A pid of 0 or below, an unreadable file or a file without that line
// gives 0.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

QStringList queryRows(const QString &file, const char *sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    // A failed open can still leave a handle in db, so it is closed before returning the empty
    // list.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < columns; ++i) {
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
            }
            // A row with the values 1 and abc becomes "1|abc".
            rows << values.join(QLatin1Char('|'));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}
}
