// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "zemvikconnection.h"
#include "account.h"
#include "commandline.h"
#include "scriptedserver.h"
#include "settings.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

//! Records what the transport delivers: "C:" plain lines, "M:" memo-like payloads, "P:" text payloads.
class TestConnection : public ZemvikConnection
{
    Q_OBJECT
public:
    TestConnection()
        : ZemvikConnection(QStringLiteral("testconnection"))
    {
    }

    // Each delivery is appended in arrival order, so a test can compare the whole sequence. Fields
    // are joined with '|', so a lost or merged field shows in the string.
    QStringList seen;
    // When false, connectionSuccess leaves the connection timer running. The retry test uses this
    // to make the first attempt time out even though its socket connected.
    bool stopTimerOnSuccess = true;

    // ready is emitted on each call, so a test can count successful attempts; the retry test
    // expects two.
    void connectionSuccess() override
    {
        if (stopTimerOnSuccess) {
            stopConnectionTimer();
        }
        Q_EMIT ready();
    }

Q_SIGNALS:
    void ready();

protected:
    void parseCommand(const QStringList &command) override
    {
        seen << QStringLiteral("C:") + command.join(QLatin1Char('|'));
    }
    void parseMimeMessage(const QString &kind, const QStringList &command, const QByteArray &payload) override
    {
        // The payload is shown as UTF-8 text after the kind and the joined command fields.
        seen << QStringLiteral("M:%1:%2:%3").arg(kind, command.join(QLatin1Char('|')), QString::fromUtf8(payload));
    }
    void parsePayloadMessage(const QStringList &command, const QString &payload) override
    {
        seen << QStringLiteral("P:%1:%2").arg(command.join(QLatin1Char('|')), payload);
    }
};

class ZemvikConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void receiving_data();
    void receiving();
    void tidsContinueAfterReconnect();
    void payloadLengthCountsBytes();
    void keepAliveAnswered();
    void keepAliveGivesUp();
    void pongOnlyConsumedWhilePinging();
    void retry_data();
    void retry();
    void closedSocketWritesNothing();
    void proxyValuesCopied();
    void throughSocks5_data();
    void throughSocks5();

private:
    bool connectTo(TestConnection &connection, ScriptedServer &server);
};

void ZemvikConnectionTest::initTestCase()
{
    // Test mode keeps settings and standard paths away from the user's own. The proxy is switched
    // off so connections go straight to the scripted server, and the proxy tests switch it back
    // off when they finish.
    QStandardPaths::setTestModeEnabled(true);
    Settings::reset();
    Settings::setUseProxy(false);
}

bool ZemvikConnectionTest::connectTo(TestConnection &connection, ScriptedServer &server)
{
    // Succeeds only when the client reports ready and the server has accepted a connection beyond
    // those counted before. This makes it usable for a second connect with the same server and
    // connection objects.
    QSignalSpy ready(&connection, &TestConnection::ready);
    const int before = server.connections();
    if (!connection.connectToServer(QStringLiteral("127.0.0.1"), server.port())) {
        return false;
    }
    if (!ready.wait(5000)) {
        return false;
    }
    return QTest::qWaitFor([&] {
        return server.connections() > before && server.client();
    });
}

