// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "chatlist.h"
#include "chatrouter.h"
#include "chatsession.h"
#include "chatview.h"
#include "clicklabel.h"
#include "contactmodel.h"
#include "emoticontable.h"
#include "group.h"
#include "grouplist.h"
#include "kzemvik.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "myedit.h"
#include "mypasswordedit.h"
#include "popuptexts.h"
#include "popupwindow.h"
#include "recordingboxes.h"
#include "settings.h"
#include "testutil.h"
#include "zemvikdpconnection.h"

#include <KAboutData>
#include <KConfigGroup>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// Reads every stored chat row from the given database file; the log test compares the row count
// before and after a window closes.
QStringList storedChats(const QString &file)
{
    return TestUtil::queryRows(file, "SELECT CHATUSERS, BODYDATA FROM tb_local_chat");
}

// Collects the sender, the third field of each chatMessage argument list, then sorts and
// deduplicates, so comparisons ignore arrival order and repeats.
QStringList senders(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        out << args.first().toStringList().value(2);
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

// Keeps the sent protocol lines whose command word is the given one; "CTOC" matches "CTOC 12 ..."
// but not "CTOCX ...".
QStringList sentLines(const QSignalSpy &spy, const QString &word)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const QString line = args.first().toString();
        if (line.startsWith(word + QLatin1Char(' '))) {
            out << line;
        }
    }
    return out;
}
}

//! Conversations routed by the controller, against the local service and its scripted buddies.
class ChatViewRoutingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loginPopupText_data();
    void loginPopupText();
    void chatPopupText_data();
    void chatPopupText();
    void popupTextIsEscaped();
    void threeTalkBothWays();
    void droppedSwitchboardLosesNothing();
    void invitationFromStranger_data();
    void invitationFromStranger();
    void invitationRepointsOpenWindow();
    void invitationInOtherLetterCaseIsTaken();
    void forgedInvitationChangesNothing_data();
    void forgedInvitationChangesNothing();
    void emptyGroup();
    void loginPopupOnlyForNewArrivals();
    void chatPopupOpensItsWindow();
    void closingStoresWhenAsked_data();
    void closingStoresWhenAsked();

private:
    // Looks a buddy up by login id in the signed-in account's list.
    Buddy *buddy(const QString &id) const;
    // Starts a chat and waits until the session has entered and every invited buddy is present;
    // returns null if no window opened or after 10 s.
    ChatView *openChat(const QList<Buddy *> &with);
    void say(ChatView *view, const QString &text);

    // The local service with its scripted buddies, started once for the whole run.
    std::unique_ptr<LocalServiceProcess> m_service;
    // Records the message boxes the program shows (texts and titles) and supplies the answer each
    // one returns.
    std::unique_ptr<RecordingBoxes> m_boxes;
    // A throwaway home directory, used as HOME for the whole run.
    QTemporaryDir m_home;
    // The main window, signed in once in initTestCase and reused by every test.
    std::unique_ptr<KZemvik> m_window;
};

Buddy *ChatViewRoutingTest::buddy(const QString &id) const
{
    return CurrentAccount::instance()->buddyList->findByLoginId(id);
}

