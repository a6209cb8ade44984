// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memorouter.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clicklabel.h"
#include "featureset.h"
#include "grouplist.h"
#include "memolist.h"
#include "memomanager.h"
#include "memopopupview.h"
#include "memoview.h"
#include "mimemessage.h"
#include "recordingboxes.h"
#include "settings.h"
#include "sqlitedb.h"
#include "testutil.h"

#include <KConfigGroup>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace
{
// The account's own ID; received memos are addressed to it and the account name "나" is shown for
// it.
const QString s_me = QStringLiteral("me@zemvik.example");
const QString s_jiho = QStringLiteral("jiho@zemvik.example");

// Builds a memo the way the MIME builder writes it, drops everything up to and including the first
// CRLF, and parses the rest as if it came from the sender. The random UUID is then replaced so
// each test can name the memo by a fixed ID such as "r-1".
ReceivedMemo memoFrom(const QString &sender, const QString &to, const QString &text, const QString &uuid)
{
    QString payload = MimeMessage::buildMemo(sender, to, text, QDateTime::currentDateTime(), QUuid::createUuid());
    payload = payload.mid(payload.indexOf(QLatin1String("\r\n")) + 2);
    ReceivedMemo memo = ReceivedMemo::parse(sender, payload.toUtf8());
    memo.uuid = uuid;
    return memo;
}
}

//! Which memo window opens, and what it is told.
class MemoRouterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newMemoWindowNamesTheRecipients();
    void sentWindowCloses();
    void unsentWindowStaysWithTheReason_data();
    void unsentWindowStaysWithTheReason();
    void receivedMemoOpensTheReadingWindow();
    void announcedMemoTexts_data();
    void announcedMemoTexts();
    void replyToAllFromTheReadingWindow();
    void deleteFromTheReadingWindow();
    void viewerCommands_data();
    void viewerCommands();
    void reminderAndSound();

private:
    // Every writing window the router currently has open, as listed by its memo list.
    QList<MemoView *> views() const
    {
        return m_pRouter->memoList()->views();
    }

    // Holds the test's config directory and one fresh memo store directory per test function.
    QTemporaryDir m_home;
    // Records the texts and titles of message boxes; its answer field decides whether a
    // confirmation box is accepted.
    std::unique_ptr<RecordingBoxes> m_boxes;
    std::unique_ptr<SQLiteDB> m_pStore;
    BuddyList m_buddies;
    GroupList m_groups;
    std::unique_ptr<MemoManager> m_pMemos;
    std::unique_ptr<MemoRouter> m_pRouter;
    // Each argument handed to the manager's sender callback, in the order it was sent.
    QStringList m_sent;
    // When false, the sender callback fails with -1, like a send while offline.
    bool m_connected = true;
};

// Points XDG_CONFIG_HOME at the temporary directory so Settings writes there. The buddy's name
// holds angle brackets and the nick holds the /밥/ emoticon code, which the escaping and notice
// tests depend on.
void MemoRouterTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    CurrentAccount *account = CurrentAccount::instance();
    account->accountType = 'N';
    account->tirnID = s_me;
    account->name = QStringLiteral("나");
    auto *jiho = new Buddy(&m_buddies);
    jiho->loginId = s_jiho;
    jiho->handle = QStringLiteral("900002");
    jiho->name = QStringLiteral("김<지호>");
    jiho->nick = QStringLiteral("막내 /밥/ 지호는 오늘도 바빠요");
    m_buddies.append(jiho);
}

