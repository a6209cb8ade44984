// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "clientsession.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "contactmodel.h"
#include "fakeidlesource.h"
#include "localserviceprocess.h"
#include "scriptedservice.h"
#include "settings.h"
#include "sqlitedb.h"
#include "testutil.h"
#include "zemvikdpconnection.h"

#include <KConfigGroup>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace
{
// Default id for the signIn() helper; userDirectories expects the user's data directory under this
// same name, so the two must stay in agreement.
const QString s_kim = QStringLiteral("kim@zemvik.example");

// initTestCase turns on test mode and sets the application name, so this is a test location under
// "kzemvik". init() removes it before every test, so each test starts with no user data.
QString dataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Writes the dispatch address into the shared Settings configuration and syncs it to disk. Every
// test calls this before it creates or signs in its session, so the session finds the address.
void pointAt(const QString &host, quint16 dispatchPort)
{
    KConfigGroup g = Settings::config()->group("Config_Service");
    g.writeEntry("Dispatch_Host", host);
    g.writeEntry("Dispatch_Port", int(dispatchPort));
    g.sync();
}

//! What the session told the user, as "title|text".
QStringList problems(const QSignalSpy &spy)
{
    // Collects the problem signals seen by the spy in order; an empty spy gives an empty list.
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        // Argument 2 is the title and argument 1 the text; the Problem kind in argument 0 is left
        // out. A wrong-password answer, for example, reads "ZEMVIK|" followed by the message.
        out << args.at(2).toString() + QLatin1Char('|') + args.at(1).toString();
    }
    return out;
}
}

//! The session without any window: sign-in, retry, kill, errors and the viewer's commands.
class ClientSessionTest : public QObject
{
    Q_OBJECT
private:
    // A 50 ms retry interval keeps the retry paths quick. Tests that need other spacing set their
    // own interval afterwards, as comesBackAfterTheServiceRestarts (500) and
    // keepsTryingWhileTheServiceIsGone (100) do.
    std::unique_ptr<ClientSession> newSession()
    {
        auto session = std::make_unique<ClientSession>();
        session->setRetryInterval(50);
        return session;
    }

