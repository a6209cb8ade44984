// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sessionserver.h"
#include "dispatchserver.h"
#include "localservice.h"
#include "rawclient.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// init does not create the demo account; the tests expect the service to provide it with this
// password and its own buddy list.
const QString s_demo = QStringLiteral("demo@zemvik.example");
const QString s_password = QStringLiteral("demo1234");
const QString s_alice = QStringLiteral("alice@zemvik.example");
const QString s_bob = QStringLiteral("bob@zemvik.example");
}

class SessionServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void dispatchHandshake();
    void signIn_data();
    void signIn();
    void commandsBeforeSignInAreRefused();
    void demoListLines();
    void emptyListStillEnds();
    void presence();
    void secondSignInKillsTheFirst();
    void clientMessagesAreRouted();
    void memoForOfflineMemberArrivesAtSignIn();
    void buddyRequestAccepted();
    void buddyRequestRejected();
    void groupEditsSurviveRestart();
    void membershipEdits();
    void scriptedBuddiesAcceptRequests();
    void nickChangeReachesBuddies();
    void switchboardTickets();
    void profileLinkAndPrivacy();
    void profileKeysOutsideTheListRefused_data();
    void profileKeysOutsideTheListRefused();
    void privacyDecidesWhoReaches_data();
    void privacyDecidesWhoReaches();
    void garbageNeverCrashes_data();
    void garbageNeverCrashes();
    void overlongLineClosesOnlyThatConnection();
    void keepAliveDropsOnlySilentClients();

private:
    // Kept apart from init so that groupEditsSurviveRestart and scriptedBuddiesAcceptRequests can
    // stop the service and start another over the same data directory.
    void startService();
    std::unique_ptr<RawClient> connectClient();
    // The status defaults to "O". An empty status, as some tests pass to signInFully directly,
    // leaves the sign-in without a status change that buddies would hear about.
    std::unique_ptr<RawClient> signedIn(const QString &id, const QString &password = QStringLiteral("pw"), const QString &status = QStringLiteral("O"));

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<LocalService> m_pService;
};

void SessionServerTest::init()
{
    // Each test function gets a new data directory, so accounts and group edits never carry over
    // between tests.
    m_pDir = std::make_unique<QTemporaryDir>();
    startService();
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(s_alice, QStringLiteral("pw"), QStringLiteral("앨리스"), QStringLiteral("앨리")));
    QVERIFY(store->addAccount(s_bob, QStringLiteral("pw"), QStringLiteral("밥"), QString()));
    // Alice and Bob are buddies in a group named "친구"; the demo user is on neither list.
    QVERIFY(store->linkBuddies(s_alice, s_bob, QStringLiteral("친구")));
}

void SessionServerTest::cleanup()
{
    m_pService.reset();
    m_pDir.reset();
}

void SessionServerTest::startService()
{
    m_pService = std::make_unique<LocalService>();
    LocalService::Options options;
    options.dataDirectory = m_pDir->path();
    options.dispatchPort = 0;
    options.webPort = 0;
    options.bots = false;
    // Set to 0 for every test here; memoForOfflineMemberArrivesAtSignIn waits for the stored memo
    // right after sign-in.
    options.memoPushDelayMs = 0;
    QVERIFY2(m_pService->start(options), qPrintable(m_pService->errorString()));
}

std::unique_ptr<RawClient> SessionServerTest::connectClient()
{
    auto client = std::make_unique<RawClient>();
    // Only connects to the session server; no command has been sent yet.
    if (!client->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port())) {
        return nullptr;
    }
    return client;
}

std::unique_ptr<RawClient> SessionServerTest::signedIn(const QString &id, const QString &password, const QString &status)
{
    auto client = connectClient();
    if (!client || !client->signInFully(id, password, status)) {
        return nullptr;
    }
    client->clear();
    return client;
}

void SessionServerTest::dispatchHandshake()
{
    RawClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, m_pService->dispatchServer()->port()));
    // The three requests go in one write, and their replies are matched by transaction numbers 0,
    // 1 and 2.
    client.send(QStringLiteral("PVER 0 3.871 3.0\r\nAUTH 1 DES\r\nREQS 2 DES %1\r\n").arg(s_demo).toUtf8());
    RawClient::Frame f;
    QVERIFY(client.waitFor(QStringLiteral("PVER 0")));
    QVERIFY(client.waitFor(QStringLiteral("AUTH 1")));
    QVERIFY(client.waitFor(QStringLiteral("REQS 2 "), &f));
    // The REQS reply has five fields, and fields 3 and 4 name the session server's host and port
    // that the client must move to.
    QCOMPARE(f.fields.size(), 5);
    QCOMPARE(f.fields.at(3), QStringLiteral("127.0.0.1"));
    QCOMPARE(f.fields.at(4).toUShort(), m_pService->sessionServer()->port());
}

void SessionServerTest::signIn_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("answer");

    QTest::newRow("demo user") << s_demo << s_password << QStringLiteral("LSIN");
    // An upper-case name part still signs in, and signIn checks below that the reply carries the
    // stored lower-case spelling.
    QTest::newRow("upper-case name part") << QStringLiteral("DEMO@zemvik.example") << s_password << QStringLiteral("LSIN");
    // 300 answers an unknown ID and 301 a wrong password; either reply has only the code and the
    // transaction number.
    QTest::newRow("unknown ID") << QStringLiteral("nobody@zemvik.example") << s_password << QStringLiteral("300");
    QTest::newRow("wrong password") << s_demo << QStringLiteral("demo12345") << QStringLiteral("301");
}

