// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

//! Read-only access to one file of the local store, for programs that browse it beside the client.
//! The file is never created, written or switched to another journal mode; a reader waits a little
//! for a writer instead of failing, and never keeps a statement open between calls.
class StoreReader
{
public:
    enum class Status {
        Ok,
        Missing, //!< no such file
        Damaged, //!< not a database, or a table is missing
        Busy, //!< the writer kept the file locked for longer than the busy timeout
    };

    explicit StoreReader(const QString &file, int busyTimeoutMs = 2000);
    ~StoreReader();
    StoreReader(const StoreReader &) = delete;
    StoreReader &operator=(const StoreReader &) = delete;

    //! Opens the file read-only and checks that it is a database holding the given table.
    bool open(const QString &requiredTable = QString());
    void close();
    bool isOpen() const;

    //! Runs a prepared statement with bound values and hands every row to onRow; onRow returns
    //! false to stop early. False (with status and errorString set) when the statement fails.
    bool forEach(const QString &sql, const QVariantList &values, const std::function<bool(sqlite3_stmt *)> &onRow);
    //! Every row as column texts.
    QList<QStringList> rows(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);

    Status status() const;
    QString errorString() const;
    QString file() const;

    //! Text of one column as SQLite's text conversion gives it (blobs read as text).
    static QString text(sqlite3_stmt *stmt, int column);
    //! The same as UTF-8 bytes, cut at the first NUL as SQLite's text functions see it.
    static QByteArray bytes(sqlite3_stmt *stmt, int column);

private:
    void fail(int rc);

    QString m_file;
    int m_busyTimeoutMs;
    sqlite3 *m_pDb = nullptr;
    Status m_status = Status::Ok;
    QString m_error;
};
