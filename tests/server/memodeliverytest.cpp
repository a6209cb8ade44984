// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "bot.h"
#include "localservice.h"
#include "memopostbox.h"
#include "mimemessage.h"
#include "rawclient.h"
#include "sessionserver.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace
{
const QString s_alice = QStringLiteral("alice@zemvik.example");
const QString s_bob = QStringLiteral("bob@zemvik.example");
const QString s_carol = QStringLiteral("carol@zemvik.example");

//! A memo block as a client writes it, with text of about size bytes.
QByteArray memoBlock(const QString &from, const QString &to, const QString &text)
{
    // The memo is built as a whole message, and its first line up to and including the first CRLF
    // is cut off; what remains is the block a client puts after the recipient line.
    const QByteArray payload = MimeMessage::buildMemo(from, to, text, QDateTime::currentDateTime(), QUuid::createUuid()).toUtf8();
    return payload.mid(payload.indexOf("\r\n") + 2);
}

QByteArray cmsg(int tid, const QString &recipientLine, const QByteArray &block)
{
    const QByteArray payload = recipientLine.toUtf8() + "\r\n" + block;
    return QStringLiteral("CMSG %1 N %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload;
}
}

//! Memos through the service: kept until the recipient provably has them, in bounded batches.
class MemoDeliveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void onlineRecipientGetsItAtOnce();
    void keptMemoSurvivesADroppedConnection();
    void keptMemosWaitForTheMemoPageFirst();
    void recipientsAreOneWhateverTheirCase();
    void refusals_data();
    void refusals();
    void pushesComeInBoundedBatches();
    void pageReservationsAreNotHandedOutTwice();
    void botsAnswerMemos();
    void botLeavesAMemoForTheAwayUser();

private:
    void startService(int pushDelayMs, bool bots = false);
    std::unique_ptr<RawClient> signedIn(const QString &id, const QString &status = QStringLiteral("O"));
    int kept(const QString &id) const;

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<LocalService> m_pService;
};

void MemoDeliveryTest::init()
{
    // Each test gets a new directory, filled here before any service starts: three accounts with
    // password pw whose names are the part before @ (alice, bob, carol).
    m_pDir = std::make_unique<QTemporaryDir>();
    ServiceStore store;
    QString error;
    QVERIFY2(LocalService::openStore(store, m_pDir->path(), &error), qPrintable(error));
    for (const QString &id : {s_alice, s_bob, s_carol}) {
        QVERIFY(store.addAccount(id, QStringLiteral("pw"), id.section(QLatin1Char('@'), 0, 0), QString()));
    }
    // Only Alice and Bob are buddies, and Carol is linked to nobody.
    QVERIFY(store.linkBuddies(s_alice, s_bob, QString()));
}

void MemoDeliveryTest::cleanup()
{
    // The service goes first, so it is stopped before its data directory is removed.
    m_pService.reset();
    m_pDir.reset();
}

void MemoDeliveryTest::startService(int pushDelayMs, bool bots)
{
    m_pService = std::make_unique<LocalService>();
    LocalService::Options options;
    options.dataDirectory = m_pDir->path();
    options.dispatchPort = 0;
    options.webPort = 0;
    options.bots = bots;
    // 0 pushes kept memos right after sign-in, while 60000 holds them back for the whole test,
    // which keptMemosWaitForTheMemoPageFirst relies on.
    options.memoPushDelayMs = pushDelayMs;
    QVERIFY2(m_pService->start(options), qPrintable(m_pService->errorString()));
}

std::unique_ptr<RawClient> MemoDeliveryTest::signedIn(const QString &id, const QString &status)
{
    auto client = std::make_unique<RawClient>();
    // Returns nullptr instead of failing here so callers can QVERIFY the result; the fixed
    // password pw matches the one set in init.
    if (!client->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port()) || !client->signInFully(id, QStringLiteral("pw"), status)) {
        return nullptr;
    }
    // Sign-in frames are dropped so that later framesOf and hasReceived calls see only what
    // follows.
    client->clear();
    return client;
}

int MemoDeliveryTest::kept(const QString &id) const
{
    // Counts what the store still holds for the account, found by its cmn, whether or not it was
    // already sent.
    return m_pService->store()->pendingMemoCount(m_pService->store()->account(id).cmn);
}