// Each chunk reaches the client in a read of its own.
void ZemvikConnectionTest::receiving_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<bool>("closes");

    QTest::newRow("plain lines") << QList<QByteArray>{"LSIN 0 a\r\nGLST 1 x\r\n"} << QStringList{QStringLiteral("C:LSIN|0|a"), QStringLiteral("C:GLST|1|x")}
                                 << false;
    QTest::newRow("empty line skipped") << QList<QByteArray>{"\r\nA 0\r\n"} << QStringList{QStringLiteral("C:A|0")} << false;
    // The header's 10 is the payload's byte count: INVT plus a space (5), abc (3) and de (2)
    // arrive in three reads and are joined into one P entry. The X 1 line after it is parsed as a
    // plain command again.
    QTest::newRow("text payload") << QList<QByteArray>{"CTOC 0 a@b N 10\r\nINVT ", "abc", "de", "X 1\r\n"}
                                  << QStringList{QStringLiteral("P:CTOC|0|a@b|N|10:INVT abcde"), QStringLiteral("C:X|1")} << false;
    // In both memo-like rows the kind the test expects is the payload's first four bytes: hell
    // from hello, and IMSG from IMSG\r\ntitle:x, whose 4 + 2 + 7 = 13 bytes match the header's
    // length.
    QTest::newRow("CONF payload") << QList<QByteArray>{"CONF 3 5\r\nhello"} << QStringList{QStringLiteral("M:hell:CONF|3|5:hello")} << false;
    QTest::newRow("memo payload") << QList<QByteArray>{"CTOC 0 a N 13\r\nIMSG\r\ntitle:x"}
                                  << QStringList{QStringLiteral("M:IMSG:CTOC|0|a|N|13:IMSG\r\ntitle:x")} << false;
    // Framing errors and their caps are the channel's; here only that the connection says goodbye.
    QTest::newRow("line before a bad length") << QList<QByteArray>{"A 0\r\nCONF 0 x\r\nB 1\r\n"} << QStringList{QStringLiteral("C:A|0")} << true;
}

void ZemvikConnectionTest::receiving()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, seen);
    QFETCH(bool, closes);

    ScriptedServer server;
    TestConnection connection;
    QVERIFY(connectTo(connection, server));
    QSignalSpy disconnected(&connection, &ZemvikConnection::disconnected);
    // Each chunk's bytes are added to the total, and the test waits for bytesReceived to reach it
    // before the next send. This keeps the chunks from coalescing into one read.
    qint64 total = 0;
    for (const QByteArray &chunk : chunks) {
        server.send(chunk);
        total += chunk.size();
        if (!closes) {
            QTRY_COMPARE(connection.bytesReceived(), total);
        }
    }
    // A closing row waits for the disconnect rather than for byte totals, since the connection
    // goes away partway through its chunk.
    if (closes) {
        QVERIFY(disconnected.wait());
        QVERIFY(!connection.isConnected());
        QTRY_VERIFY(server.lines().contains(QStringLiteral("LOUT")));
    } else {
        QTRY_COMPARE(connection.seen.size(), seen.size());
        QVERIFY(connection.isConnected());
    }
    // The exact comparison also proves that nothing beyond the expected entries was delivered.
    QCOMPARE(connection.seen, seen);
}

void ZemvikConnectionTest::tidsContinueAfterReconnect()
{
    ScriptedServer server;
    TestConnection connection;
    QVERIFY(connectTo(connection, server));
    // Transaction numbers start at 0 and rise by one per command. The args string carries its own
    // CRLF, which does not appear in the server's recorded lines.
    QCOMPARE(connection.sendCommand(QStringLiteral("AAAA"), QStringLiteral("x\r\n")), 0);
    QCOMPARE(connection.sendCommand(QStringLiteral("AAAA"), QStringLiteral("x\r\n")), 1);
    QCOMPARE(connection.sendCommand(QStringLiteral("AAAA"), QStringLiteral("x\r\n")), 2);
    QTRY_COMPARE(server.lines().size(), 3);
    // The close sends LOUT, the fourth recorded line, but does not reset the counter. After
    // reconnecting, the next command gets 3 and nextTrid then reports 4.
    connection.closeConnection(true);
    QTRY_COMPARE(server.lines().size(), 4);
    QVERIFY(connectTo(connection, server));
    // With args of only CRLF, the line still keeps the space after the number, giving BBBB 3 with
    // a trailing space.
    QCOMPARE(connection.sendCommand(QStringLiteral("BBBB"), QStringLiteral("\r\n")), 3);
    QCOMPARE(connection.nextTrid(), 4);
    QTRY_COMPARE(server.lines().size(), 5);
    QCOMPARE(
        server.lines(),
        (QStringList{QStringLiteral("AAAA 0 x"), QStringLiteral("AAAA 1 x"), QStringLiteral("AAAA 2 x"), QStringLiteral("LOUT"), QStringLiteral("BBBB 3 ")}));
}

