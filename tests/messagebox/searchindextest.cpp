// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchindex.h"
#include "archivefixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using Ranges = QVector<QPair<int, int>>;

class SearchIndexTest : public QObject
{
    Q_OBJECT
private:
    // Reduces hits to sorted (source, mid) pairs, so comparisons with the fixture's reference rows
    // ignore the index's own order.
    static std::vector<std::pair<int, qint64>> rowsOf(const SearchIndex &index, const QString &query)
    {
        std::vector<std::pair<int, qint64>> rows;
        const QVector<SearchIndex::Hit> hits = index.search(query);
        for (const SearchIndex::Hit &hit : hits) {
            rows.emplace_back(int(hit.key.source), hit.key.mid);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    //! Memos and conversations with the words the query table is about.
    static void fill(ArchiveFixture &archive)
    {
        // Seven rows in all: three inbox memos, two outbox memos and two chat logs, one of them
        // empty, which is why the empty query lists seven.
        SQLiteDB &store = archive.store;
        QVERIFY(store.storeInboxMemo(QStringLiteral("m1"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("내일 회의는 10시입니다"),
                                     QStringLiteral("1")));
        // The Latin "Meeting" here and "MEETING" in the first outbox memo give the two hits for
        // "meeting".
        QVERIFY(store.storeInboxMemo(QStringLiteral("m2"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의를 미룰까요?\nMeeting at 3"),
                                     QStringLiteral("0")));
        QVERIFY(store.storeInboxMemo(QStringLiteral("m3"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의실 예약했어요 it's done, 100% 끝"),
                                     QStringLiteral("0")));
        QVERIFY(store.insertOutboxMemo(QStringLiteral("demo@zemvik.example"),
                                       QStringLiteral("kim@zemvik.example"),
                                       QStringLiteral("MEETING notes 50_50 split, 회 의")));
        // Near misses for the literal-character rows: "100 percent", "50-50" and "its" must not
        // match "100%", "50_50" or "it's".
        QVERIFY(store.insertOutboxMemo(QStringLiteral("demo@zemvik.example"), QStringLiteral("kim@zemvik.example"), QStringLiteral("100 percent, 50-50, its")));
        QVERIFY(store.insertChatLog(
            QStringLiteral("kim@zemvik.example"),
            QStringLiteral("김민수 ( 민수 ) 님의 말 :\n회의 자료 &lt;초안&gt; 보냈어요\n데모 ( 데모 ) 님의 말 :\nÄrger? ärger! \\ back\n")));
        QVERIFY(store.insertChatLog(QStringLiteral("kim@zemvik.example"), QString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void matchesLike_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected");
        QTest::newRow("word with particle 는") << QStringLiteral("회의는") << 1;
        QTest::newRow("word with particle 를") << QStringLiteral("회의를") << 1;
        // 회의 appears in all three inbox memos and the first chat log, giving four.
        QTest::newRow("two syllables") << QStringLiteral("회의") << 4;
        QTest::newRow("one syllable") << QStringLiteral("회") << 5;
        QTest::newRow("blank inside") << QStringLiteral("회 의") << 1;
        QTest::newRow("latin, either case") << QStringLiteral("meeting") << 2;
        QTest::newRow("latin upper query") << QStringLiteral("MEETING NOTES") << 1;
        // Only ASCII letters fold case; this row expects one hit, the chat log that holds "ärger"
        // as written.
        QTest::newRow("non-ASCII letters keep their case") << QStringLiteral("ärger") << 1;
        QTest::newRow("quote") << QStringLiteral("it's") << 1;
        // % and _ match only themselves, not any text, so the outbox memo with "100 percent" or
        // "50-50" is not a hit.
        QTest::newRow("percent is a plain character") << QStringLiteral("100%") << 1;
        QTest::newRow("underscore is a plain character") << QStringLiteral("50_50") << 1;
        QTest::newRow("backslash") << QStringLiteral("\\ back") << 1;
        QTest::newRow("stored entity text") << QStringLiteral("&lt;초안") << 1;
        QTest::newRow("nothing") << QStringLiteral("없는말") << 0;
        // An empty query matches every row, including the empty chat log.
        QTest::newRow("empty lists everything") << QString() << 7;
    }

    void matchesLike()
    {
        QFETCH(QString, query);
        QFETCH(int, expected);
        ArchiveFixture archive;
        fill(archive);
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        const auto ours = rowsOf(index, query);
        QCOMPARE(int(ours.size()), expected);
        // The index must agree row for row with the fixture's reference rows for the same query.
        QCOMPARE(ours, archive.likeRows(query));
        // The saved index answers the same after a restart.
        SearchIndex again(archive.directory);
        QVERIFY(again.open());
        // Reopening must load the saved index instead of rebuilding it, and answer identically.
        QVERIFY(!again.wasRebuilt());
        QCOMPARE(rowsOf(again, query), ours);
    }

    // The later chat comes first: hits are sorted newest first, with the date as a fourteen-digit
    // integer, and uuid() maps a hit back to the uuid the store gave it.
    void newestFirst()
    {
        ArchiveFixture archive;
        archive.store.setClock([] {
            return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        });
        QVERIFY(archive.store.storeInboxMemo(QStringLiteral("old"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("회의"), QStringLiteral("0")));
        archive.store.setClock([] {
            return QDateTime(QDate(2026, 3, 2), QTime(3, 4, 5));
        });
        QVERIFY(archive.store.insertChatLog(QStringLiteral("a"), QStringLiteral("회의")));
        SearchIndex index(archive.directory);
        index.open();
        const QVector<SearchIndex::Hit> hits = index.search(QStringLiteral("회의"));
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(0).key.source, MessageSource::Chat);
        QCOMPARE(hits.at(0).date, Q_INT64_C(20260302030405));
        QCOMPARE(index.uuid(hits.at(1)), QStringLiteral("old"));
    }

    void catchesUpWithTheClient()
    {
        ArchiveFixture archive;
        fill(archive);
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        // The index is loaded before the new rows exist, so "새로운" finds nothing yet.
        QCOMPARE(index.count(QStringLiteral("새로운")), 0);

        QVERIFY(archive.store.storeInboxMemo(QStringLiteral("m9"),
                                             QStringLiteral("kim@zemvik.example"),
                                             QStringLiteral("demo@zemvik.example"),
                                             QStringLiteral("새로운 회의는 내일"),
                                             QStringLiteral("1")));
        QVERIFY(archive.store.insertChatLog(QStringLiteral("kim@zemvik.example"), QStringLiteral("새로운 대화")));
        QVERIFY(archive.store.deleteInboxMemo(QStringLiteral("m1")));
        // update() must pick up one new memo, one new chat and the deleted memo m1, after which
        // "새로운" counts 2.
        QVERIFY(index.update());
        for (const QString &query : {QStringLiteral("새로운"), QStringLiteral("회의는"), QStringLiteral("회의"), QString()}) {
            QCOMPARE(rowsOf(index, query), archive.likeRows(query));
        }
        QCOMPARE(index.count(QStringLiteral("새로운")), 2);

        // What was added and removed is in the saved file too.
        SearchIndex restarted(archive.directory);
        QVERIFY(restarted.open());
        QVERIFY(!restarted.wasRebuilt());
        QCOMPARE(rowsOf(restarted, QStringLiteral("회의")), archive.likeRows(QStringLiteral("회의")));
    }

    void damagedIndexIsRebuilt_data()
    {
        // Two kinds of damage: bytes that are not SQLite at all, and a zero-length file.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is not an index at all, just some bytes");
        QTest::newRow("empty file") << QByteArray();
    }

    void damagedIndexIsRebuilt()
    {
        QFETCH(QByteArray, content);
        ArchiveFixture archive;
        fill(archive);
        const QString indexFile = archive.directory + QStringLiteral("/messagebox-search.db");
        QFile file(indexFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        // open() still succeeds but reports a rebuild, and a second open finds the rebuilt file
        // saved and usable.
        QVERIFY(index.wasRebuilt());
        QCOMPARE(rowsOf(index, QStringLiteral("회의")), archive.likeRows(QStringLiteral("회의")));
        SearchIndex again(archive.directory);
        QVERIFY(again.open());
        QVERIFY(!again.wasRebuilt());
    }

    void damagedListIsRebuilt()
    {
        // A posting list that points past the last message is caught on load, not trusted.
        ArchiveFixture archive;
        fill(archive);
        {
            // The inner scope destroys this index, so its file is written and closed before the
            // raw edit below.
            SearchIndex index(archive.directory);
            QVERIFY(index.open());
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(archive.directory + QStringLiteral("/messagebox-search.db")).constData(), &db), SQLITE_OK);
        // Overwrites every posting row with the same three-byte list and a count of 3, which the
        // index must reject on load.
        QCOMPARE(sqlite3_exec(db, "UPDATE posting SET ids = x'7f7f7f', count = 3;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        QVERIFY(index.wasRebuilt());
        QCOMPARE(rowsOf(index, QStringLiteral("회의")), archive.likeRows(QStringLiteral("회의")));
    }

    void missingOrDamagedStoreIsReportedAndLeftAlone()
    {
        ArchiveFixture archive;
        fill(archive);
        const MessageArchive files(archive.directory);
        QVERIFY(QFile::remove(files.file(MessageSource::Outbox)));
        QFile chat(files.file(MessageSource::Chat));
        QVERIFY(chat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        chat.write("garbage, not a database");
        chat.close();
        SearchIndex index(archive.directory);
        // open() reports failure with one problem each for the removed outbox and the damaged chat
        // file.
        QVERIFY(!index.open());
        QCOMPARE(index.problems().size(), 2);
        // The inbox is searched all the same; the others are neither created nor changed.
        QCOMPARE(index.count(QStringLiteral("회의")), 3);
        QVERIFY(!QFile::exists(files.file(MessageSource::Outbox)));
        QVERIFY(chat.open(QIODevice::ReadOnly));
        QCOMPARE(chat.readAll(), QByteArray("garbage, not a database"));
    }

    void storeLockedByTheClient()
    {
        ArchiveFixture archive;
        fill(archive);
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        const int before = index.count(QStringLiteral("회의"));
        // The client in the middle of a commit: the viewer waits a little, then says so and
        // keeps what it had, instead of calling the store damaged or dropping it.
        sqlite3 *client = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(MessageArchive(archive.directory).file(MessageSource::Inbox)).constData(), &client), SQLITE_OK);
        // An exclusive transaction keeps the inbox locked until COMMIT below, so update() cannot
        // read it meanwhile.
        QCOMPARE(sqlite3_exec(client, "BEGIN EXCLUSIVE; INSERT INTO tb_local_inbox (UUID, BODYDATA) VALUES ('late', '회의 늦게');", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(!index.update());
        // Exactly one problem, for the locked inbox, with a message saying it cannot be read right
        // now.
        QCOMPARE(index.problems().size(), 1);
        QVERIFY2(index.problems().first().contains(QStringLiteral("지금 읽을 수 없습니다")), qPrintable(index.problems().first()));
        QCOMPARE(index.count(QStringLiteral("회의")), before);
        QCOMPARE(sqlite3_exec(client, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(client);
        // Once the lock is gone, update() succeeds, the problem list empties and the late row adds
        // one hit.
        QVERIFY(index.update());
        QVERIFY(index.problems().isEmpty());
        QCOMPARE(index.count(QStringLiteral("회의")), before + 1);
    }

    void manyRowsReadInPieces()
    {
        // More rows than one read statement takes.
        ArchiveFixture archive;
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(MessageArchive(archive.directory).file(MessageSource::Chat)).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        // Every third row (i divisible by 3) holds 회의, so 1500 of the 4500 rows match; the rest
        // say 잡담.
        for (int i = 0; i < 4500; ++i) {
            const QByteArray sql = QStringLiteral("INSERT INTO tb_local_chat (UUID, BODYDATA, DATE) VALUES ('c%1', '%2', '20260101000000');")
                                       .arg(i)
                                       .arg(i % 3 == 0 ? QStringLiteral("회의 %1").arg(i) : QStringLiteral("잡담 %1").arg(i))
                                       .toUtf8();
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        SearchIndex index(archive.directory);
        QVERIFY(index.open());
        // All 4500 rows come from this loop, so the count proves none were lost between read
        // batches.
        QCOMPARE(index.size(), 4500);
        QCOMPARE(rowsOf(index, QStringLiteral("회의")), archive.likeRows(QStringLiteral("회의")));
        // 4499 leaves remainder 2 when divided by 3, so only "잡담 4499" matches this query.
        QCOMPARE(rowsOf(index, QStringLiteral("4499")), archive.likeRows(QStringLiteral("4499")));
    }

    // Ranges are (start, length) pairs in UTF-16 units: "회의는 회의" gives hits at 0 and 4, each two
    // long.
    void matchRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("korean twice") << QStringLiteral("회의는 회의") << QStringLiteral("회의") << Ranges{{0, 2}, {4, 2}};
        QTest::newRow("ascii case") << QStringLiteral("a MeEtInG") << QStringLiteral("meeting") << Ranges{{2, 7}};
        // After a hit the scan resumes at its end, so "aa" in "aaa" yields one range, not two
        // overlapping ones.
        QTest::newRow("no overlap") << QStringLiteral("aaa") << QStringLiteral("aa") << Ranges{{0, 2}};
        // An empty query highlights nothing.
        QTest::newRow("empty query") << QStringLiteral("abc") << QString() << Ranges{};
    }

    void matchRanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(Ranges, ranges);
        QCOMPARE(SearchIndex::matchRanges(text, query), ranges);
    }
};

QTEST_GUILESS_MAIN(SearchIndexTest)
#include "searchindextest.moc"
