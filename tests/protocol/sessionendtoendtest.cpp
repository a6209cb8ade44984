// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Clients against the real local service: dispatch, sign-in (directly and through real SOCKS
// proxies), presence, client messages, nicknames, groups across a restart, and a second sign-in
// of the same ID.
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "commandline.h"
#include "contactmodel.h"
#include "group.h"
#include "grouplist.h"
#include "localserviceprocess.h"
#include "proxyprocess.h"
#include "settings.h"
#include "zemvikdpconnection.h"
#include "zemvikdplconnection.h"

#include <KConfigGroup>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// hana and dool share this password, as added in init(). The demo account is not added there; the
// proxy tests sign in with it and expect the service to list its buddies and groups.
const QString s_password = QStringLiteral("pw-1234");
const QString s_hana = QStringLiteral("hana@zemvik.example");
const QString s_dool = QStringLiteral("dool@zemvik.example");
const QString s_demo = QStringLiteral("demo@zemvik.example");
const QString s_demoPassword = QStringLiteral("demo1234");
// The proxy credentials. refusingProxy gives the proxy a different password so that it is turned
// away.
const QString s_proxyUser = QStringLiteral("kim");
const QString s_proxyPassword = QStringLiteral("secret");
}

class SessionEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void presenceAndClientMessages();
    void secondSignInEndsTheFirst();
    void signInThroughProxy_data();
    void signInThroughProxy();
    void refusingProxy();
    void groupSurvivesRestart();
    void nickReachesBuddy_data();
    void nickReachesBuddy();
    void refusedConnectionStaysClosed();

private:
    //! Points the client at the running service's dispatch server.
    void useService();
    //! Asks the dispatch server, then signs in on the session server it names.
    std::unique_ptr<ZemvikDPConnection> signIn(const QString &id, const QString &password = s_password);
    //! The same on a session connection that may have been signed in before.
    bool signInWith(ZemvikDPConnection *session, const QString &id, const QString &password = s_password);

    // This directory serves as HOME for the whole run, so settings written by any test land in it
    // and live as long as the test object.
    QTemporaryDir m_home;
    // Owned here: created in init() and deleted in cleanup(), so each test function gets a freshly
    // started service.
    LocalServiceProcess *m_pService = nullptr;
};

void SessionEndToEndTest::initTestCase()
{
    // Registered so that QSignalSpy can record the Account pointer carried by
    // connectDPWithAccount.
    qRegisterMetaType<Account *>();
    // A configuration file of our own: tests running side by side must not see our proxy settings.
    QVERIFY(m_home.isValid());
    // HOME is redirected before test mode and Settings::reset(), so the settings read and written
    // from then on belong to this run only.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    Settings::reset();
    Settings::setUseProxy(false);
}

void SessionEndToEndTest::init()
{
    // Both accounts are added and made each other's buddy before start(); if start fails, the
    // service's error output is shown.
    m_pService = new LocalServiceProcess;
    QVERIFY(m_pService->addAccount(s_hana, s_password, QStringLiteral("Hana"), QStringLiteral("하나")));
    QVERIFY(m_pService->addAccount(s_dool, s_password, QStringLiteral("Dool"), QStringLiteral("둘")));
    QVERIFY(m_pService->addBuddy(s_hana, s_dool));
    QVERIFY(m_pService->addBuddy(s_dool, s_hana));
    QVERIFY2(m_pService->start(), qPrintable(m_pService->errorOutput()));
    // The dispatch address is known only once the service runs, so this must come after start()
    // and be repeated after any restart.
    useService();
}

void SessionEndToEndTest::cleanup()
{
    // Proxy tests switch the proxy on and may stop halfway when a check fails; switching it off
    // here keeps the next test direct.
    Settings::setUseProxy(false);
    delete m_pService;
    m_pService = nullptr;
}

void SessionEndToEndTest::useService()
{
    // The dispatch host is stored as text and its port as an int in the Config_Service group.
    KConfigGroup service = Settings::config()->group(QStringLiteral("Config_Service"));
    service.writeEntry("Dispatch_Host", m_pService->host(QStringLiteral("dispatch")).toString());
    service.writeEntry("Dispatch_Port", int(m_pService->port(QStringLiteral("dispatch"))));
}

