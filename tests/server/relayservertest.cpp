// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "relayserver.h"
#include "localservice.h"
#include "rawclient.h"
#include "sessionserver.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// Alice and Bob are made buddies in init and both sign in; Carol gets an account but never signs
// in, so she stands for a member who exists but is offline.
const QString s_alice = QStringLiteral("alice@zemvik.example");
const QString s_bob = QStringLiteral("bob@zemvik.example");
const QString s_carol = QStringLiteral("carol@zemvik.example");

//! A bare connection to the relay.
class RelaySocket
{
public:
    // The connect is asynchronous: qWaitFor spins the event loop until the socket reports
    // ConnectedState, and returns false if QTest's default wait runs out first.
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState;
        });
    }
    void send(const QByteArray &bytes)
    {
        // flush hands the bytes to the operating system at once; the relay still reads them only
        // when a later wait spins the event loop.
        m_socket.write(bytes);
        m_socket.flush();
    }
    //! Waits until at least count bytes have arrived (all that arrived is kept).
    QByteArray waitForBytes(int count, int timeoutMs = 10000)
    {
        (void)QTest::qWaitFor(
            [&] {
                // Every poll appends to m_received, and nothing is dropped until clear(), so the
                // result holds everything since the last clear and may be longer than count. A
                // timeout is ignored here, and the caller's comparison fails on the short buffer
                // instead.
                m_received += m_socket.readAll();
                return m_received.size() >= count;
            },
            timeoutMs);
        return m_received;
    }
    bool waitForClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [this] {
                // The socket is drained before its state is checked, so bytes that arrived just
                // before the close are kept; pairCarriesBytesBothWays relies on this to see "bye".
                m_received += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }
    //! Gives the relay a moment and tells whether the connection is still up.
    bool staysOpen(int graceMs = 200)
    {
        // This is a fixed sleep, not a poll, and it reads nothing: bytes that arrive now stay in
        // the socket until received() or clear() collects them.
        QTest::qWait(graceMs);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    QByteArray received()
    {
        m_received += m_socket.readAll();
        return m_received;
    }
    void clear()
    {
        // Draining the socket first means bytes that already arrived but were never read are
        // thrown away too, not only the kept buffer.
        received();
        m_received.clear();
    }
    QTcpSocket &socket()
    {
        return m_socket;
    }

private:
    QTcpSocket m_socket;
    // Everything read from m_socket since the last clear(), in arrival order.
    QByteArray m_received;
};
}

//! The relay role: keys handed out with "REFR", the pairing of "FRIN" and "ATHC", the bytes between.
class RelayServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test function gets a new temporary data directory and a new service. Port 0 lets the
    // system choose free ports, and without bots nobody else signs in.
    void init();
    void cleanup();
    void keyForAnOnlinePeer();
    void pairCarriesBytesBothWays();
    void refusedGreetings_data();
    void refusedGreetings();
    void keyIsUsedOnce();
    void keysLapse();
    void keysPerMemberAreCapped();

private:
    std::unique_ptr<RawClient> signedIn(const QString &id);
    //! "REFR" from requester for peer through the session server: the key.
    QString requestKey(RawClient &requester, const QString &peer);
    // Looked up through the session server on each call, so it follows the service that init
    // created for the current test.
    RelayServer *relay() const;

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<LocalService> m_pService;
    std::unique_ptr<RawClient> m_alice;
    std::unique_ptr<RawClient> m_bob;
};

void RelayServerTest::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    m_pService = std::make_unique<LocalService>();
    // Port 0 lets the system pick a free port, and with bots off nobody else signs in.
    LocalService::Options options;
    options.dataDirectory = m_pDir->path();
    options.dispatchPort = 0;
    options.webPort = 0;
    options.bots = false;
    QVERIFY2(m_pService->start(options), qPrintable(m_pService->errorString()));
    ServiceStore *store = m_pService->store();
    for (const QString &id : {s_alice, s_bob, s_carol}) {
        QVERIFY(store->addAccount(id, QStringLiteral("pw"), id.section(QLatin1Char('@'), 0, 0), QString()));
    }
    QVERIFY(store->linkBuddies(s_alice, s_bob, QStringLiteral("친구")));
    m_alice = signedIn(s_alice);
    m_bob = signedIn(s_bob);
    // A failed QVERIFY in init skips the test function, so no test ever runs with a null client.
    QVERIFY(m_alice && m_bob);
}