void ChatViewRoutingTest::initTestCase()
{
    // A home of our own: other test runs on this machine clear the shared test directories.
    QVERIFY(m_home.isValid());
    // HOME must point at the temporary directory before Settings::reset, so the settings are
    // rebuilt from there.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    Settings::reset();
    // Test mode sends QStandardPaths to test locations, which are then emptied so no earlier
    // config or stored data leaks in.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
    KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    // Reset again so the settings object does not keep the config file that was just removed.
    Settings::reset();

    m_service = std::make_unique<LocalServiceProcess>();
    // With bots on, the scripted buddies sign in and accept invitations.
    m_service->setBots(true);
    QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
    // Points the client at the local dispatch server; sync writes the entries before the window
    // reads the config.
    KConfigGroup g = Settings::config()->group("Config_Service");
    g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
    g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
    g.sync();

    // The box recorder exists before the window, so every box the window shows is captured.
    m_boxes = std::make_unique<RecordingBoxes>();
    m_window = std::make_unique<KZemvik>();
    // Closing must not delete the main window, which the fixture owns through m_window.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(m_window->initialize());
    m_window->loginView()->idEdit()->setText(QStringLiteral("demo"));
    m_window->loginView()->domainCombo()->setCurrentIndex(0);
    m_window->loginView()->passwordEdit()->setText(QStringLiteral("demo1234"));
    // Return in the password field submits the login form.
    QTest::keyClick(m_window->loginView()->passwordEdit(), Qt::Key_Return);
    // If sign-in stalls, the recorded box texts and the service's error output go into the failure
    // message.
    QTRY_VERIFY2_WITH_TIMEOUT(m_window->isConnected(), qPrintable(m_boxes->texts.join(QLatin1Char('\n')) + m_service->errorOutput()), 15000);
    // Both scripted buddies must be online before any chat test starts.
    QTRY_VERIFY_WITH_TIMEOUT(buddy(QStringLiteral("haeun@zemvik.example"))->isOnline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(buddy(QStringLiteral("jiho@zemvik.example"))->isOnline(), 10000);
}

// Teardown runs in reverse order of creation, so the window goes before the recorder and the
// service it talks to.
void ChatViewRoutingTest::cleanupTestCase()
{
    m_window.reset();
    m_boxes.reset();
    m_service.reset();
}

void ChatViewRoutingTest::cleanup()
{
    // Every test starts without windows; a window closed without content asks nothing.
    ChatList *list = m_window->chats()->chatList();
    // Each window is removed without asking; removal can complete later, hence the QTRY_COMPARE
    // below.
    for (ChatView *view : list->views()) {
        m_window->chats()->slotChatRemove(view, false);
    }
    QTRY_COMPARE(list->count(), 0);
    m_boxes->texts.clear();
    m_boxes->titles.clear();
    // Boxes answer yes again, in case a test changed the answer.
    m_boxes->answer = true;
}

// Login popup text: name and nick, with a %00 nick replaced by the name and long text shortened
// with "...".
void ChatViewRoutingTest::loginPopupText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("text");
    QTest::newRow("name and nick") << QStringLiteral("박하은") << QStringLiteral("엄마") << QStringLiteral("박하은(엄마) 님이 로그인 하셨습니다.");
    // "%00" counts as no nick, so the name is repeated in the parentheses.
    QTest::newRow("no nick") << QStringLiteral("최민준") << QStringLiteral("%00") << QStringLiteral("최민준(최민준) 님이 로그인 하셨습니다.");
    // A 40-character nick keeps its first 30 characters, followed by "...".
    QTest::newRow("long nick") << QStringLiteral("이서연") << QString(40, QLatin1Char('n'))
                               << QStringLiteral("이서연(") + QString(30, QLatin1Char('n')) + QStringLiteral("...) 님이 로그인 하셨습니다.");
    // A 40-character name fills the room, so nothing of the nick remains and only "(...)" follows.
    QTest::newRow("name longer than the room") << QString(40, QLatin1Char('a')) << QStringLiteral("b")
                                               << QString(40, QLatin1Char('a')) + QStringLiteral("(...) 님이 로그인 하셨습니다.");
}

void ChatViewRoutingTest::loginPopupText()
{
    QFETCH(QString, name);
    QFETCH(QString, nick);
    QFETCH(QString, text);
    QCOMPARE(PopupTexts::login(name, nick), text);
}