void MemoDeliveryTest::onlineRecipientGetsItAtOnce()
{
    startService(60000);
    auto alice = signedIn(s_alice);
    auto bob = signedIn(s_bob);
    QVERIFY(alice && bob);
    const QByteArray block = memoBlock(s_alice, s_bob, QStringLiteral("지금 볼 수 있어?"));
    alice->send(cmsg(5, s_bob, block));
    QVERIFY(alice->waitFor(QStringLiteral("CMSG 5 OK")));
    RawClient::Frame f;
    // The long push delay does not hold back a memo to an online recipient: it reaches Bob as a
    // CTOC with the exact block Alice sent.
    QVERIFY(bob->waitFor(QStringLiteral("CTOC 0 ") + s_alice, &f));
    QCOMPARE(f.payload, block);
    // Kept until Bob says something after it arrived.
    QCOMPARE(kept(s_bob), 1);
    // Any command after the CTOC counts as the receipt; PONG is used because its answer shows it
    // was handled.
    bob->send("PONG 9\r\n");
    QVERIFY(bob->waitFor(QStringLiteral("PONG 9")));
    QCOMPARE(kept(s_bob), 0);
}

void MemoDeliveryTest::keptMemoSurvivesADroppedConnection()
{
    // With no push delay, the kept memo follows Bob's buddy list at once.
    startService(0);
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    const QByteArray block = memoBlock(s_alice, s_bob, QStringLiteral("나중에 봐"));
    alice->send(cmsg(2, s_bob, block));
    QVERIFY(alice->waitFor(QStringLiteral("CMSG 2 OK")));

    // Pushed after the list; the connection drops before Bob sends another command.
    auto bob = std::make_unique<RawClient>();
    QVERIFY(bob->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port()));
    QVERIFY(bob->signInFully(s_bob, QStringLiteral("pw"), QString()));
    QVERIFY(bob->waitFor(QStringLiteral("CTOC 0 ") + s_alice));
    bob.reset();
    // The count is checked only once the server has seen Bob go offline, so it shows the dropped
    // connection left the memo kept.
    QTRY_VERIFY(!m_pService->sessionServer()->isOnline(m_pService->store()->account(s_bob).cmn));
    QCOMPARE(kept(s_bob), 1);

    // The next session gets it again, and its next command is the receipt.
    bob = signedIn(s_bob, QString());
    QVERIFY(bob);
    RawClient::Frame f;
    QVERIFY(bob->waitFor(QStringLiteral("CTOC 0 ") + s_alice, &f));
    QCOMPARE(f.payload, block);
    // ONST is the first command after the push here, and it deletes the memo just as PONG does in
    // the other tests.
    bob->send("ONST 7 O 0 %00 1\r\n");
    QVERIFY(bob->waitFor(QStringLiteral("ONST 7")));
    QCOMPARE(kept(s_bob), 0);
}

void MemoDeliveryTest::keptMemosWaitForTheMemoPageFirst()
{
    startService(60000);
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    alice->send(cmsg(2, s_bob, memoBlock(s_alice, s_bob, QStringLiteral("안녕"))));
    QVERIFY(alice->waitFor(QStringLiteral("CMSG 2 OK")));
    auto bob = signedIn(s_bob);
    QVERIFY(bob);
    // With the 60000 ms delay nothing is pushed within 300 ms, and the memo stays waiting in the
    // postbox rather than reserved.
    QVERIFY(!bob->hasReceived(QStringLiteral("CTOC"), 300));
    QCOMPARE(m_pService->sessionServer()->memoPostbox()->waitingCount(m_pService->store()->account(s_bob).cmn), 1);
}

void MemoDeliveryTest::recipientsAreOneWhateverTheirCase()
{
    startService(60000);
    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    // Four spellings of Bob's ID, differing in case and one repeated, must yield a single kept
    // memo.
    alice->send(cmsg(3,
                     QStringLiteral("bob@zemvik.example BOB@zemvik.example Bob@Zemvik.Example bob@zemvik.example"),
                     memoBlock(s_alice, s_bob, QStringLiteral("한 번만"))));
    QVERIFY(alice->waitFor(QStringLiteral("CMSG 3 OK")));
    QCOMPARE(kept(s_bob), 1);
}

