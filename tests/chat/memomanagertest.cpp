// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memomanager.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "localserviceprocess.h"
#include "mimemessage.h"
#include "settings.h"
#include "signindigest.h"
#include "sqlitedb.h"
#include "testutil.h"
#include "webcgi.h"

#include <KConfigGroup>
#include <QDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// The signed-in account's own ID, a buddy who is in the list, and an ID that is not in it.
const QString s_me = QStringLiteral("me@zemvik.example");
const QString s_jiho = QStringLiteral("jiho@zemvik.example");
const QString s_stranger = QStringLiteral("who@zemvik.example");

// Builds the memo text as the service hands it on: buildMemo's first line is cut off, and when a
// uuid is given it replaces the value after the first "uuid:" so that tests can name the memo; the
// fixed time keeps the shown date predictable.
QByteArray memoPayload(const QString &from, const QString &to, const QString &text, const QString &uuid = QString())
{
    QString payload = MimeMessage::buildMemo(from, to, text, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)), QUuid::createUuid());
    // Drops everything up to and including the first CR LF.
    payload = payload.mid(payload.indexOf(QLatin1String("\r\n")) + 2);
    if (!uuid.isNull()) {
        // Adding 5 skips the five characters of "uuid:", so the replacement runs from there to the
        // end of that line.
        const int start = payload.indexOf(QLatin1String("uuid:")) + 5;
        payload.replace(start, payload.indexOf(QLatin1String("\r\n"), start) - start, uuid);
    }
    return payload.toUtf8();
}
}

//! Memos of the signed-in user without any window: what is sent, kept, shown and announced.
class MemoManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sentMemoIsKeptOnceTheServiceTookIt();
    void nothingIsKeptAsSentWhenTheServiceDidNotTakeIt_data();
    void nothingIsKeptAsSentWhenTheServiceDidNotTakeIt();
    void partlyRefusedMemoNamesWhoDidNotGetIt();
    void receivedMemo_data();
    void receivedMemo();
    void receivedMemoIsKeptBeforeItShows();
    void hostileTextsAreKeptExactly();
    void senderIsWhoTheServiceSays();
    void repeatedMemoIsKeptOnce();
    void waitingMemos_data();
    void waitingMemos();
    void drafts_data();
    void drafts();
    void openingMarksRead();
    void deletion();
    void reminderAfterSignIn();
    void waitingMemosComeFromTheServicePages();

private:
    QStringList inboxRows(const char *columns = "UUID, SUSER, RUSER, BODYDATA, UNREAD");
    QStringList outboxRows();

    // Temporary home for the config and data paths, removed with the test object.
    QTemporaryDir m_home;
    std::unique_ptr<SQLiteDB> m_pStore;
    std::unique_ptr<BuddyList> m_pBuddies;
    std::unique_ptr<MemoManager> m_pMemos;
    QStringList m_sent; //!< argument texts handed to "CMSG"
    // Transaction ids handed out by the fake sender; they start at 10, so every accepted send gets
    // a positive id.
    int m_nextTid = 10;
    // When false, the fake sender returns -1 and records nothing, as if there were no connection.
    bool m_connected = true;
};

void MemoManagerTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points the XDG paths into the temporary home, so settings and stores never touch the user's
    // own files.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    // The account is set once here; waitingMemosComeFromTheServicePages changes it and puts these
    // values back at its end.
    CurrentAccount *account = CurrentAccount::instance();
    account->accountType = 'N';
    account->tirnID = s_me;
    account->name = QStringLiteral("나");
    account->cmn = QStringLiteral("100001");
    account->ticket = QStringLiteral("t1");
}