void RelayServerTest::cleanup()
{
    // The clients go first, then the service, then the directory, so the service has stopped
    // before its data directory is removed.
    m_alice.reset();
    m_bob.reset();
    m_pService.reset();
    m_pDir.reset();
}

std::unique_ptr<RawClient> RelayServerTest::signedIn(const QString &id)
{
    auto client = std::make_unique<RawClient>();
    // On any failure the caller gets nullptr rather than a half-signed-in client.
    if (!client->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port()) || !client->signInFully(id, QStringLiteral("pw"))) {
        return nullptr;
    }
    client->clear();
    return client;
}

RelayServer *RelayServerTest::relay() const
{
    return RelayServer::of(m_pService->sessionServer());
}

QString RelayServerTest::requestKey(RawClient &requester, const QString &peer)
{
    // The fixed transaction number 7 lets the reply be picked out by its "REFR 7 " prefix. A good
    // reply has five fields: command, transaction, host, port and key. A timeout or any other
    // shape gives an empty string, which callers check with isEmpty.
    requester.send(QStringLiteral("REFR 7 %1\r\n").arg(peer).toUtf8());
    RawClient::Frame frame;
    if (!requester.waitFor(QStringLiteral("REFR 7 "), &frame) || frame.fields.size() != 5) {
        return QString();
    }
    return frame.fields.at(4);
}

void RelayServerTest::keyForAnOnlinePeer()
{
    RelayServer *server = relay();
    QVERIFY(server);
    m_alice->send(QStringLiteral("REFR 7 %1\r\n").arg(s_bob).toUtf8());
    RawClient::Frame frame;
    QVERIFY(m_alice->waitFor(QStringLiteral("REFR 7 "), &frame));
    QCOMPARE(frame.fields.size(), 5);
    QCOMPARE(frame.fields.at(2), QStringLiteral("127.0.0.1"));
    QCOMPARE(frame.fields.at(3).toUShort(), server->port());
    // The key is at least 16 characters long; nothing else about its form is checked.
    QVERIFY(frame.fields.at(4).size() >= 16);
    QCOMPARE(server->keyCount(), 1);
    // Nobody to meet: a member who is not signed in, one who does not exist, oneself.
    m_alice->send(QStringLiteral("REFR 8 %1\r\nREFR 9 nobody@zemvik.example\r\nREFR 10 %2\r\n").arg(s_carol, s_alice).toUtf8());
    // 217 answers the member who exists but is offline, and 201 answers both the unknown member
    // and a request for oneself. The unchanged keyCount shows that none of the refusals issued a
    // key.
    QVERIFY(m_alice->waitFor(QStringLiteral("217 8")));
    QVERIFY(m_alice->waitFor(QStringLiteral("201 9")));
    QVERIFY(m_alice->waitFor(QStringLiteral("201 10")));
    QCOMPARE(server->keyCount(), 1);
}