void MemoDeliveryTest::refusals_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<int>("fillCarol"); //!< memos put into Carol's box first
    QTest::addColumn<int>("fillSize"); //!< bytes of each
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("keptForBob");

    QTest::newRow("unknown ID named") << QStringLiteral("bob@zemvik.example nobody@zemvik.example") << 0 << 0
                                      << QStringLiteral("218 4 %00 nobody@zemvik.example") << 1;
    // Carol gets MaxPendingMemos memos of 16 bytes, so her box is full by count while Bob, named
    // first, still gets the memo.
    QTest::newRow("full box by count") << QStringLiteral("bob@zemvik.example carol@zemvik.example") << ServiceStore::MaxPendingMemos << 16
                                       << QStringLiteral("218 4 carol@zemvik.example %00") << 1;
    // 64 memos of 64 KiB each, 4 MiB in all, fill Carol's box by bytes; she is the only recipient,
    // so Bob gets nothing.
    QTest::newRow("full box by bytes") << QStringLiteral("carol@zemvik.example") << 64 << 64 * 1024 << QStringLiteral("218 4 carol@zemvik.example %00") << 0;
    // The full box is named as the sender wrote it, in capitals, and the two unknown IDs share the
    // last field, joined by %09.
    QTest::newRow("both") << QStringLiteral("CAROL@zemvik.example x@y z@y") << ServiceStore::MaxPendingMemos << 16
                          << QStringLiteral("218 4 CAROL@zemvik.example x@y%09z@y") << 0;
    QStringList many;
    // The loop runs up to MaxRecipients inclusive, so the list has one address more than the
    // limit.
    for (int i = 0; i <= MemoPostbox::MaxRecipients; ++i) {
        many.append(QStringLiteral("u%1@zemvik.example").arg(i));
    }
    QTest::newRow("too many recipients") << many.join(QLatin1Char(' ')) << 0 << 0 << QStringLiteral("201 4") << 0;
}

void MemoDeliveryTest::refusals()
{
    QFETCH(QString, recipients);
    QFETCH(int, fillCarol);
    QFETCH(int, fillSize);
    QFETCH(QString, answer);
    QFETCH(int, keptForBob);

    startService(60000);
    ServiceStore *store = m_pService->store();
    const int carol = store->account(s_carol).cmn;
    // The fill runs in one transaction, committed before the service sees any command.
    QVERIFY(store->beginTransaction());
    for (int i = 0; i < fillCarol; ++i) {
        // Each filler is the 6-byte IMSG header plus fillSize - 6 bytes, exactly fillSize in all
        // (16 gives 6 + 10); rows with fillCarol 0 never reach this line.
        QVERIFY(store->storeMemo(carol, s_alice, "IMSG\r\n" + QByteArray(fillSize - 6, 'x')) > 0);
    }
    QVERIFY(store->commit());

    auto alice = signedIn(s_alice);
    QVERIFY(alice);
    alice->send(cmsg(4, recipients, memoBlock(s_alice, recipients, QStringLiteral("들어갈까?"))));
    RawClient::Frame f;
    // The first line starting with 2 is the refusal, and the whole line must equal the expected
    // answer.
    QVERIFY(alice->waitFor(QStringLiteral("2"), &f));
    QCOMPARE(f.line, answer);
    QCOMPARE(kept(s_bob), keptForBob);
    // Carol's count is unchanged, so the refused memo was not added to her full box.
    QCOMPARE(kept(s_carol), fillCarol);
}

void MemoDeliveryTest::pushesComeInBoundedBatches()
{
    startService(0);
    ServiceStore *store = m_pService->store();
    const int bob = store->account(s_bob).cmn;
    // Two full batches and seven more: qMin below sizes each batch, so the memos arrive as
    // BatchCount, BatchCount, then 7 when BatchCount is above 7.
    const int total = MemoPostbox::BatchCount * 2 + 7;
    QVERIFY(store->beginTransaction());
    for (int i = 0; i < total; ++i) {
        QVERIFY(store->storeMemo(bob, s_alice, memoBlock(s_alice, s_bob, QString::number(i))) > 0);
    }
    QVERIFY(store->commit());

    auto client = signedIn(s_bob, QString());
    QVERIFY(client);
    int received = 0;
    // tid starts at 10 and grows by one per batch, so each PONG answer can be told apart from the
    // one before.
    for (int tid = 10; received < total; ++tid) {
        const int expected = qMin(MemoPostbox::BatchCount, total - received);
        QTRY_COMPARE(client->framesOf(QStringLiteral("CTOC")).size(), expected);
        received += expected;
        // Clearing first means the 100 ms check sees only frames sent after this batch was
        // counted.
        client->clear();
        // Nothing more until this batch is receipted.
        QVERIFY(!client->hasReceived(QStringLiteral("CTOC"), 100));
        client->send(QStringLiteral("PONG %1\r\n").arg(tid).toUtf8());
        QVERIFY(client->waitFor(QStringLiteral("PONG %1").arg(tid)));
    }
    QCOMPARE(received, total);
    QCOMPARE(kept(s_bob), 0);
}