void MemoManagerTest::init()
{
    // Resetting settings and removing the rc file gives each test the default settings.
    Settings::reset();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    // Nothing answers here: the web calls of a sign-in fail quietly.
    Settings::config()->group("Config_Service").writeEntry("Web_Host", QStringLiteral("127.0.0.1:9"));
    // A new directory for each test, named by the time in milliseconds, so rows left by earlier
    // tests do not show up.
    const QString dir = m_home.filePath(QStringLiteral("memo%1/").arg(QDateTime::currentMSecsSinceEpoch()));
    QVERIFY(QDir().mkpath(dir));
    m_pStore = std::make_unique<SQLiteDB>();
    QVERIFY(m_pStore->openMemoStore(dir));
    m_pBuddies = std::make_unique<BuddyList>();
    // The buddy's handle is the number that waitingMemos matches against from_cmn.
    auto *jiho = new Buddy(m_pBuddies.get());
    jiho->loginId = s_jiho;
    jiho->handle = QStringLiteral("900002");
    jiho->name = QStringLiteral("김지호");
    jiho->nick = QStringLiteral("막내 지호는 오늘도 바빠요");
    m_pBuddies->append(jiho);
    m_pMemos = std::make_unique<MemoManager>(m_pStore.get());
    m_pMemos->setBuddies(m_pBuddies.get());
    m_pMemos->setAccount(CurrentAccount::instance());
    m_sent.clear();
    m_connected = true;
    // The sender takes the place of the network write: it records the argument and returns a new
    // transaction id, or -1 when m_connected is false.
    m_pMemos->setSender([this](const QString &argument) {
        if (!m_connected) {
            return -1;
        }
        m_sent.append(argument);
        return m_nextTid++;
    });
}

void MemoManagerTest::cleanup()
{
    // The manager goes first because it was given raw pointers to the buddy list and the store.
    m_pMemos.reset();
    m_pBuddies.reset();
    m_pStore.reset();
}

QStringList MemoManagerTest::inboxRows(const char *columns)
{
    // The column list is spliced into the query, and ordering by MID keeps the rows in a fixed
    // order for comparison.
    const QByteArray sql = QByteArray("SELECT ") + columns + QByteArray(" FROM tb_local_inbox ORDER BY MID");
    // Each row comes back as one string with its columns joined by '|', as the expected values
    // show.
    return TestUtil::queryRows(m_pStore->inboxFile(), sql.constData());
}

QStringList MemoManagerTest::outboxRows()
{
    return TestUtil::queryRows(m_pStore->outboxFile(), "SELECT SUSER, RUSER, BODYDATA, SUBJECT, SIZE FROM tb_local_outbox ORDER BY MID");
}

// Sending only hands the text to the sender; the outbox row is written once memoAccepted arrives
// for that tid, and only once.
void MemoManagerTest::sentMemoIsKeptOnceTheServiceTookIt()
{
    QString error;
    const int tid = m_pMemos->sendMemoText(QStringLiteral("\"김지호\" <jiho@zemvik.example>;minjun@zemvik.example"), QStringLiteral("첫 줄\n둘째 줄"), &error);
    QVERIFY2(tid > 0, qPrintable(error));
    QCOMPARE(m_sent.size(), 1);
    // "N", the byte count, CR LF, then the payload naming both recipients.
    const QString argument = m_sent.first();
    const int crlf = argument.indexOf(QLatin1String("\r\n"));
    const QString payload = argument.mid(crlf + 2);
    // The header counts the payload in UTF-8 bytes, not characters, which differ here because of
    // the Korean text.
    QCOMPARE(argument.left(crlf), QStringLiteral("N %1").arg(payload.toUtf8().size()));
    // The first payload line lists only the IDs, the bracketed one taken out of its entry, joined
    // by a blank.
    QVERIFY(payload.startsWith(QLatin1String("jiho@zemvik.example minjun@zemvik.example\r\nIMSG\r\n")));
    const MimeMessage sent(payload.toUtf8());
    QCOMPARE(sent.getValue(QStringLiteral("ref")), QStringLiteral("jiho@zemvik.example;minjun@zemvik.example"));
    QCOMPARE(sent.getValue(QStringLiteral("from")), s_me);
    QVERIFY(outboxRows().isEmpty());

    QSignalSpy sentSpy(m_pMemos.get(), &MemoManager::memoSent);
    m_pMemos->memoAccepted(tid);
    QCOMPARE(sentSpy.count(), 1);
    // The subject is the body's first line, and SIZE counts characters: the two lines plus the
    // newline are 8.
    QCOMPARE(outboxRows(), QStringList{QStringLiteral("me@zemvik.example|jiho@zemvik.example;minjun@zemvik.example|첫 줄\n둘째 줄|첫 줄|8")});
    m_pMemos->memoAccepted(tid); // a second answer changes nothing
    QCOMPARE(outboxRows().size(), 1);
}

