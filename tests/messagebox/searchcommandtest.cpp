// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchcommand.h"
#include "archivefixture.h"
#include "privatehome.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTest>

#include <QTextStream>
#include <memory>

class SearchCommandTest : public QObject
{
    Q_OBJECT
private:
    // Exit status and both output streams of one in-process run.
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // Runs the command inside the test process with a program name prepended, as a real argument
    // vector has it; both streams write into strings so tests compare exact text.
    static Result run(const QStringList &arguments)
    {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int status = SearchCommand::run(QStringList{QStringLiteral("messagebox")} + arguments, outStream, errStream);
        return {status, out, err};
    }

    // SHA-1 of the whole file, or the marker "missing" when it cannot be opened, so a before/after
    // comparison also catches a file that appears or vanishes.
    static QByteArray digest(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray("missing");
    }

    //! Three messages at fixed times; returns the lines the search for 회의 prints.
    static QStringList fill(ArchiveFixture &archive)
    {
        // The clock outlives this function: it keeps its own count.
        auto minute = std::make_shared<int>(0);
        // Every store call reads the clock once, so the four messages below get 09:00, 09:01,
        // 09:02 and 09:03 in call order; the expected timestamps depend on that order.
        archive.store.setClock([minute] {
            return QDateTime(QDate(2026, 5, 1), QTime(9, (*minute)++, 0));
        });
        archive.store.storeInboxMemo(QStringLiteral("in-1"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의는 내일"),
                                     QStringLiteral("1"));
        archive.store.insertChatLog(QStringLiteral("kim@zemvik.example;lee@zemvik.example"), QStringLiteral("김민수 ( 민수 ) 님의 말 :\n회의 자료\n"));
        // Stored at 09:02 but without the query word, so it is absent from the expected lines and
        // the matching outbox memo shows minute 03.
        archive.store.insertOutboxMemo(QStringLiteral("demo@zemvik.example"), QStringLiteral("kim@zemvik.example"), QStringLiteral("점심 메뉴"));
        archive.store.insertOutboxMemo(QStringLiteral("demo@zemvik.example"), QStringLiteral("kim@zemvik.example"), QStringLiteral("회의록 보냄"));
        const MessageArchive files(archive.directory);
        // Chat and outbox uuids are generated by the store, so they are read back from the
        // database files to build the expected lines.
        const QString chatUuid = TestRows::first(files.file(MessageSource::Chat), "SELECT UUID FROM tb_local_chat;");
        const QString outUuid = TestRows::first(files.file(MessageSource::Outbox), "SELECT UUID FROM tb_local_outbox WHERE BODYDATA LIKE '%회의%';");
        // Expected output: one line per hit with kind, uuid, fourteen-digit timestamp and sender,
        // oldest first.
        return {QStringLiteral("memo-in in-1 20260501090000 kim@zemvik.example"),
                QStringLiteral("chat %1 20260501090100 kim@zemvik.example").arg(chatUuid),
                QStringLiteral("memo-out %1 20260501090300 demo@zemvik.example").arg(outUuid)};
    }

    struct TestRows {
        static QString first(const QString &file, const char *sql)
        {
            StoreReader reader(file);
            reader.open();
            const QList<QStringList> rows = reader.rows(QString::fromUtf8(sql));
            // Empty string when the query yields no rows, otherwise the first column of the first
            // row.
            return rows.isEmpty() ? QString() : rows.first().value(0);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        // Must run before anything resolves the XDG paths, since findsTheUsualPlace searches the
        // data home set here.
        usePrivateHome();
    }

    void printsMatchesInDateOrder()
    {
        ArchiveFixture archive;
        const QStringList expected = fill(archive);
        const Result result = run({QStringLiteral("--search"), QStringLiteral("회의"), QStringLiteral("--db"), archive.directory});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // The "--option=value" spelling is accepted as well, and a query with no hits prints
        // nothing at all.
        QCOMPARE(run({QStringLiteral("--search=없는말"), QStringLiteral("--db=") + archive.directory}).out, QString());
    }

    void oddValuesStayOnOneLine()
    {
        ArchiveFixture archive;
        archive.store.setClock([] {
            return QDateTime(QDate(2026, 5, 1), QTime(9, 0, 0));
        });
        // A uuid with a blank and a sender with a blank, a newline and a percent sign: the output
        // encodes them as %20, %0A and %25 so each hit stays one line of blank-separated fields.
        archive.store.storeInboxMemo(QStringLiteral("u 1"), QStringLiteral("a b\nc%"), QStringLiteral("demo"), QStringLiteral("회의"), QStringLiteral("0"));
        const Result result = run({QStringLiteral("--search"), QStringLiteral("회의"), QStringLiteral("--db"), archive.directory});
        QCOMPARE(result.out, QStringLiteral("memo-in u%201 20260501090000 a%20b%0Ac%25\n"));
    }

    void badStoresFailWithoutTouchingThem_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing inbox") << QStringLiteral("missing");
        QTest::newRow("damaged inbox") << QStringLiteral("damaged");
        QTest::newRow("inbox without its table") << QStringLiteral("empty database");
    }

    // Whatever state the inbox file is in, the command must exit with 1, name the inbox in its
    // error, print no hits, leave the inbox bytes as they were and create no search index in the
    // archive directory.
    void badStoresFailWithoutTouchingThem()
    {
        QFETCH(QString, damage);
        ArchiveFixture archive;
        fill(archive);
        const QString inbox = MessageArchive(archive.directory).file(MessageSource::Inbox);
        // The "missing" row stops here; its digest is the "missing" marker before and after, which
        // also proves the run did not create the file.
        QFile::remove(inbox);
        if (damage == QLatin1String("damaged")) {
            QFile file(inbox);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (damage == QLatin1String("empty database")) {
            // A valid SQLite file whose only table is unrelated to messages.
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(inbox).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE other (x);", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        const QByteArray before = digest(inbox);
        const Result result = run({QStringLiteral("--search"), QStringLiteral("회의"), QStringLiteral("--db"), archive.directory});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(QStringLiteral("받은 쪽지함")), qPrintable(result.err));
        QCOMPARE(result.out, QString());
        QCOMPARE(digest(inbox), before);
        QVERIFY(!QFile::exists(archive.directory + QStringLiteral("/messagebox-search.db")));
    }

    void findsTheUsualPlace_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("status");
        QTest::newRow("one user") << 1 << 0;
        QTest::newRow("no user") << 0 << 1;
        QTest::newRow("two users") << 2 << 1;
    }

    // Without --db the command looks for user directories under the data home; exactly one gives
    // status 0 and one hit line, none or two give status 1, no output and an error message.
    void findsTheUsualPlace()
    {
        QFETCH(int, users);
        QFETCH(int, status);
        const QString root = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/kzemvik");
        // Cleared first because every row shares the one private home set up in initTestCase.
        QDir(root).removeRecursively();
        for (int i = 0; i < users; ++i) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/user%1@zemvik.example/memodata").arg(i)));
            QVERIFY(QDir().mkpath(root + QStringLiteral("/user%1@zemvik.example/chatdata").arg(i)));
            SQLiteDB store;
            store.openMemoStore(root + QStringLiteral("/user%1@zemvik.example/memodata/").arg(i));
            store.openChatStore(root + QStringLiteral("/user%1@zemvik.example/chatdata/").arg(i));
            // Each user gets a memo store and a chat store, with one matching inbox memo, so the
            // single-user case yields exactly one line.
            store.storeInboxMemo(QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("회의"), QStringLiteral("0"));
        }
        const Result result = run({QStringLiteral("--search"), QStringLiteral("회의")});
        QCOMPARE(result.status, status);
        QCOMPARE(result.out.count(QLatin1Char('\n')), status == 0 ? 1 : 0);
        QCOMPARE(result.err.isEmpty(), status == 0);
    }