void ZemvikConnectionTest::payloadLengthCountsBytes()
{
    ScriptedServer server;
    TestConnection connection;
    QVERIFY(connectTo(connection, server));
    QSignalSpy sent(&connection, &ZemvikConnection::messageSent);
    // Four characters but eight UTF-8 bytes: each Hangul syllable takes three bytes, plus one byte
    // for the space and one for a. The header must therefore carry 8, not the QString length of 4.
    const QString text = QString::fromUtf8("가나 a");
    QCOMPARE(connection.sendPayloadCommand(QStringLiteral("CTOC"), QStringLiteral("b@c N"), text), 0);
    const QByteArray expected = "CTOC 0 b@c N 8\r\n" + text.toUtf8();
    QTRY_COMPARE(server.received(), expected);
    // messageSent carries the whole text written, header and payload together, decoded as UTF-8.
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QString::fromUtf8(expected));
}

void ZemvikConnectionTest::keepAliveAnswered()
{
    ScriptedServer server;
    // Each keep-alive goes out as PONG 0, and the server echoes the same line so every ping is
    // acknowledged.
    server.onLine = [&server](const QString &line) {
        if (line == QLatin1String("PONG 0")) {
            server.send("PONG 0\r\n");
        }
    };
    TestConnection connection;
    connection.setTimings(5000, 3000, 200, 100);
    QVERIFY(connectTo(connection, server));
    QSignalSpy pingError(&connection, &ZemvikConnection::pingError);
    QSignalSpy status(&connection, &ZemvikConnection::statusMessage);
    connection.setSendPings(true);
    // The first ping goes out at once; the later ones only after silence.
    QTRY_VERIFY(server.lines().count(QStringLiteral("PONG 0")) >= 3);
    QCOMPARE(pingError.size(), 0);
    QVERIFY(connection.isConnected());
    // Acknowledged keep-alive answers are consumed by the connection and never reach parseCommand.
    QVERIFY(connection.seen.isEmpty());
    // Every status message must be of kind 1; the give-up test shows that kind 2 is used for lost
    // pings.
    for (const QList<QVariant> &args : status) {
        QCOMPARE(args.at(1).toInt(), 1);
    }
    connection.setSendPings(false);
}

void ZemvikConnectionTest::keepAliveGivesUp()
{
    ScriptedServer server;
    TestConnection connection;
    connection.setTimings(5000, 3000, 60, 30);
    QVERIFY(connectTo(connection, server));
    QSignalSpy pingError(&connection, &ZemvikConnection::pingError);
    QSignalSpy disconnected(&connection, &ZemvikConnection::disconnected);
    QSignalSpy status(&connection, &ZemvikConnection::statusMessage);
    connection.setSendPings(true);
    // With no server answers, the wait ends on pingError, and the connection has already
    // disconnected once by then.
    QVERIFY(pingError.wait());
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!connection.isConnected());
    // Three pings go unanswered before the client gives up and sends LOUT.
    QTRY_COMPARE(server.lines(), (QStringList{QStringLiteral("PONG 0"), QStringLiteral("PONG 0"), QStringLiteral("PONG 0"), QStringLiteral("LOUT")}));
    QList<int> kinds;
    for (const QList<QVariant> &args : status) {
        kinds << args.at(1).toInt();
    }
    // The first status is kind 1, followed by one kind-2 status for each of the three lost pings;
    // the last one reads 3 pings lost.
    QCOMPARE(kinds, (QList<int>{1, 2, 2, 2}));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("3 pings lost"));
}