// Chat popup text: a head (name or id), then "...", the says marker and the start of the message's
// first line.
void ChatViewRoutingTest::chatPopupText_data()
{
    QTest::addColumn<bool>("isBuddy");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    const QString says = QStringLiteral("님의 대화 :\n");
    // Sixty Hangul syllables, enough to overflow the room left after the head.
    const QString sixty = QString(60, QChar(0xAC00));
    const QString id = QStringLiteral("x@y.example");
    const QString longId = QString(40, QLatin1Char('x')) + QStringLiteral("@y.example");
    QTest::newRow("short, buddy") << true << QStringLiteral("박하은") << id << QStringLiteral("안녕")
                                  << QStringLiteral("박하은...") + says + QStringLiteral("안녕");
    // A stranger is shown by id, with no dots.
    QTest::newRow("short, stranger") << false << QString() << id << QStringLiteral("hi") << id + says + QStringLiteral("hi");
    // 4 name characters + 3 dots + 8 for the marker leave 21 of the 36 characters for the message,
    // hence sixty.left(21).
    QTest::newRow("60 characters, four-character name")
        << true << QStringLiteral("남궁민수") << id << sixty << QStringLiteral("남궁민수...") + says + sixty.left(21);
    // Only the text before the first %0A is shown.
    QTest::newRow("first line only") << true << QStringLiteral("a") << id << QStringLiteral("one%0Atwo")
                                     << QStringLiteral("a...") + says + QStringLiteral("one");
    QTest::newRow("flash emoticon") << true << QStringLiteral("a") << id << QStringLiteral("<FLCON x FLCON>")
                                    << QStringLiteral("a...") + says + QStringLiteral("플래시콘을 보내셨습니다.");
    // A 50-character id already exceeds 36 characters, so the message is dropped entirely and the
    // dots follow the id.
    QTest::newRow("head longer than the room") << false << QString() << longId << QStringLiteral("text") << longId + QStringLiteral("...") + says;
}

void ChatViewRoutingTest::chatPopupText()
{
    QFETCH(bool, isBuddy);
    QFETCH(QString, name);
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // The message is prefixed with a face, colour 0 and no style, as in a received wire body.
    const QString popup = PopupTexts::chat(isBuddy, name, sender, QStringLiteral("굴림%090%09%09") + message);
    QCOMPARE(popup, text);
    if (name == QStringLiteral("남궁민수")) {
        QCOMPARE(popup.size(), 36); // the whole popup text fits 36 characters
    }
}

void ChatViewRoutingTest::popupTextIsEscaped()
{
    // An empty emoticon table keeps codes as text, so only the escaping is checked.
    const EmoticonTable none(QString{});
    const QString text = PopupTexts::login(QStringLiteral("<b>굵게</b>"), QStringLiteral("a&b"));
    QCOMPARE(PopupTexts::richText(text, &none), QStringLiteral("&lt;b&gt;굵게&lt;/b&gt;(a&amp;b) 님이 로그인 하셨습니다."));
    // %20 is decoded, the marker's newline becomes <br>, and the tag is escaped.
    QCOMPARE(PopupTexts::richText(QStringLiteral("x님의 대화 :\n<i>%20y"), &none), QStringLiteral("x님의 대화 :<br>&lt;i&gt; y"));
}

ChatView *ChatViewRoutingTest::openChat(const QList<Buddy *> &with)
{
    m_window->chats()->startChat(with);
    // After cleanup no window is left, so the window just opened is at index 0, and value(0) gives
    // null if none opened.
    ChatView *view = m_window->chats()->chatList()->views().value(0);
    if (!view) {
        return nullptr;
    }
    // The scripted buddies take the invitations and come in.
    if (!QTest::qWaitFor(
            [view] {
                return view->session()->isEntered() && view->session()->allPresent();
            },
            10000)) {
        return nullptr;
    }
    return view;
}

void ChatViewRoutingTest::say(ChatView *view, const QString &text)
{
    // Return in the input field sends the text, as a user would.
    view->inputField()->insertPlainText(text);
    QTest::keyClick(view->inputField(), Qt::Key_Return);
}

