// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Signing in to the local service through an HTTP proxy of the test's own: dispatch and session
// both go through the tunnel; a refusal is reported once, as the proxy's problem.
#include "chatsession.h"
#include "clientsession.h"
#include "httpconnectproxy.h"
#include "localserviceprocess.h"
#include "settings.h"
#include "ssconnection.h"
#include "zemvikdpconnection.h"

#include <KConfigGroup>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// The account that initTestCase adds to the service; every row signs in with it.
const QString s_kim = QStringLiteral("kim@zemvik.example");
const QString s_password = QStringLiteral("pw-1234");
}

class HttpProxySignInTest : public QObject
{
    Q_OBJECT
private:
    // One service is started for the whole class and shared by every data row.
    std::unique_ptr<LocalServiceProcess> m_service;
    // Serves as HOME for this test, so its proxy settings stay out of every other test's
    // configuration.
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // A configuration of our own: tests running beside this one must not see its proxy.
        QVERIFY(m_home.isValid());
        // HOME is set before test mode and before any Settings use, so all configuration paths
        // lead into the temporary directory.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik-httpproxysignintest"));
        qRegisterMetaType<ClientSession::Problem>();
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        m_service = std::make_unique<LocalServiceProcess>();
        // No bots, and a single account added by hand, so the service does nothing beyond what the
        // test asks of it.
        m_service->setBots(false);
        QVERIFY(m_service->addAccount(s_kim, s_password, QStringLiteral("김")));
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.sync();
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("refusal");
        // granted is the number of CONNECT requests the proxy lets through before it refuses: 0
        // refuses dispatch, and 1 lets dispatch pass and refuses the session server.
        QTest::addColumn<int>("granted");
        QTest::addColumn<bool>("signsIn");

        const QString kim = QStringLiteral("kim");
        const QString secret = QStringLiteral("비밀");
        QTest::newRow("open proxy") << QString() << QString() << QByteArray() << 0 << true;
        QTest::newRow("with credentials") << kim << secret << QByteArray() << 0 << true;
        // The proxy expects user "kim" with the password below, so "wrong" must be turned away.
        QTest::newRow("wrong password") << kim << QStringLiteral("wrong") << QByteArray() << 0 << false;
        QTest::newRow("forbidden") << QString() << QString() << QByteArray("403 Forbidden") << 0 << false;
        QTest::newRow("session server forbidden") << QString() << QString() << QByteArray("403 Forbidden") << 1 << false;
    }

    void signIn()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, refusal);
        QFETCH(int, granted);
        QFETCH(bool, signsIn);

        HttpConnectProxy proxy;
        QVERIFY(proxy.start());
        if (!user.isEmpty()) {
            // The proxy always checks the same pair; the row only decides whether credentials are
            // required at all and what the client sends.
            proxy.requireCredentials("kim", QStringLiteral("비밀").toUtf8());
        }
        if (!refusal.isEmpty()) {
            proxy.refuseWith(refusal, granted);
        }
        Settings::setUseProxy(true);
        // Proxy use stays on for every row, since each row sets its own proxy before signing in.
        Settings::setProxy(2, QStringLiteral("127.0.0.1"), proxy.port(), user, password);

        ClientSession session;
        QSignalSpy problems(&session, &ClientSession::problem);
        QSignalSpy signedIn(&session, &ClientSession::signedIn);
        session.signIn(s_kim, s_password);
        if (signsIn) {
            QVERIFY(signedIn.wait(10000));
            QCOMPARE(proxy.requests().size(), 2); // dispatch, then the session server
            QCOMPARE(problems.count(), 0);

            // A chat's switchboard goes through the tunnel as well.
            // The address is taken while the answer is handed out; the record is the receiver's to delete.
            QString host;
            quint16 port = 0;
            QString key;
            // Captured from the answer to requestSwitchboard() below; port stays 0 until it
            // arrives.
            connect(session.connection(), &ZemvikDPConnection::ReceiveRESS, this, [&](SSConnection *address) {
                host = address->serverHost;
                port = quint16(address->serverPort);
                key = address->key;
                address->deleteLater();
            });
            QVERIFY(session.connection()->requestSwitchboard() >= 0);
            QTRY_VERIFY(port != 0);
            ChatSession chat;
            QSignalSpy entered(&chat, &ChatSession::putINVT);
            chat.setOwnId(s_kim);
            chat.setSwitchboard(host, port, key);
            QVERIFY(chat.connectToSwitchboard());
            QVERIFY(entered.wait());
            QVERIFY(chat.isEntered());
            // The switchboard adds a third CONNECT, to exactly the host and port the answer gave.
            QCOMPARE(proxy.requests().size(), 3);
            QVERIFY(proxy.requests().last().startsWith("CONNECT " + host.toLatin1() + ':' + QByteArray::number(port)));
            session.signOut();
            return;
        }
        // Whether dispatch or the session server is refused, the user sees one Proxy problem with
        // the same text.
        QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, 10000);
        QCOMPARE(problems.first().at(0).value<ClientSession::Problem>(), ClientSession::Problem::Proxy);
        QCOMPARE(problems.first().at(1).toString(), QStringLiteral("There was a problem connecting to the proxy."));
        // Nothing else follows: no sign-in error, no second box.
        QVERIFY(!problems.wait(500));
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!session.isConnected());
    }
};

QTEST_GUILESS_MAIN(HttpProxySignInTest)
#include "httpproxysignintest.moc"