std::unique_ptr<ZemvikDPConnection> SessionEndToEndTest::signIn(const QString &id, const QString &password)
{
    // The connection is initialized before any sign-in. A null result means the sign-in failed, so
    // callers QVERIFY the pointer.
    auto session = std::make_unique<ZemvikDPConnection>();
    session->initialize();
    if (!signInWith(session.get(), id, password)) {
        return nullptr;
    }
    return session;
}

bool SessionEndToEndTest::signInWith(ZemvikDPConnection *session, const QString &id, const QString &password)
{
    // Every connection shares the one current account; each sign-in runs to its end before the next.
    CurrentAccount *account = CurrentAccount::instance();
    // Both the dispatch and the session connection take the ID and password from this shared
    // account.
    account->setLoginInfo(id, password);

    ZemvikDPLConnection dispatch;
    dispatch.initialize();
    QSignalSpy answer(&dispatch, &ZemvikDPLConnection::connectDPWithAccount);
    // QVERIFY cannot be used in a function returning a value, so failures are logged with the
    // service's output and reported as false.
    if (!dispatch.connectToServer() || !answer.wait(5000)) {
        qWarning() << "no dispatch answer" << m_pService->errorOutput();
        return false;
    }
    // The Account sent with the answer is owned here: its fields are copied into the current
    // account and the unique_ptr then deletes it.
    std::unique_ptr<Account> address(answer.first().first().value<Account *>());
    account->copyFrom(*address);
    // Dispatch is closed before the session connects; the session then uses the server address
    // just copied into the current account.
    dispatch.closeConnection(true);

    QSignalSpy connected(session, &ZemvikDPConnection::connected);
    if (!session->connectToServer() || !connected.wait(5000)) {
        qWarning() << "no sign-in for" << id << m_pService->errorOutput();
        return false;
    }
    // Each signed-in client is set online, which presenceAndClientMessages relies on when it
    // expects the letter O for dool.
    session->slotChangeStatusOnline();
    return true;
}

void SessionEndToEndTest::presenceAndClientMessages()
{
    std::unique_ptr<ZemvikDPConnection> hana = signIn(s_hana);
    QVERIFY(hana);
    QVERIFY(hana->buddyList()->findByLoginId(s_dool));

    std::unique_ptr<ZemvikDPConnection> dool = signIn(s_dool);
    QVERIFY(dool);
    // Reads dool's status letter as hana sees it. An unknown buddy yields an empty string, so QTRY
    // keeps polling instead of dereferencing null.
    auto lastLetterFor = [&hana](const QString &id) {
        const Buddy *buddy = hana->contactModel()->buddyByLoginId(id);
        return buddy ? buddy->status : QString();
    };
    // O, then A, then F track dool going online, away and signed off, each waited for until hana's
    // model shows it.
    QTRY_COMPARE(lastLetterFor(s_dool), QStringLiteral("O"));

    dool->slotChangeStatusAway();
    QTRY_COMPARE(lastLetterFor(s_dool), QStringLiteral("A"));

    QSignalSpy invitation(dool.get(), &ZemvikDPConnection::receivedINVT);
    // The invitation is sent raw, with its CRLF, as a client payload through the service; dool
    // must receive it parsed into a ChatInvitation.
    hana->sendClientPayload(s_dool, QStringLiteral("INVT %1 127.0.0.1 5010 key42\r\n").arg(s_hana));
    QVERIFY(invitation.wait());
    const ChatInvitation invited = invitation.first().first().value<ChatInvitation>();
    QCOMPARE(invited.sender, s_hana);
    QCOMPARE(invited.inviter, s_hana);
    QCOMPARE(invited.key, QStringLiteral("key42"));

    dool->disconnectFromServer();
    QTRY_COMPARE(lastLetterFor(s_dool), QStringLiteral("F"));
}

