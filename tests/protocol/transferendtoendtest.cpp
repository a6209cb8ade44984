// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Two clients on one machine send each other files through the real local service: straight
// from one to the other, and through the service's relay when direct connections are refused.
#include "account.h"
#include "localserviceprocess.h"
#include "sendfileinfo.h"
#include "settings.h"
#include "transfermanager.h"
#include "zemvikdpconnection.h"
#include "zemvikdplconnection.h"

#include <KConfigGroup>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// Runs a real local service, signs two accounts in through its dispatch step and then a session
// connection, has one send a seeded random file of about 3 MiB to the other, and checks that the
// exact bytes arrive in the receiver's download folder. initTestCase isolates HOME and the
// settings once. init starts a fresh service with both accounts as buddies and writes its dispatch
// address into the settings, and cleanup stops it. signIn must finish for one account before the
// next starts, because both use the single CurrentAccount. The two data rows run the same transfer
// with direct connections allowed and refused, and the refused row also checks the sent lines for
// the relay request.
const QString s_password = QStringLiteral("pw-1234");
const QString s_hana = QStringLiteral("hana@zemvik.example");
const QString s_dool = QStringLiteral("dool@zemvik.example");

//! One signed-in client: its session connection and its transfers.
struct Client {
    // session is declared before transfers, so members are destroyed in reverse order and
    // transfers, which signIn attaches to the raw session pointer, goes first.
    std::unique_ptr<ZemvikDPConnection> session;
    TransferManager transfers;
    QTemporaryDir downloads;
    QString id;
    QString cmn;
    // Every line the session reports through messageSent, collected by the connect in signIn and
    // searched at the end of the test.
    QStringList sent;
};
}

class TransferEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fileBetweenTwoClients_data();
    void fileBetweenTwoClients();

private:
    // Returns nullptr when connecting to dispatch or to the session fails, or when either answer
    // takes longer than 5 s.
    std::unique_ptr<Client> signIn(const QString &id);

    // A throwaway HOME, so settings and standard paths written by the test land under a temporary
    // directory.
    QTemporaryDir m_home;
    std::unique_ptr<LocalServiceProcess> m_service;
};

void TransferEndToEndTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // QSignalSpy keeps signal arguments as QVariant, so Account * must be registered before the
    // spy in signIn records connectDPWithAccount.
    qRegisterMetaType<Account *>();
    Settings::reset();
    Settings::setUseProxy(false);
}

void TransferEndToEndTest::init()
{
    // A new service for each data row, so both rows start with the same accounts and buddies;
    // cleanup destroys it again.
    m_service = std::make_unique<LocalServiceProcess>();
    QVERIFY(m_service->addAccount(s_hana, s_password, QStringLiteral("Hana"), QStringLiteral("하나")));
    QVERIFY(m_service->addAccount(s_dool, s_password, QStringLiteral("Dool"), QStringLiteral("둘")));
    QVERIFY(m_service->addBuddy(s_hana, s_dool));
    // If the service fails to start, its error output becomes the failure message.
    QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
    KConfigGroup service = Settings::config()->group(QStringLiteral("Config_Service"));
    // The host and port come from the running service, and signIn only runs after this, so its
    // dispatch connection uses the address the service actually took.
    service.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
    service.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
}

void TransferEndToEndTest::cleanup()
{
    m_service.reset();
}

