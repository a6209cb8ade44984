// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// The message viewer over 100,000 stored messages: its search beside the LIKE scan that gives the
// same rows, measured in the same run on the same files, and the time to the first page of a folder.
#include "archivesession.h"
#include "searchindex.h"
#include "sqlitedb.h"
#include "storereader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <time.h>

namespace
{
// The archive is split 40/30/30: 40,000 inbox memos, 30,000 outbox memos and 30,000 chat records.
constexpr int s_messages = 100000;

const char *const s_korean[] = {"회의",   "회의실", "프로젝트", "일정", "점심", "저녁", "내일",   "오늘", "보고서", "자료",   "사진", "주말", "영화",
                                "커피",   "약속",   "발표",     "출장", "고객", "계약", "예산",   "메일", "전화",   "연락",   "준비", "확인", "변경",
                                "부장님", "팀장님", "동기",     "친구", "가족", "생일", "선물",   "여행", "기차",   "비행기", "호텔", "날씨", "서울",
                                "부산",   "제주",   "학교",     "수업", "시험", "과제", "도서관", "운동", "축구",   "야구",   "노래"};
// Three of the nineteen entries are empty, so about one Korean word in six or seven has no
// particle and stands bare.
const char *const s_particles[] = {"", "", "", "는", "은", "를", "을", "이", "가", "에", "에서", "로", "와", "과", "도", "만", "까지", "부터", "의"};
const char *const s_endings[] = {"했어요.",
                                 "합니다.",
                                 "할까요?",
                                 "있어요.",
                                 "없어요.",
                                 "봐요!",
                                 "보내줘.",
                                 "괜찮아?",
                                 "알겠습니다.",
                                 "좋아요 ㅎㅎ",
                                 "어때요?",
                                 "끝났어요.",
                                 "부탁해요.",
                                 "미안해요.",
                                 "고마워요!"};
// Mixed case, an apostrophe, '%' and '_' appear in the text so that the queries "MEETING", "it's",
// "100%" and "50_50" have something to match, and so that LIKE's wildcards need escaping.
const char *const s_english[] = {"meeting", "Meeting", "report",   "the",    "project", "deadline", "Lunch",  "coffee", "OK",     "thanks",
                                 "PDF",     "Seoul",   "schedule", "update", "review",  "draft",    "Friday", "budget", "client", "it's",
                                 "100%",    "50_50",   "v2.1",     "ASAP",   "FYI",     "email",    "call",   "link",   "file",   "photo"};
// s_people and s_names are parallel: the same index gives an address and its display name, both in
// the user table and in the chat bodies.
const char *const s_people[] = {"kim@zemvik.example",
                                "lee@zemvik.example",
                                "park@zemvik.example",
                                "choi@zemvik.example",
                                "jung@mavrelo.example",
                                "kang@zemvik.example",
                                "cho@zemvik.example",
                                "yoon@zemvik.example"};
// Same length and order as s_people; archive() iterates over the s_people count and indexes this
// array with it.
const char *const s_names[] = {"김민수", "이서연", "박지훈", "최유진", "정하늘", "강도윤", "조은비", "윤재원"};

//! A sentence of Korean words with particles, English words and endings; deterministic.
std::string sentence(std::mt19937 &rng)
{
    std::string out;
    // Two to eight words, from 2 + 0..6.
    const int words = 2 + int(rng() % 7);
    for (int w = 0; w < words; ++w) {
        if (!out.empty()) {
            out += ' ';
        }
        // About one word in four is English; every rng() call advances the shared generator, so
        // changing the number or order of calls changes all later text.
        if (rng() % 4 == 0) {
            out += s_english[rng() % (sizeof s_english / sizeof *s_english)];
        } else {
            out += s_korean[rng() % (sizeof s_korean / sizeof *s_korean)];
            out += s_particles[rng() % (sizeof s_particles / sizeof *s_particles)];
        }
    }
    // Each sentence always ends with one ending, after a space.
    out += ' ';
    out += s_endings[rng() % (sizeof s_endings / sizeof *s_endings)];
    return out;
}

struct Archive {
    // Owns the temporary directory; path may point elsewhere when MESSAGEBOXBENCH_ARCHIVE is set.
    QTemporaryDir dir;
    QString path;
};

//! The three stores, made by the client's own store code, filled in one transaction each.
Archive &archive()
{
    // The lambda runs once, on the first call; every later call returns the same heap object
    // without rebuilding anything.
    static Archive *a = [] {
        auto *pMade = new Archive;
        Archive &made = *pMade;
        // MESSAGEBOXBENCH_ARCHIVE=DIR keeps the archive there, to open it in the real window.
        const QString keep = qEnvironmentVariable("MESSAGEBOXBENCH_ARCHIVE");
        made.path = keep.isEmpty() ? made.dir.path() + QStringLiteral("/demo") : keep;
        // memodata and chatdata are created first, because the store is opened on those
        // directories right after.
        QDir().mkpath(made.path + QStringLiteral("/memodata"));
        QDir().mkpath(made.path + QStringLiteral("/chatdata"));
        SQLiteDB store;
        store.openMemoStore(made.path + QStringLiteral("/memodata/"));
        store.openChatStore(made.path + QStringLiteral("/chatdata/"));
        store.openUserStore(made.path + QLatin1Char('/'));
        std::vector<SQLiteDB::User> users;
        for (size_t i = 0; i < sizeof s_people / sizeof *s_people; ++i) {
            users.push_back({QString::fromUtf8(s_people[i]), QString::fromUtf8(s_names[i]), QStringLiteral("nick")});
        }
        // Eight users, one for each address, so that senders in the stores resolve to a display
        // name.
        store.rewriteUserTable(QVector<SQLiteDB::User>(users.begin(), users.end()));

        // A fixed seed with one generator shared by all three fills, in a fixed order, produces
        // the same archive on every run.
        std::mt19937 rng(20260101);
        auto fill = [&](const QString &file, int count, bool chat) {
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &db);
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
            sqlite3_stmt *stmt = nullptr;
            if (chat) {
                sqlite3_prepare_v2(db,
                                   "INSERT INTO tb_local_chat (UUID,CHATUSERS,BODYDATA,DATE,SIZE,MSGTYPE,ISPREINSERTED,ISDELETED,RESERVED) "
                                   "VALUES (?, ?, ?, ?, ?, 'chat', 0, 0, '');",
                                   -1,
                                   &stmt,
                                   nullptr);
            } else {
                // The table is chosen from the file name, so local_inbox.db gets tb_local_inbox
                // and the other memo file gets tb_local_outbox.
                sqlite3_prepare_v2(
                    db,
                    QStringLiteral("INSERT INTO %1 (UUID,SUBJECT,SUSER,RUSER,DATE,SIZE,BODYDATA,MSGTYPE,UNREAD,CONFIRM,ISPREINSERTED,ISDELETED,RESERVED) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 'text', ?, 0, 0, 0, '');")
                        .arg(file.endsWith(QLatin1String("local_inbox.db")) ? QStringLiteral("tb_local_inbox") : QStringLiteral("tb_local_outbox"))
                        .toUtf8()
                        .constData(),
                    -1,
                    &stmt,
                    nullptr);
            }
            for (int i = 0; i < count; ++i) {
                // The UUID is built from generator output instead of a random UUID, so the rows
                // stay reproducible.
                const QString uuid = QUuid(uint(rng()),
                                           ushort(rng()),
                                           ushort(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()),
                                           uchar(rng()))
                                         .toString(QUuid::WithoutBraces);
                const int person = int(rng() % (sizeof s_people / sizeof *s_people));
                // Dates fall within 6 × 365 × 86400 = 189,216,000 seconds after 2020-01-01 09:00,
                // formatted as fourteen digits.
                const QString date =
                    QDateTime(QDate(2020, 1, 1), QTime(9, 0)).addSecs(qint64(rng() % (6 * 365 * 86400))).toString(QStringLiteral("yyyyMMddHHmmss"));
                std::string body;
                if (chat) {
                    const int lines = 2 + int(rng() % 5);
                    for (int l = 0; l < lines; ++l) {
                        const int who = l % 2 ? person : int((person + 1) % (sizeof s_people / sizeof *s_people));
                        body += std::string(s_names[who]) + " ( nick ) 님의 말 :\n" + sentence(rng) + "\n";
                    }
                } else {
                    // One to four sentences, each followed by a newline one time in three and
                    // otherwise by a space.
                    const int sentences = 1 + int(rng() % 4);
                    for (int l = 0; l < sentences; ++l) {
                        body += sentence(rng) + (rng() % 3 == 0 ? "\n" : " ");
                    }
                }
                const QString text = QString::fromStdString(body);
                const QByteArray u = uuid.toUtf8();
                const QByteArray d = date.toUtf8();
                const QByteArray b = text.toUtf8();
                const QByteArray from = QByteArray(s_people[person]);
                sqlite3_bind_text(stmt, 1, u.constData(), u.size(), SQLITE_TRANSIENT);
                if (chat) {
                    sqlite3_bind_text(stmt, 2, from.constData(), from.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_text(stmt, 3, b.constData(), b.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_text(stmt, 4, d.constData(), d.size(), SQLITE_TRANSIENT);
                    // SIZE counts UTF-16 code units of the text, not its UTF-8 byte length.
                    sqlite3_bind_int(stmt, 5, int(text.size()));
                } else {
                    const QByteArray subject = SQLiteDB::subjectOf(text).toUtf8();
                    sqlite3_bind_text(stmt, 2, subject.constData(), subject.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_text(stmt, 3, from.constData(), from.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_text(stmt, 4, "demo@zemvik.example", -1, SQLITE_STATIC);
                    sqlite3_bind_text(stmt, 5, d.constData(), d.size(), SQLITE_TRANSIENT);
                    sqlite3_bind_int(stmt, 6, int(text.size()));
                    sqlite3_bind_text(stmt, 7, b.constData(), b.size(), SQLITE_TRANSIENT);
                    // About one memo in ten is stored as unread.
                    sqlite3_bind_int(stmt, 8, rng() % 10 == 0 ? 1 : 0);
                }
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        };
        // All three fills happen inside the one-time initialiser, in this order, and the order is
        // part of what keeps the data deterministic.
        fill(made.path + QStringLiteral("/memodata/local_inbox.db"), s_messages * 4 / 10, false);
        fill(made.path + QStringLiteral("/memodata/local_outbox.db"), s_messages * 3 / 10, false);
        fill(made.path + QStringLiteral("/chatdata/local_chat.db"), s_messages * 3 / 10, true);
        return pMade;
    }();
    return *a;
}

const QStringList &queries()
{
    // Fourteen queries, indices 0 to 13, matching DenseRange(0, 13) below; they cover particle
    // forms, a single syllable, case differences, LIKE metacharacters, two-word phrases, a
    // one-letter ASCII term and a word that never occurs.
    static const QStringList list{
        QStringLiteral("회의는"),
        QStringLiteral("회의를"),
        QStringLiteral("회의"),
        QStringLiteral("보고서"),
        QStringLiteral("점"),
        QStringLiteral("MEETING"),
        QStringLiteral("it's"),
        QStringLiteral("100%"),
        QStringLiteral("50_50"),
        QStringLiteral("the"),
        QStringLiteral("프로젝트 일정"),
        QStringLiteral("a"),
        QStringLiteral("내일 회의실에서"),
        QStringLiteral("없는말"),
    };
    return list;
}

SearchIndex &warmIndex()
{
    // The index is opened once over the archive and kept for the process; BM_IndexBuild deletes
    // messagebox-search.db to time a fresh open instead.
    static SearchIndex *index = [] {
        auto *made = new SearchIndex(archive().path);
        made->open();
        return made;
    }();
    return *index;
}

//! The rows LIKE gives, as (store, MID), sorted.
std::vector<std::pair<int, qint64>> likeRows(const QString &query)
{
    QString pattern = query;
    // The backslash is escaped first, so the backslashes added for '%' and '_' are not doubled;
    // "50_50" becomes "%50\_50%" and "100%" becomes "%100\%%".
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    std::vector<std::pair<int, qint64>> rows;
    MessageArchive files(archive().path);
    // Every message source is scanned, each through a new reader, so the LIKE cost includes
    // opening all three files on each call.
    for (int s = 0; s < MessageSourceCount; ++s) {
        StoreReader reader(files.file(MessageSource(s)));
        reader.open();
        // SQLite's LIKE ignores case only for ASCII letters, so "MEETING" also matches "meeting",
        // while Korean text must match exactly.
        reader.forEach(QStringLiteral("SELECT MID FROM %1 WHERE BODYDATA LIKE ? ESCAPE '\\';").arg(MessageArchive::table(MessageSource(s))),
                       {pattern},
                       [&](sqlite3_stmt *stmt) {
                           rows.emplace_back(s, sqlite3_column_int64(stmt, 0));
                           // The callback returns true for every row, so all matches are
                           // collected.
                           return true;
                       });
    }
    // Both row lists are sorted, so they compare equal whatever order each source returned them
    // in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::pair<int, qint64>> indexRows(const QString &query)
{
    std::vector<std::pair<int, qint64>> rows;
    const QVector<SearchIndex::Hit> hits = warmIndex().search(query);
    for (const SearchIndex::Hit &hit : hits) {
        // The source is cast to int so the pair has the same form as the store number s in
        // likeRows.
        rows.emplace_back(int(hit.key.source), hit.key.mid);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BM_Search(benchmark::State &state)
{
    // range(0) selects one query by its index in queries().
    const QString query = queries().at(int(state.range(0)));
    SearchIndex &index = warmIndex();
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(query));
    }
    state.SetLabel(query.toStdString());
}

void BM_Like(benchmark::State &state)
{
    const QString query = queries().at(int(state.range(0)));
    // The archive is built before the timed loop, so its one-time creation is not counted in the
    // first iteration.
    archive();
    for (auto _ : state) {
        benchmark::DoNotOptimize(likeRows(query));
    }
    state.SetLabel(query.toStdString());
}

double threadCpuMs()
{
    timespec t{};
    // This reads the CPU time used by the calling thread only, converted to milliseconds: 1 s plus
    // 500,000,000 ns gives 1500.0.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

//! Median of the process's own CPU time per run: other programs on a shared machine do not count.
double medianMs(const std::function<void()> &work, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        work();
        times.push_back(threadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    // For an odd run count this is the true middle (index 10 of 21, index 2 of 5); for an even
    // count it takes the upper of the two middle values.
    return times[times.size() / 2];
}

//! Every query once more: the same rows as LIKE, and both times side by side.
void BM_SearchVsLike(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> searchTimes;
        std::vector<double> likeTimes;
        bool same = true;
        for (const QString &query : queries()) {
            // The rows are compared once, outside the timing, before the two sides are measured.
            const auto like = likeRows(query);
            const auto ours = indexRows(query);
            const bool equal = like == ours;
            same = same && equal;
            // Search gets 21 runs and LIKE only 5, since each LIKE run scans all three stores.
            const double s = medianMs(
                [&] {
                    benchmark::DoNotOptimize(warmIndex().search(query));
                },
                21);
            const double l = medianMs(
                [&] {
                    benchmark::DoNotOptimize(likeRows(query));
                },
                5);
            searchTimes.push_back(s);
            likeTimes.push_back(l);
            // The last column is how many times slower LIKE is than search for this query.
            std::printf("messageboxbench: %-16s %6zu rows %s  search %7.3f ms  LIKE %7.2f ms  (%.0fx)\n",
                        query.toUtf8().constData(),
                        ours.size(),
                        equal ? "same as LIKE" : "DIFFERENT   ",
                        s,
                        l,
                        l / s);
        }
        std::sort(searchTimes.begin(), searchTimes.end());
        std::sort(likeTimes.begin(), likeTimes.end());
        // This is a median of the per-query medians; with 14 queries, index 7 is the upper of the
        // two middle values.
        const double s = searchTimes[searchTimes.size() / 2];
        const double l = likeTimes[likeTimes.size() / 2];
        std::printf("messageboxbench: median over %d queries: search %.3f ms (target <= 5), LIKE %.2f ms: search takes %.3f of the LIKE time%s\n",
                    int(queries().size()),
                    s,
                    l,
                    s / l,
                    same ? "" : "; SOME RESULTS DIFFER");
        state.counters["search_ms"] = s;
        state.counters["like_ms"] = l;
        // The counters and the report are written first, and the error is set afterwards, so a
        // mismatch still shows its numbers.
        if (!same) {
            state.SkipWithError("search and LIKE disagree");
        }
    }
}

//! A fresh viewer session on the archive until the first page of the inbox can be drawn.
void BM_OpenFirstPage(benchmark::State &state)
{
    // The archive is built before the timed loop, so only the session's own work is timed.
    archive();
    double last = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new session is created on every iteration, so each one opens the stores and builds its
        // model from scratch.
        ArchiveSession session;
        session.setDataDirectory(archive().path);
        MessageListModel *model = session.model();
        // Reading every column of up to 50 rows forces the model to produce what the first page
        // would show.
        for (int row = 0; row < qMin(50, model->rowCount()); ++row) {
            for (int column = 0; column < MessageListModel::ColumnCount; ++column) {
                benchmark::DoNotOptimize(model->data(model->index(row, column)));
            }
        }
        // Only the last iteration's wall-clock time is reported; the baseline below is thread CPU
        // time from medianMs.
        last = double(timer.nsecsElapsed()) / 1e6;
    }
    // Baseline: only reading every inbox row's list columns, the least any full listing costs.
    const double plain = medianMs(
        [] {
            MessageArchive files(archive().path);
            StoreReader reader(files.file(MessageSource::Inbox));
            reader.open();
            int rows = 0;
            // The callback only counts rows, so this measures the reading alone.
            reader.forEach(QStringLiteral("SELECT UUID, MID, SUSER, RUSER, DATE, SUBJECT, UNREAD FROM tb_local_inbox;"), {}, [&rows](sqlite3_stmt *) {
                ++rows;
                return true;
            });
            benchmark::DoNotOptimize(rows);
        },
        5);
    // The figure after the time is the fraction of a 300 ms budget: 150 ms prints 0.50.
    std::printf("messageboxbench: first page of the inbox (%d messages) in %.1f ms: %.2f of the 300 ms budget; reading every inbox row takes %.1f ms\n",
                s_messages * 4 / 10,
                last,
                last / 300.0,
                plain);
}

void BM_IndexOpenSaved(benchmark::State &state)
{
    // warmIndex() runs before the loop, so every timed open finds an index file already written by
    // an earlier open.
    warmIndex();
    for (auto _ : state) {
        SearchIndex index(archive().path);
        index.open();
        benchmark::DoNotOptimize(index.size());
    }
}

void BM_IndexBuild(benchmark::State &state)
{
    archive();
    for (auto _ : state) {
        // Removing the saved file before each open makes every iteration rebuild the index from
        // the stores.
        QFile::remove(archive().path + QStringLiteral("/messagebox-search.db"));
        SearchIndex index(archive().path);
        index.open();
        benchmark::DoNotOptimize(index.size());
    }
    // Sizes are in decimal megabytes, 1e6 bytes each: the index file against the three store files
    // together.
    std::printf("messageboxbench: saved index %.1f MB beside %.1f MB of stores\n",
                double(QFileInfo(archive().path + QStringLiteral("/messagebox-search.db")).size()) / 1e6,
                double(QFileInfo(archive().path + QStringLiteral("/memodata/local_inbox.db")).size()
                       + QFileInfo(archive().path + QStringLiteral("/memodata/local_outbox.db")).size()
                       + QFileInfo(archive().path + QStringLiteral("/chatdata/local_chat.db")).size())
                    / 1e6);
}
}

BENCHMARK(BM_Search)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);
// LIKE runs only for queries 0, 2 and 11, five times each; BM_SearchVsLike runs all fourteen.
BENCHMARK(BM_Like)->Arg(0)->Arg(2)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchVsLike)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexOpenSaved)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Test mode points QStandardPaths at test locations, so the session's standard paths are kept
    // apart from the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