// A chat with two buddies asks for one switchboard and invites each of them, and both receive what
// is said.
void ChatViewRoutingTest::threeTalkBothWays()
{
    Buddy *mom = buddy(QStringLiteral("haeun@zemvik.example"));
    Buddy *jiho = buddy(QStringLiteral("jiho@zemvik.example"));
    QSignalSpy sent(m_window->session()->connection(), &ZemvikConnection::messageSent);
    ChatView *view = openChat({mom, jiho});
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->participants().size(), 2);
    // One RESS switchboard request, and one CTOC invitation per buddy.
    QCOMPARE(sentLines(sent, QStringLiteral("RESS")).size(), 1);
    const QStringList invitations = sentLines(sent, QStringLiteral("CTOC"));
    QCOMPARE(invitations.size(), 2);
    // The first invitation is addressed to the first buddy and carries INVT with the own login.
    QVERIFY(invitations.first().contains(QStringLiteral(" haeun@zemvik.example N ")));
    QVERIFY(invitations.first().contains(QStringLiteral("INVT demo")));

    QSignalSpy received(view->session(), &ChatSession::chatMessage);
    say(view, QStringLiteral("안녕하세요 /윙크/"));
    // The own echo shows the raw typed text in the plain view.
    QVERIFY(view->plainText().contains(QStringLiteral("안녕하세요 /윙크/")));
    QTRY_COMPARE_WITH_TIMEOUT(senders(received), (QStringList{QStringLiteral("haeun@zemvik.example"), QStringLiteral("jiho@zemvik.example")}), 10000);

    // A buddy who already has a window gets that window, and no new request goes out.
    m_window->chats()->startChat(mom);
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    QCOMPARE(sentLines(sent, QStringLiteral("RESS")).size(), 1);
    // Two buddies always get a window of their own.
    m_window->chats()->startChat(QList<Buddy *>{mom, jiho});
    QCOMPARE(m_window->chats()->chatList()->count(), 2);
}

// When the switchboard connection drops, messages typed in the meantime are queued and sent once a
// new switchboard is joined.
void ChatViewRoutingTest::droppedSwitchboardLosesNothing()
{
    Buddy *mom = buddy(QStringLiteral("haeun@zemvik.example"));
    Buddy *jiho = buddy(QStringLiteral("jiho@zemvik.example"));
    ChatView *view = openChat({mom, jiho});
    QVERIFY(view);
    const int firstChat = view->chatID();

    // The switchboard connection drops under the conversation.
    QTcpSocket *socket = view->session()->findChild<QTcpSocket *>();
    QVERIFY(socket);
    socket->abort();
    // Wait until the session notices the loss before typing, so both messages go into the queue.
    QTRY_VERIFY(!view->session()->allPresent());

    QSignalSpy received(view->session(), &ChatSession::chatMessage);
    say(view, QStringLiteral("아직 거기 있어요?"));
    say(view, QStringLiteral("두 번째"));
    // A new switchboard is asked for, everyone is invited again, and the queue goes out in order.
    QTRY_VERIFY_WITH_TIMEOUT(view->session()->isEntered() && view->session()->allPresent(), 10000);
    // A new switchboard means a new chat id.
    QVERIFY(view->chatID() != firstChat);
    QTRY_VERIFY_WITH_TIMEOUT(view->session()->pendingMessages().isEmpty(), 10000);
    const QString plain = view->plainText();
    QVERIFY(plain.contains(QStringLiteral("아직 거기 있어요?")));
    // The queue keeps order: the first message appears before the second in the plain text.
    QVERIFY(plain.indexOf(QStringLiteral("아직 거기 있어요?")) < plain.indexOf(QStringLiteral("두 번째")));
    QTRY_COMPARE_WITH_TIMEOUT(senders(received), (QStringList{QStringLiteral("haeun@zemvik.example"), QStringLiteral("jiho@zemvik.example")}), 10000);
}

void ChatViewRoutingTest::invitationFromStranger_data()
{
    QTest::addColumn<bool>("onlyBuddies");
    QTest::newRow("refused") << true;
    QTest::newRow("taken") << false;
}

