// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "storereader.h"
#include "store_debug.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>

// Only stores the path and timeout; nothing touches the file until open() is called.
StoreReader::StoreReader(const QString &file, int busyTimeoutMs)
    : m_file(file)
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

StoreReader::~StoreReader()
{
    // Closing here releases the connection when a reader is destroyed while still open.
    close();
}

QString StoreReader::file() const
{
    return m_file;
}

StoreReader::Status StoreReader::status() const
{
    return m_status;
}

QString StoreReader::errorString() const
{
    return m_error;
}

bool StoreReader::isOpen() const
{
    return m_pDb != nullptr;
}

void StoreReader::close()
{
    if (m_pDb) {
        sqlite3_close(m_pDb);
        m_pDb = nullptr;
    }
}

void StoreReader::fail(int rc)
{
    // Masking the low byte reduces an extended result code to its primary code, so
    // SQLITE_BUSY_SNAPSHOT (517) counts as SQLITE_BUSY (5) and becomes Status::Busy.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        m_status = Status::Busy;
    } else if (primary == SQLITE_CANTOPEN && !QFileInfo::exists(m_file)) {
        m_status = Status::Missing;
    } else {
        m_status = Status::Damaged;
    }
    // With an open connection its message is more specific; before the connection exists only the
    // generic text for the code is available.
    m_error = m_pDb ? QString::fromUtf8(sqlite3_errmsg(m_pDb)) : QString::fromUtf8(sqlite3_errstr(rc));
    qCWarning(KZEMVIK_STORE).noquote() << "reading" << m_file << "failed:" << m_error;
}

bool StoreReader::open(const QString &requiredTable)
{
    // Reopening drops any earlier connection and resets status and error, so a previous failure
    // does not leak into this attempt.
    close();
    m_status = Status::Ok;
    m_error.clear();
    // An empty path or a directory is reported as Missing before SQLite is asked to open anything.
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile()) {
        m_status = Status::Missing;
        m_error = QStringLiteral("no such file");
        return false;
    }
    // A URI with mode=ro: SQLite neither creates the file nor writes to it, not even a journal.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(m_file).absoluteFilePath()).toEncoded() + "?mode=ro";
    const int rc = sqlite3_open_v2(uri.constData(), &m_pDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
        // SQLite can hand back a handle even when the open fails, so it is released here after
        // fail() has read its message.
        close();
        return false;
    }
    // A writer's lock makes each statement retry for up to m_busyTimeoutMs before it fails and
    // sets Status::Busy.
    sqlite3_busy_timeout(m_pDb, m_busyTimeoutMs);
    // Reading the schema is what tells a database from any other file.
    bool found = requiredTable.isEmpty();
    // With no table required, found is already true and the result does not matter; the query then
    // only shows that the file parses as a database. NOCASE lets "users" match "USERS".
    const bool ok = forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE;"),
                            {requiredTable.isEmpty() ? QStringLiteral("sqlite_master") : requiredTable},
                            [&found](sqlite3_stmt *) {
                                found = true;
                                // One matching row is enough, so stepping stops at the first.
                                return false;
                            });
    // forEach has already set status and error, for example Damaged when the file is not a
    // database.
    if (!ok) {
        close();
        return false;
    }
    if (!found) {
        m_status = Status::Damaged;
        m_error = QStringLiteral("no table %1").arg(requiredTable);
        close();
        return false;
    }
    return true;
}

bool StoreReader::forEach(const QString &sql, const QVariantList &values, const std::function<bool(sqlite3_stmt *)> &onRow)
{
    if (!m_pDb) {
        // Keeps an earlier failure's status; a reader that was never opened reports Missing.
        m_status = m_status == Status::Ok ? Status::Missing : m_status;
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_pDb, utf8.constData(), utf8.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
        sqlite3_finalize(stmt);
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        // Only Int and LongLong are bound as integers; every other value, including doubles, bools
        // and an invalid QVariant, is bound as its text.
        if (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because text is destroyed at
            // the end of this iteration.
            rc = sqlite3_bind_text(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail(rc);
            sqlite3_finalize(stmt);
            return false;
        }
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!onRow(stmt)) {
            // Stopping early on request counts as success, so the check below sees SQLITE_DONE.
            rc = SQLITE_DONE;
            break;
        }
    }
    // Any code other than SQLITE_DONE, such as BUSY once the timeout has run out, is a failure.
    if (rc != SQLITE_DONE) {
        fail(rc);
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_finalize(stmt);
    return true;
}

QList<QStringList> StoreReader::rows(const QString &sql, const QVariantList &values, bool *ok)
{
    QList<QStringList> out;
    const bool done = forEach(sql, values, [&out](sqlite3_stmt *stmt) {
        QStringList row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            row.append(text(stmt, c));
        }
        out.append(row);
        return true;
    });
    // Lets a caller tell a failed query from one that simply returned no rows.
    if (ok) {
        *ok = done;
    }
    return out;
}

QString StoreReader::text(sqlite3_stmt *stmt, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    // An SQL NULL gives a null QString; the byte count keeps text past an embedded NUL, so "a\0b"
    // gives three characters.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt, column)) : QString();
}

QByteArray StoreReader::bytes(sqlite3_stmt *stmt, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!data) {
        return QByteArray();
    }
    const int size = sqlite3_column_bytes(stmt, column);
    // Unlike text(), the result stops at the first NUL: "a\0b" gives "a".
    const void *nul = std::memchr(data, 0, size_t(size));
    return QByteArray(data, nul ? int(static_cast<const char *>(nul) - data) : size);
}