// Each row names one way a send ends without the service taking it, and a part of the message
// expected for it.
void MemoManagerTest::nothingIsKeptAsSentWhenTheServiceDidNotTakeIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("not connected") << QStringLiteral("not connected") << QStringLiteral("서버에 연결되어 있지 않아");
    QTest::newRow("session lost before the answer") << QStringLiteral("lost") << QStringLiteral("연결이 끊겨");
    QTest::newRow("no answer") << QStringLiteral("timeout") << QStringLiteral("응답하지 않아");
    QTest::newRow("service trouble") << QStringLiteral("500") << QStringLiteral("서버에 문제가 있어");
    QTest::newRow("refused") << QStringLiteral("201") << QStringLiteral("너무 많거나");
    QTest::newRow("no recipient") << QStringLiteral("nobody") << QStringLiteral("받는 사람이 없습니다");
}

void MemoManagerTest::nothingIsKeptAsSentWhenTheServiceDidNotTakeIt()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    // Only the "not connected" case makes the fake sender return -1.
    m_connected = how != QLatin1String("not connected");
    // A 50 ms answer timeout lets the timeout case end quickly.
    m_pMemos->setAnswerTimeout(50);
    QSignalSpy failed(m_pMemos.get(), &MemoManager::memoFailed);
    QString error;
    // "nobody" passes a quoted name alone, which yields no ID to send to.
    const int tid = m_pMemos->sendMemoText(how == QLatin1String("nobody") ? QStringLiteral("\"이름뿐\"") : s_jiho, QStringLiteral("안녕"), &error);
    if (how == QLatin1String("lost")) {
        m_pMemos->sessionEnded();
    } else if (how == QLatin1String("timeout")) {
        QVERIFY(failed.wait(2000));
    } else if (how.toInt() > 0) {
        // Service codes come in through memoRefused, with the code and the tid as the first
        // arguments.
        m_pMemos->memoRefused(tid, how.toInt(), {how, QString::number(tid)});
    }
    // A negative tid means the send failed at once: the reason comes back through error and no
    // signal fires; otherwise exactly one memoFailed carries the tid, a message and the
    // recipients.
    if (tid < 0) {
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(failed.isEmpty());
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toInt(), tid);
        QVERIFY2(failed.first().at(1).toString().contains(message), qPrintable(failed.first().at(1).toString()));
        QCOMPARE(failed.first().at(2).toString(), s_jiho);
    }
    // Whatever the way it failed, the outbox stays empty.
    QVERIFY(outboxRows().isEmpty());
}

// After the code and tid, code 218 lists the recipients who did not get the memo; the others count
// as reached, so only they are kept in the outbox and the failure names the two listed.
void MemoManagerTest::partlyRefusedMemoNamesWhoDidNotGetIt()
{
    QString error;
    const int tid = m_pMemos->sendMemoText(QStringLiteral("jiho@zemvik.example;full@zemvik.example;gone@zemvik.example"), QStringLiteral("모두에게"), &error);
    QSignalSpy failed(m_pMemos.get(), &MemoManager::memoFailed);
    m_pMemos->memoRefused(tid,
                          218,
                          {QStringLiteral("218"), QString::number(tid), QStringLiteral("FULL@zemvik.example"), QStringLiteral("gone@zemvik.example")});
    QCOMPARE(failed.count(), 1);
    // Failed IDs are passed on as the service spelled them, upper case included, and the message
    // counts the one recipient who did get it.
    QCOMPARE(failed.first().at(2).toString(), QStringLiteral("FULL@zemvik.example;gone@zemvik.example"));
    const QString text = failed.first().at(1).toString();
    QVERIFY2(text.contains(QStringLiteral("1명에게 보냈지만")) && text.contains(QStringLiteral("가득")) && text.contains(QStringLiteral("없는 아이디")),
             qPrintable(text));
    QCOMPARE(outboxRows(), QStringList{QStringLiteral("me@zemvik.example|jiho@zemvik.example|모두에게|모두에게|4")});
}