// An invitation from someone outside the buddy list is refused or taken, depending on the privacy
// setting.
void ChatViewRoutingTest::invitationFromStranger()
{
    QFETCH(bool, onlyBuddies);
    // The first flag lets only buddies invite.
    Settings::setPrivacy(onlyBuddies, false, false);
    CurrentAccount *account = CurrentAccount::instance();
    // Taking a stranger's invitation must not change the account type.
    const char type = account->accountType;
    QSignalSpy sent(m_window->session()->connection(), &ZemvikConnection::messageSent);
    // Chat ids come from the connection's transaction numbering, and before marks where this
    // test's range starts.
    const int before = m_window->session()->connection()->nextTrid();

    const QString stranger = QStringLiteral("stranger@zemvik.example");
    // Fields: the sender as the service wrote it, the inviter the invitation names, host, port and
    // key.
    m_window->chats()->gotINVT(ChatInvitation{stranger, stranger, QStringLiteral("127.0.0.1"), 9, QStringLiteral("KEY1")});

    QCOMPARE(account->accountType, type);
    // Lines are reported once written; the request after the invitation marks the end of what it sent.
    const int marker = m_window->session()->connection()->requestSwitchboard();
    QTRY_VERIFY(!sentLines(sent, QStringLiteral("RESS")).isEmpty());
    const QStringList refusals = sentLines(sent, QStringLiteral("CTOC"));
    if (onlyBuddies) {
        // Privacy is restored before the checks, so a failing check that ends the test early still
        // leaves later tests unrestricted.
        Settings::setPrivacy(false, false, false);
        QCOMPARE(m_window->chats()->chatList()->count(), 0);
        QCOMPARE(refusals.size(), 1);
        QVERIFY(refusals.first().contains(QStringLiteral(" stranger@zemvik.example N ")));
        // The refusal is a CTOC to the stranger, ending in INCK, the own login and the
        // invitation's key.
        QVERIFY(refusals.first().endsWith(QStringLiteral("INCK ") + account->loginID() + QStringLiteral(" KEY1")));
        return;
    }
    QVERIFY(refusals.isEmpty());
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    ChatView *view = m_window->chats()->chatList()->views().first();
    QCOMPARE(view->participants().size(), 1);
    QCOMPARE(view->participants().first()->loginId, QStringLiteral("stranger@zemvik.example"));
    // The window's number was taken from the session's numbering: no request can ever answer it.
    QVERIFY(view->chatID() > before);
    // The marker was taken after the window opened, so it bounds the window's id from above.
    QVERIFY(marker > view->chatID());
}

// An open window is repointed by a genuine invitation from its buddy, while a forged one is
// ignored.
void ChatViewRoutingTest::invitationRepointsOpenWindow()
{
    Buddy *mom = buddy(QStringLiteral("haeun@zemvik.example"));
    m_window->chats()->startChat(mom);
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    ChatView *view = m_window->chats()->chatList()->views().first();
    // Waiting for entry lets the window's session reach its own key before the invitations arrive.
    QTRY_VERIFY_WITH_TIMEOUT(view->session()->isEntered(), 10000);
    // The service reports the switchboard as "host:port", which is split at the colon.
    const QString address = m_service->address(QStringLiteral("switchboard"));
    const QString host = address.section(QLatin1Char(':'), 0, 0);
    const QString port = address.section(QLatin1Char(':'), 1);
    // An invitation that claims to come from the buddy but was sent by someone else changes nothing.
    m_window->chats()->gotINVT(ChatInvitation{QStringLiteral("x@zemvik.example"), mom->loginId, host, port.toUShort(), QStringLiteral("FORGED")});
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    // The session key must not have become FORGED.
    QCOMPARE(view->session()->key() == QStringLiteral("FORGED"), false);

    // Sender and inviter match, so the new key replaces the session's key in the same window.
    m_window->chats()->gotINVT(ChatInvitation{mom->loginId, mom->loginId, host, port.toUShort(), QStringLiteral("OTHERKEY")});
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    QCOMPARE(view->session()->key(), QStringLiteral("OTHERKEY"));
}

void ChatViewRoutingTest::invitationInOtherLetterCaseIsTaken()
{
    // The service writes its own spelling of the sender; the inviter's client wrote the one it signed in with.
    m_window->chats()->gotINVT(ChatInvitation{QStringLiteral("stranger@zemvik.example"),
                                              QStringLiteral("Stranger@Zemvik.example"),
                                              QStringLiteral("127.0.0.1"),
                                              9,
                                              QStringLiteral("KEY2")});
    // One window is opened although the two spellings differ in letter case, and its participant
    // carries the service's spelling.
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    QCOMPARE(m_window->chats()->chatList()->views().first()->participants().first()->loginId, QStringLiteral("stranger@zemvik.example"));
}

void ChatViewRoutingTest::forgedInvitationChangesNothing_data()
{
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("onlyBuddies");
    QTest::newRow("no window yet") << false << false;
    QTest::newRow("a window with the buddy") << true << false;
    QTest::newRow("only buddies may invite") << false << true;
}