void SessionServerTest::signIn()
{
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(QString, answer);

    auto client = connectClient();
    QVERIFY(client);
    const QStringList f = client->signIn(id, password);
    QCOMPARE(RawClient::field(f, 0), answer);
    QCOMPARE(RawClient::field(f, 1), QStringLiteral("0"));
    if (answer != QLatin1String("LSIN")) {
        QCOMPARE(f.size(), 2);
        return;
    }
    // A successful LSIN reply has 18 fields; only the ones checked below are tied to stored
    // values.
    QCOMPARE(f.size(), 18);
    const StoredAccount demo = m_pService->store()->account(s_demo);
    QCOMPARE(f.at(2), QString::number(demo.cmn));
    QCOMPARE(f.at(3), QStringLiteral("김데모"));
    QCOMPARE(f.at(4), QStringLiteral("데모%20사용자"));
    // The 32-character ticket at field 7 must map back to the stored ID through userIdForTicket,
    // even for the upper-case row.
    QCOMPARE(f.at(7).size(), 32); // ticket
    // The demo account comes linked with its Mavrelo account.
    const StoredAccount linked = m_pService->store()->account(QStringLiteral("demo@mavrelo.example"));
    QCOMPARE(f.at(8), QString::number(linked.cmn));
    QCOMPARE(f.at(12), QStringLiteral("N"));
    QCOMPARE(f.at(14), s_demo); // the stored spelling
    QCOMPARE(f.at(15), linked.loginId);
    QCOMPARE(m_pService->sessionServer()->userIdForTicket(f.at(7)), s_demo);
}

void SessionServerTest::commandsBeforeSignInAreRefused()
{
    auto client = connectClient();
    QVERIFY(client);
    // The three complete commands are each answered with 202 and the connection stays open; the
    // trailing "INVT" has no line end, so it is never parsed.
    client->send("GLST 0 0\r\nONST 1 O 0 %00 1\r\nCTOC 2 bob@zemvik.example N 4\r\nINVT");
    QVERIFY(client->waitFor(QStringLiteral("202 0")));
    QVERIFY(client->waitFor(QStringLiteral("202 1")));
    QVERIFY(client->waitFor(QStringLiteral("202 2")));
    QVERIFY(client->isConnected());
}

void SessionServerTest::demoListLines()
{
    auto client = connectClient();
    QVERIFY(client);
    // The empty status means this sign-in announces no status of its own.
    QVERIFY(client->signInFully(s_demo, s_password, QString()));

    const QList<RawClient::Frame> glst = client->framesOf(QStringLiteral("GLST"));
    QVERIFY(glst.size() > 1);
    QCOMPARE(glst.first().fields.size(), 3); // the version line comes first
    QStringList groupNames;
    QSet<QString> groupIds;
    // After the version line, every GLST line carries its index at field 2 and the number of such
    // lines at field 3. For example, with five GLST frames the entries are numbered 0 to 3, each
    // with a total of 4.
    for (int i = 1; i < glst.size(); ++i) {
        const QStringList &f = glst.at(i).fields;
        QCOMPARE(f.at(2).toInt(), i - 1);
        QCOMPARE(f.at(3).toInt(), glst.size() - 1);
        QVERIFY2(f.size() == 8 || f.size() == 7, qPrintable(glst.at(i).line));
        // Eight-field lines define a group, with its ID at field 5 and its name at field 6.
        // Seven-field lines refer at field 6 to a group ID, which must already have been defined
        // by an earlier line, so groups come before the lines that use them.
        if (f.size() == 8) {
            groupIds.insert(f.at(5));
            groupNames.append(f.at(6));
        } else {
            QVERIFY2(groupIds.contains(f.at(6)), qPrintable(glst.at(i).line));
        }
    }
    // Group "0" is the default group, which is always listed.
    QVERIFY(groupIds.contains(QStringLiteral("0")));
    for (const QString &name : {QStringLiteral("가족"), QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("기타")}) {
        QVERIFY2(groupNames.contains(name), qPrintable(name));
    }

    const QList<RawClient::Frame> list = client->framesOf(QStringLiteral("LIST"));
    QHash<QString, QString> flagsById;
    QHash<QString, QString> pageById;
    for (int i = 0; i < list.size(); ++i) {
        const QStringList &f = list.at(i).fields;
        // LIST lines are numbered from 0 with the total at field 3, and each carries four flag
        // characters at field 4, the buddy ID at field 5 and the page ID at field 12.
        QVERIFY2(f.size() > 18, qPrintable(list.at(i).line));
        QCOMPARE(f.at(2).toInt(), i);
        QCOMPARE(f.at(3).toInt(), list.size());
        QCOMPARE(f.at(4).size(), 4);
        flagsById.insert(f.at(5), f.at(4));
        pageById.insert(f.at(5), f.at(12));
    }
    // Buddies with a personal page carry its ID.
    QCOMPARE(pageById.value(QStringLiteral("yuna@mavrelo.example")), QStringLiteral("yuna.kivra"));
    // A buddy without a personal page carries "%00" in that field.
    QCOMPARE(pageById.value(QStringLiteral("haeun@zemvik.example")), QStringLiteral("%00"));
    QCOMPARE(flagsById.value(QStringLiteral("nari@zemvik.example")), QStringLiteral("0001")); // a pending request
    QCOMPARE(flagsById.value(QStringLiteral("gildong@zemvik.example")), QStringLiteral("1011")); // blocked
    QCOMPARE(flagsById.value(QStringLiteral("haeun@zemvik.example")), QStringLiteral("1101"));
    // Nobody is online without the bots.
    QVERIFY(client->framesOf(QStringLiteral("INFY")).isEmpty());
}