void RelayServerTest::pairCarriesBytesBothWays()
{
    const QString key = requestKey(*m_alice, s_bob);
    QVERIFY(!key.isEmpty());
    RelaySocket waiting;
    QVERIFY(waiting.connectTo(relay()->port()));
    // The waiting side names Bob and the key. Its acknowledgement "FRIN 0 100\r\n" is exactly 12
    // bytes, so waitForBytes(12) can compare the whole of it.
    waiting.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    QCOMPARE(waiting.waitForBytes(12), QByteArray("FRIN 0 100\r\n"));
    waiting.clear();

    RelaySocket joining;
    QVERIFY(joining.connectTo(relay()->port()));
    // The joining side's greeting names Bob, then Alice, then the key in the third field after
    // them.
    const QByteArray athc = QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0\r\n").arg(s_bob, s_alice, key).toUtf8();
    QByteArray payload(1024 * 1024, Qt::Uninitialized);
    // Seed 1 makes the megabyte the same on every run, and bounded(256) lets any byte value occur,
    // so the relay must forward the bytes untouched.
    QRandomGenerator generator(1);
    for (char &c : payload) {
        c = char(generator.bounded(256));
    }
    // The greeting and what follows it at once reach the waiting side in order.
    joining.send(athc + payload);
    // The relay forwards the ATHC line itself ahead of the payload, and the whole 1 MiB must
    // arrive intact within the 10 s default of waitForBytes.
    QCOMPARE(waiting.waitForBytes(athc.size() + payload.size()), athc + payload);
    // QTRY because the pipe may be counted only after the first bytes have moved. A key count of 0
    // shows that meeting used up the key.
    QTRY_COMPARE(relay()->pipeCount(), 1);
    QCOMPARE(relay()->keyCount(), 0);
    waiting.send("FILE 1 END N 0\r\n");
    // "FILE 1 END N 0\r\n" is 16 bytes, so this compares exactly the one line that went the other
    // way.
    QCOMPARE(joining.waitForBytes(16), QByteArray("FILE 1 END N 0\r\n"));
    // One side leaves after its last words: they arrive, and the other side is closed too.
    waiting.send("bye");
    // disconnectFromHost lets pending writes go out before the close, so "bye" still travels ahead
    // of the disconnect.
    waiting.socket().disconnectFromHost();
    QVERIFY(joining.waitForClosed());
    // The joining side's buffer was never cleared, so it holds both lines that came across.
    QCOMPARE(joining.received(), QByteArray("FILE 1 END N 0\r\nbye"));
    QTRY_COMPARE(relay()->pipeCount(), 0);
}

void RelayServerTest::refusedGreetings_data()
{
    // waitFirst tells whether the legitimate waiting side registers before the intruder tries.
    QTest::addColumn<bool>("waitFirst");
    QTest::addColumn<QString>("greeting");
    // %1 is the key.
    QTest::newRow("a third party presents the key") << true << QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0").arg(s_carol, s_alice, QStringLiteral("%1"));
    QTest::newRow("the right peer for somebody else") << true << QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0").arg(s_bob, s_carol, QStringLiteral("%1"));
    QTest::newRow("waiting for another peer") << false << QStringLiteral("FRIN 0 %1 %2").arg(s_carol, QStringLiteral("%1"));
    QTest::newRow("nobody waits yet") << false << QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0").arg(s_bob, s_alice, QStringLiteral("%1"));
    // A fixed hex string takes the key's place, and the real key is only appended after the last
    // field, so it is not where the relay looks.
    QTest::newRow("a key never issued") << true << QStringLiteral("ATHC 3 %1 %2 200:7826 0123456789abcdef 6004 0 %3").arg(s_bob, s_alice, QStringLiteral("%1"));
    QTest::newRow("the short greeting") << true << QStringLiteral("ATHC 3 %1 %2 %3").arg(s_bob, s_alice, QStringLiteral("%1"));
    // Here the key fills the only placeholder, giving "HELLO <key>".
    QTest::newRow("no greeting at all") << true << QStringLiteral("HELLO %1");
}

void RelayServerTest::refusedGreetings()
{
    QFETCH(bool, waitFirst);
    QFETCH(QString, greeting);
    const QString key = requestKey(*m_alice, s_bob);
    QVERIFY(!key.isEmpty());
    RelaySocket waiting;
    if (waitFirst) {
        QVERIFY(waiting.connectTo(relay()->port()));
        waiting.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
        QCOMPARE(waiting.waitForBytes(12), QByteArray("FRIN 0 100\r\n"));
        waiting.clear();
    }
    RelaySocket intruder;
    QVERIFY(intruder.connectTo(relay()->port()));
    // arg(key) fills the placeholder each row left in place.
    intruder.send(greeting.arg(key).toUtf8() + "\r\n");
    QVERIFY(intruder.waitForClosed());
    // The intruder is closed without being told anything, and no pipe is made.
    QVERIFY(intruder.received().isEmpty());
    QCOMPARE(relay()->pipeCount(), 0);

    // The key still belongs to its pair, who meet as planned.
    if (!waitFirst) {
        QVERIFY(waiting.connectTo(relay()->port()));
        waiting.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
        QCOMPARE(waiting.waitForBytes(12), QByteArray("FRIN 0 100\r\n"));
        waiting.clear();
    }
    // The waiting side was neither closed nor sent any of the intruder's bytes.
    QVERIFY(waiting.staysOpen());
    QVERIFY(waiting.received().isEmpty());
    RelaySocket joining;
    QVERIFY(joining.connectTo(relay()->port()));
    const QByteArray athc = QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0\r\n").arg(s_bob, s_alice, key).toUtf8();
    joining.send(athc);
    QCOMPARE(waiting.waitForBytes(athc.size()), athc);
}