void MemoManagerTest::receivedMemo_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("action"); //!< "Action_Receive_Memo"
    QTest::addColumn<bool>("onlyFriends"); //!< "Allow_Only_Friend_Memo"
    QTest::addColumn<QString>("outcome"); //!< "shown", "announced" or "dropped"
    QTest::addColumn<QString>("unread");
    QTest::addColumn<QString>("label"); //!< the sender text shown, or the popup's name and nick

    QTest::newRow("buddy, open at once") << s_jiho << 0 << false << QStringLiteral("shown") << QStringLiteral("0")
                                         << QStringLiteral("\"김지호\" <jiho@zemvik.example>");
    QTest::newRow("buddy, announced") << s_jiho << 1 << false << QStringLiteral("announced") << QStringLiteral("1")
                                      << QStringLiteral("김지호|막내 지호는 오늘도...");
    QTest::newRow("stranger, open at once: the ID shows") << s_stranger << 0 << false << QStringLiteral("shown") << QStringLiteral("0") << s_stranger;
    // A stranger has no name or nick, so the joined label is only the '|'.
    QTest::newRow("stranger, announced: kept and announced by ID")
        << s_stranger << 2 << false << QStringLiteral("announced") << QStringLiteral("1") << QStringLiteral("|");
    // With only buddies allowed to write, a stranger's memo is neither kept nor shown.
    QTest::newRow("stranger, only buddies may write") << s_stranger << 1 << true << QStringLiteral("dropped") << QString() << QString();
    QTest::newRow("buddy, only buddies may write") << s_jiho << 1 << true << QStringLiteral("announced") << QStringLiteral("1")
                                                   << QStringLiteral("김지호|막내 지호는 오늘도...");
}

void MemoManagerTest::receivedMemo()
{
    QFETCH(QString, sender);
    QFETCH(int, action);
    QFETCH(bool, onlyFriends);
    QFETCH(QString, outcome);
    QFETCH(QString, unread);
    QFETCH(QString, label);
    // As the rows show, action 0 opens the memo at once, while 1 and 2 announce it.
    Settings::setActionReceiveMemo(action);
    Settings::setPrivacy(false, onlyFriends, true);

    QSignalSpy shown(m_pMemos.get(), &MemoManager::showMemo);
    QSignalSpy announced(m_pMemos.get(), &MemoManager::announceMemo);
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    // The sender given to parse is passed separately from the from field inside the payload.
    m_pMemos->slotViewMemoPopup(
        ReceivedMemo::parse(sender, memoPayload(sender, s_me + QStringLiteral(";") + s_jiho, QStringLiteral("안녕\n잘 지내?"), QStringLiteral("u-1"))));

    if (outcome == QLatin1String("dropped")) {
        QVERIFY(shown.isEmpty() && announced.isEmpty());
        QVERIFY(inboxRows().isEmpty());
        return;
    }
    // A memo opened at once is stored as read (0); an announced one is stored as unread (1).
    QCOMPARE(inboxRows(), QStringList{QStringLiteral("u-1|%1|%2;%3|안녕\n잘 지내?|%4").arg(sender, s_me, s_jiho, unread)});
    QCOMPARE(count.last().at(0).toInt(), unread.toInt());
    if (outcome == QLatin1String("shown")) {
        QCOMPARE(shown.count(), 1);
        const MemoDisplay memo = shown.first().at(0).value<MemoDisplay>();
        QCOMPARE(memo.uuid, QStringLiteral("u-1"));
        QCOMPARE(memo.senderText, label);
        // Recipients are rebuilt with names from the account and the buddy list, and the unknown
        // ones stay bare.
        QCOMPARE(memo.recipientsText, QStringLiteral("\"나\" <me@zemvik.example>;\"김지호\" <jiho@zemvik.example>"));
        // The subject is the first line of the body.
        QCOMPARE(memo.subject, QStringLiteral("안녕"));
        QCOMPARE(memo.date, QStringLiteral("2026-05-06 07:08"));
        QCOMPARE(memo.body, QStringLiteral("안녕\n잘 지내?"));
    } else {
        QCOMPARE(announced.count(), 1);
        const MemoNotice notice = announced.first().at(0).value<MemoNotice>();
        QCOMPARE(notice.uuid, QStringLiteral("u-1"));
        QCOMPARE(notice.senderId, sender);
        // The 14-character nick is cut after its first ten characters and followed by "...".
        QCOMPARE(notice.name + QLatin1Char('|') + notice.nick, label);
    }
}