void SessionEndToEndTest::secondSignInEndsTheFirst()
{
    std::unique_ptr<ZemvikDPConnection> first = signIn(s_hana);
    QVERIFY(first);
    // The spies are attached before the second sign-in so that no signal from the first connection
    // is missed.
    QSignalSpy killed(first.get(), &ZemvikDPConnection::kill);
    QSignalSpy closed(first.get(), &ZemvikDPConnection::disconnected);

    std::unique_ptr<ZemvikDPConnection> second = signIn(s_hana);
    QVERIFY(second);
    // Polled because the kill notice and the hang-up reach the first connection asynchronously,
    // after the second sign-in has already returned.
    QTRY_COMPARE(killed.size(), 1);
    QTRY_COMPARE(closed.size(), 1); // the service hangs up after the notice
    QVERIFY(!first->isConnected());
    QVERIFY(second->isConnected());
}

void SessionEndToEndTest::signInThroughProxy_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("wantsPassword");

    // The type column is 1 for SOCKS 5 and 0 for SOCKS 4, as the row names say.
    QTest::newRow("microsocks, SOCKS 5 with user name and password") << QStringLiteral("microsocks") << 1 << true;
    QTest::newRow("microsocks, SOCKS 5 without") << QStringLiteral("microsocks") << 1 << false;
    QTest::newRow("danted, SOCKS 4") << QStringLiteral("danted") << 0 << false;
}

void SessionEndToEndTest::signInThroughProxy()
{
    QFETCH(QString, program);
    QFETCH(int, type);
    QFETCH(bool, wantsPassword);
    // Each proxy program must be installed; otherwise the row is skipped with a message instead of
    // failing.
    if (ProxyProcess::findProgram(program).isEmpty()) {
        QSKIP(qPrintable(ProxyProcess::missingMessage(program)));
    }
    ProxyProcess proxy;
    // Rows without credentials give an empty user name to both the proxy and Settings, and
    // Settings also gets an empty password then.
    QVERIFY(proxy.start(program, wantsPassword ? s_proxyUser : QString(), s_proxyPassword));
    // Sign-in starts only once the proxy listens, waited for up to 5 s, with its output shown on
    // failure.
    QTRY_VERIFY2_WITH_TIMEOUT(proxy.isListening(), qPrintable(proxy.output()), 5000);
    Settings::setUseProxy(true);
    Settings::setProxy(type, QStringLiteral("127.0.0.1"), proxy.port(), wantsPassword ? s_proxyUser : QString(), wantsPassword ? s_proxyPassword : QString());

    std::unique_ptr<ZemvikDPConnection> demo = signIn(s_demo, s_demoPassword);
    QVERIFY2(demo, qPrintable(proxy.output()));
    // The proxy port reaching the current account shows that the proxy settings were taken up.
    QCOMPARE(CurrentAccount::instance()->proxyPort, int(proxy.port()));
    BuddyList *buddies = demo->buddyList();
    // The demo account's list comes from the service: 11 buddies, one with the nick 엄마 who is a
    // member of the group 가족.
    QCOMPARE(buddies->count(), 11);
    const Buddy *mother = buddies->findByLoginId(QStringLiteral("haeun@zemvik.example"));
    QVERIFY(mother);
    QCOMPARE(mother->nick, QStringLiteral("엄마"));
    const Group *family = demo->groupList()->findGroupByName(QStringLiteral("가족"));
    QVERIFY(family);
    QVERIFY(family->hasMember(mother->handle));

    // The session really runs through the tunnel: without the proxy it is gone.
    QSignalSpy closed(demo.get(), &ZemvikDPConnection::disconnected);
    // Stopping the proxy cuts the tunnel, so the session must report itself disconnected within 5
    // s.
    proxy.stop();
    QVERIFY(closed.wait(5000));
    QVERIFY(!demo->isConnected());
}