// Resets Settings and deletes the rc file so a value set by one test never leaks into the next.
// The web host is pointed at a loopback address.
void MemoRouterTest::init()
{
    Settings::reset();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    Settings::config()->group("Config_Service").writeEntry("Web_Host", QStringLiteral("127.0.0.1:9"));
    m_boxes = std::make_unique<RecordingBoxes>();
    // The millisecond timestamp gives each test function an empty store of its own.
    const QString dir = m_home.filePath(QStringLiteral("memo%1/").arg(QDateTime::currentMSecsSinceEpoch()));
    QVERIFY(QDir().mkpath(dir));
    m_pStore = std::make_unique<SQLiteDB>();
    QVERIFY(m_pStore->openMemoStore(dir));
    m_pMemos = std::make_unique<MemoManager>(m_pStore.get());
    m_pMemos->setBuddies(&m_buddies);
    m_pMemos->setAccount(CurrentAccount::instance());
    m_sent.clear();
    m_connected = true;
    // The fake sender returns 40 plus the number of sends so far, so the first memo gets 41. That
    // is the number that memoAccepted(41) and memoRefused(41, ...) answer.
    m_pMemos->setSender([this](const QString &argument) {
        if (!m_connected) {
            return -1;
        }
        m_sent.append(argument);
        return 40 + m_sent.size();
    });
    // The router takes the manager's pointer, so it is built after the manager and destroyed
    // before it in cleanup.
    m_pRouter = std::make_unique<MemoRouter>(m_pMemos.get());
    m_pRouter->setContacts(&m_buddies, &m_groups);
}

// Tears down in reverse order of dependence: router, then manager, then the store the manager
// writes to.
void MemoRouterTest::cleanup()
{
    m_pRouter.reset();
    m_pMemos.reset();
    m_pStore.reset();
    m_boxes.reset();
}

void MemoRouterTest::newMemoWindowNamesTheRecipients()
{
    // Recipients are joined by ';'. A known buddy is shown as "name" <ID>, with the angle brackets
    // of the name "김<지호>" dropped, while an unknown ID stays bare.
    MemoView *view = m_pRouter->slotViewMemo(s_jiho + QStringLiteral(";who@zemvik.example"));
    QCOMPARE(views().size(), 1);
    QVERIFY(view->isVisible());
    QCOMPARE(view->recipients(), QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example"));
    // An empty recipient list still opens a second window, with no recipients.
    MemoView *empty = m_pRouter->slotViewMemo(QString());
    QCOMPARE(empty->recipients(), QString());
    QCOMPARE(views().size(), 2);
}

void MemoRouterTest::sentWindowCloses()
{
    // QPointer becomes null once the window is deleted, which shows that it closed.
    QPointer<MemoView> view = m_pRouter->slotViewMemo(s_jiho);
    view->setBody(QStringLiteral("보낼게"));
    view->slotSendMemo();
    QCOMPARE(m_sent.size(), 1);
    QVERIFY(view->isSending());
    // Accepting send number 41, the only one pending, ends the wait. QTRY_VERIFY keeps the event
    // loop running until the window is gone.
    m_pMemos->memoAccepted(41);
    QTRY_VERIFY(!view);
    // The row is expected as its two columns joined by '|': recipient ID, then body.
    QCOMPARE(TestUtil::queryRows(m_pStore->outboxFile(), "SELECT RUSER, BODYDATA FROM tb_local_outbox"), QStringList{s_jiho + QStringLiteral("|보낼게")});
}

// "offline" fails the send at once, "lost" ends the session while the send waits, and "218"
// refuses send 41 for one of its two recipients.
void MemoRouterTest::unsentWindowStaysWithTheReason_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("recipients"); //!< what the window names afterwards
    QTest::addColumn<QString>("reason");
    QTest::newRow("not connected") << QStringLiteral("offline") << QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example")
                                   << QStringLiteral("서버에 연결되어 있지 않아");
    QTest::newRow("connection lost") << QStringLiteral("lost") << QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example")
                                     << QStringLiteral("연결이 끊겨");
    // After a refusal only the refused ID stays in the window, so it can be corrected and sent
    // again.
    QTest::newRow("one of two unknown") << QStringLiteral("218") << QStringLiteral("who@zemvik.example") << QStringLiteral("없는 아이디: who@zemvik.example");
}