void ChatViewRoutingTest::forgedInvitationChangesNothing()
{
    QFETCH(bool, windowOpen);
    QFETCH(bool, onlyBuddies);
    // Where the forged invitation points: nobody may ever connect there.
    QTcpServer trap;
    // Port 0 lets the system pick a free port.
    QVERIFY(trap.listen(QHostAddress::LocalHost, 0));
    Buddy *mom = buddy(QStringLiteral("haeun@zemvik.example"));
    ChatView *open = nullptr;
    QString key;
    if (windowOpen) {
        m_window->chats()->startChat(mom);
        open = m_window->chats()->chatList()->views().first();
        QTRY_VERIFY_WITH_TIMEOUT(open->session()->isEntered(), 10000);
        key = open->session()->key();
    }
    Settings::setPrivacy(onlyBuddies, false, false);
    // The guard restores privacy however the test exits.
    const auto restore = qScopeGuard([] {
        Settings::setPrivacy(false, false, false);
    });
    QSignalSpy sent(m_window->session()->connection(), &ZemvikConnection::messageSent);

    // A stranger's invitation that names the buddy as the inviter: the service wrote the stranger.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("chat invitation from .*stranger.* claiming .*haeun.* ignored")));
    m_window->chats()->gotINVT(
        ChatInvitation{QStringLiteral("stranger@zemvik.example"), mom->loginId, QStringLiteral("127.0.0.1"), trap.serverPort(), QStringLiteral("FORGED")});

    // Lines are reported once written; the request after the invitation marks the end of what it sent.
    m_window->session()->connection()->requestSwitchboard();
    QTRY_VERIFY(!sentLines(sent, QStringLiteral("RESS")).isEmpty());
    QCOMPARE(sentLines(sent, QStringLiteral("CTOC")), QStringList()); // not even a refusal in the buddy's name
    QCOMPARE(m_window->chats()->chatList()->count(), windowOpen ? 1 : 0);
    if (open) {
        QCOMPARE(open->session()->key(), key);
        QVERIFY(open->session()->isEntered());
        QCOMPARE(open->participants().size(), 1);
    }
    // No connection may reach the trap within 300 ms.
    QVERIFY(!trap.waitForNewConnection(300));
}

void ChatViewRoutingTest::emptyGroup()
{
    // Both members of this group are offline, and a member the buddy list does not know is skipped.
    GroupList *groups = CurrentAccount::instance()->groupList;
    Group *school = groups->findGroupByName(QStringLiteral("동창"));
    QVERIFY(school);
    // The unknown handle is added only for this test and removed at its end.
    school->addBuddy(QStringLiteral("no-such-handle"));
    m_window->chats()->slotStartChat(school->itemId());
    // The program shows exactly one box with this text and title, and opens no window.
    QCOMPARE(m_boxes->texts, QStringList{QStringLiteral("빈 그룹 입니다.")});
    QCOMPARE(m_boxes->titles, QStringList{QStringLiteral("그룹 대화")});
    QCOMPARE(m_window->chats()->chatList()->count(), 0);
    school->removeBuddy(QStringLiteral("no-such-handle"));
}

// Login popups appear only when a buddy goes from offline to online after sign-in.
void ChatViewRoutingTest::loginPopupOnlyForNewArrivals()
{
    Settings::setAlarmBuddyConnect(true);
    Buddy *minjun = buddy(QStringLiteral("minjun@zemvik.example"));
    QVERIFY(minjun);
    // The buddy starts in state F.
    QCOMPARE(minjun->status, QStringLiteral("F"));
    const int before = m_window->chats()->popupCount();
    ContactModel *contacts = m_window->session()->contacts();
    // The state at sign-in ("INFY") never pops up.
    contacts->setPresence(minjun->loginId, QStringLiteral("O"), false);
    QCOMPARE(m_window->chats()->popupCount(), before);
    // Back to F, so the next change is again an arrival.
    contacts->setPresence(minjun->loginId, QStringLiteral("F"), false);

    // The third argument true marks a live change, and that one pops up.
    contacts->setPresence(minjun->loginId, QStringLiteral("O"), true);
    QCOMPARE(m_window->chats()->popupCount(), before + 1);
    QVERIFY(m_window->chats()->popup());
    QCOMPARE(m_window->chats()->popup()->accessibleDescription(), QStringLiteral("최민준(최민준) 님이 로그인 하셨습니다."));
    // A change between two online states is not an arrival.
    contacts->setPresence(minjun->loginId, QStringLiteral("A"), true);
    QCOMPARE(m_window->chats()->popupCount(), before + 1);
    // Restores F and the alarm setting, so later tests start from the same state.
    contacts->setPresence(minjun->loginId, QStringLiteral("F"), false);
    Settings::setAlarmBuddyConnect(false);
}

