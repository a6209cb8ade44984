// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// An inbox of 10,000 memos: the local store opening it and keeping one more memo (schema checks
// of the three memo files, the insert with every value bound, the unread count), beside the
// same SQLite work written directly against sqlite3 in the same run.
#include "sqlitedb.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace
{
constexpr int InboxSize = 10000;

const QString s_body = QStringLiteral("안녕하세요, 주말에 시간 괜찮으세요?\n같이 밥 먹어요. 장소는 나중에 정해요.");

//! A memo directory whose inbox holds InboxSize memos.
class Inbox
{
public:
    Inbox()
    {
        // The trailing slash matters because openMemoStore and directPass append bare file names
        // such as "Folders.db" straight onto this string.
        m_directory = m_dir.path() + QLatin1Char('/');
        // SQLiteDB is used only to create the memo files and their tables; the rows themselves go
        // in through raw sqlite3 below, so that the fixture does not time the store's own insert
        // path.
        SQLiteDB store;
        store.openMemoStore(m_directory);
        sqlite3 *db = nullptr;
        // Opens the file the store reports as its inbox, so the rows land in the same
        // tb_local_inbox that storePass and directPass later count.
        sqlite3_open(QFile::encodeName(store.inboxFile()).constData(), &db);
        // One BEGIN/COMMIT around the whole loop makes the 10,000 inserts share a single commit
        // instead of paying one per row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO tb_local_inbox (UUID,SUBJECT,SUSER,RUSER,DATE,SIZE,BODYDATA,MSGTYPE,UNREAD,CONFIRM,ISPREINSERTED,ISDELETED,RESERVED) "
                           "VALUES(?, ?, 'jiho@zemvik.example', 'demo@zemvik.example', '20260101120000', ?, ?, 'text', ?, 0, 0, 0, '')",
                           -1,
                           &insert,
                           nullptr);
        const QByteArray body = s_body.toUtf8();
        for (int i = 0; i < InboxSize; ++i) {
            // A fresh UUID per row; uuid is destroyed at the end of each iteration, so it is bound
            // with SQLITE_TRANSIENT, which makes sqlite copy the bytes.
            const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            sqlite3_bind_text(insert, 1, uuid.constData(), uuid.size(), SQLITE_TRANSIENT);
            // A string literal lives for the whole program, so SQLITE_STATIC lets sqlite keep the
            // pointer without copying.
            sqlite3_bind_text(insert, 2, "안녕하세요", -1, SQLITE_STATIC);
            // SIZE receives QString::size(), a count of UTF-16 code units, while BODYDATA below
            // receives the UTF-8 bytes of the same text.
            sqlite3_bind_int(insert, 3, s_body.size());
            // body outlives every step and the finalize, so it can be bound with SQLITE_STATIC
            // like the literal above.
            sqlite3_bind_text(insert, 4, body.constData(), body.size(), SQLITE_STATIC);
            // Every third memo is unread: i = 0, 3, 6, … 9999 gives 3334 unread rows before any
            // benchmark adds its own.
            sqlite3_bind_int(insert, 5, i % 3 == 0 ? 1 : 0);
            sqlite3_step(insert);
            // reset rewinds the statement for the next row; all five parameters are bound again on
            // each pass.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    QString directory() const
    {
        return m_directory;
    }

private:
    // QTemporaryDir removes its directory on destruction, so the inbox files exist only while this
    // Inbox lives; it is declared before m_directory, and the constructor body reads its path.
    QTemporaryDir m_dir;
    QString m_directory;
};

//! What the client does when a memo arrives: open the memo files, keep the memo, count the unread ones.
int storePass(const QString &directory)
{
    // The store is opened afresh on every call, so each pass pays for opening and checking the
    // memo files as well as for the insert and the count.
    SQLiteDB store;
    store.openMemoStore(directory);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store.storeInboxMemo(uuid, QStringLiteral("jiho@zemvik.example"), QStringLiteral("demo@zemvik.example"), s_body, QStringLiteral("1"));
    // The count is taken after the insert, so it includes the memo just kept; BM_StoreVsDirect
    // relies on this when it compares results.
    return store.countUnreadMemos();
}

bool hasTable(const char *file, const char *table)
{
    sqlite3 *db = nullptr;
    // With SQLITE_OPEN_CREATE, a missing file is created empty instead of failing, and the lookup
    // then simply finds no table.
    sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt *q = nullptr;
    // COLLATE NOCASE lets "TB_local_outbox" match a table named tb_local_outbox; any returned row
    // counts as found.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", -1, &q, nullptr);
    sqlite3_bind_text(q, 1, table, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return found;
}

//! The same statements straight on sqlite3: a file opened per step, values bound, nothing else.
int directPass(const QString &directory)
{
    const QByteArray folders = QFile::encodeName(directory + QStringLiteral("Folders.db"));
    const QByteArray inbox = QFile::encodeName(directory + QStringLiteral("local_inbox.db"));
    const QByteArray outbox = QFile::encodeName(directory + QStringLiteral("local_outbox.db"));
    // Each bool adds 0 or 1, so found ranges from 0 to 3; it exists only to be passed to
    // DoNotOptimize, so the three schema checks are not optimised away.
    int found = hasTable(folders.constData(), "FOLDER") + hasTable(inbox.constData(), "tb_local_inbox") + hasTable(outbox.constData(), "TB_local_outbox");

    const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    const QByteArray body = s_body.toUtf8();
    const QByteArray subject = SQLiteDB::subjectOf(s_body).toUtf8();
    // Local time as fourteen digits, e.g. 1 January 2026 12:00:00 becomes "20260101120000", the
    // same form the fixture stores in DATE.
    const QByteArray date = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(inbox.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"tb_local_inbox\" (UUID,SUBJECT,SUSER,RUSER,DATE,SIZE,BODYDATA,MSGTYPE,UNREAD,CONFIRM,ISPREINSERTED,ISDELETED,RESERVED) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, 'text', ?, 0, 0, 0, '');",
                       -1,
                       &insert,
                       nullptr);
    sqlite3_bind_text(insert, 1, uuid.constData(), uuid.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, subject.constData(), subject.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "jiho@zemvik.example", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "demo@zemvik.example", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, date.constData(), date.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, s_body.size());
    sqlite3_bind_text(insert, 7, body.constData(), body.size(), SQLITE_TRANSIENT);
    // UNREAD is 1, so the count below includes this memo and comes out one higher than the
    // preceding storePass result.
    sqlite3_bind_int64(insert, 8, 1);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    db = nullptr;
    // The file is closed and reopened for the count, mirroring a file opened per step on the
    // store's side.
    sqlite3_open_v2(inbox.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tb_local_inbox WHERE UNREAD=1;", -1, &count, nullptr);
    // Yields 0 when the query returns no row.
    const int unread = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
    sqlite3_finalize(count);
    sqlite3_close(db);
    benchmark::DoNotOptimize(found);
    return unread;
}

void BM_StoreOneMore(benchmark::State &state)
{
    // The fixture is built before the timed loop; each iteration keeps one more memo, so the inbox
    // grows by one row per iteration.
    Inbox inbox;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storePass(inbox.directory()));
    }
}

void BM_DirectOneMore(benchmark::State &state)
{
    Inbox inbox;
    for (auto _ : state) {
        benchmark::DoNotOptimize(directPass(inbox.directory()));
    }
}

//! Both in each iteration, taking turns on one inbox; the counter is the store's time over the direct one.
void BM_StoreVsDirect(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Inbox inbox;
    Clock::duration store{};
    Clock::duration direct{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int a = storePass(inbox.directory());
        const auto t1 = Clock::now();
        const int b = directPass(inbox.directory());
        const auto t2 = Clock::now();
        // storePass returns a count that already includes its own memo, and directPass adds one
        // more unread memo, so the two agree only when b is exactly a + 1.
        if (b != a + 1) {
            state.SkipWithError("the store and the direct pass disagree");
            return;
        }
        store += t1 - t0;
        direct += t2 - t1;
    }
    // A ratio of summed times, not a mean of per-pair ratios: 600 ms of store work against 400 ms
    // of direct work over all iterations gives 1.5.
    const double ratio = double(store.count()) / double(direct.count());
    state.counters["ratio"] = ratio;
    std::printf("memostorebench: inbox of %d memos, opening it and keeping one more takes %.2f times the direct SQLite work (target <= 2)\n", InboxSize, ratio);
}
}

BENCHMARK(BM_StoreOneMore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectOneMore)->Unit(benchmark::kMicrosecond);
// A fixed 300 iterations, so the ratio always covers the same number of store/direct pairs.
BENCHMARK(BM_StoreVsDirect)->Unit(benchmark::kMicrosecond)->Iterations(300);

int main(int argc, char **argv)
{
    // Switches off every logging category under kzemvik, so log output does not interleave with
    // the benchmark output.
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