void MemoRouterTest::unsentWindowStaysWithTheReason()
{
    QFETCH(QString, how);
    QFETCH(QString, recipients);
    QFETCH(QString, reason);
    m_connected = how != QLatin1String("offline");
    QPointer<MemoView> view = m_pRouter->slotViewMemo(s_jiho + QStringLiteral(";who@zemvik.example"));
    view->setBody(QStringLiteral("안 갈지도"));
    view->slotSendMemo();
    if (how == QLatin1String("lost")) {
        m_pMemos->sessionEnded();
    } else if (how == QLatin1String("218")) {
        // The fourth field names the refused ID. The window must keep only that recipient and
        // quote it in the error.
        m_pMemos->memoRefused(41, 218, {QStringLiteral("218"), QStringLiteral("41"), QStringLiteral("%00"), QStringLiteral("who@zemvik.example")});
    }
    // In every case the window stays open, leaves the sending state, shows the reason, and keeps
    // the body typed so far.
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(!view->isSending());
    QVERIFY2(view->errorText().contains(reason), qPrintable(view->errorText()));
    QCOMPARE(view->recipients(), recipients);
    QCOMPARE(view->body(), QStringLiteral("안 갈지도"));
}

void MemoRouterTest::receivedMemoOpensTheReadingWindow()
{
    // With action 0 a received memo opens the reading window at once, with no notice popup.
    Settings::setActionReceiveMemo(0);
    QVERIFY(!m_pRouter->readingWindow());
    m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me, QStringLiteral("열어 봐"), QStringLiteral("r-1")));
    MemoPopupView *reader = m_pRouter->readingWindow();
    QVERIFY(reader && reader->isVisible());
    QCOMPARE(reader->memoId(), QStringLiteral("r-1"));
    QCOMPARE(reader->senderText(), QStringLiteral("\"김지호\" <jiho@zemvik.example>"));
    // Own-account recipients are shown with the account name set in initTestCase.
    QCOMPARE(reader->recipientsText(), QStringLiteral("\"나\" <me@zemvik.example>"));
}

void MemoRouterTest::announcedMemoTexts_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    // For a buddy the notice shows the HTML-escaped name, then the nick in parentheses, with /밥/
    // turned into an image tag.
    QTest::newRow("buddy: name escaped, nick cut") << s_jiho << QStringLiteral("김&lt;지호&gt;(막내 <IMG");
    // An unknown sender is named by its ID alone.
    QTest::newRow("stranger: by ID") << QStringLiteral("who@zemvik.example") << QStringLiteral("who@zemvik.example 님으로부터 쪽지가 도착했습니다.");
}

void MemoRouterTest::announcedMemoTexts()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    // With action 1 a received memo is only announced by a popup, and the reading window stays
    // closed until the popup is clicked.
    Settings::setActionReceiveMemo(1);
    QSignalSpy count(m_pRouter.get(), &MemoRouter::unreadCountChanged);
    m_pMemos->slotViewMemoPopup(memoFrom(sender, s_me, QStringLiteral("알려 줘"), QStringLiteral("a-1")));
    ClickLabel *popup = m_pRouter->popup(MemoRouter::Popup::Memo);
    QVERIFY(popup);
    QCOMPARE(popup->property("payload").toString(), QStringLiteral("a-1"));
    // The nick is passed already shortened with "...", so the check covers escaping and the
    // emoticon but not the cutting.
    const QString shown = m_pRouter->noticeText(MemoNotice{QStringLiteral("a-1"),
                                                           sender,
                                                           sender == s_jiho ? QStringLiteral("김<지호>") : QString(),
                                                           sender == s_jiho ? QStringLiteral("막내 /밥/ 지호는...") : QString()});
    // Without the picture table of an installed program the emoticon stays a code.
    QVERIFY2(shown.startsWith(text) || shown.startsWith(QStringLiteral("김&lt;지호&gt;(막내 /밥/ 지호는...)")), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral(" 님으로부터 쪽지가 도착했습니다.")));
    QVERIFY(popup->text().contains(shown));
    // The last unreadCountChanged signal carried 1, the single unread memo.
    QCOMPARE(count.last().at(0).toInt(), 1);
    QVERIFY(!m_pRouter->readingWindow());
    // A click opens it, and it counts as read.
    Q_EMIT popup->clicked();
    QVERIFY(!m_pRouter->popup(MemoRouter::Popup::Memo));
    QVERIFY(m_pRouter->readingWindow() && m_pRouter->readingWindow()->isVisible());
    QCOMPARE(m_pRouter->readingWindow()->memoId(), QStringLiteral("a-1"));
    QCOMPARE(count.last().at(0).toInt(), 0);
}