void ZemvikConnectionTest::pongOnlyConsumedWhilePinging()
{
    ScriptedServer server;
    TestConnection connection;
    QVERIFY(connectTo(connection, server));
    // With pings off, a PONG is an ordinary command and is passed on to parseCommand.
    server.send("PONG 0\r\n");
    QTRY_COMPARE(connection.seen, QStringList{QStringLiteral("C:PONG|0")});
    connection.setSendPings(true);
    // Once pinging is on, the PONG is taken as the keep-alive answer and only X 1 is passed on,
    // making two entries in total.
    server.send("PONG 0\r\nX 1\r\n");
    QTRY_COMPARE(connection.seen.size(), 2);
    QCOMPARE(connection.seen.last(), QStringLiteral("C:X|1"));
    connection.setSendPings(false);
}

// The time-out closes the attempt and schedules a retry; an explicit close or a new
// connect in between cancels it.
void ZemvikConnectionTest::retry_data()
{
    QTest::addColumn<int>("action"); // 0 nothing, 1 closeConnection, 2 connectToServer again
    QTest::newRow("retried") << 0;
    QTest::newRow("closed") << 1;
    QTest::newRow("connected anew") << 2;
}

void ZemvikConnectionTest::retry()
{
    QFETCH(int, action);

    ScriptedServer server;
    TestConnection connection;
    connection.stopTimerOnSuccess = false; // the first command never goes out: time-out
    // The second value is the 150 ms retry delay that the final wait is sized for.
    connection.setTimings(100, 150, 10000, 3000);
    QSignalSpy disconnected(&connection, &ZemvikConnection::disconnected);
    QSignalSpy ready(&connection, &TestConnection::ready);
    QVERIFY(connection.connectToServer(QStringLiteral("127.0.0.1"), server.port()));
    // The attempt connects but never stops its timer, so the time-out closes it. Exactly one
    // server connection has been seen at this point.
    QVERIFY(disconnected.wait());
    QCOMPARE(server.connections(), 1);
    if (action == 0) {
        // Doing nothing lets the scheduled retry open a second connection.
        QTRY_COMPARE(server.connections(), 2);
        return;
    }
    int expected = 1;
    if (action == 1) {
        connection.closeConnection(true);
    } else {
        connection.stopTimerOnSuccess = true;
        QVERIFY(connection.connectToServer(QStringLiteral("127.0.0.1"), server.port()));
        // ready counts two because the timed-out first attempt had also reported success before
        // its time-out.
        QTRY_COMPARE(ready.size(), 2);
        expected = 2;
    }
    // Long enough for the 150 ms retry and its connect, had one stayed scheduled.
    QVERIFY(!QTest::qWaitFor(
        [&] {
            return server.connections() > expected;
        },
        600));
    // Only the fresh connect leaves a live connection. After an explicit close nothing reconnects.
    QCOMPARE(connection.isConnected(), action == 2);
}

void ZemvikConnectionTest::closedSocketWritesNothing()
{
    TestConnection connection;
    QSignalSpy sent(&connection, &ZemvikConnection::messageSent);
    // Without a socket, the command still takes transaction number 0, but nothing is written,
    // buffered or reported as sent.
    QCOMPARE(connection.sendCommand(QStringLiteral("AAAA"), QStringLiteral("\r\n")), 0);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(connection.pendingWriteBytes(), 0);
}