void SessionEndToEndTest::refusingProxy()
{
    const QString program = QStringLiteral("microsocks");
    if (ProxyProcess::findProgram(program).isEmpty()) {
        QSKIP(qPrintable(ProxyProcess::missingMessage(program)));
    }
    ProxyProcess proxy;
    QVERIFY(proxy.start(program, s_proxyUser, s_proxyPassword));
    QTRY_VERIFY2_WITH_TIMEOUT(proxy.isListening(), qPrintable(proxy.output()), 5000);
    Settings::setUseProxy(true);
    // The right user name with a wrong password, so the proxy refuses it.
    Settings::setProxy(1, QStringLiteral("127.0.0.1"), proxy.port(), s_proxyUser, QStringLiteral("wrong"));
    // Both the dispatch and the session connection must report this exact text through proxyError.
    const QString message = QStringLiteral("There was a problem connecting to the proxy.");

    CurrentAccount *account = CurrentAccount::instance();
    account->setLoginInfo(s_demo, s_demoPassword);
    ZemvikDPLConnection dispatch;
    dispatch.initialize();
    QSignalSpy answer(&dispatch, &ZemvikDPLConnection::connectDPWithAccount);
    QSignalSpy dispatchError(&dispatch, &ZemvikConnection::proxyError);
    QSignalSpy dispatchClosed(&dispatch, &ZemvikConnection::disconnected);
    QVERIFY(dispatch.connectToServer());
    QVERIFY(dispatchError.wait(5000));
    QCOMPARE(dispatchError.first().first().toString(), message);
    // The refusal closes the connection exactly once, and no dispatch answer arrives.
    QCOMPARE(dispatchClosed.count(), 1);
    QVERIFY(!dispatch.isConnected());
    QCOMPARE(answer.count(), 0);

    // The session connection, pointed at the session server by hand, does not sign in either.
    account->setServer(m_pService->host(QStringLiteral("session")).toString(), m_pService->port(QStringLiteral("session")));
    ZemvikDPConnection session;
    session.initialize();
    QSignalSpy signedIn(&session, &ZemvikDPConnection::receivedLSIN);
    QSignalSpy connected(&session, &ZemvikDPConnection::connected);
    QSignalSpy sessionError(&session, &ZemvikConnection::proxyError);
    QSignalSpy sessionClosed(&session, &ZemvikConnection::disconnected);
    QVERIFY(session.connectToServer());
    QVERIFY(sessionError.wait(5000));
    QCOMPARE(sessionError.first().first().toString(), message);
    QCOMPARE(sessionClosed.count(), 1);
    QVERIFY(!session.isConnected());
    // Neither the LSIN reply nor connected may be seen when the proxy refuses.
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(connected.count(), 0);
}

void SessionEndToEndTest::groupSurvivesRestart()
{
    // A group name with blanks and Korean letters, which must come back unchanged after a restart.
    const QString name = QStringLiteral("대학 동기 모임");
    std::unique_ptr<ZemvikDPConnection> hana = signIn(s_hana);
    QVERIFY(hana);
    QVERIFY(!hana->groupList()->findGroupByName(name));
    QSignalSpy added(hana.get(), &ZemvikDPConnection::receivedADDG);
    // sendAddGroup returns the transaction id used for the request, and the ADDG reply must carry
    // the same one.
    const int tid = hana->sendAddGroup(name);
    QVERIFY(tid >= 0);
    QVERIFY(added.wait());
    const GroupEdit edit = added.first().first().value<GroupEdit>();
    QCOMPARE(edit.tid, tid);
    QCOMPARE(edit.name, name);
    const QString groupId = edit.groupId;
    QVERIFY(!groupId.isEmpty());
    // Confirmed, so the list has it at once.
    QCOMPARE(hana->groupList()->findGroupByName(name)->itemId(), groupId);

    QSignalSpy closed(hana.get(), &ZemvikDPConnection::disconnected);
    // The restart drops hana's connection, possibly before restart() returns; hence the check that
    // the signal was either already counted or is waited for.
    QVERIFY2(m_pService->restart(), qPrintable(m_pService->errorOutput()));
    QVERIFY(closed.count() == 1 || closed.wait());
    QVERIFY(!hana->isConnected());
    // The restarted service's dispatch address is written to the settings again before the next
    // sign-in.
    useService();

    // The same connection signs in again, as the application does, and downloads the lists anew.
    QVERIFY(signInWith(hana.get(), s_hana));
    QCOMPARE(hana->buddyList()->count(), 1);
    QVERIFY(hana->buddyList()->findByLoginId(s_dool));
    // After the re-download there are two groups, one of them the new group found by its id.
    QCOMPARE(hana->groupList()->count(), 2);
    const Group *group = hana->groupList()->findGroupById(groupId);
    QVERIFY(group);
    QCOMPARE(group->itemName(), name);
    // The group list version downloaded after the restart must equal the version reported in the
    // ADDG reply.
    QCOMPARE(hana->groupListVersion(), edit.version);
}