// The slots read the inbox while the signal fires, so the memo's UUID has to be stored before it
// is shown or announced.
void MemoManagerTest::receivedMemoIsKeptBeforeItShows()
{
    for (const int action : {0, 1}) {
        Settings::setActionReceiveMemo(action);
        QStringList seen;
        const auto look = [this, &seen] {
            seen = inboxRows("UUID");
        };
        connect(m_pMemos.get(), &MemoManager::showMemo, this, look);
        connect(m_pMemos.get(), &MemoManager::announceMemo, this, look);
        const QString uuid = QStringLiteral("early-%1").arg(action);
        m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("x"), uuid)));
        QVERIFY2(seen.contains(uuid), qPrintable(seen.join(QLatin1Char(','))));
        // Disconnecting before the next round keeps the lambdas from being called later with a
        // reference to this round's local list, which no longer exists.
        disconnect(m_pMemos.get(), nullptr, this, nullptr);
    }
}

// A UUID written like an SQL statement, a body full of quotes and a recipient with an apostrophe
// must be stored and read back unchanged; the second memo shows the table still takes rows.
void MemoManagerTest::hostileTextsAreKeptExactly()
{
    Settings::setActionReceiveMemo(1);
    const QString uuid = QStringLiteral("x'); DELETE FROM tb_local_inbox; --");
    const QString body = QStringLiteral("it's \"quoted\" ' OR '1'='1\n%00 <b>굵게</b>");
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, QStringLiteral("a'b@z"), body, uuid)));
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("둘째"), QStringLiteral("second"))));
    QCOMPARE(inboxRows("UUID, RUSER, BODYDATA"), (QStringList{uuid + QStringLiteral("|a'b@z|") + body, QStringLiteral("second|me@zemvik.example|둘째")}));
    MemoDisplay shown;
    QVERIFY(m_pMemos->openStored(uuid, &shown));
    QCOMPARE(shown.body, body);
}

// The sender that the service names decides SUSER and the shown sender, not the from field inside
// the payload.
void MemoManagerTest::senderIsWhoTheServiceSays()
{
    Settings::setActionReceiveMemo(0);
    QSignalSpy shown(m_pMemos.get(), &MemoManager::showMemo);
    // A stranger's memo that claims to come from a buddy.
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_stranger, memoPayload(s_jiho, s_me, QStringLiteral("나야, 지호"), QStringLiteral("f-1"))));
    QCOMPARE(inboxRows("SUSER"), QStringList{s_stranger});
    QCOMPARE(shown.first().at(0).value<MemoDisplay>().senderText, s_stranger);
}

// The same UUID twice gives one show and one row.
void MemoManagerTest::repeatedMemoIsKeptOnce()
{
    Settings::setActionReceiveMemo(0);
    QSignalSpy shown(m_pMemos.get(), &MemoManager::showMemo);
    const QByteArray payload = memoPayload(s_jiho, s_me, QStringLiteral("한 번"), QStringLiteral("same"));
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, payload));
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, payload));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(inboxRows("UUID").size(), 1);
    // The download page may bring the same memo: not kept twice either.
    m_pMemos->slotSaveMemo({QStringLiteral("seq=1&uuid=same&from_cmn=900002&content=%ED%95%9C%20%EB%B2%88")});
    QCOMPARE(inboxRows("UUID").size(), 1);
}

void MemoManagerTest::waitingMemos_data()
{
    QTest::addColumn<QString>("fromCmn");
    QTest::addColumn<QString>("fromId");
    QTest::addColumn<bool>("onlyFriends");
    QTest::addColumn<QString>("kept"); //!< SUSER, or empty when not kept

    // A from_cmn that matches a buddy's handle decides the sender, whatever from_id says.
    QTest::newRow("buddy by number") << QStringLiteral("900002") << QStringLiteral("someone@else") << false << s_jiho;
    QTest::newRow("stranger kept") << QStringLiteral("999") << s_stranger << false << s_stranger;
    QTest::newRow("stranger, only buddies may write") << QStringLiteral("999") << s_stranger << true << QString();
    // With no buddy number and no from_id, the memo has no sender and is not kept.
    QTest::newRow("nobody named") << QStringLiteral("999") << QString() << false << QString();
}