std::unique_ptr<Client> TransferEndToEndTest::signIn(const QString &id)
{
    // Both clients share the one current account; each sign-in runs to its end before the next.
    CurrentAccount *account = CurrentAccount::instance();
    account->setLoginInfo(id, s_password);
    ZemvikDPLConnection dispatch;
    dispatch.initialize();
    // The spy is created before connectToServer, so an answer emitted early is still recorded.
    QSignalSpy answer(&dispatch, &ZemvikDPLConnection::connectDPWithAccount);
    if (!dispatch.connectToServer() || !answer.wait(5000)) {
        return nullptr;
    }
    // The test owns the Account carried by the signal and deletes it at the end of the scope,
    // after copyFrom has copied it into the current account.
    std::unique_ptr<Account> address(answer.first().first().value<Account *>());
    account->copyFrom(*address);
    dispatch.closeConnection(true);

    auto client = std::make_unique<Client>();
    client->session = std::make_unique<ZemvikDPConnection>();
    client->session->initialize();
    QSignalSpy connected(client->session.get(), &ZemvikDPConnection::connected);
    if (!client->session->connectToServer() || !connected.wait(5000)) {
        return nullptr;
    }
    client->session->slotChangeStatusOnline();
    client->id = id;
    // Read from the current account after copyFrom, so this is the value the dispatch answer
    // carried.
    client->cmn = account->cmn;
    // The lambdas capture this raw pointer rather than the unique_ptr; the heap object stays at
    // the same address when the unique_ptr is returned, so the pointer stays valid.
    Client *c = client.get();
    c->transfers.attachConnection(
        c->session.get(),
        [c] {
            return c->id;
        },
        [c] {
            return c->cmn;
        });
    c->transfers.setDownloadDirectory([c] {
        return c->downloads.path();
    });
    // &c->transfers is the context object, so the connection ends when the transfers object is
    // destroyed.
    connect(c->session.get(), &ZemvikConnection::messageSent, &c->transfers, [c](const QString &line) {
        c->sent.append(line);
    });
    return client;
}

void TransferEndToEndTest::fileBetweenTwoClients_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("direct") << true;
    QTest::newRow("through the relay") << false;
}

void TransferEndToEndTest::fileBetweenTwoClients()
{
    QFETCH(bool, direct);
    std::unique_ptr<Client> hana = signIn(s_hana);
    std::unique_ptr<Client> dool = signIn(s_dool);
    QVERIFY2(hana && dool, qPrintable(m_service->errorOutput()));
    // Both take the configured port: the second finds it taken and announces another.
    for (Client *c : {hana.get(), dool.get()}) {
        c->transfers.setDirectConnections(direct);
        // The first value drops from 5000 to 300 ms in the relay row; the second, 20000, matches
        // the wait used for both ends below.
        c->transfers.setTimeouts(direct ? 5000 : 300, 20000);
    }

    QTemporaryDir files;
    // 3 * 1024 * 1024 + 17 = 3,145,745 bytes, so the size is not a whole number of power-of-two
    // blocks. Seed 2 makes the contents the same on every run.
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(2);
    for (char &c : data) {
        c = char(generator.bounded(256));
    }
    const QString path = files.filePath(QStringLiteral("여행 사진.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    auto *out = new SendFileInfo(s_hana, s_dool, path, quint32(data.size()));
    // The sender's cmn is placed in the middle of the cookie, and the receiver is given the same
    // cookie so both managers refer to one transfer.
    out->cookie = QStringLiteral("12:%1:34").arg(hana->cmn);
    hana->transfers.addOutgoing(out);
    // The receiver gets only the bare file name; the path it ends up with is checked against its
    // download folder below.
    auto *in = new SendFileInfo(s_dool, s_hana, QStringLiteral("여행 사진.jpg"), quint32(data.size()));
    in->cookie = out->cookie;
    dool->transfers.acceptIncoming(in);

    // isFinal is true for failed outcomes as well, so the next lines check for Finished
    // specifically.
    QTRY_VERIFY_WITH_TIMEOUT(in->isFinal() && out->isFinal(), 20000);
    QVERIFY2(in->state == SendFileInfo::State::Finished, qPrintable(in->error + m_service->errorOutput()));
    QCOMPARE(out->state, SendFileInfo::State::Finished);
    QCOMPARE(in->localPath, QDir(dool->downloads.path()).filePath(QStringLiteral("여행 사진.jpg")));
    QFile received(in->localPath);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), data);

    // The relay was asked for exactly when direct connections were refused.
    const bool askedRelay = std::any_of(dool->sent.cbegin(), dool->sent.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("REFR "));
    });
    QCOMPARE(askedRelay, !direct);
    // The receiver's own flag must agree with what its session actually sent.
    QCOMPARE(in->relayRequested, !direct);
    // Only the receiver asked, and only the sender of the file heard it.
    QVERIFY(std::none_of(hana->sent.cbegin(), hana->sent.cend(), [](const QString &line) {
        return line.startsWith(QLatin1String("REFR ")) || line.contains(QLatin1String("REQC NEW"));
    }));
}

QTEST_GUILESS_MAIN(TransferEndToEndTest)
#include "transferendtoendtest.moc"