void ChatViewRoutingTest::chatPopupOpensItsWindow()
{
    Settings::setAlarmChatStart(true);
    // An invitation opens a hidden window; a message in it is announced with a popup.
    const QString eunji = QStringLiteral("eunji@zemvik.example");
    m_window->chats()->gotINVT(ChatInvitation{eunji, eunji, QStringLiteral("127.0.0.1"), 9, QStringLiteral("K")});
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
    ChatView *view = m_window->chats()->chatList()->views().first();
    QVERIFY(!view->isVisible());
    const int before = m_window->chats()->popupCount();
    // Fields as the session reports a message: command, a number, sender, type and body; the popup
    // takes the sender and the body.
    m_window->chats()->slotChatMessage({QStringLiteral("MESG"),
                                        QStringLiteral("3"),
                                        QStringLiteral("eunji@zemvik.example"),
                                        QStringLiteral("MSG"),
                                        QStringLiteral("굴림%090%09%09<b>안녕</b>%20/방긋/")});
    QCOMPARE(m_window->chats()->popupCount(), before + 1);
    PopupWindow *popup = m_window->chats()->popup();
    QVERIFY(popup);
    // The description holds the plain text, with %20 decoded but the tag left as typed.
    QCOMPARE(popup->accessibleDescription(), QStringLiteral("송은지...님의 대화 :\n<b>안녕</b> /방긋/"));
    // The displayed rich text escapes the tag.
    QVERIFY(popup->text().contains(QStringLiteral("&lt;b&gt;안녕&lt;/b&gt;")));
    // Clicking the popup's text label shows the hidden window and closes the popup.
    QTest::mouseClick(popup->findChild<ClickLabel *>(QStringLiteral("text")), Qt::LeftButton);
    QVERIFY(view->isVisible());
    QCOMPARE(m_window->chats()->popupCount(), before);
    Settings::setAlarmChatStart(false);
}

void ChatViewRoutingTest::closingStoresWhenAsked_data()
{
    // Policy 1 stores the conversation on close and 2 never does; neither one asks.
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("stored");
    QTest::newRow("always") << 1 << true;
    QTest::newRow("never") << 2 << false;
}

void ChatViewRoutingTest::closingStoresWhenAsked()
{
    QFETCH(int, policy);
    QFETCH(bool, stored);
    Settings::setSaveChatLog(policy);
    // The chat log database lives in the session's chat directory.
    const QString file = m_window->session()->chatPath() + QStringLiteral("local_chat.db");
    const int rows = storedChats(file).size();
    ChatView *view = openChat({buddy(QStringLiteral("jiho@zemvik.example"))});
    QVERIFY(view);
    say(view, QStringLiteral("저장 시험"));
    QSignalSpy hides(view, &ChatView::hideChat);
    QVERIFY(view->close());
    // The second argument of hideChat tells whether the conversation is to be stored.
    QCOMPARE(hides.first().at(1).toBool(), stored);
    QTRY_COMPARE(m_window->chats()->chatList()->count(), 0);
    const QStringList after = storedChats(file);
    QCOMPARE(after.size(), rows + (stored ? 1 : 0));
    if (stored) {
        // The stored row starts with the buddy's id in the users column.
        QVERIFY(after.last().startsWith(QStringLiteral("jiho@zemvik.example|")));
        QVERIFY(after.last().contains(QStringLiteral("저장 시험")));
    }
    // Neither policy shows a box.
    QVERIFY(m_boxes->texts.isEmpty());
}

// QTEST_MAIN creates a full application, which the windows and widgets need.
QTEST_MAIN(ChatViewRoutingTest)
#include "chatviewroutingtest.moc"