void RelayServerTest::keyIsUsedOnce()
{
    const QString key = requestKey(*m_alice, s_bob);
    RelaySocket waiting;
    QVERIFY(waiting.connectTo(relay()->port()));
    waiting.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    QCOMPARE(waiting.waitForBytes(12), QByteArray("FRIN 0 100\r\n"));
    // A second member waiting with the same key is refused while the first waits.
    RelaySocket second;
    QVERIFY(second.connectTo(relay()->port()));
    second.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    // The duplicate is closed, while the first waiting side keeps its place; the pipe made below
    // pairs with it.
    QVERIFY(second.waitForClosed());

    const QByteArray athc = QStringLiteral("ATHC 3 %1 %2 200:7826 %3 6004 0\r\n").arg(s_bob, s_alice, key).toUtf8();
    RelaySocket joining;
    QVERIFY(joining.connectTo(relay()->port()));
    joining.send(athc);
    QTRY_COMPARE(relay()->pipeCount(), 1);
    // Once the pair has met, the key lets nobody in, not even the same greetings again.
    RelaySocket again;
    QVERIFY(again.connectTo(relay()->port()));
    again.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    QVERIFY(again.waitForClosed());
    RelaySocket late;
    QVERIFY(late.connectTo(relay()->port()));
    late.send(athc);
    QVERIFY(late.waitForClosed());
    // The late attempts leave the established pipe alone.
    QCOMPARE(relay()->pipeCount(), 1);
}

void RelayServerTest::keysLapse()
{
    // This shortens the key lifetime so that the lapse happens well inside the 5000 ms close wait
    // below.
    relay()->setKeyLifetime(300);
    const QString key = requestKey(*m_alice, s_bob);
    RelaySocket waiting;
    QVERIFY(waiting.connectTo(relay()->port()));
    waiting.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    QCOMPARE(waiting.waitForBytes(12), QByteArray("FRIN 0 100\r\n"));
    // Nobody came in time: the waiting member is let go, and the key is gone.
    QVERIFY(waiting.waitForClosed(5000));
    QTRY_COMPARE(relay()->keyCount(), 0);
    RelaySocket late;
    QVERIFY(late.connectTo(relay()->port()));
    late.send(QStringLiteral("FRIN 0 %1 %2\r\n").arg(s_bob, key).toUtf8());
    // A lapsed key is refused the same way as one that was never issued.
    QVERIFY(late.waitForClosed());
}

void RelayServerTest::keysPerMemberAreCapped()
{
    // One member asking again and again gets a refusal, and the others still get keys.
    for (int i = 0; i < RelayServer::MaxKeysPerMember; ++i) {
        QVERIFY(!requestKey(*m_alice, s_bob).isEmpty());
    }
    m_alice->send(QStringLiteral("REFR 8 %1\r\n").arg(s_bob).toUtf8());
    // The request just past the cap gets 500 instead of a key.
    QVERIFY(m_alice->waitFor(QStringLiteral("500 8")));
    QVERIFY(!requestKey(*m_bob, s_alice).isEmpty());
    // The refused request added no key, so the total is Alice's capped keys plus Bob's one.
    QCOMPARE(relay()->keyCount(), RelayServer::MaxKeysPerMember + 1);
}

QTEST_GUILESS_MAIN(RelayServerTest)
#include "relayservertest.moc"
