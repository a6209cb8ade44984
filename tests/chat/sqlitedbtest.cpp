// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sqlitedb.h"
#include "buddy.h"
#include "buddylist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// Each test works in a fresh directory tree made by init(), so databases from one test never carry
// over to the next.
class SQLiteDBTest : public QObject
{
    Q_OBJECT
private:
    // Holds every test's tree and is removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    // Memo and chat stores live in their own subdirectories; the user store is opened on the base
    // directory itself.
    QString m_memo;
    QString m_chat;
    QString m_user;

    //! Names of the tables and indexes of a file, read with a connection of our own.
    static QStringList schemaOf(const QString &file)
    {
        SQLiteDB reader;
        QStringList names;
        // sqlite_master also lists the indexes SQLite creates by itself; ORDER BY name gives a
        // sorted list to compare against.
        const auto rows = reader.query(file, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name;"));
        for (const QStringList &row : rows) {
            names.append(row.value(0));
        }
        return names;
    }

    // Opens the three stores on the paths init() prepared.
    void openAll(SQLiteDB &store)
    {
        QVERIFY(store.openMemoStore(m_memo));
        QVERIFY(store.openChatStore(m_chat));
        QVERIFY(store.openUserStore(m_user));
    }

private Q_SLOTS:
    void init()
    {
        // The temporary directory is created with the object; if that failed, no test can run.
        QVERIFY(m_dir.isValid());
        // A millisecond stamp names a new base per test; the trailing slash is needed because file
        // names are appended directly to these paths.
        const QString base = m_dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('/'));
        m_memo = base + QStringLiteral("memodata/");
        m_chat = base + QStringLiteral("chatdata/");
        m_user = base;
        // mkpath also creates the base, which the user store uses; the store directories must
        // exist before opening.
        QVERIFY(QDir().mkpath(m_memo));
        QVERIFY(QDir().mkpath(m_chat));
    }

    void createsEverySchema()
    {
        SQLiteDB store;
        openAll(store);
        // Four indexes that each of the three message tables is expected to carry.
        const QStringList memoIndexes{QStringLiteral("IDX_DATE"),
                                      QStringLiteral("IDX_ISDELETED"),
                                      QStringLiteral("IDX_ISPREINSERTED"),
                                      QStringLiteral("IDX_PAGELIST")};
        QCOMPARE(schemaOf(store.memoFolderFile()), QStringList{QStringLiteral("FOLDER")});
        QCOMPARE(schemaOf(store.chatFolderFile()), QStringList{QStringLiteral("FOLDER")});
        QCOMPARE(schemaOf(store.chatCountFile()), QStringList{QStringLiteral("TB_CHAT_RANKING")});
        // A message table also has the autoindex SQLite makes for a UNIQUE or non-integer PRIMARY
        // KEY column and sqlite_sequence for AUTOINCREMENT; QStringList::sort is case-sensitive
        // like SQLite's binary ORDER BY, so "IDX_" names sort before lowercase ones.
        auto expect = [&](const QString &table) {
            QStringList names = memoIndexes;
            names << QStringLiteral("sqlite_autoindex_%1_1").arg(table) << QStringLiteral("sqlite_sequence") << table;
            names.sort();
            return names;
        };
        QCOMPARE(schemaOf(store.inboxFile()), expect(QStringLiteral("tb_local_inbox")));
        // The outbox table's declared name is mixed-case, and the autoindex name follows that
        // spelling.
        QCOMPARE(schemaOf(store.outboxFile()), expect(QStringLiteral("TB_local_outbox")));
        QCOMPARE(schemaOf(store.chatFile()), expect(QStringLiteral("tb_local_chat")));
        QCOMPARE(schemaOf(store.userFile()),
                 (QStringList{QStringLiteral("IDX_EMAIL"),
                              QStringLiteral("IDX_NAME"),
                              QStringLiteral("IDX_NICK"),
                              QStringLiteral("sqlite_autoindex_tb_user_1"),
                              QStringLiteral("tb_user")}));
        // Directory listings count every file, so each store directory is expected to hold exactly
        // three after opening.
        QCOMPARE(QDir(m_memo).entryList(QDir::Files).size(), 3);
        QCOMPARE(QDir(m_chat).entryList(QDir::Files).size(), 3);

        // A second sign-in keeps what is there.
        QVERIFY(store.insertOutboxMemo(QStringLiteral("me"), QStringLiteral("you"), QStringLiteral("kept")));
        // A second instance opening the same paths must reuse the existing tables, not recreate
        // them, so the row inserted through the first survives.
        SQLiteDB again;
        openAll(again);
        // SQLite identifiers are case-insensitive, so the lowercase table name reaches the
        // mixed-case table.
        QCOMPARE(again.query(again.outboxFile(), QStringLiteral("SELECT BODYDATA FROM tb_local_outbox;")), SQLiteDB::Rows{QStringList{QStringLiteral("kept")}});
    }