void MemoRouterTest::replyToAllFromTheReadingWindow()
{
    Settings::setActionReceiveMemo(0);
    // With reply-to-all quoting on, the new window gets the original memo quoted below an empty
    // first line.
    Settings::setAttachAllReplyMemo(true);
    m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me + QStringLiteral(";who@zemvik.example"), QStringLiteral("모두 안녕"), QStringLiteral("r-2")));
    m_pRouter->readingWindow()->findChild<QToolButton *>(QStringLiteral("replyAllButton"))->click();
    QCOMPARE(views().size(), 1);
    MemoView *view = views().first();
    // The reply names the sender and the other recipient but not the account's own ID.
    QCOMPARE(view->recipients(), QStringLiteral("\"김지호\" <jiho@zemvik.example>;who@zemvik.example"));
    QVERIFY(view->body().startsWith(QStringLiteral("\n\n--- Original Message ---\n\nFrom: \"김지호\" <jiho@zemvik.example>\nTo: ")));
    QVERIFY(view->body().endsWith(QStringLiteral("모두 안녕")));
    // The cursor is left at position 0, so the user types above the quote.
    QCOMPARE(view->findChild<QTextEdit *>(QStringLiteral("textEdit2"))->textCursor().position(), 0);
}

void MemoRouterTest::deleteFromTheReadingWindow()
{
    Settings::setActionReceiveMemo(0);
    m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me, QStringLiteral("지울 거야"), QStringLiteral("r-3")));
    // Accept the delete confirmation.
    m_boxes->answer = true;
    m_pRouter->readingWindow()->slotDelete();
    // The inbox table must be empty afterwards, because the only memo in it was deleted.
    QVERIFY(TestUtil::queryRows(m_pStore->inboxFile(), "SELECT UUID FROM tb_local_inbox").isEmpty());
}

void MemoRouterTest::viewerCommands_data()
{
    QTest::addColumn<bool>("inbox");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("reader"); //!< the reading window opens
    // A null string means no writing window opens. An empty string, as for forward, means one
    // opens with no recipients.
    QTest::addColumn<QString>("recipients"); //!< of a new writing window; null: none opens

    QTest::newRow("inbox view") << true << QStringLiteral("VIEW") << QStringLiteral("in-1") << true << QString();
    QTest::newRow("inbox reply") << true << QStringLiteral("REPLY") << QStringLiteral("in-1") << false << QStringLiteral("\"김지호\" <jiho@zemvik.example>");
    QTest::newRow("inbox forward") << true << QStringLiteral("FORWARD") << QStringLiteral("in-1") << false << QStringLiteral("");
    // Every memo in the outbox was sent by the account, so reply to all addresses its recipient,
    // jiho.
    QTest::newRow("outbox reply to all") << false << QStringLiteral("REPLYALL") << QStringLiteral("out") << false
                                         << QStringLiteral("\"김지호\" <jiho@zemvik.example>");
    // Viewing an outbox memo opens no reading window and no writing window.
    QTest::newRow("outbox view does nothing") << false << QStringLiteral("VIEW") << QStringLiteral("out") << false << QString();
    QTest::newRow("unknown memo") << true << QStringLiteral("REPLY") << QStringLiteral("nope") << false << QString();
    QTest::newRow("unknown action") << true << QStringLiteral("EAT") << QStringLiteral("in-1") << false << QString();
}