void ZemvikConnectionTest::proxyValuesCopied()
{
    Settings::setUseProxy(true);
    // The proxy host is empty while port, user and password are set. The values must still reach
    // the account even though no proxy connection can be made.
    Settings::setProxy(1, QString(), 1080, QStringLiteral("user"), QStringLiteral("secret"));
    TestConnection connection;
    // initialize succeeds once; a second call on the same object returns false.
    QVERIFY(connection.initialize());
    QVERIFY(!connection.initialize());
    QSignalSpy disconnected(&connection, &ZemvikConnection::disconnected);
    // Without a proxy server nothing is attempted.
    QVERIFY(!connection.connectToServer(QStringLiteral("127.0.0.1"), 5004));
    QVERIFY(!connection.isConnected());
    CurrentAccount *account = CurrentAccount::instance();
    QCOMPARE(account->proxyType, 1);
    QCOMPARE(account->proxyPort, 1080);
    QCOMPARE(account->proxyID, QStringLiteral("user"));
    QCOMPARE(account->proxyPassword, QStringLiteral("secret"));
    Settings::setUseProxy(false);
    // The refused connect started nothing, so no disconnected signal follows.
    QCOMPARE(disconnected.size(), 0);
}

void ZemvikConnectionTest::throughSocks5_data()
{
    QTest::addColumn<bool>("grant");
    QTest::newRow("tunnel") << true;
    QTest::newRow("method refused") << false;
}

// A proxy that grants the tunnel and then plays the server itself: its first line comes
// in the same read as the connect reply.
void ZemvikConnectionTest::throughSocks5()
{
    QFETCH(bool, grant);

    // The QTcpServer plays the proxy. step tracks how far the handshake has got, and fromClient
    // keeps bytes not yet consumed so the client's later commands can be checked.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    QByteArray fromClient;
    int step = 0;
    connect(&proxy, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = proxy.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            fromClient += socket->readAll();
            // Consumes the client's 3-byte greeting and answers with a two-byte method reply that
            // depends on grant.
            if (step == 0 && fromClient.size() >= 3) {
                fromClient.remove(0, 3);
                socket->write(grant ? QByteArray("\x05\x00", 2) : QByteArray("\x05\xff", 2));
                step = 1;
            }
            // Consumes the 10-byte connect request and answers in one write with a 10-byte reply
            // followed by the first server line. The client must therefore keep the bytes that
            // arrive with the reply.
            if (step == 1 && fromClient.size() >= 10) {
                fromClient.remove(0, 10);
                socket->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10) + "HELO 0\r\n");
                step = 2;
            }
        });
    });
    Settings::setUseProxy(true);
    // Unlike proxyValuesCopied, no user or password is set here.
    Settings::setProxy(1, QStringLiteral("127.0.0.1"), proxy.serverPort(), QString(), QString());

    TestConnection connection;
    QSignalSpy ready(&connection, &TestConnection::ready);
    QSignalSpy proxyError(&connection, &ZemvikConnection::proxyError);
    QSignalSpy disconnected(&connection, &ZemvikConnection::disconnected);
    const bool started = connection.connectToServer(QStringLiteral("127.0.0.1"), 5004);
    // The setting is restored before the result is checked, so a failed check cannot leave the
    // proxy on for later tests.
    Settings::setUseProxy(false);
    QVERIFY(started);
    if (!grant) {
        QVERIFY(proxyError.wait());
        // A refused method is reported through proxyError with this text. The connection then
        // disconnects once and never becomes ready.
        QCOMPARE(proxyError.first().at(0).toString(), QStringLiteral("There was a problem connecting to the proxy."));
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(ready.size(), 0);
        QVERIFY(!connection.isConnected());
        return;
    }
    QVERIFY(ready.wait());
    QVERIFY(connection.isConnected());
    // HELO 0 arrived in the same read as the connect reply and still reaches parseCommand.
    QTRY_COMPARE(connection.seen, QStringList{QStringLiteral("C:HELO|0")});
    connection.sendCommand(QStringLiteral("AAAA"), QStringLiteral("x\r\n"));
    // After the handshake, what the client writes reaches the proxy unchanged.
    QTRY_COMPARE(fromClient, QByteArray("AAAA 0 x\r\n"));
    QCOMPARE(proxyError.size(), 0);
}

QTEST_GUILESS_MAIN(ZemvikConnectionTest)
#include "zemvikconnectiontest.moc"