    void schemaCheckedByTable()
    {
        // An empty file (say, left by an interrupted first run) still gets its tables.
        QFile empty(m_memo + QStringLiteral("local_inbox.db"));
        // A zero-byte file opens as an empty SQLite database, and the per-table check then creates
        // the missing tables in it.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        SQLiteDB store;
        QVERIFY(store.openMemoStore(m_memo));
        QVERIFY(schemaOf(store.inboxFile()).contains(QStringLiteral("tb_local_inbox")));
        // The created table takes a write, not just appears in the schema.
        QVERIFY(store.storeInboxMemo(QStringLiteral("id1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("hi"), QStringLiteral("1")));
    }

    void failedSchemaLeavesNothingHalfDone()
    {
        // A file that is not a database cannot get a schema; the failure is reported.
        QFile junk(m_memo + QStringLiteral("local_outbox.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' have no SQLite header, so every statement on this file fails.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        SQLiteDB store;
        // Failure comes back both as the return value and as a lastError message.
        QVERIFY(!store.openMemoStore(m_memo));
        QVERIFY(!store.lastError().isEmpty());
        // The other files of the store were still set up.
        QVERIFY(schemaOf(store.inboxFile()).contains(QStringLiteral("tb_local_inbox")));
        // The outbox file is still junk, so writes to it keep failing.
        QVERIFY(!store.insertOutboxMemo(QStringLiteral("me"), QStringLiteral("you"), QStringLiteral("x")));
    }

    void storesTextExactly_data()
    {
        QTest::addColumn<QString>("text");
        // Quotes, semicolons and comment markers are kept verbatim only if values are bound as
        // parameters rather than pasted into the SQL.
        QTest::newRow("quotes and semicolons") << "it's; DROP TABLE tb_local_inbox; --'\"";
        QTest::newRow("Korean lines") << "안녕하세요\n반갑습니다\n또 만나요";
        QTest::newRow("percent and NUL-free control") << "100% \t\r\n?";
    }

    void storesTextExactly()
    {
        QFETCH(QString, text);
        SQLiteDB store;
        openAll(store);
        // The id holds an apostrophe and the first three characters of the text, so the key is
        // quoted too and each row gets its own id.
        const QString id = QStringLiteral("id'") + text.left(3);
        QVERIFY(store.storeInboxMemo(id, QStringLiteral("o'neil@x"), QStringLiteral("a;b"), text, QStringLiteral("1")));
        QCOMPARE(store.readInboxMemo(id), (SQLiteDB::Rows{{QStringLiteral("o'neil@x"), QStringLiteral("a;b"), text}}));
        const auto size = store.query(store.inboxFile(), QStringLiteral("SELECT SIZE FROM tb_local_inbox WHERE UUID=?;"), {id});
        // SIZE holds the length in UTF-16 units, the same count QString::length() gives.
        QCOMPARE(size.value(0).value(0).toInt(), text.length());

        QVERIFY(store.insertOutboxMemo(QStringLiteral("me"), QStringLiteral("x'y"), text));
        // The outbox UUID is generated by the store, so it is read back before the row is looked
        // up by it.
        const auto out = store.query(store.outboxFile(), QStringLiteral("SELECT UUID, RUSER, BODYDATA FROM tb_local_outbox;"));
        QCOMPARE(out.size(), 1);
        QCOMPARE(store.readOutboxMemo(out.at(0).at(0)), (SQLiteDB::Rows{{QStringLiteral("me"), QStringLiteral("x'y"), text}}));

        // The recipient list is one string, semicolons and apostrophe included.
        QVERIFY(store.insertChatLog(QStringLiteral("a@x;b'@x"), text));
        const auto chat = store.query(store.chatFile(), QStringLiteral("SELECT UUID, BODYDATA, SIZE, MSGTYPE FROM tb_local_chat;"));
        QCOMPARE(chat.size(), 1);
        // mid(1) skips the generated UUID; query returns every value as text, so SIZE is compared
        // as a number string.
        QCOMPARE(chat.at(0).mid(1), (QStringList{text, QString::number(text.length()), QStringLiteral("chat")}));
        QCOMPARE(store.readChatUsers(chat.at(0).at(0)), SQLiteDB::Rows{QStringList{QStringLiteral("a@x;b'@x")}});

        QVERIFY(store.deleteInboxMemo(id));
        QVERIFY(store.readInboxMemo(id).isEmpty());
        // Nothing else went.
        QCOMPARE(store.query(store.inboxFile(), QStringLiteral("SELECT COUNT(*) FROM tb_local_inbox;")).value(0).value(0), QStringLiteral("0"));
    }

    void subject_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("subject");
        // The subject is the first line with more than one character: empty and one-character
        // lines are skipped, and with none left the subject is empty.
        QTest::newRow("first line") << "hello\nworld"
                                    << "hello";
        QTest::newRow("single character first") << "a\n\nbb\ncc"
                                                << "bb";
        QTest::newRow("none") << "a\nb\n"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void subject()
    {
        QFETCH(QString, body);
        // subjectOf is static and needs no open store.
        QTEST(SQLiteDB::subjectOf(body), "subject");
    }

    void outboxRows()
    {
        SQLiteDB store;
        openAll(store);
        // A fixed clock makes DATE predictable, and both inserts get the same stamp.
        store.setClock([] {
            return QDateTime(QDate(2026, 5, 6), QTime(21, 8, 9));
        });
        // The first line of this body is a single character, so the subject comes from the second
        // line.
        QVERIFY(store.insertOutboxMemo(QStringLiteral("me"), QStringLiteral("a;b"), QStringLiteral("x\nsubject line")));
        QVERIFY(store.insertOutboxMemo(QStringLiteral("me"), QStringLiteral("a;b"), QStringLiteral("second")));
        const auto rows = store.query(store.outboxFile(),
                                      QStringLiteral("SELECT UUID, DATE, SUBJECT, MSGTYPE, UNREAD, CONFIRM, ISPREINSERTED, ISDELETED, RESERVED "
                                                     "FROM tb_local_outbox ORDER BY MID;"));
        QCOMPARE(rows.size(), 2);
        // Each insert gets its own UUID.
        QVERIFY(rows.at(0).at(0) != rows.at(1).at(0));
        // 36 characters: 32 hex digits and four hyphens, with no braces.
        QCOMPARE(rows.at(0).at(0).size(), 36);
        QVERIFY(!rows.at(0).at(0).contains(QLatin1Char('{')));
        // DATE is the clock's time as yyyyMMddhhmmss, 14 digits.
        QCOMPARE(rows.at(0).at(1), QStringLiteral("20260506210809"));
        QCOMPARE(rows.at(1).at(1), rows.at(0).at(1));
        // Defaults of a sent memo: type "text", UNREAD 1, the three flags 0, and a NULL RESERVED
        // that comes back as an empty string.
        QCOMPARE(rows.at(0).mid(2),
                 (QStringList{QStringLiteral("subject line"),
                              QStringLiteral("text"),
                              QStringLiteral("1"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QString()}));
    }

    void unreadCount()
    {
        SQLiteDB store;
        openAll(store);
        bool ok = false;
        // An empty inbox gives 0 with ok true; a failure also gives 0, and only ok tells them
        // apart.
        QCOMPARE(store.countUnreadMemos(&ok), 0);
        QVERIFY(ok);
        QVERIFY(store.storeInboxMemo(QStringLiteral("m1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("one"), QStringLiteral("1")));
        QVERIFY(store.storeInboxMemo(QStringLiteral("m2"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("two"), QStringLiteral("0")));
        // A memo from the web is a key/value map; keys it lacks leave their columns empty or
        // derived.
        QMap<QString, QString> web{{QStringLiteral("uuid"), QStringLiteral("w1")},
                                   {QStringLiteral("content"), QStringLiteral("가나다")},
                                   {QStringLiteral("recv_date"), QStringLiteral("20260101000000")}};
        QVERIFY(store.insertInboxMemo(web));
        QCOMPARE(store.countUnreadMemos(), 2);
        const auto row = store.query(store.inboxFile(), QStringLiteral("SELECT SUSER, DATE, SIZE, BODYDATA FROM tb_local_inbox WHERE UUID='w1';"));
        // SUSER is absent, so it comes back empty; DATE is taken from recv_date and SIZE is
        // computed from the three-character content.
        QCOMPARE(row, (SQLiteDB::Rows{{QString(), QStringLiteral("20260101000000"), QStringLiteral("3"), QStringLiteral("가나다")}}));
    }

    void failuresAreReported()
    {
        SQLiteDB store;
        openAll(store);
        QVERIFY(store.storeInboxMemo(QStringLiteral("same"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1")));
        // A second row with the same UUID breaks the table's uniqueness, and the error is reported
        // with a "SQL error: " prefix.
        QVERIFY(!store.storeInboxMemo(QStringLiteral("same"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("1")));
        QVERIFY(store.lastError().startsWith(QLatin1String("SQL error: ")));
        // A flag value that is not a plain number is rejected instead of stored.
        QVERIFY(!store.storeInboxMemo(QStringLiteral("n"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("1; x")));
        QVERIFY(!store.execute(store.inboxFile(), QStringLiteral("SELEKT 1;")));
        bool ok = true;
        // ok starts true so the check proves query() sets it to false on failure.
        QVERIFY(store.query(store.inboxFile(), QStringLiteral("SELECT nothing FROM nowhere;"), {}, &ok).isEmpty());
        QVERIFY(!ok);
        // executeAll fails as a whole when any statement in the list fails, here the first.
        QVERIFY(!store.executeAll(store.inboxFile(), {QStringLiteral("SELEKT 1;"), QStringLiteral("SELECT 1;")}));

        // A store that was never opened fails every call; the count falls back to 0 with ok false.
        SQLiteDB unset;
        QVERIFY(!unset.insertChatLog(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(unset.countUnreadMemos(&ok), 0);
        QVERIFY(!ok);
        // SQLite cannot create a file in a missing directory, and the message starts with "Can't
        // open database: ".
        QVERIFY(!unset.openMemoStore(m_dir.filePath(QStringLiteral("no/such/dir/"))));
        QVERIFY(unset.lastError().startsWith(QLatin1String("Can't open database: ")));
    }

    void queryIndex()
    {
        SQLiteDB store;
        openAll(store);
        // Parameters are QVariants, so strings and integers can be bound in one statement, here
        // two rows at once.
        QVERIFY(store.execute(store.chatCountFile(),
                              QStringLiteral("INSERT INTO TB_CHAT_RANKING VALUES (?, ?), (?, ?);"),
                              {QStringLiteral("17"), 3, QStringLiteral("5"), 1}));
        // rowIndex maps the first column, read as an integer, to the row's position: ordered by
        // count descending, 17 (count 3) is row 0 and 5 (count 1) is row 1.
        const auto rows = store.query(store.chatCountFile(), QStringLiteral("SELECT USERID, CHATCOUNT FROM TB_CHAT_RANKING ORDER BY CHATCOUNT DESC;"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(store.rowIndex().value(17), 0);
        QCOMPARE(store.rowIndex().value(5), 1);
        // A query with no rows clears rows() and rowIndex(), so both always describe the latest
        // query.
        store.query(store.chatCountFile(), QStringLiteral("SELECT 1 WHERE 0;"));
        QVERIFY(store.rows().isEmpty());
        QVERIFY(store.rowIndex().isEmpty());
    }

    void readerDoesNotFailWrite()
    {
        SQLiteDB store;
        openAll(store);
        // An outside viewer in the middle of reading the inbox.
        sqlite3 *reader = nullptr;
        // A separate raw connection; BEGIN then SELECT keeps a shared lock until COMMIT, which
        // blocks writers when the file is not in WAL mode.
        QCOMPARE(sqlite3_open(QFile::encodeName(store.inboxFile()).constData(), &reader), SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM tb_local_inbox;", nullptr, nullptr, nullptr), SQLITE_OK);

        // While it reads, a write waits; a reader that never finishes makes it fail, and says so.
        store.setBusyTimeout(50);
        // The write gives up after 50 ms and fails; SQLite's busy message contains "locked".
        QVERIFY(!store.storeInboxMemo(QStringLiteral("w1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1")));
        QVERIFY(store.lastError().contains(QLatin1String("locked")));

        // A reader that finishes while the write waits lets it through.
        store.setBusyTimeout(5000);
        bool released = false;
        // The hook is expected to run while the write waits: it commits the reader and so releases
        // the lock; released records that the commit succeeded.
        store.setBusyHook([&] {
            released = sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
        });
        QVERIFY(store.storeInboxMemo(QStringLiteral("w2"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1")));
        QVERIFY(released);
        sqlite3_close(reader);
        // The second write went in, and the timed-out one left nothing behind.
        QCOMPARE(store.readInboxMemo(QStringLiteral("w2")).size(), 1);
        QVERIFY(store.readInboxMemo(QStringLiteral("w1")).isEmpty());
    }

    void rewritesUserTable()
    {
        SQLiteDB store;
        openAll(store);
        // Seeds a row that the next rewrite must replace.
        QVERIFY(store.rewriteUserTable({{QStringLiteral("old@x"), QStringLiteral("Old"), QStringLiteral("o")}}));

        BuddyList buddies;
        auto *kim = new Buddy();
        kim->loginId = QStringLiteral("kim@x");
        kim->name = QStringLiteral("김 O'Hara");
        kim->nick = QStringLiteral("nick; --");
        // Same login id as kim, with no nickname, to show a duplicate being dropped.
        auto *twice = new Buddy();
        twice->loginId = QStringLiteral("kim@x");
        twice->name = QStringLiteral("second");
        buddies.append(kim);
        buddies.append(twice);
        // The first argument is the signed-in user, who is stored before any buddy.
        QVERIFY(store.rewriteUserTable({QStringLiteral("me@x"), QStringLiteral("Me"), QStringLiteral("M")}, buddies));
        // The list owns the Buddy objects; deleteAll frees them once the table has been written.
        buddies.deleteAll();

        // rowid order is insertion order: the user, then the one kept buddy; the seeded row is
        // gone, and EMAIL is built as "name <id>".
        const auto rows = store.query(store.userFile(), QStringLiteral("SELECT ID, NAME, NICK, EMAIL FROM tb_user ORDER BY rowid;"));
        QCOMPARE(rows,
                 (SQLiteDB::Rows{{QStringLiteral("me@x"), QStringLiteral("Me"), QStringLiteral("M"), QStringLiteral("Me <me@x>")},
                                 {QStringLiteral("kim@x"), QStringLiteral("김 O'Hara"), QStringLiteral("nick; --"), QStringLiteral("김 O'Hara <kim@x>")}}));
    }

    void failedRewriteKeepsOldTable()
    {
        SQLiteDB store;
        openAll(store);
        QVERIFY(store.rewriteUserTable({{QStringLiteral("old@x"), QStringLiteral("Old"), QStringLiteral("o")}}));
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(store.userFile()).constData(), &reader), SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM tb_user;", nullptr, nullptr, nullptr), SQLITE_OK);
        // The reader holds the lock, so the rewrite times out after 20 ms and the old table stays
        // whole.
        store.setBusyTimeout(20);
        QVERIFY(!store.rewriteUserTable({{QStringLiteral("new@x"), QStringLiteral("New"), QStringLiteral("n")}}));
        sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        QCOMPARE(store.query(store.userFile(), QStringLiteral("SELECT ID FROM tb_user;")), SQLiteDB::Rows{QStringList{QStringLiteral("old@x")}});
    }
};

// No widgets are needed, so a core application is enough.
QTEST_GUILESS_MAIN(SQLiteDBTest)
#include "sqlitedbtest.moc"