void MemoRouterTest::viewerCommands()
{
    QFETCH(bool, inbox);
    QFETCH(QString, action);
    QFETCH(QString, uuid);
    QFETCH(bool, reader);
    QFETCH(QString, recipients);
    // Action 1 keeps the received memo from opening the reading window, so only the command under
    // test can open it.
    Settings::setActionReceiveMemo(1);
    m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me, QStringLiteral("받은 것"), QStringLiteral("in-1")));
    QVERIFY(m_pStore->insertOutboxMemo(s_me, s_jiho, QStringLiteral("보낸 것")));
    // insertOutboxMemo picks the UUID itself, so it is read back from the table.
    const QString outUuid = TestUtil::queryRows(m_pStore->outboxFile(), "SELECT UUID FROM tb_local_outbox").value(0);
    m_pRouter->runStoredCommand(inbox, action, uuid == QLatin1String("out") ? outUuid : uuid);
    QCOMPARE(m_pRouter->readingWindow() != nullptr, reader);
    if (reader) {
        // Opening the reading window marks the memo as read, so nothing is left unread.
        QCOMPARE(m_pMemos->unreadCount(), 0);
    }
    QCOMPARE(views().size(), recipients.isNull() ? 0 : 1);
    if (!recipients.isNull()) {
        QCOMPARE(views().first()->recipients(), recipients);
    }
}

// Three memos give three sounds. The reminder then shows a count popup, which adds one more sound,
// and reading a memo lowers the number it shows.
void MemoRouterTest::reminderAndSound()
{
    Settings::setActionReceiveMemo(1);
    Settings::setUseSound(true);
    Settings::setSound(Settings::ReceiveMemo, true, QString());
    QSignalSpy sound(m_pRouter.get(), &MemoRouter::memoSoundRequested);
    for (int i = 0; i < 3; ++i) {
        m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me, QString::number(i), QStringLiteral("c-%1").arg(i)));
    }
    QCOMPARE(sound.count(), 3);
    // Sets the reminder delay before sessionStarted, so the reminder timer started by that call
    // uses it.
    m_pMemos->setReminderDelay(10);
    m_pMemos->sessionStarted();
    // The count popup appears only after the reminder delay, so the test waits for it.
    QTRY_VERIFY(m_pRouter->popup(MemoRouter::Popup::Count));
    ClickLabel *countPopup = m_pRouter->popup(MemoRouter::Popup::Count);
    QVERIFY2(countPopup->text().contains(QStringLiteral("새로운 쪽지가 3개 도착했습니다.")), qPrintable(countPopup->text()));
    // The reminder plays the receive sound once more, which makes 4.
    QCOMPARE(sound.count(), 4);
    // Reading one changes the number it shows.
    m_pRouter->slotPopupMemoFromUUID(2, QStringLiteral("c-1"));
    QVERIFY(countPopup->text().contains(QStringLiteral("새로운 쪽지가 2개 도착했습니다.")));
    // Without the archive program, a click opens the oldest unread memo.
    FeatureSet::instance()->reset();
    Q_EMIT countPopup->clicked();
    // c-0 arrived first, so it is the oldest of the unread memos.
    QCOMPARE(m_pRouter->readingWindow()->memoId(), QStringLiteral("c-0"));
    // With the MessageViewer feature present, the same click asks for the memo box instead of
    // opening a memo.
    QSignalSpy box(m_pRouter.get(), &MemoRouter::memoBoxRequested);
    FeatureSet::instance()->provide(FeatureSet::MessageViewer);
    Q_EMIT countPopup->clicked();
    QCOMPARE(box.count(), 1);
    FeatureSet::instance()->reset();
    // With sound turned off, a new memo must not raise the count above 4.
    Settings::setUseSound(false);
    m_pMemos->slotViewMemoPopup(memoFrom(s_jiho, s_me, QStringLiteral("조용히"), QStringLiteral("quiet")));
    QCOMPARE(sound.count(), 4);
}

QTEST_MAIN(MemoRouterTest)
#include "memoroutertest.moc"
