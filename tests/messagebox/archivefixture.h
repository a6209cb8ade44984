// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"
#include "sqlitedb.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

//! A user's data directory written the way the client writes it: through the client's own store.
struct ArchiveFixture {
    QTemporaryDir root;
    QString directory;
    SQLiteDB store;

    ArchiveFixture()
    {
        // Gives the data directory a user-ID name under the temporary root, with the memodata and
        // chatdata folders the stores are opened in.
        directory = root.path() + QStringLiteral("/demo@zemvik.example");
        QDir().mkpath(directory + QStringLiteral("/memodata"));
        QDir().mkpath(directory + QStringLiteral("/chatdata"));
        store.openMemoStore(directory + QStringLiteral("/memodata/"));
        store.openChatStore(directory + QStringLiteral("/chatdata/"));
        store.openUserStore(directory + QLatin1Char('/'));
        // Two users, so list senders can be shown by name rather than by ID.
        store.rewriteUserTable(QVector<SQLiteDB::User>{{QStringLiteral("demo@zemvik.example"), QStringLiteral("데모"), QStringLiteral("데모")},
                                                       {QStringLiteral("kim@zemvik.example"), QStringLiteral("김민수"), QStringLiteral("민수")}});
    }

    //! The rows `BODYDATA LIKE '%q%' ESCAPE '\'` gives, as (store, MID), sorted.
    std::vector<std::pair<int, qint64>> likeRows(const QString &query) const
    {
        // Backslashes are escaped first, so the escapes added next for "%" and "_" are not
        // doubled. For example, "50%_x" becomes "50\%\_x" and then "%50\%\_x%".
        QString pattern = query;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        std::vector<std::pair<int, qint64>> rows;
        const MessageArchive files(directory);
        // Queries every store index below MessageSourceCount with the same pattern.
        for (int s = 0; s < MessageSourceCount; ++s) {
            StoreReader reader(files.file(MessageSource(s)));
            reader.open();
            reader.forEach(QStringLiteral("SELECT MID FROM %1 WHERE BODYDATA LIKE ? ESCAPE '\\';").arg(MessageArchive::table(MessageSource(s))),
                           {pattern},
                           [&rows, s](sqlite3_stmt *stmt) {
                               rows.emplace_back(s, sqlite3_column_int64(stmt, 0));
                               return true;
                           });
        }
        // Sorting by store and then MID makes comparisons independent of store order and row
        // order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