void MemoDeliveryTest::pageReservationsAreNotHandedOutTwice()
{
    startService(0);
    ServiceStore *store = m_pService->store();
    MemoPostbox *postbox = m_pService->sessionServer()->memoPostbox();
    const int bob = store->account(s_bob).cmn;
    QVERIFY(store->storeMemo(bob, s_alice, memoBlock(s_alice, s_bob, QStringLiteral("하나"))) > 0);
    QVERIFY(store->storeMemo(bob, s_alice, memoBlock(s_alice, s_bob, QStringLiteral("둘"))) > 0);

    // reserve takes both memos off the waiting list for a page, so a second reserve returns
    // nothing.
    const QList<StoredMemo> first = postbox->reserve(bob);
    QCOMPARE(first.size(), 2);
    QCOMPARE(postbox->waitingCount(bob), 0);
    QVERIFY(postbox->reserve(bob).isEmpty());
    // A session now gets nothing that a page is carrying.
    auto client = signedIn(s_bob, QString());
    QVERIFY(client);
    // Even with no push delay, the session gets no CTOC within 200 ms while the page holds the
    // memos.
    QVERIFY(!client->hasReceived(QStringLiteral("CTOC"), 200));

    // The answer did not get through: they wait again, and the session takes them.
    postbox->release({first.at(0).id, first.at(1).id});
    QTRY_COMPARE(client->framesOf(QStringLiteral("CTOC")).size(), 2);
    // release puts them back to wait without deleting them, so both stay kept until the session's
    // receipt.
    QCOMPARE(kept(s_bob), 2);
    client->send("PONG 3\r\n");
    QVERIFY(client->waitFor(QStringLiteral("PONG 3")));
    QCOMPARE(kept(s_bob), 0);
    postbox->confirm({first.at(0).id}); // a late confirmation changes nothing
    QCOMPARE(kept(s_bob), 0);
}

void MemoDeliveryTest::botsAnswerMemos()
{
    // The demo world: its bots, and the demo user.
    m_pDir = std::make_unique<QTemporaryDir>();
    startService(60000, true);
    for (Bot *bot : m_pService->bots()) {
        // A zero reply delay lets the answer arrive within waitFor's wait.
        bot->setMemoReplyDelay(0);
    }
    auto client = std::make_unique<RawClient>();
    QVERIFY(client->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port()));
    QVERIFY(client->signInFully(QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
    client->clear();
    const QString jiho = QStringLiteral("jiho@zemvik.example");
    client->send(cmsg(8, jiho, memoBlock(QStringLiteral("demo@zemvik.example"), jiho, QStringLiteral("밥 먹었어?"))));
    QVERIFY(client->waitFor(QStringLiteral("CMSG 8 OK")));
    RawClient::Frame f;
    QVERIFY(client->waitFor(QStringLiteral("CTOC 0 ") + jiho, &f));
    // The reply is read back as a MIME message so its headers can be checked by name.
    const MimeMessage reply(f.payload);
    QCOMPARE(reply.getValue(QStringLiteral("from")), jiho);
    QCOMPARE(reply.getValue(QStringLiteral("ref")), QStringLiteral("demo@zemvik.example"));
    QVERIFY(!reply.getBody().trimmed().isEmpty());
    // The memo sent to the bot leaves nothing kept under Jiho's account.
    QCOMPARE(kept(jiho), 0);
}

void MemoDeliveryTest::botLeavesAMemoForTheAwayUser()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    startService(60000, true);
    const QString demo = QStringLiteral("demo@zemvik.example");
    // Starting with bots on leaves the demo user exactly one kept memo before anyone signs in.
    QCOMPARE(kept(demo), 1);
    // Up to 10 memos and 1 << 20 bytes (1 MiB) are read, enough to reach the single one.
    const QList<StoredMemo> memos = m_pService->store()->pendingMemos(m_pService->store()->account(demo).cmn, 10, 1 << 20);
    QCOMPARE(memos.first().senderId, QStringLiteral("haeun@zemvik.example"));
    // Only once: a restart leaves no second one.
    m_pService.reset();
    // Same directory, new service: the count staying at 1 shows the memo is not left a second
    // time.
    startService(60000, true);
    QCOMPARE(kept(demo), 1);
}

// Runs the tests without a GUI application, with init and cleanup wrapping each test function.
QTEST_GUILESS_MAIN(MemoDeliveryTest)
#include "memodeliverytest.moc"