void MemoManagerTest::waitingMemos()
{
    QFETCH(QString, fromCmn);
    QFETCH(QString, fromId);
    QFETCH(bool, onlyFriends);
    QFETCH(QString, kept);
    Settings::setPrivacy(false, onlyFriends, true);
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    // content is percent-encoded: %26 becomes '&', %0A a newline and %25 '%', which gives the
    // 10-character body that SIZE records.
    m_pMemos->slotSaveMemo(QStringList{QStringLiteral("seq=1&uuid=w-1&from_cmn=") + fromCmn + QStringLiteral("&from_id=") + fromId
                                       + QStringLiteral("&subject=제목&to_ids=me@zemvik.example&recv_date=20260101000000&content=a%26b=c%0A100%25")});
    // The unread count is reported once, even when nothing was kept.
    QCOMPARE(count.count(), 1);
    if (kept.isEmpty()) {
        QVERIFY(inboxRows().isEmpty());
        return;
    }
    QCOMPARE(inboxRows("UUID, SUBJECT, SUSER, RUSER, DATE, BODYDATA, SIZE, UNREAD"),
             QStringList{QStringLiteral("w-1|제목|%1|me@zemvik.example|20260101000000|a&b=c\n100%|10|1").arg(kept)});
    QCOMPARE(count.last().at(0).toInt(), 1);
}

void MemoManagerTest::drafts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("quote");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("body");

    const QString all = QStringLiteral("\"김지호\" <jiho@zemvik.example>;\"나\" <me@zemvik.example>;who@zemvik.example");
    const QString quoted = QStringLiteral("\n\n--- Original Message ---\n\nFrom: A\n본문");
    QTest::newRow("reply, quoted") << 0 << true << QStringLiteral("\"김지호\" <jiho@zemvik.example>") << QStringLiteral("\"김지호\" <jiho@zemvik.example>")
                                   << quoted;
    QTest::newRow("reply, not quoted") << 0 << false << QStringLiteral("\"김지호\" <jiho@zemvik.example>") << QStringLiteral("\"김지호\" <jiho@zemvik.example>")
                                       << QString();
    QTest::newRow("reply to all, without me") << 1 << true << all << QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example") << quoted;
    QTest::newRow("reply to all, not quoted") << 1 << false << all << QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example") << QString();
    QTest::newRow("forward, quoted") << 2 << true << QString() << QString() << quoted;
    QTest::newRow("forward, not quoted") << 2 << false << QString() << QString() << QString();
}

void MemoManagerTest::drafts()
{
    QFETCH(int, type);
    QFETCH(bool, quote);
    QFETCH(QString, ids);
    QFETCH(QString, recipients);
    QFETCH(QString, body);
    // Only the setting of this kind of reply counts.
    Settings::setAttachReplyMemo(type == 0 ? quote : !quote);
    Settings::setAttachAllReplyMemo(type == 1 ? quote : !quote);
    Settings::setAttachForwardMemo(type == 2 ? quote : !quote);
    // Per the row names, 0 is a reply, 1 a reply to all and 2 a forward; a forward leaves the
    // recipients empty.
    const MemoDraft draft = m_pMemos->draft(MemoManager::ReplyType(type), ids, QStringLiteral("From: A<br>본문"));
    QCOMPARE(draft.recipients, recipients);
    QCOMPARE(draft.body, body);
}

// openStored loads a memo by UUID and marks it read, so the unread count drops from 2 to 1; an
// unknown UUID returns false.
void MemoManagerTest::openingMarksRead()
{
    Settings::setActionReceiveMemo(1);
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("읽어 줘"), QStringLiteral("r-1"))));
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("나도"), QStringLiteral("r-2"))));
    QCOMPARE(m_pMemos->unreadCount(), 2);
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    MemoDisplay shown;
    QVERIFY(m_pMemos->openStored(QStringLiteral("r-1"), &shown));
    QCOMPARE(shown.senderText, QStringLiteral("\"김지호\" <jiho@zemvik.example>"));
    QCOMPARE(shown.subject, QStringLiteral("읽어 줘"));
    QCOMPARE(count.last().at(0).toInt(), 1);
    QVERIFY(!m_pMemos->openStored(QStringLiteral("nope"), &shown));
}

void MemoManagerTest::deletion()
{
    Settings::setActionReceiveMemo(1);
    m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("지워"), QStringLiteral("d-1"))));
    // An empty UUID is refused and the row stays.
    QVERIFY(!m_pMemos->deleteMemo(QString()));
    QCOMPARE(inboxRows("UUID").size(), 1);
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    QVERIFY(m_pMemos->deleteMemo(QStringLiteral("d-1")));
    QVERIFY(inboxRows("UUID").isEmpty());
    QCOMPARE(count.last().at(0).toInt(), 0);
}

