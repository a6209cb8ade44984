// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "zemvikdplconnection.h"
#include "account.h"
#include "scriptedserver.h"
#include "settings.h"

#include <KConfigGroup>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Drives the client handshake (PVER, then AUTH, then REQS) against a ScriptedServer and checks
// which signal comes out of it.
class ZemvikDPLConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void handshake_data();
    void handshake();
    void secondPverSendsSecondAuth();
};

void ZemvikDPLConnectionTest::initTestCase()
{
    // Registering Account * lets the QSignalSpy on connectDPWithAccount keep the pointer argument,
    // which handshake() unwraps with value<Account *>().
    qRegisterMetaType<Account *>();
    QStandardPaths::setTestModeEnabled(true);
    Settings::reset();
    Settings::setUseProxy(false);
    // The login ID set here is what the REQS line must carry and what the received Account must
    // report.
    CurrentAccount::instance()->setLoginInfo(QStringLiteral("kim@zemvik.example"), QStringLiteral("pw"));
}

// The answer to REQS comes in the given pieces.
void ZemvikDPLConnectionTest::handshake_data()
{
    QTest::addColumn<QList<QByteArray>>("answer");
    QTest::addColumn<QString>("host"); // empty: the handshake fails
    QTest::addColumn<int>("port");

    QTest::newRow("one read") << QList<QByteArray>{"REQS 2 DES 127.0.0.2 5004\r\n"} << QStringLiteral("127.0.0.2") << 5004;
    // The host and port are cut apart across the pieces, so the client must buffer until the CRLF
    // before it parses.
    QTest::newRow("split across reads") << QList<QByteArray>{"REQS 2 DES ses", "sion.local 50", "04\r\n"} << QStringLiteral("session.local") << 5004;
    // Each of these four rows has an unusable port (absent, zero, above 65535 or not a number),
    // and each must end in handshakeFailed.
    QTest::newRow("no port") << QList<QByteArray>{"REQS 2 DES 127.0.0.2\r\n"} << QString() << 0;
    QTest::newRow("port zero") << QList<QByteArray>{"REQS 2 DES 127.0.0.2 0\r\n"} << QString() << 0;
    QTest::newRow("port too large") << QList<QByteArray>{"REQS 2 DES 127.0.0.2 70000\r\n"} << QString() << 0;
    QTest::newRow("port not a number") << QList<QByteArray>{"REQS 2 DES 127.0.0.2 x\r\n"} << QString() << 0;
}

void ZemvikDPLConnectionTest::handshake()
{
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QString, host);
    QFETCH(int, port);

    ScriptedServer server;
    ZemvikDPLConnection connection;
    server.onLine = [&](const QString &line) {
        if (line.startsWith(QLatin1String("PVER"))) {
            server.send("PVER 0 3.871 3.0\r\n");
        } else if (line.startsWith(QLatin1String("AUTH"))) {
            server.send("AUTH 1 DES\r\n");
        } else if (line.startsWith(QLatin1String("REQS"))) {
            // Counting starts from the bytes already received. For the split row, the three pieces
            // add 14, 13 and 4 bytes, so the waits target 14, 27 and 31 bytes past that start.
            qint64 read = connection.bytesReceived();
            for (const QByteArray &piece : answer) {
                server.send(piece);
                read += piece.size();
                // The client reads each piece apart.
                QVERIFY(QTest::qWaitFor([&] {
                    return connection.bytesReceived() >= read;
                }));
            }
        }
    };
    KConfigGroup service = Settings::config()->group(QStringLiteral("Config_Service"));
    service.writeEntry("Dispatch_Host", QStringLiteral("127.0.0.1"));
    service.writeEntry("Dispatch_Port", int(server.port()));

    QVERIFY(connection.initialize());
    QSignalSpy account(&connection, &ZemvikDPLConnection::connectDPWithAccount);
    QSignalSpy failed(&connection, &ZemvikDPLConnection::handshakeFailed);
    QVERIFY(connection.connectToServer());
    // A sum of exactly one rules out both signals firing and neither firing.
    QTRY_COMPARE(account.size() + failed.size(), 1);
    QCOMPARE(server.lines(), (QStringList{QStringLiteral("PVER 0 3.871 3.0"), QStringLiteral("AUTH 1 DES"), QStringLiteral("REQS 2 DES kim@zemvik.example")}));
    if (host.isEmpty()) {
        QCOMPARE(failed.size(), 1);
        return;
    }
    // The test deletes the Account it receives through unique_ptr.
    std::unique_ptr<Account> received(account.at(0).at(0).value<Account *>());
    QCOMPARE(received->serverHost(), host);
    QCOMPARE(received->serverPort(), port);
    QCOMPARE(received->loginID(), QStringLiteral("kim@zemvik.example"));
    QCOMPARE(received->password(), QStringLiteral("pw"));
}

void ZemvikDPLConnectionTest::secondPverSendsSecondAuth()
{
    ScriptedServer server;
    ZemvikDPLConnection connection;
    QVERIFY(connection.initialize());
    // Here the address is passed directly instead of being taken from Settings.
    QVERIFY(connection.connectToServer(QStringLiteral("127.0.0.1"), server.port()));
    QTRY_COMPARE(server.lines().size(), 1);
    // Both replies arrive in one write. The client must split them at CRLF, and its AUTH
    // transaction IDs count up, from 1 to 2.
    server.send("PVER 0 3.871\r\nPVER 0 3.871\r\n");
    QTRY_COMPARE(server.lines().size(), 3);
    QCOMPARE(server.lines(), (QStringList{QStringLiteral("PVER 0 3.871 3.0"), QStringLiteral("AUTH 1 DES"), QStringLiteral("AUTH 2 DES")}));
}

QTEST_GUILESS_MAIN(ZemvikDPLConnectionTest)
#include "zemvikdplconnectiontest.moc"