    // Returns true as soon as the session reports it is connected, and false after 10 s without
    // that. QVERIFY turns the false into a test failure. The signedIn signal itself is not checked
    // here.
    static bool signIn(ClientSession &session, const QString &id = s_kim, const QString &password = QStringLiteral("pw"))
    {
        session.signIn(id, password);
        return QTest::qWaitFor(
            [&session] {
                return session.isConnected();
            },
            10000);
    }

private Q_SLOTS:
    // Test mode must be on before any path or configuration lookup, so nothing touches the real
    // user's files. The registration lets QSignalSpy record Problem arguments and lets
    // value<Problem>() read them back.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        qRegisterMetaType<ClientSession::Problem>();
    }

    // Reset before and after deleting the rc file, so no cached configuration from the previous
    // test outlives the file.
    void init()
    {
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        QDir(dataRoot()).removeRecursively();
    }

    // Runs against the real local service with its demo account, whose buddy list and one waiting
    // request the checks below depend on.
    void signsInToTheLocalService()
    {
        LocalServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));
        pointAt(service.host(QStringLiteral("dispatch")).toString(), service.port(QStringLiteral("dispatch")));
        auto session = newSession();
        QSignalSpy signedIn(session.get(), &ClientSession::signedIn);
        QSignalSpy states(session.get(), &ClientSession::stateChanged);
        QVERIFY(signIn(*session, QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(session->state(), ClientSession::State::SignedIn);
        // The first state change after signIn() is Connecting; SignedIn only comes later.
        QCOMPARE(states.first().at(0).value<ClientSession::State>(), ClientSession::State::Connecting);
        // The demo list arrived in the model, and the viewer's user table has it.
        QVERIFY(session->contacts()->buddies()->count() > 3);
        const QString users = session->userPath() + QStringLiteral("local_user.db");
        QVERIFY(QFileInfo::exists(users));
        // The user table holds one row more than the model has buddies.
        QCOMPARE(TestUtil::queryRows(users, "SELECT ID FROM tb_user").size(), session->contacts()->buddies()->count() + 1);
        // The demo's waiting request is kept for the buddy feature.
        QCOMPARE(session->pendingRequests().size(), 1);

        // Status number 2 shows up as the letter 'B' on the account.
        session->setStatus(2);
        QCOMPARE(session->account()->status, 'B');
        QSignalSpy signedOut(session.get(), &ClientSession::signedOut);
        // A sign-out the user asked for reports true, empties the model and leaves no automatic
        // retry running.
        session->signOut();
        QTRY_COMPARE(signedOut.size(), 1);
        QCOMPARE(signedOut.first().at(0).toBool(), true);
        QCOMPARE(session->state(), ClientSession::State::SignedOut);
        QCOMPARE(session->contacts()->buddies()->count(), 0);
        QVERIFY(!session->isAutoRetrying());
    }

    void userDirectories()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        const QString user = dataRoot() + QStringLiteral("/kim@zemvik.example/");
        QCOMPARE(session->userPath(), user);
        QCOMPARE(session->memoPath(), user + QStringLiteral("memodata/"));
        QCOMPARE(session->chatPath(), user + QStringLiteral("chatdata/"));
        QVERIFY(QFileInfo::exists(user + QStringLiteral("local_user.db")));
        // QTRY_COMPARE passes at once here, proving that no ONST went out at sign-in. The
        // following setStatus(0) must send exactly one.
        QTRY_COMPARE(service.sessionLines(QStringLiteral("ONST")).size(), 0);
        session->setStatus(0);
        QTRY_COMPARE(service.sessionLines(QStringLiteral("ONST")).size(), 1);
    }

    // Prepares directories and a chat store that others may read, then checks that signing in
    // leaves no group or other permission bits on any of them.
    void userDataIsPrivate()
    {
        // What an older version left: directories and a store that everybody may read.
        const QString user = dataRoot() + QStringLiteral("/kim@zemvik.example/");
        QVERIFY(QDir().mkpath(user + QStringLiteral("chatdata")));
        QVERIFY(
            QFile::setPermissions(user,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
        // Creates the chat store file so that its permissions can be widened before the session
        // opens it.
        SQLiteDB older;
        QVERIFY(older.openChatStore(user + QStringLiteral("chatdata/")));
        QVERIFY(QFile::setPermissions(older.chatFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        // Keeps only the group and other bits, so 0 means that only the owner has access.
        const auto mode = [](const QString &path) {
            return int(QFileInfo(path).permissions()
                       & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                          | QFileDevice::ExeGroup));
        };
        const QStringList directories{session->userPath(), session->memoPath(), session->chatPath()};
        QStringList stores;
        for (const QString &directory : directories) {
            QCOMPARE(mode(directory), 0);
            const QStringList files = QDir(directory).entryList({QStringLiteral("*.db")}, QDir::Files);
            for (const QString &file : files) {
                stores << QDir(directory).filePath(file);
            }
        }
        // Seven stores across the user, memo and chat directories after sign-in; a store added to
        // or removed from the session changes this count.
        QCOMPARE(stores.size(), 7);
        for (const QString &store : std::as_const(stores)) {
            QVERIFY2(mode(store) == 0, qPrintable(store));
        }
    }

    // Own ids that the scripted service hands back at sign-in; every row is expected to be refused
    // as a directory name.
    void unsafeOwnIdKeepsNoLocalData_data()
    {
        QTest::addColumn<QByteArray>("ownId");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("path") << QByteArray("../../escape");
        QTest::newRow("none") << QByteArray("%00");
    }

    void unsafeOwnIdKeepsNoLocalData()
    {
        QFETCH(QByteArray, ownId);
        ScriptedService service;
        service.ownId = ownId;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        // Empty paths mean that no local directory was made for such an id. The checks below
        // confirm that nothing was written beside or above dataRoot().
        QCOMPARE(session->userPath(), QString());
        QCOMPARE(session->memoPath(), QString());
        QVERIFY(!QFileInfo::exists(dataRoot() + QStringLiteral("/../escape")));
        QVERIFY(!QFileInfo::exists(dataRoot() + QStringLiteral("/../local_user.db")));
    }

    void unreachableDispatchIsReportedOnce()
    {
        // The server is destroyed when the block ends, so its port is known to be closed when the
        // session dials it.
        quint16 closedPort = 0;
        {
            ScriptedServer gone;
            closedPort = gone.port();
        }
        pointAt(QStringLiteral("127.0.0.1"), closedPort);
        // Auto-login is turned on so the test can see the failure turn it off and offer the login
        // form.
        Settings::setAutoLogin(true);
        auto session = newSession();
        QSignalSpy told(session.get(), &ClientSession::problem);
        QSignalSpy autoOff(session.get(), &ClientSession::autoLoginTurnedOff);
        QSignalSpy form(session.get(), &ClientSession::loginFormAvailable);
        session->signIn(s_kim, QStringLiteral("pw"));
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told.first().at(0).value<ClientSession::Problem>(), ClientSession::Problem::ConnectionFailed);
        QCOMPARE(autoOff.size(), 1);
        QCOMPARE(form.size(), 1);
        QCOMPARE(Settings::autoLogin(), false);
        QCOMPARE(session->state(), ClientSession::State::SignedOut);
        // Nothing more arrives within 300 ms: a failed first sign-in is reported once and is not
        // retried.
        QVERIFY(!QTest::qWaitFor(
            [&told] {
                return told.size() > 1;
            },
            300));
    }

    void reconnectsAfterMissedPings()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        // Tests that stop answering pings all set these timings; the 5 s and 10 s waits below rely
        // on them.
        session->setConnectionTimings(2000, 3000, 100, 50);
        QSignalSpy told(session.get(), &ClientSession::problem);
        QSignalSpy lost(session.get(), &ClientSession::connectionLost);
        QVERIFY(signIn(*session));
        QCOMPARE(service.dispatch.connections(), 1);

        // With pings unanswered the link drops silently. The test expects connectionLost and
        // automatic retrying, but no problem box.
        service.answerPings = false;
        QTRY_VERIFY_WITH_TIMEOUT(!session->isConnected(), 5000);
        QCOMPARE(lost.size(), 1);
        QVERIFY(session->isAutoRetrying());
        service.answerPings = true;
        QTRY_VERIFY_WITH_TIMEOUT(session->isConnected(), 10000);
        // A second dispatch connection proves the session really dialled again rather than keeping
        // the old socket.
        QVERIFY(service.dispatch.connections() >= 2);
        QVERIFY(!session->isRetryScheduled());
        QVERIFY(told.isEmpty());
    }

    void comesBackAfterTheServiceRestarts()
    {
        // The dispatch port stays, as a deployment's does; everything behind it is new.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The free port is taken from a probe and released, so the service can listen on it again
        // after restart().
        const quint16 port = probe.serverPort();
        probe.close();
        LocalServiceProcess service;
        service.setExtraArguments({QStringLiteral("--dispatch-port"), QString::number(port)});
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));
        pointAt(QStringLiteral("127.0.0.1"), port);
        QStringList received; // outlives the session, which still reads while it goes
        auto session = newSession();
        // Slower retries than newSession() sets, to give the restarted service time to come up.
        session->setRetryInterval(500);
        // As the main window does: signed in again, the status the user had goes back.
        connect(session.get(), &ClientSession::signedIn, session.get(), [&session] {
            // A negative value means there is nothing to restore, and the user goes back online as
            // status 0.
            const int restore = session->takeStatusToRestore();
            session->setStatus(restore >= 0 ? restore : 0);
        });
        QVERIFY(signIn(*session, QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
        session->setStatus(2);
        QSignalSpy lost(session.get(), &ClientSession::connectionLost);
        QSignalSpy texts(session.get(), &ClientSession::statusText);
        QSignalSpy told(session.get(), &ClientSession::problem);

        // Hooked up only once, before the restart, so the final check relies on the same
        // connection object carrying the lines after the reconnect.
        connect(session->connection(), &ZemvikConnection::messageReceived, session.get(), [&received](const QString &line) {
            received.append(line.trimmed());
        });
        QVERIFY2(service.restart(), qPrintable(service.errorOutput()));
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(session->state(), ClientSession::State::Lost);
        QVERIFY(session->isAutoRetrying());
        QVERIFY(texts.contains({QStringLiteral("접속 끊김 - 1초 후에 다시 접속합니다")}));
        // Chosen while the session is away: kept for when it is back.
        session->setStatus(3);
        QTRY_VERIFY_WITH_TIMEOUT(session->isConnected(), 8000);
        QCOMPARE(session->statusNumber(), 3);
        QCOMPARE(session->account()->status, 'P');
        QVERIFY(told.isEmpty());
        QCOMPARE(lost.size(), 1);
        // The new service took it: it confirms the status of the new session.
        QTRY_VERIFY(!received.filter(QRegularExpression(QStringLiteral("^ONST \\d+ P$"))).isEmpty());
    }

    void answersTheServicesKeepAlive()
    {
        LocalServiceProcess service;
        // Short, but long enough for a slow (sanitizer) build to answer in time.
        service.setExtraArguments({QStringLiteral("--keepalive-ms"), QStringLiteral("500")});
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));
        pointAt(service.host(QStringLiteral("dispatch")).toString(), service.port(QStringLiteral("dispatch")));
        QStringList sent; // outlives the session, which still writes while it goes
        auto session = newSession();
        QVERIFY(signIn(*session, QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
        QSignalSpy lost(session.get(), &ClientSession::connectionLost);
        // Hooked up after sign-in, so only lines sent while the session is established are
        // counted.
        connect(session->connection(), &ZemvikConnection::messageSent, session.get(), [&sent](const QString &line) {
            sent.append(line.trimmed());
        });
        // Several rounds of the service's questions, each answered: the service keeps the session.
        QTRY_VERIFY_WITH_TIMEOUT(sent.filter(QRegularExpression(QStringLiteral("^PNAK \\d+$"))).size() >= 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(sent.filter(QRegularExpression(QStringLiteral("^PING \\d+$"))).size() >= 2, 15000);
        QVERIFY(session->isConnected());
        QVERIFY(lost.isEmpty());
    }

    void keepsTryingWhileTheServiceIsGone()
    {
        LocalServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));
        pointAt(service.host(QStringLiteral("dispatch")).toString(), service.port(QStringLiteral("dispatch")));
        auto session = newSession();
        session->setRetryInterval(100);
        QVERIFY(signIn(*session, QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
        QSignalSpy texts(session.get(), &ClientSession::statusText);
        QSignalSpy lost(session.get(), &ClientSession::connectionLost);
        // Gone for good, on ports nobody listens on any more.
        QVERIFY(service.stop());
        // The status text counts attempts; reaching the third shows that failed reconnects keep
        // being scheduled.
        QTRY_VERIFY_WITH_TIMEOUT(texts.contains({QStringLiteral("다시 접속하는 중 (3번째)")}), 10000);
        QCOMPARE(lost.size(), 1); // one drop, however many attempts fail
        QVERIFY(session->isAutoRetrying());
        // Between attempts or in one: never signed out while it keeps trying.
        QVERIFY(session->state() == ClientSession::State::Lost || session->state() == ClientSession::State::Connecting);
        // A sign-out ends the retrying at once, whether an attempt is under way or only scheduled.
        session->signOut();
        QVERIFY(!session->isAutoRetrying());
        QVERIFY(!session->isRetryScheduled());
    }

    void killEndsSessionWithoutRetry()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        session->setConnectionTimings(2000, 3000, 100, 50);
        QVERIFY(signIn(*session));
        QSignalSpy told(session.get(), &ClientSession::problem);
        QSignalSpy viewer(session.get(), &ClientSession::viewerCall);
        // KILL arrives on the session connection, not the dispatch connection.
        service.session.send("KILL 0\r\n");
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told.first().at(0).value<ClientSession::Problem>(), ClientSession::Problem::Killed);
        // The problem carries the Killed kind, a message and its own title, and the viewer is told
        // to quit exactly once.
        QVERIFY(told.first().at(1).toString().startsWith(QStringLiteral("고객님께서는 다른 PC")));
        QCOMPARE(told.first().at(2).toString(), QStringLiteral("Zemvik - 로그아웃"));
        QTRY_VERIFY(!session->isConnected());
        QVERIFY(!session->isAutoRetrying());
        QVERIFY(!session->isRetryScheduled());
        QCOMPARE(viewer.size(), 1);
        QCOMPARE(viewer.first().at(1).toString(), QStringLiteral("QUIT"));
        // No new dispatch connection within 300 ms: a kill is final and is not treated as a lost
        // link.
        QVERIFY(!QTest::qWaitFor(
            [&service] {
                return service.dispatch.connections() > 1;
            },
            300));
    }

    void errorsStopAutomaticRetries_data()
    {
        // Each answer replaces the server's reply to sign-in; told is the expected "title|text"
        // pair as problems() builds it. The 300 text names the id that was used, s_kim.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("told");
        QTest::newRow("300") << QByteArray("300 TID\r\n")
                             << QStringLiteral("ZEMVIK|kim@zemvik.example 는 존재하지 않는 아이디입니다. 확인 후 다시 시도해 주십시오.");
        QTest::newRow("301") << QByteArray("301 TID\r\n") << QStringLiteral("ZEMVIK|비밀번호가 틀렸습니다. 확인 후 다시 시도해 주십시오.");
        QTest::newRow("302") << QByteArray("302 TID\r\n") << QStringLiteral("ZEMVIK|이미 로그인 되있습니다.");
        QTest::newRow("421") << QByteArray("421 TID\r\n")
                             << QStringLiteral("Zemvik - 접속에러|죄송합니다. 서버 작업으로 Zemvik 접속 할 수 없습니다.\n다음에 다시 접속을 시도해 주십시요.");
    }

    // The first sign-in succeeds. Only the sign-in attempted after the pings go unanswered meets
    // the error, which must then be reported once and end all retrying.
    void errorsStopAutomaticRetries()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, told);
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        session->setConnectionTimings(2000, 3000, 100, 50);
        QVERIFY(signIn(*session));

        // The session is lost; the server now refuses every new sign-in.
        service.signInAnswer = answer;
        service.answerPings = false;
        QSignalSpy spy(session.get(), &ClientSession::problem);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isConnected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
        QCOMPARE(problems(spy), QStringList{told});
        QVERIFY(!session->isAutoRetrying());
        QVERIFY(!session->isRetryScheduled());
    }

    void linkErrorsAreNotSignInErrors()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        // Lines carrying this tid belong to the link authentication, not to the session's own
        // sign-in.
        session->setLinkTid(77);
        QSignalSpy told(session.get(), &ClientSession::problem);
        QSignalSpy link(session.get(), &ClientSession::linkAuthFailed);
        // Three error lines, two of them for tid 77. The test expects two linkAuthFailed signals,
        // no problem, and a session that stays connected.
        service.session.send("301 77\r\n500 77\r\n500 78\r\n");
        QTRY_COMPARE(link.size(), 2);
        QVERIFY(told.isEmpty());
        QVERIFY(session->isConnected());
    }

    void pendingRequestsClearedAtSignIn()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        QCOMPARE(session->pendingRequests().size(), 0);
        ZemvikDPConnection *dp = session->connection();
        // The second field is the requesting id, as the check on taken.first().id below shows.
        Q_EMIT dp->pendingRequestListed(PendingRequest{QStringLiteral("1200"), QStringLiteral("park@zemvik.example")});
        QCOMPARE(session->pendingRequests().size(), 1);
        // An LSIN from the connection clears the requests gathered so far.
        Q_EMIT dp->receivedLSIN();
        QVERIFY(session->pendingRequests().isEmpty());
        Q_EMIT dp->pendingRequestListed(PendingRequest{QStringLiteral("1200"), QStringLiteral("park@zemvik.example")});
        // takePendingRequests() hands the list over and leaves it empty.
        const QList<PendingRequest> taken = session->takePendingRequests();
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().id, QStringLiteral("park@zemvik.example"));
        QVERIFY(session->pendingRequests().isEmpty());
    }

    // Runs without any service; idle handling only needs the status and the away settings.
    void idleOnlyMovesAnOnlineUser()
    {
        auto session = newSession();
        QSignalSpy status(session.get(), &ClientSession::statusChanged);
        Settings::setUseAwayTime(true);
        session->updateAwayInfo();
        session->setStatus(0);
        session->userIdle();
        // Argument 0 is the status number; argument 1 is true when the change came from idleness.
        // The account letter stays 'O' throughout.
        QCOMPARE(status.last().at(0).toInt(), 1);
        QCOMPARE(status.last().at(1).toBool(), true);
        // Away by idleness leaves the letter; activity brings the user back.
        QCOMPARE(session->account()->status, 'O');
        session->userActive();
        QCOMPARE(status.last().at(0).toInt(), 0);
        QCOMPARE(status.last().at(1).toBool(), false);

        // A busy user stays busy, and activity does not touch it.
        session->setStatus(2);
        // For a busy user, idleness and activity emit nothing and leave 'B' in place.
        const int before = status.size();
        session->userIdle();
        session->userActive();
        QCOMPARE(status.size(), before);
        QCOMPARE(session->account()->status, 'B');
    }

    void autoAwayFollowsTheIdleSource()
    {
        auto session = newSession();
        FakeIdleSource idle;
        // The session takes its idle reports from this fake instead of the desktop.
        session->setIdleSource(&idle);
        Settings::setUseAwayTime(true);
        Settings::setAwayTime(10);
        session->updateAwayInfo();
        QSignalSpy status(session.get(), &ClientSession::statusChanged);
        session->setStatus(0);
        // 10 × 60 × 1000 = 600000 ms, ten minutes, is enough to reach the away time of 10 set
        // above.
        idle.passIdle(10 * 60 * 1000);
        QCOMPARE(status.last().at(0).toInt(), 1);
        QCOMPARE(status.last().at(1).toBool(), true);
        QCOMPARE(session->account()->status, 'O');
        idle.userInput();
        QCOMPARE(status.last().at(0).toInt(), 0);
        QCOMPARE(status.last().at(1).toBool(), false);

        // Busy stays busy, whatever the desktop reports.
        session->setStatus(2);
        const int before = status.size();
        idle.passIdle(60 * 60 * 1000);
        idle.wakeUp();
        QCOMPARE(status.size(), before);
        QCOMPARE(session->account()->status, 'B');
        // The setting is switched off again so it does not reach later tests, although init() also
        // resets the settings.
        Settings::setUseAwayTime(false);
    }

    void viewerCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("call"); // "method argument" sent to the viewer; empty: none
        // %1 stands for userPath() without its trailing slash. CMD:GET hands the viewer the
        // command given to setViewerCommand() below. MEMO:COUNT only reports the number and calls
        // nothing.
        QTest::newRow("db path") << QStringLiteral("DB:PATH") << QStringLiteral("setDBPath %1");
        QTest::newRow("pending command") << QStringLiteral("CMD:GET") << QStringLiteral("dcopCommand SEARCH:CHAT:lee@zemvik.example");
        QTest::newRow("memo count") << QStringLiteral("MEMO:COUNT:7") << QString();
        QTest::newRow("unknown") << QStringLiteral("WHAT:EVER") << QString();
    }

    void viewerCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, call);
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        session->setViewerCommand(QStringLiteral("SEARCH:CHAT:lee@zemvik.example"));
        QSignalSpy calls(session.get(), &ClientSession::viewerCall);
        QSignalSpy count(session.get(), &ClientSession::memoCountReported);
        session->viewerCommandReceived(command);
        QStringList sent;
        // Each call is recorded as "method argument" so that it can be compared with the call
        // column.
        for (const QList<QVariant> &args : calls) {
            sent << args.at(0).toString() + QLatin1Char(' ') + args.at(1).toString();
        }
        QString path = session->userPath();
        // Drops the trailing '/', since the viewer is given the path without it.
        path.chop(1);
        QCOMPARE(sent, call.isEmpty() ? QStringList() : QStringList{call.contains(QLatin1String("%1")) ? call.arg(path) : call});
        if (command.startsWith(QLatin1String("MEMO:COUNT"))) {
            QCOMPARE(count.size(), 1);
            QCOMPARE(count.first().at(0).toInt(), 7);
        }
        if (command == QLatin1String("CMD:GET")) {
            // Sent once: the second ask has nothing to fetch.
            session->viewerCommandReceived(command);
            QCOMPARE(calls.size(), 1);
        }
    }

    void storedChatStartsWithItsBuddies()
    {
        ScriptedService service;
        pointAt(QStringLiteral("127.0.0.1"), service.dispatch.port());
        auto session = newSession();
        QVERIFY(signIn(*session));
        // Two ids joined by ';'. Only lee is expected back, so an id that is not on the buddy list
        // is left out.
        QVERIFY(session->store()->insertChatLog(QStringLiteral("lee@zemvik.example;gone@zemvik.example"), QStringLiteral("hi")));
        // The conversation's UUID is read straight from the chat store so the viewer command can
        // name it.
        const QString uuid = TestUtil::queryRows(session->chatPath() + QStringLiteral("local_chat.db"), "SELECT UUID FROM tb_local_chat").value(0);
        QVERIFY(!uuid.isEmpty());
        QSignalSpy chat(session.get(), &ClientSession::storedChatRequested);
        session->viewerCommandReceived(QStringLiteral("CHAT:") + uuid);
        QCOMPARE(chat.size(), 1);
        const auto buddies = chat.first().at(0).value<QList<Buddy *>>();
        QCOMPARE(buddies.size(), 1);
        QCOMPARE(buddies.first()->loginId, QStringLiteral("lee@zemvik.example"));
        // Unknown conversations and quoting tricks find nothing.
        session->viewerCommandReceived(QStringLiteral("CHAT:nope' OR '1'='1"));
        QCOMPARE(chat.size(), 1);
    }

    void viewerCommandsBeforeSignInCreateNoFile()
    {
        auto session = newSession();
        const QString cwd = QDir::currentPath();
        // Before sign-in userPath() is empty. None of these commands, well-formed or not, may
        // create a store in the working directory or under dataRoot().
        for (const char *command : {"MEMO:INBOX:VIEW:abc", "MEMO:OUTBOX:REPLY:abc", "CHAT:abc", "MEMO:INBOX", "CHAT", "", ":::"}) {
            session->viewerCommandReceived(QString::fromLatin1(command));
        }
        for (const char *file : {"local_inbox.db", "local_outbox.db", "local_chat.db"}) {
            QVERIFY(!QFileInfo::exists(cwd + QLatin1Char('/') + QLatin1String(file)));
            QVERIFY(!QFileInfo::exists(dataRoot() + QLatin1Char('/') + QLatin1String(file)));
        }
    }

    // Mail ids and Korean names are accepted as directory names; empty, ".", "..", either slash,
    // an embedded NUL and "%00" are refused.
    void safePathComponents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("mail id") << QStringLiteral("kim@zemvik.example") << true;
        QTest::newRow("korean") << QStringLiteral("김철수") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dotdot") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        QTest::newRow("no id") << QStringLiteral("%00") << false;
    }

    void safePathComponents()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(ClientSession::isSafePathComponent(name), safe);
    }
};

QTEST_GUILESS_MAIN(ClientSessionTest)

#include "clientsessiontest.moc"