void SessionServerTest::emptyListStillEnds()
{
    QVERIFY(m_pService->store()->addAccount(QStringLiteral("loner@zemvik.example"), QStringLiteral("pw"), QStringLiteral("혼자"), QString()));
    auto client = connectClient();
    QVERIFY(client);
    QVERIFY(client->signInFully(QStringLiteral("loner@zemvik.example"), QStringLiteral("pw"), QString()));
    const QList<RawClient::Frame> glst = client->framesOf(QStringLiteral("GLST"));
    // Even a member with no buddies and no groups of their own gets the version line and the
    // default group "기타" with ID 0.
    QCOMPARE(glst.size(), 2);
    QCOMPARE(glst.at(1).line, QStringLiteral("GLST 2 0 1 G 0 기타 Y"));
    const QList<RawClient::Frame> list = client->framesOf(QStringLiteral("LIST"));
    QCOMPARE(list.size(), 1);
    // The buddy list still closes with a bare LIST line whose total is 1 and which names no buddy,
    // so a client can tell the list has ended.
    QCOMPARE(list.first().line, QStringLiteral("LIST 3 0 1"));
}

void SessionServerTest::presence()
{
    auto alice = signedIn(s_alice);
    QVERIFY(alice);

    // Bob signs in: Alice, already online, is in his INFY lines; Alice hears nothing before his ONST.
    auto bob = connectClient();
    QVERIFY(bob);
    QVERIFY(bob->signInFully(s_bob, QStringLiteral("pw"), QString()));
    RawClient::Frame f;
    // Alice's INFY line carries her status "O" at field 3.
    QVERIFY(bob->waitFor(QStringLiteral("INFY 0 ") + s_alice, &f));
    QCOMPARE(f.fields.at(3), QStringLiteral("O"));
    QVERIFY(!alice->hasReceived(QStringLiteral("NTFY")));

    bob->send("ONST 5 B 0 %00 1\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" B"), &f));
    // Field 4 of the NTFY line is Bob's cmn from the store.
    QCOMPARE(f.fields.at(4), QString::number(m_pService->store()->account(s_bob).cmn));

    // Appearing offline shows as offline.
    bob->send("ONST 6 F 0 %00 1\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" F")));
    bob->send("ONST 7 A 0 %00 1\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" A")));

    // Bob blocks Alice: she sees him offline, and his status changes no longer reach her.
    const QString aliceCmn = QString::number(m_pService->store()->account(s_alice).cmn);
    // The block is addressed by Alice's cmn and ID, and the reply confirms it on the BL list.
    bob->send(QStringLiteral("ADDB 8 BL %1 %2\r\n").arg(aliceCmn, s_alice).toUtf8());
    QVERIFY(bob->waitFor(QStringLiteral("ADDB 8 BL")));
    // The block itself reaches Alice as an "F" status, whatever Bob's real status is.
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" F")));
    bob->send("ONST 9 O 0 %00 1\r\n");
    QVERIFY(!alice->hasReceived(QStringLiteral("NTFY")));
    // Bob still sees Alice.
    alice->send("ONST 5 M 0 %00 1\r\n");
    QVERIFY(bob->waitFor(QStringLiteral("NTFY 0 ") + s_alice + QStringLiteral(" M")));

    // A blocked watcher signing in again gets no INFY for the blocker.
    alice.reset();
    QVERIFY(bob->waitFor(QStringLiteral("NTFY 0 ") + s_alice + QStringLiteral(" F")));
    alice = connectClient();
    QVERIFY(alice->signInFully(s_alice, QStringLiteral("pw")));
    QVERIFY(alice->framesOf(QStringLiteral("INFY")).isEmpty());
    alice->clear();

    // Unblocking shows Bob's real status again.
    bob->send("RMVB 10 BL %00 " + s_alice.toUtf8() + "\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" O")));

    // Signing out and dropping the connection both read as offline.
    bob->send("LOUT\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" F")));
    QVERIFY(bob->waitForDisconnected());
}

void SessionServerTest::secondSignInKillsTheFirst()
{
    auto first = signedIn(s_alice);
    QVERIFY(first);
    auto bob = signedIn(s_bob);
    QVERIFY(bob);
    auto second = signedIn(s_alice);
    QVERIFY(second);
    // The older session gets "KILL 0" and is closed; the second sign-in itself succeeds.
    QVERIFY(first->waitFor(QStringLiteral("KILL 0")));
    QVERIFY(first->waitForDisconnected());
    // The new session is the one that counts: it still reaches Bob.
    second->send("ONST 9 B 0 %00 1\r\n");
    QVERIFY(bob->waitFor(QStringLiteral("NTFY 0 ") + s_alice + QStringLiteral(" B")));
    QVERIFY(second->isConnected());
}

void SessionServerTest::clientMessagesAreRouted()
{
    auto alice = signedIn(s_alice);
    auto bob = signedIn(s_bob);
    QVERIFY(alice && bob);
    const QByteArray payload = "INVT alice@zemvik.example 127.0.0.1 5005 키\r\n";
    // The declared length is the byte length of the UTF-8 payload; "키" takes three bytes, so
    // QByteArray::size counts correctly where a character count would not.
    alice->send(QStringLiteral("CTOC 7 %1 N %2\r\n").arg(s_bob).arg(payload.size()).toUtf8() + payload);
    RawClient::Frame f;
    QVERIFY(bob->waitFor(QStringLiteral("CTOC 0 "), &f));
    // The recipient sees the sender's ID instead of its own, and the "N" field is not passed on.
    QCOMPARE(f.fields, (QStringList{QStringLiteral("CTOC"), QStringLiteral("0"), s_alice, QString::number(payload.size())}));
    QCOMPARE(f.payload, payload);

    // Nobody else gets it, and a recipient that is not online is an error for the sender.
    bob->send("CTOC 3 demo@zemvik.example N 4\r\nINCK");
    QVERIFY(bob->waitFor(QStringLiteral("217 3")));
    QVERIFY(!alice->hasReceived(QStringLiteral("CTOC")));
}

void SessionServerTest::memoForOfflineMemberArrivesAtSignIn()
{
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    const QByteArray memo = QStringLiteral("IMSG\r\ntitle:안녕\r\nfrom:alice@zemvik.example\r\n\r\n안녕\r\n").toUtf8();
    // The CMSG payload starts with the recipient's ID on its own line, followed by the memo.
    const QByteArray payload = s_bob.toUtf8() + "\r\n" + memo;
    alice->send(QStringLiteral("CMSG 5 N %1\r\n").arg(payload.size()).toUtf8() + payload);
    // The CMSG acknowledgement comes back even though Bob is offline, so the memo is held for him.
    QVERIFY(alice->waitFor(QStringLiteral("CMSG 5")));

    auto bob = connectClient();
    QVERIFY(bob->signInFully(s_bob, QStringLiteral("pw"), QString()));
    RawClient::Frame f;
    QVERIFY(bob->waitFor(QStringLiteral("CTOC 0 ") + s_alice, &f));
    // At sign-in the held memo arrives as a CTOC from Alice, with the recipient line removed from
    // the payload.
    QCOMPARE(f.payload, memo);

    // Delivered once Bob said something after it: the next sign-in has none.
    bob->send("PONG 8\r\n");
    QVERIFY(bob->waitFor(QStringLiteral("PONG 8")));
    bob.reset();
    bob = connectClient();
    QVERIFY(bob->signInFully(s_bob, QStringLiteral("pw"), QString()));
    QVERIFY(!bob->hasReceived(QStringLiteral("CTOC")));
}

void SessionServerTest::buddyRequestAccepted()
{
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(QStringLiteral("carol@zemvik.example"), QStringLiteral("pw"), QStringLiteral("캐롤"), QString()));
    const StoredAccount carol = store->account(QStringLiteral("carol@zemvik.example"));
    const StoredAccount alice = store->account(s_alice);
    auto a = signedIn(s_alice);
    // Carol signs in as "B", which Alice's NTFY below must show.
    auto c = signedIn(carol.loginId, QStringLiteral("pw"), QStringLiteral("B"));
    QVERIFY(a && c);

    // "%00" stands for the unknown cmn, and the greeting keeps its "%20" encoded all the way to
    // Carol's ADDB line.
    a->send("ADSB 12 REQST %00 carol@zemvik.example 0 안녕%20캐롤\r\n");
    RawClient::Frame f;
    QVERIFY(a->waitFor(QStringLiteral("ADSB 12 REQST "), &f));
    QCOMPARE(f.fields.mid(3, 2), (QStringList{QString::number(carol.cmn), QStringLiteral("캐롤")}));
    QVERIFY(c->waitFor(QStringLiteral("ADDB 0 RL "), &f));
    QCOMPARE(f.fields.mid(3), (QStringList{QString::number(alice.cmn), s_alice, QStringLiteral("안녕%20캐롤")}));
    // The requester has Carol on her list and sees her.
    QVERIFY(a->waitFor(QStringLiteral("NTFY 0 carol@zemvik.example B")));
    // Carol's entry for Alice has the flags of a request still waiting for an answer, the same
    // "0001" as the pending request in the demo list.
    QCOMPARE(store->entry(carol.cmn, alice.cmn).flagText(), QStringLiteral("0001"));

    // The reply names Alice by cmn and ID, and "%00 " closes the line.
    c->send(QStringLiteral("ADSB 4 ACCPT %1 %2 0 ").arg(alice.cmn).arg(s_alice).toUtf8() + "%00 \r\n");
    QVERIFY(c->waitFor(QStringLiteral("ADSB 4 ACCPT ") + QString::number(alice.cmn), &f));
    QVERIFY(a->waitFor(QStringLiteral("ADSB 0 ACCPT ") + QString::number(carol.cmn)));
    QVERIFY(a->waitFor(QStringLiteral("ADDB 0 RL ") + QString::number(carol.cmn)));
    QVERIFY(c->waitFor(QStringLiteral("NTFY 0 ") + s_alice + QStringLiteral(" O")));
    // After acceptance both sides hold the same flags.
    QCOMPARE(store->entry(carol.cmn, alice.cmn).flagText(), QStringLiteral("1101"));
    QCOMPARE(store->entry(alice.cmn, carol.cmn).flagText(), QStringLiteral("1101"));

    // Unknown members cannot be requested.
    a->send("ADSB 13 REQST %00 ghost@zemvik.example 0 %00\r\n");
    // 304 answers a request for an ID with no account.
    QVERIFY(a->waitFor(QStringLiteral("304 13")));
}

void SessionServerTest::buddyRequestRejected()
{
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(QStringLiteral("carol@zemvik.example"), QStringLiteral("pw"), QStringLiteral("캐롤"), QString()));
    const StoredAccount carol = store->account(QStringLiteral("carol@zemvik.example"));
    const StoredAccount alice = store->account(s_alice);
    auto a = signedIn(s_alice);
    auto c = signedIn(carol.loginId);
    QVERIFY(a && c);
    // A plain ADDB to the FL list both adds Carol for Alice and shows Alice to Carol on the RL
    // list.
    a->send("ADDB 3 FL %00 carol@zemvik.example 0\r\n");
    QVERIFY(a->waitFor(QStringLiteral("ADDB 3 FL ") + QString::number(carol.cmn)));
    QVERIFY(c->waitFor(QStringLiteral("ADDB 0 RL ") + QString::number(alice.cmn)));

    c->send(QStringLiteral("ADSB 4 REJCT %1 %2 0 ").arg(alice.cmn).arg(s_alice).toUtf8() + "%00 \r\n");
    QVERIFY(c->waitFor(QStringLiteral("ADSB 4 REJCT")));
    QVERIFY(a->waitFor(QStringLiteral("ADSB 0 REJCT ") + QString::number(carol.cmn)));
    // Declined means gone on both sides: Carol is not asked again.
    QVERIFY(store->entry(carol.cmn, alice.cmn).isEmpty());
    QVERIFY(store->entry(alice.cmn, carol.cmn).isEmpty());
}