void MemoManagerTest::reminderAfterSignIn()
{
    Settings::setActionReceiveMemo(1);
    for (int i = 0; i < 3; ++i) {
        // No uuid is given, so each memo keeps the random one from buildMemo and three rows are
        // stored.
        m_pMemos->slotViewMemoPopup(ReceivedMemo::parse(s_jiho, memoPayload(s_jiho, s_me, QStringLiteral("%1").arg(i))));
    }
    m_pMemos->setReminderDelay(20);
    QSignalSpy reminder(m_pMemos.get(), &MemoManager::reminder);
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    // sessionStarted reports the unread count at once and emits reminder with it after the set
    // delay.
    m_pMemos->sessionStarted();
    // The header shows what the inbox holds at once.
    QCOMPARE(count.first().at(0).toInt(), 3);
    QVERIFY(reminder.wait(2000));
    QCOMPARE(reminder.first().at(0).toInt(), 3);
    // Signed out before the time: no reminder.
    reminder.clear();
    m_pMemos->sessionStarted();
    // Ending the session before the delay runs out cancels the pending reminder.
    m_pMemos->sessionEnded();
    QVERIFY(!reminder.wait(100));
}

void MemoManagerTest::waitingMemosComeFromTheServicePages()
{
    // The demo world: a scripted buddy left the demo user a memo while nobody was signed in.
    LocalServiceProcess service;
    // Turns on the scripted buddies of the local service, one of which leaves the memo this test
    // expects.
    service.setBots(true);
    QVERIFY2(service.start(), qPrintable(service.errorOutput()));
    const QString demo = QStringLiteral("demo@zemvik.example");
    QTcpSocket session;
    session.connectToHost(service.host(QStringLiteral("session")), service.port(QStringLiteral("session")));
    QVERIFY(session.waitForConnected(5000));
    // Signs in on the session port with the digest of the password, the ID and the domain.
    session.write(QStringLiteral("LSIN 1 %1 %2 MD5 3.871 UTF8\r\n")
                      .arg(demo, SignInDigest::digest(QStringLiteral("demo1234"), demo, QStringLiteral("zemvik.example")))
                      .toUtf8());
    QTRY_VERIFY(session.canReadLine());
    const QStringList answer = QString::fromUtf8(session.readLine()).trimmed().split(QLatin1Char(' '));
    QCOMPARE(answer.value(0), QStringLiteral("LSIN"));

    CurrentAccount *account = CurrentAccount::instance();
    // In the sign-in answer, field 2 holds the account number and field 7 the ticket that the web
    // calls need.
    account->cmn = answer.value(2);
    account->ticket = answer.value(7);
    account->tirnID = demo;
    // Web calls now go to the local service instead of the unreachable host set in init.
    Settings::config()->group("Config_Service").writeEntry("Web_Host", service.address(QStringLiteral("web")));
    QSignalSpy count(m_pMemos.get(), &MemoManager::unreadCountChanged);
    m_pMemos->sessionStarted();
    // On session start the manager fetches the waiting memos from the web pages, stores them and
    // reports the count.
    QVERIFY(count.wait(5000));
    QCOMPARE(count.last().at(0).toInt(), 1);
    const QStringList rows = inboxRows("SUSER, RUSER, UNREAD");
    QCOMPARE(rows, QStringList{QStringLiteral("haeun@zemvik.example|demo@zemvik.example|1")});
    QVERIFY(inboxRows("BODYDATA").first().contains(QStringLiteral("\n반찬")));

    // Delivered: the service keeps nothing more for the demo user.
    WebCGI web;
    QSignalSpy again(&web, &WebCGI::gotResult);
    // A count of 0 afterwards shows that the service no longer keeps the fetched memo.
    web.request(WebCalls::memoCountUrl(account->cmn, account->ticket, demo));
    QVERIFY(again.wait(5000));
    QCOMPARE(WebCalls::memoCountOf(again.first().at(0).toStringList()), 0);
    // Puts back the account values from initTestCase.
    account->cmn = QStringLiteral("100001");
    account->ticket = QStringLiteral("t1");
    account->tirnID = s_me;
}

QTEST_GUILESS_MAIN(MemoManagerTest)
#include "memomanagertest.moc"