    void badArguments()
    {
        // "--search" with no value after it is a usage error, status 2.
        QCOMPARE(run({QStringLiteral("--db"), QStringLiteral("/x"), QStringLiteral("--search")}).status, 2);
        // wanted() reports whether the arguments ask for search mode: a search option makes it
        // true, "--db" alone does not.
        QVERIFY(SearchCommand::wanted({QStringLiteral("messagebox"), QStringLiteral("--search=a")}));
        QVERIFY(!SearchCommand::wanted({QStringLiteral("messagebox"), QStringLiteral("--db"), QStringLiteral("x")}));
    }

    // Runs the built program with the display, platform and session bus variables removed, showing
    // that search mode needs neither a window system nor a bus.
    void programRunsWithoutDisplay()
    {
#ifdef MESSAGEBOX_BINARY
        ArchiveFixture archive;
        const QStringList expected = fill(archive);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MESSAGEBOX_BINARY), {QStringLiteral("--search"), QStringLiteral("회의"), QStringLiteral("--db"), archive.directory});
        // Fails rather than hangs if the program does not exit within 30 seconds.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

        process.start(QStringLiteral(MESSAGEBOX_BINARY),
                      {QStringLiteral("--search"), QStringLiteral("회의"), QStringLiteral("--db"), archive.directory + QStringLiteral("/nowhere")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(!process.readAllStandardError().isEmpty());
#else
        QSKIP("the program is not built in this configuration");
#endif
    }
};

QTEST_GUILESS_MAIN(SearchCommandTest)
#include "searchcommandtest.moc"