void SessionEndToEndTest::nickReachesBuddy_data()
{
    QTest::addColumn<QString>("nick");
    // The rows mix blanks, a doubled blank, Latin letters and signs; each nick must arrive exactly
    // as sent.
    QTest::newRow("three words") << QStringLiteral("하나 의 별명");
    QTest::newRow("two blanks in a row") << QStringLiteral("하나  Hana");
    QTest::newRow("Latin and signs") << QStringLiteral("Hana (회의 중) :)");
}

void SessionEndToEndTest::nickReachesBuddy()
{
    QFETCH(QString, nick);
    // dool signs in first, so hana's nick change reaches a buddy who is already online.
    std::unique_ptr<ZemvikDPConnection> dool = signIn(s_dool);
    QVERIFY(dool);
    std::unique_ptr<ZemvikDPConnection> hana = signIn(s_hana);
    QVERIFY(hana);
    // The spy watches dool's contact model, since the change must show up on the buddy's side.
    QSignalSpy changed(dool->contactModel(), &ContactModel::nicknameChanged);

    hana->slotChangeNick(nick);
    QVERIFY(changed.wait());
    // The buddy's list shows it at once.
    QCOMPARE(changed.first().first().value<Buddy *>()->loginId, s_hana);
    QCOMPARE(dool->contactModel()->buddyByLoginId(s_hana)->nick, nick);

    // It is kept: the buddy's next sign-in lists it.
    dool = signIn(s_dool);
    QVERIFY(dool);
    const Buddy *buddy = dool->buddyList()->findByLoginId(s_hana);
    QVERIFY(buddy);
    QCOMPARE(buddy->nick, nick);
}

// A refused connection is over: the client reported it closed, so it must not come back by
// itself and sign in once the service is there after all.
void SessionEndToEndTest::refusedConnectionStaysClosed()
{
    // The port is free and nothing listens on it yet, so the connection attempt is refused.
    const quint16 port = ProxyProcess::freePort();
    CurrentAccount::instance()->setLoginInfo(s_hana, s_password);
    ZemvikDPLConnection dispatch;
    dispatch.initialize();
    // A 200 ms time-out and a 100 ms retry, with the ping timings left at their defaults.
    dispatch.setTimings(200, 100, ZemvikConnection::DefaultPingInterval, ZemvikConnection::DefaultPingRetryInterval);
    QSignalSpy answer(&dispatch, &ZemvikDPLConnection::connectDPWithAccount);
    QSignalSpy closed(&dispatch, &ZemvikConnection::disconnected);
    // Host and port are passed explicitly rather than taken from the settings.
    QVERIFY(dispatch.connectToServer(QStringLiteral("127.0.0.1"), port));
    // The refused connection reports itself closed within 5 s.
    QVERIFY(closed.wait(5000));

    // The service is restarted on that very port, so any time-out or retry still scheduled could
    // now reach it and get an answer.
    m_pService->setExtraArguments({QStringLiteral("--dispatch-port"), QString::number(port)});
    QVERIFY2(m_pService->restart(), qPrintable(m_pService->errorOutput()));
    QCOMPARE(m_pService->port(QStringLiteral("dispatch")), port);
    // Well past the 200 ms time-out and the 100 ms retry, had either stayed scheduled.
    const bool answered = QTest::qWaitFor(
        [&answer] {
            return answer.count() > 0;
        },
        1000);
    // Any Account delivered is deleted before the checks, because a failing QVERIFY returns at
    // once and the objects would otherwise never be freed.
    for (const QList<QVariant> &args : qAsConst(answer)) {
        delete args.first().value<Account *>();
    }
    // No answer may arrive, the connection stays closed, and disconnected is still counted only
    // once.
    QVERIFY(!answered);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dispatch.isConnected());
}

QTEST_GUILESS_MAIN(SessionEndToEndTest)
#include "sessionendtoendtest.moc"