void SessionServerTest::groupEditsSurviveRestart()
{
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    // The group name is the rest of the line, spaces included, and the reply encodes the space as
    // "%20".
    alice->send("ADDG 5 0 새 그룹\r\n");
    RawClient::Frame f;
    QVERIFY(alice->waitFor(QStringLiteral("ADDG 5 "), &f));
    QCOMPARE(f.fields.size(), 5);
    // Every successful group edit raises the list version by one. For example, if ADDG answers 3,
    // then RENG sent with 3 answers 4, the next ADDG gives 5, and RMVG sent with 5 answers 6.
    const int version = f.fields.at(2).toInt();
    const QString id = f.fields.at(3);
    QCOMPARE(f.fields.at(4), QStringLiteral("새%20그룹"));
    alice->send(QStringLiteral("RENG 6 %1 %2 Zeta Team\r\n").arg(version).arg(id).toUtf8());
    QVERIFY(alice->waitFor(QStringLiteral("RENG 6 %1 %2 Zeta%20Team").arg(version + 1).arg(id)));
    alice->send("ADDG 7 0 지울 그룹\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("ADDG 7 "), &f));
    alice->send(QStringLiteral("RMVG 8 %1 %2\r\n").arg(version + 2).arg(f.fields.at(3)).toUtf8());
    QVERIFY(alice->waitFor(QStringLiteral("RMVG 8 %1 %2").arg(version + 3).arg(f.fields.at(3))));
    // The default group stays, and so do unknown groups' absence.
    alice->send("RMVG 9 0 0\r\nRMVG 10 0 999\r\nADDG 11 0 %00\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("201 9")));
    QVERIFY(alice->waitFor(QStringLiteral("201 10")));
    QVERIFY(alice->waitFor(QStringLiteral("201 11")));

    alice.reset();
    // The service is stopped and a new one started over the same directory, so what follows is
    // read back from storage.
    m_pService.reset();
    startService();
    auto again = connectClient();
    QVERIFY(again->signInFully(s_alice, QStringLiteral("pw")));
    const QList<RawClient::Frame> glst = again->framesOf(QStringLiteral("GLST"));
    // The version after the restart is version + 3, so none of the three refused edits changed it.
    QCOMPARE(glst.first().fields.at(2).toInt(), version + 3);
    QStringList names;
    for (const RawClient::Frame &g : glst) {
        if (g.fields.size() == 8) {
            names << g.fields.at(6);
        }
    }
    // The groups come back in this order: the default group, the one made in init, and the renamed
    // one; the removed group is gone.
    QCOMPARE(names, (QStringList{QStringLiteral("기타"), QStringLiteral("친구"), QStringLiteral("Zeta%20Team")}));
}

void SessionServerTest::membershipEdits()
{
    ServiceStore *store = m_pService->store();
    const StoredAccount alice = store->account(s_alice);
    const StoredAccount bob = store->account(s_bob);
    const int friends = store->groupIdByName(alice.cmn, QStringLiteral("친구"));
    auto a = signedIn(s_alice);
    QVERIFY(a);
    auto send = [&](const QString &command, int tid, const QString &payload) {
        // Sends "<command> <tid> 0 <length>" and then the payload, where length is the UTF-8 byte
        // count of the payload.
        a->send(QStringLiteral("%1 %2 0 %3\r\n").arg(command).arg(tid).arg(payload.toUtf8().size()).toUtf8() + payload.toUtf8());
    };
    // Each payload line starts with an index, followed by the buddy's cmn and ID and then group
    // IDs.
    send(QStringLiteral("CPBG"), 3, QStringLiteral("0 %1 %2 %3 0\r\n").arg(bob.cmn).arg(s_bob).arg(friends));
    QVERIFY(a->waitFor(QStringLiteral("CPBG 3")));
    // Two memberships after the copy; the following RMBG and MVBG leave Bob in the "친구" group
    // only.
    QCOMPARE(store->memberships(alice.cmn).size(), 2);
    send(QStringLiteral("RMBG"), 4, QStringLiteral("0 %1 %2 %3\r\n").arg(bob.cmn).arg(s_bob).arg(friends));
    QVERIFY(a->waitFor(QStringLiteral("RMBG 4")));
    send(QStringLiteral("MVBG"), 5, QStringLiteral("0 %1 %2 0 %3\r\n").arg(bob.cmn).arg(s_bob).arg(friends));
    QVERIFY(a->waitFor(QStringLiteral("MVBG 5")));
    const QList<StoredMembership> members = store->memberships(alice.cmn);
    QCOMPARE(members.size(), 1);
    QCOMPARE(members.first().groupId, friends);

    // An entry naming somebody who is not my buddy spoils the whole edit.
    const StoredAccount demo = store->account(s_demo);
    // The first line is valid and the second names demo, who is not Alice's buddy. The 201 answer
    // and the unchanged membership show that the valid line was not applied either.
    send(QStringLiteral("MVBG"), 6, QStringLiteral("0 %1 %2 %3 0\r\n1 %4 %5 0 %3\r\n").arg(bob.cmn).arg(s_bob).arg(friends).arg(demo.cmn).arg(s_demo));
    QVERIFY(a->waitFor(QStringLiteral("201 6")));
    QCOMPARE(store->memberships(alice.cmn).first().groupId, friends);

    // Out of its last group, a buddy on the list is in the default group.
    send(QStringLiteral("RMBG"), 7, QStringLiteral("0 %1 %2 %3\r\n").arg(bob.cmn).arg(s_bob).arg(friends));
    QVERIFY(a->waitFor(QStringLiteral("RMBG 7")));
    QCOMPARE(store->memberships(alice.cmn).size(), 1);
    // Taking Bob out of his only group leaves him with one membership, in DefaultGroupId.
    QCOMPARE(store->memberships(alice.cmn).first().groupId, int(ServiceStore::DefaultGroupId));
}

void SessionServerTest::scriptedBuddiesAcceptRequests()
{
    ServiceStore *store = m_pService->store();
    // The extra true marks robo as the account used in this test; the request below is made while
    // no bots run.
    QVERIFY(store->addAccount(QStringLiteral("robo@zemvik.example"), QStringLiteral("pw"), QStringLiteral("로보"), QString(), true));
    const StoredAccount robo = store->account(QStringLiteral("robo@zemvik.example"));
    const StoredAccount alice = store->account(s_alice);
    const StoredAccount bob = store->account(s_bob);
    {
        // Asked while nobody is signed in for the bot.
        auto a = signedIn(s_alice);
        QVERIFY(a);
        a->send("ADSB 5 REQST %00 robo@zemvik.example 0 안녕\r\n");
        QVERIFY(a->waitFor(QStringLiteral("ADSB 5 REQST")));
    }
    // The inner scope has already dropped Alice's client, so no session is open when the service
    // stops.
    m_pService.reset();
    m_pService = std::make_unique<LocalService>();
    LocalService::Options options;
    options.dataDirectory = m_pDir->path();
    options.dispatchPort = 0;
    options.webPort = 0;
    // Same options as startService except that bots run, so the stored request is answered after
    // the restart.
    options.bots = true;
    QVERIFY2(m_pService->start(options), qPrintable(m_pService->errorString()));
    store = m_pService->store();
    // Up to 10 s for the bot to accept the request that was waiting, leaving both entries with the
    // accepted flags.
    QTRY_COMPARE_WITH_TIMEOUT(store->entry(robo.cmn, alice.cmn).flagText(), QStringLiteral("1101"), 10000);

    // Asked while the bot is there: the requester hears the answer.
    auto b = signedIn(s_bob);
    QVERIFY(b);
    b->send("ADSB 6 REQST %00 robo@zemvik.example 0 반가워\r\n");
    QVERIFY(b->waitFor(QStringLiteral("ADSB 6 REQST")));
    // While the bot runs, Bob hears the acceptance as ADSB 0 ACCPT and then ADDB 0 RL.
    QVERIFY(b->waitFor(QStringLiteral("ADSB 0 ACCPT ") + QString::number(robo.cmn), nullptr, 10000));
    QVERIFY(b->waitFor(QStringLiteral("ADDB 0 RL ") + QString::number(robo.cmn)));
    QCOMPARE(store->entry(robo.cmn, bob.cmn).flagText(), QStringLiteral("1101"));
    QCOMPARE(store->entry(bob.cmn, robo.cmn).flagText(), QStringLiteral("1101"));
}

void SessionServerTest::nickChangeReachesBuddies()
{
    auto alice = signedIn(s_alice);
    auto bob = signedIn(s_bob);
    QVERIFY(alice && bob);
    alice->send("CNIK 8 오늘은%20맑음\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("CNIK 8 오늘은%20맑음")));
    QVERIFY(bob->waitFor(QStringLiteral("NNIK 0 alice@zemvik.example 오늘은%20맑음")));
    // The store keeps the nick decoded, with a real space where the command carried "%20".
    QCOMPARE(m_pService->store()->account(s_alice).nick, QStringLiteral("오늘은 맑음"));
}

void SessionServerTest::switchboardTickets()
{
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    // A service without a switchboard answers with an error, not with an empty address.
    m_pService->sessionServer()->setSwitchboardProvider([](const QString &) {
        return SwitchboardTicket{};
    });
    alice->send("RESS 3\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("500 3")));
    QString askedFor;
    m_pService->sessionServer()->setSwitchboardProvider([&askedFor](const QString &userId) {
        askedFor = userId;
        return SwitchboardTicket{QStringLiteral("127.0.0.1"), 4242, QStringLiteral("k3y")};
    });
    alice->send("RESS 4\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("RESS 4 127.0.0.1 4242 k3y")));
    // The provider is asked with the ID of the member who sent RESS, and its host, port and key
    // are copied into the reply.
    QCOMPARE(askedFor, s_alice);
}

void SessionServerTest::profileLinkAndPrivacy()
{
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(QStringLiteral("alice@mavrelo.example"), QStringLiteral("mv-pw"), QStringLiteral("앨리스"), QString()));
    const StoredAccount linked = store->account(QStringLiteral("alice@mavrelo.example"));
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    auto cprf = [&](int tid, const QString &line) {
        // Sends "CPRF <tid> <length>" followed by one profile line, where length counts the line
        // and its CRLF in bytes.
        const QByteArray payload = line.toUtf8() + "\r\n";
        alice->send(QStringLiteral("CPRF %1 %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload);
    };
    RawClient::Frame f;
    // A link digest made from the wrong password is answered with 301, and nothing is linked.
    cprf(3, QStringLiteral("mavrelo_id=alice@mavrelo.example&mavrelo_pw2=") + SignInDigest::linkDigest(QStringLiteral("wrong"), linked.loginId));
    QVERIFY(alice->waitFor(QStringLiteral("301 3")));
    cprf(4, QStringLiteral("mavrelo_id=alice@mavrelo.example&mavrelo_pw2=") + SignInDigest::linkDigest(QStringLiteral("mv-pw"), linked.loginId));
    QVERIFY(alice->waitFor(QStringLiteral("CPRF 4 "), &f));
    QCOMPARE(f.fields.size(), 9);
    // The nine-field reply carries the linked account's cmn at field 8.
    QCOMPARE(f.fields.at(8), QString::number(linked.cmn));
    cprf(5, QStringLiteral("mavrelo_id="));
    QVERIFY(alice->waitFor(QStringLiteral("CPRF 5 "), &f));
    // An empty mavrelo_id removes the link, and field 8 falls back to "%00".
    QCOMPARE(f.fields.at(8), QStringLiteral("%00"));

    // Memos only from buddies: the demo user's memo to Alice is dropped, Bob's arrives.
    cprf(6, QStringLiteral("allow_buddy_only=Y"));
    QVERIFY(alice->waitFor(QStringLiteral("CPRF 6 ")));
    const QByteArray memo = "IMSG\r\ntitle:hi\r\n\r\nhi\r\n";
    const QByteArray payload = s_alice.toUtf8() + "\r\n" + memo;
    const QByteArray cmsg = QStringLiteral("CMSG 2 N %1\r\n").arg(payload.size()).toUtf8() + payload;
    auto demo = signedIn(s_demo, s_password);
    QVERIFY(demo);
    demo->send(cmsg);
    // The stranger's memo is still acknowledged, so the sender cannot tell that it was dropped.
    QVERIFY(demo->waitFor(QStringLiteral("CMSG 2")));
    auto bob = signedIn(s_bob);
    QVERIFY(bob);
    bob->send(cmsg);
    QVERIFY(alice->waitFor(QStringLiteral("CTOC 0 "), &f));
    QCOMPARE(f.fields.at(2), s_bob);
    // Bob's memo was the first CTOC Alice saw, and no second one follows, so the demo user's memo
    // never arrived.
    QVERIFY(!alice->hasReceived(QStringLiteral("CTOC")));
}

void SessionServerTest::profileKeysOutsideTheListRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("link without the password check") << QStringLiteral("link_id=alice@mavrelo.example");
    QTest::newRow("unknown key") << QStringLiteral("nickname=x");
    QTest::newRow("no key") << QStringLiteral("=Y");
}

void SessionServerTest::profileKeysOutsideTheListRefused()
{
    QFETCH(QString, line);
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(QStringLiteral("alice@mavrelo.example"), QStringLiteral("mv-pw"), QStringLiteral("앨리스"), QString()));
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    const QByteArray payload = line.toUtf8() + "\r\n";
    alice->send(QStringLiteral("CPRF 3 %1\r\n").arg(payload.size()).toUtf8() + payload);
    // Each refused profile line is answered with 201, and no CPRF reply is sent.
    QVERIFY(alice->waitFor(QStringLiteral("201 3")));
    QVERIFY(!alice->hasReceived(QStringLiteral("CPRF")));
    const int cmn = store->account(s_alice).cmn;
    // Neither the refused key nor the linked account's ID was stored.
    QCOMPARE(store->profileValue(cmn, QStringLiteral("link_id")), QString());
    QCOMPARE(store->profileValue(cmn, QStringLiteral("nickname")), QString());
    // Still signed in, and a permitted key is taken.
    const QByteArray privacy = "allow_buddy_only=Y\r\n";
    alice->send(QStringLiteral("CPRF 4 %1\r\n").arg(privacy.size()).toUtf8() + privacy);
    QVERIFY(alice->waitFor(QStringLiteral("CPRF 4 ")));
    QCOMPARE(store->profileValue(cmn, QStringLiteral("allow_buddy_only")), QStringLiteral("Y"));
}

void SessionServerTest::privacyDecidesWhoReaches_data()
{
    QTest::addColumn<QString>("setting");
    // memo picks the kind of message sent: CMSG when true, CTOC when false.
    QTest::addColumn<bool>("memo");
    QTest::addColumn<bool>("strangerReaches");

    QTest::newRow("chat, everybody") << QStringLiteral("allow_nonbuddy_chat=Y") << false << true;
    QTest::newRow("chat, buddies only") << QStringLiteral("allow_nonbuddy_chat=N") << false << false;
    // A lower-case "n" has the same effect as "N".
    QTest::newRow("chat, lower case") << QStringLiteral("allow_nonbuddy_chat=n") << false << false;
    // Each setting governs only its own kind of message, which these rows and the last one check.
    QTest::newRow("chat, memo setting does not matter") << QStringLiteral("allow_buddy_only=Y") << false << true;
    QTest::newRow("memo, everybody") << QStringLiteral("allow_buddy_only=N") << true << true;
    QTest::newRow("memo, buddies only") << QStringLiteral("allow_buddy_only=Y") << true << false;
    QTest::newRow("memo, chat setting does not matter") << QStringLiteral("allow_nonbuddy_chat=N") << true << true;
}

void SessionServerTest::privacyDecidesWhoReaches()
{
    QFETCH(QString, setting);
    QFETCH(bool, memo);
    QFETCH(bool, strangerReaches);

    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    const QByteArray line = setting.toUtf8() + "\r\n";
    alice->send(QStringLiteral("CPRF 3 %1\r\n").arg(line.size()).toUtf8() + line);
    QVERIFY(alice->waitFor(QStringLiteral("CPRF 3 ")));

    // The demo user is not on Alice's list; Bob is. Bob's message always arrives, after the stranger's.
    auto demo = signedIn(s_demo, s_password);
    QVERIFY(demo);
    auto bob = signedIn(s_bob);
    QVERIFY(bob);
    auto send = [&](RawClient *from, const QString &fromId, const QString &tid) {
        if (memo) {
            const QByteArray payload = s_alice.toUtf8() + "\r\nIMSG\r\ntitle:hi\r\n\r\nhi\r\n";
            from->send(QStringLiteral("CMSG %1 N %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload);
        } else {
            const QByteArray payload = "INVT " + fromId.toUtf8() + " 127.0.0.1 1 k\r\n";
            from->send(QStringLiteral("CTOC %1 %2 N %3\r\n").arg(tid).arg(s_alice).arg(payload.size()).toUtf8() + payload);
        }
    };
    // The stranger sends first and Bob second, so Alice's first CTOC shows whether the stranger
    // got through.
    send(demo.get(), s_demo, QStringLiteral("5"));
    if (!strangerReaches && !memo) {
        // A refused chat tells the sender 217, while a refused memo is still acknowledged, so only
        // the chat case waits here.
        QVERIFY(demo->waitFor(QStringLiteral("217 5")));
    }
    send(bob.get(), s_bob, QStringLiteral("6"));
    RawClient::Frame f;
    QVERIFY(alice->waitFor(QStringLiteral("CTOC 0 "), &f));
    // Field 2 of the first CTOC is the sender: the demo user if the stranger got through,
    // otherwise Bob.
    QCOMPARE(f.fields.at(2), strangerReaches ? s_demo : s_bob);
    if (strangerReaches) {
        QVERIFY(alice->waitFor(QStringLiteral("CTOC 0 ") + s_bob));
    }
}

void SessionServerTest::garbageNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n   \r\n");
    QTest::newRow("words only") << QByteArray("LSIN\r\nADDB\r\nGLST x\r\n");
    QTest::newRow("no transaction number") << QByteArray("ONST O\r\nADDG grp\r\n");
    // Each command stops short of the fields it needs.
    QTest::newRow("short commands") << QByteArray("ADDB 1\r\nRMVB 2 FL\r\nADSB 3\r\nRENG 4 1\r\nRMVG 5\r\nONST 6\r\nCNIK 7\r\n");
    QTest::newRow("bad lists") << QByteArray("ADDB 1 XL 1 x@y\r\nADDB 2 RL %00 bob@zemvik.example\r\nRMVB 3 BL %00 alice@zemvik.example\r\n");
    // Each declared length matches its payload exactly ("hello" is 5 bytes, "0 x y z" 7, "====" 4
    // and "IMSG\r\n" 6), so every payload is consumed and only its content is bad.
    QTest::newRow("bad payloads") << QByteArray("RMBG 1 0 5\r\nhello") + QByteArray("MVBG 2 0 7\r\n0 x y z") + QByteArray("CPRF 3 4\r\n====")
            + QByteArray("CMSG 4 N 6\r\nIMSG\r\n");
    // The explicit length 9 keeps the embedded NUL byte and everything after it, which the const
    // char* constructor alone would cut off.
    QTest::newRow("binary") << QByteArray("\x01\x02\xff\xfe \x00\x80\r\n", 9);
    // A second LSIN on a session that is already signed in, naming another member.
    QTest::newRow("second LSIN") << QByteArray("LSIN 9 bob@zemvik.example x\r\n");
    // The transaction numbers are too large for a 32-bit int.
    QTest::newRow("huge numbers") << QByteArray("RMVG 99999999999999999999 1 1\r\nONST 4294967296 O\r\n");
}

void SessionServerTest::garbageNeverCrashes()
{
    QFETCH(QByteArray, bytes);
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    alice->send(bytes);
    // The PONG answer shows that the connection still parses and answers commands after the
    // garbage.
    alice->send("PONG 0\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("PONG 0")));
    QVERIFY(alice->isConnected());
    // Alice still only acts for herself.
    QCOMPARE(m_pService->sessionServer()->status(m_pService->store()->account(s_bob).cmn), QStringLiteral("F"));
    QVERIFY(!m_pService->store()->entry(m_pService->store()->account(s_alice).cmn, m_pService->store()->account(s_bob).cmn).bl);
}

void SessionServerTest::overlongLineClosesOnlyThatConnection()
{
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    // MaxLineLength + 10 bytes with no line end; the connection is closed before any line end
    // arrives.
    alice->send(QByteArray(CommandLine::MaxLineLength + 10, 'A'));
    QVERIFY(alice->waitForDisconnected());
    auto other = connectClient();
    QVERIFY(other);
    // A client that never signed in declares one byte more than MaxPayloadLength, and is closed
    // without sending the payload.
    other->send(QStringLiteral("CTOC 1 x N %1\r\n").arg(CommandLine::MaxPayloadLength + 1).toUtf8());
    QVERIFY(other->waitForDisconnected());
    // A payload command without a length cannot be framed either.
    auto third = connectClient();
    QVERIFY(third);
    // The bare CTOC closes the connection, so the PONG after it is never answered.
    third->send("CTOC\r\nPONG 0\r\n");
    QVERIFY(third->waitForDisconnected());
    // Bob can still sign in, so each bad line closed only its own connection.
    QVERIFY(signedIn(s_bob));
}

void SessionServerTest::keepAliveDropsOnlySilentClients()
{
    // The keep-alive interval is shortened so that the whole exchange fits in the 3000 ms waits
    // below.
    m_pService->sessionServer()->setKeepAliveInterval(300);
    auto alice = signedIn(s_alice);
    auto bob = signedIn(s_bob);
    QVERIFY(alice && bob);
    // Asked in turns: "PING n" wants a "PING" back, "PACK n" a "PNAK n".
    RawClient::Frame frame;
    QVERIFY(alice->waitFor(QStringLiteral("PING "), &frame, 3000));
    // The server's PING has only the command and a number.
    QCOMPARE(frame.fields.size(), 2);
    alice->send("PING 50\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("PACK "), &frame, 3000));
    // The PNAK echoes the number that the server's PACK carried.
    alice->send("PNAK " + frame.fields.at(1).toUtf8() + "\r\n");
    QVERIFY(alice->waitFor(QStringLiteral("PING "), &frame, 3000));
    alice->send("PING 51\r\n");
    // Bob never answers: gone after one unanswered question, and offline for Alice.
    QVERIFY(bob->waitForDisconnected(3000));
    // The dropped silent member reaches Alice as "F", and Alice, who answered, stays connected.
    QVERIFY(alice->waitFor(QStringLiteral("NTFY 0 ") + s_bob + QStringLiteral(" F"), nullptr, 3000));
    QVERIFY(alice->isConnected());
}

QTEST_GUILESS_MAIN(SessionServerTest)
#include "sessionservertest.moc"
