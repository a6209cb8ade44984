// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatview.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "chatsession.h"
#include "emoticonselector.h"
#include "mutelist.h"
#include "myedit.h"
#include "pics.h"
#include "recordingboxes.h"
#include "settings.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

// Exercises the chat window and its input field by building real ChatView and MyEdit widgets,
// driving them with keys, input-method events, actions and slot calls, and checking text, signals,
// enabled states and window titles. The fixture owns a BuddyList that the current account points
// at, so every view resolves participant IDs to the names and nicks of the buddies that
// initTestCase adds. Message boxes go to a RecordingBoxes object that each test gets fresh from
// init() and loses in cleanup(). Tests that change buddy status or blocking rely on init() setting
// those fields back before the next test.
class ChatViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void returnKeys_data();
    void returnKeys();
    void lengthIsCapped_data();
    void lengthIsCapped();
    void composingSyllableIsSent_data();
    void composingSyllableIsSent();
    void saveReportsWhatTheStoreSaid_data();
    void saveReportsWhatTheStoreSaid();
    void threeParticipants();
    void peerTextInToolTipsIsLiteral_data();
    void peerTextInToolTipsIsLiteral();
    void blockedParticipantStopsChatting();
    void ownOfflineStatus();
    void groupHeaderShowsWhoIsNotOnline();
    void muteEntryKeepsTheConversationQuiet();
    void closingWithoutContent();
    void unsentTextComesBack();
    void captionBlinksUntilActive();
    void pickedTextInvitesBracketedIdsOnly();
    void emoticonPicker();
    void emoticonPickerFacesTheCentre();

private:
    // Creates a buddy parented to the test object, appends it to the shared list and gives it a
    // handle from the list size, so handles stay distinct while buddies are only appended.
    Buddy *buddy(const QString &id, const QString &name, const QString &nick);
    // Shared with CurrentAccount through its buddyList pointer, so lookups made inside ChatView
    // see the buddies added here and the field changes tests make.
    BuddyList m_buddies;
    QList<Buddy *> m_owned;
    // Recreated in init() and destroyed in cleanup(); tests read the texts and titles it recorded
    // and set the answer it gives to a question.
    std::unique_ptr<RecordingBoxes> m_boxes;
    // Kept for the whole run because HOME points into it; removing it early would leave settings
    // without a home.
    QTemporaryDir m_home;
};

namespace
{
//! What a tool tip shows: plain text as is, rich text as laid out, one line a line.
QString shownText(const QString &toolTip)
{
    // Tool tips decide the same way, so a plain string is already exactly what the user sees.
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    document.setHtml(toolTip);
    // Line breaks in the HTML come out as Unicode line separators, which are mapped to newlines so
    // expected strings can use "\n".
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}
}

Buddy *ChatViewTest::buddy(const QString &id, const QString &name, const QString &nick)
{
    auto *b = new Buddy(this);
    b->loginId = id;
    b->name = name;
    b->nick = nick;
    // The count is taken before the append: the first buddy gets "1000", the third "1002", and the
    // extra buddy in the tool-tip test "1003".
    b->handle = QString::number(1000 + m_buddies.count());
    b->status = QStringLiteral("O");
    b->onForwardList = true;
    m_buddies.append(b);
    return b;
}

void ChatViewTest::initTestCase()
{
    // A home of our own: other test runs on this machine clear the shared test directories.
    QVERIFY(m_home.isValid());
    // Set before Settings::reset and test mode so that any path built from the home lands in the
    // temporary directory.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    Settings::reset();
    QStandardPaths::setTestModeEnabled(true);
    CurrentAccount *account = CurrentAccount::instance();
    account->name = QStringLiteral("김데모");
    account->nick = QStringLiteral("데모");
    // Added in this order, the three buddies give the header, tool-tip and title order the
    // three-participant test expects.
    account->buddyList = &m_buddies;
    buddy(QStringLiteral("haeun@zemvik.example"), QStringLiteral("박하은"), QStringLiteral("엄마"));
    buddy(QStringLiteral("jiho@zemvik.example"), QStringLiteral("김지호"), QStringLiteral("막내"));
    buddy(QStringLiteral("seoyeon@zemvik.example"), QStringLiteral("이서연"), QStringLiteral("서연 :)"));
}

void ChatViewTest::init()
{
    // Deletes the settings file a previous test may have written, then resets Settings so no value
    // carries over between tests.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    Settings::reset();
    m_boxes = std::make_unique<RecordingBoxes>();
    // Tests change status and blocked on the shared buddies directly; without this a blocked or
    // away buddy would leak into later tests.
    for (Buddy *b : m_buddies) {
        b->status = QStringLiteral("O");
        b->blocked = false;
    }
}

void ChatViewTest::cleanup()
{
    m_boxes.reset();
}

void ChatViewTest::returnKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("return sends") << QStringLiteral("안녕") << int(Qt::NoModifier) << QString() << QStringList{QStringLiteral("안녕")};
    QTest::newRow("enter sends") << QStringLiteral("hi") << int(Qt::KeypadModifier) << QString() << QStringList{QStringLiteral("hi")};
    // Return on an empty field queues no message.
    QTest::newRow("return on empty field") << QString() << int(Qt::NoModifier) << QString() << QStringList{};
    // With Shift, Control or Alt, Return inserts a line break and the text stays in the field
    // unsent.
    QTest::newRow("shift breaks the line") << QStringLiteral("a") << int(Qt::ShiftModifier) << QStringLiteral("a\n") << QStringList{};
    QTest::newRow("control breaks the line") << QStringLiteral("a") << int(Qt::ControlModifier) << QStringLiteral("a\n") << QStringList{};
    QTest::newRow("alt breaks the line") << QStringLiteral("a") << int(Qt::AltModifier) << QStringLiteral("a\n") << QStringList{};
}

void ChatViewTest::returnKeys()
{
    QFETCH(QString, typed);
    QFETCH(int, modifiers);
    QFETCH(QString, left);
    QFETCH(QStringList, sent);

    ChatView view(1);
    view.addParticipant(QStringLiteral("haeun@zemvik.example"), true); // not in the session: what is sent waits
    MyEdit *edit = view.inputField();
    edit->insertPlainText(typed);
    // Only the keypad row uses the Enter key, and keyClick adds KeypadModifier to it; every other
    // row presses Return with its modifier.
    const Qt::Key key = modifiers == int(Qt::KeypadModifier) ? Qt::Key_Enter : Qt::Key_Return;
    QTest::keyClick(edit, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(edit->toPlainText(), left);
    // The participant has not joined, so a sent line waits in the session's pending list, which is
    // what the test reads.
    QCOMPARE(view.session()->pendingMessages(), sent);
}

void ChatViewTest::lengthIsCapped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("4096 latin") << QString(4096, QLatin1Char('x'));
    QTest::newRow("5000 hangul") << QString(5000, QChar(0xD558));
    // Each repeat is four characters, so 1100 repeats give 4400, past the cap, with line breaks
    // counted as characters.
    QTest::newRow("lines") << QStringLiteral("가나다\n").repeated(1100);
}

void ChatViewTest::lengthIsCapped()
{
    QFETCH(QString, text);
    MyEdit edit;
    edit.setPlainText(text);
    // Text past the cap is cut off and the cursor ends at the cut, not at the end of the given
    // text.
    QCOMPARE(edit.toPlainText(), text.left(MyEdit::MaxLength));
    QCOMPARE(edit.textCursor().position(), MyEdit::MaxLength);
    // A key typed into a full field leaves the length at the cap.
    QTest::keyClick(&edit, Qt::Key_Z);
    QCOMPARE(edit.toPlainText().size(), MyEdit::MaxLength);

    // Text of exactly the cap's length is kept whole.
    edit.setPlainText(QString(MyEdit::MaxLength, QLatin1Char('y')));
    QCOMPARE(edit.toPlainText().size(), MyEdit::MaxLength); // 4095 itself is allowed
}

void ChatViewTest::composingSyllableIsSent_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("only the syllable") << QString() << int(Qt::NoModifier) << QString() << QStringList{QStringLiteral("하")};
    QTest::newRow("after committed text") << QStringLiteral("안녕") << int(Qt::NoModifier) << QString() << QStringList{QStringLiteral("안녕하")};
    // Shift with Return commits the syllable being composed, then breaks the line, so nothing is
    // sent.
    QTest::newRow("shift return keeps it") << QStringLiteral("안녕") << int(Qt::ShiftModifier) << QStringLiteral("안녕하\n") << QStringList{};
}

void ChatViewTest::composingSyllableIsSent()
{
    QFETCH(QString, before);
    QFETCH(int, modifiers);
    QFETCH(QString, left);
    QFETCH(QStringList, sent);

    ChatView view(1);
    view.addParticipant(QStringLiteral("haeun@zemvik.example"), true);
    MyEdit *edit = view.inputField();
    if (!before.isEmpty()) {
        QInputMethodEvent commit;
        commit.setCommitString(before);
        QCoreApplication::sendEvent(edit, &commit);
    }
    // A preedit event with no attributes: the syllable shows in the field but is not yet part of
    // its text.
    QInputMethodEvent compose(QStringLiteral("하"), {});
    QCoreApplication::sendEvent(edit, &compose);
    QCOMPARE(edit->preeditText(), QStringLiteral("하"));
    QCOMPARE(edit->toPlainText(), before); // still being composed: not text yet

    // Return has to take in the composing syllable before sending, otherwise the last syllable
    // would be lost or left behind.
    QTest::keyClick(edit, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(view.session()->pendingMessages(), sent);
    QCOMPARE(edit->toPlainText(), left);
    QVERIFY(edit->preeditText().isEmpty());
}

void ChatViewTest::saveReportsWhatTheStoreSaid_data()
{
    QTest::addColumn<int>("stored"); // -1: nobody answers
    QTest::addColumn<QString>("text");
    QTest::newRow("stored") << 1 << QStringLiteral("대화 내용을 저장하였습니다.");
    QTest::newRow("store failed") << 0 << QStringLiteral("대화 내용을 저장하지 못했습니다.");
    QTest::newRow("no store") << -1 << QStringLiteral("대화 내용을 저장하지 못했습니다.");
}

void ChatViewTest::saveReportsWhatTheStoreSaid()
{
    QFETCH(int, stored);
    QFETCH(QString, text);
    ChatView view(1);
    QSignalSpy saves(&view, &ChatView::saveChatLog);
    // For the "no store" row nothing connects to the signal, so the view must report failure
    // without ever hearing back.
    if (stored >= 0) {
        // Answers inside the emission, so reportChatLogSaved runs before trigger() returns.
        connect(&view, &ChatView::saveChatLog, this, [stored](ChatView *v, bool save) {
            QVERIFY(save);
            v->reportChatLogSaved(stored == 1);
        });
    }
    view.findChild<QAction *>(QStringLiteral("actionSave"))->trigger();
    QCOMPARE(saves.count(), 1);
    // Exactly one box is shown per save, with the text picked by the reported result.
    QCOMPARE(m_boxes->texts, QStringList{text});
    QCOMPARE(m_boxes->titles, QStringList{QStringLiteral("대화 내용 저장")});
}

void ChatViewTest::threeParticipants()
{
    ChatView view(1);
    // Wide enough that the header label is not shortened.
    view.resize(1000, 400);
    view.addParticipant(QStringLiteral("haeun@zemvik.example"), true);
    // One participant: closing needs no question; with three it does.
    QVERIFY(!view.askBeforeClosing());
    view.addParticipant(QStringLiteral("jiho@zemvik.example"), true);
    view.addParticipant(QStringLiteral("seoyeon@zemvik.example"), true);
    const auto *label = view.findChild<QLabel *>(QStringLiteral("nicknameLabel"));
    // The label shows the first participant's name and nick, then a count of the other two.
    QCOMPARE(label->text(), QStringLiteral("박하은 (엄마) 외2명"));
    // The tool tip lists every participant, one per line, in the order they were added.
    QCOMPARE(shownText(label->toolTip()), QStringLiteral("박하은 (엄마)\n김지호 (막내)\n이서연 (서연 :))"));
    QCOMPARE(view.windowTitle(), QStringLiteral("박하은 (엄마),김지호 (막내),이서연 (서연 :))"));
    QVERIFY(view.askBeforeClosing());

    view.resize(120, 400); // too narrow: shortened
    // The header is recomputed only here, so the shortened text appears after this call.
    view.refreshParticipants();
    QVERIFY(label->text().endsWith(QStringLiteral("...")));

    // Closing asks first; No keeps the window.
    view.show();
    // The recorded box answers No to the closing question.
    m_boxes->answer = false;
    QSignalSpy hides(&view, &ChatView::hideChat);
    // Refusing leaves close() returning false, hideChat unemitted and the window shown.
    QVERIFY(!view.close());
    QCOMPARE(m_boxes->texts, QStringList{QStringLiteral("대화창이 닫힙니다.\n대화창을 닫으시겠습니까?")});
    QCOMPARE(hides.count(), 0);
    QVERIFY(view.isVisible());
}

void ChatViewTest::peerTextInToolTipsIsLiteral_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    // A buddy whose name and nick contain tags must show them literally, not as markup.
    QTest::newRow("buddy") << QStringLiteral("evil@zemvik.example") << QStringLiteral("<img src=\"/etc/x\"> (<b>굵게</b> & <a href=\"x\">링크</a>)");
    // An ID that matches no buddy is shown as the ID itself, with its tags literal too.
    QTest::newRow("somebody not on the list") << QStringLiteral("<i>x</i>@zemvik.example") << QStringLiteral("<i>x</i>@zemvik.example");
}

void ChatViewTest::peerTextInToolTipsIsLiteral()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    Buddy *evil = buddy(QStringLiteral("evil@zemvik.example"), QStringLiteral("<img src=\"/etc/x\">"), QStringLiteral("<b>굵게</b> & <a href=\"x\">링크</a>"));
    // Removes the extra buddy afterwards so the other tests still see only the three from
    // initTestCase.
    const auto forget = qScopeGuard([this, evil] {
        m_buddies.remove(evil);
    });
    ChatView view(1);
    view.addParticipant(id, true);
    const auto *label = view.findChild<QLabel *>(QStringLiteral("nicknameLabel"));
    // Tool tips guess rich text from tags: what the peer chose as a name must show as written.
    QCOMPARE(shownText(label->toolTip()), shown);
}

void ChatViewTest::blockedParticipantStopsChatting()
{
    ChatView view(1);
    view.resize(1000, 400); // room for the whole nick on the status line
    Buddy *mom = m_buddies.findByLoginId(QStringLiteral("haeun@zemvik.example"));
    // Blocked before joining, so the view starts with chatting switched off.
    mom->blocked = true;
    view.addParticipant(mom->loginId, false);
    auto *send = view.findChild<QToolButton *>(QStringLiteral("sendButton"));
    auto *invite = view.findChild<QToolButton *>(QStringLiteral("inviteButton"));
    QVERIFY(!view.isChattingEnabled());
    QVERIFY(!view.inputField()->isEnabled());
    QVERIFY(!invite->isEnabled());
    QVERIFY(!view.findChild<QAction *>(QStringLiteral("actionSendMemo"))->isEnabled());
    QCOMPARE(view.statusText(), QStringLiteral("박하은 (엄마) 님은 차단되었으므로 대화에 응답하지 않습니다."));
    QCOMPARE(view.findChild<QAction *>(QStringLiteral("actionLock"))->text(), QStringLiteral("친구 차단 해제"));

    // The fields are changed directly, so refreshStatusNotice is called to make the view read them
    // again.
    mom->blocked = false;
    mom->status = QStringLiteral("A");
    view.refreshStatusNotice();
    QVERIFY(view.isChattingEnabled());
    QVERIFY(invite->isEnabled());
    QVERIFY(!send->isEnabled()); // nothing typed yet
    QTest::keyClicks(view.inputField(), QStringLiteral("x"));
    QVERIFY(send->isEnabled());
    // An away participant keeps chatting enabled; only a notice warns that they may not reply.
    QCOMPARE(view.statusText(), QStringLiteral("박하은 (엄마)님이 [자리비움]이므로 응답하지 않을 수도 있습니다."));
}

void ChatViewTest::ownOfflineStatus()
{
    ChatView view(1);
    view.resize(1000, 400);
    // Status "B" is set before the participant is added so the first notice already names it.
    m_buddies.findByLoginId(QStringLiteral("jiho@zemvik.example"))->status = QStringLiteral("B");
    view.addParticipant(QStringLiteral("jiho@zemvik.example"), false);
    // This status turns chatting off, checks the matching action and adds a second line about the
    // user's own status.
    view.slotChangeStatus(5);
    QVERIFY(!view.isChattingEnabled());
    QCOMPARE(view.statusText(),
             QStringLiteral("김지호 (막내)님이 [다른 용무 중]이므로 응답하지 않을 수도 있습니다.\n회원님은 현재 [오프라인]으로 설정되어 있습니다."));
    QVERIFY(view.findChild<QAction *>(QStringLiteral("actionStatus5"))->isChecked());

    m_buddies.findByLoginId(QStringLiteral("jiho@zemvik.example"))->status = QStringLiteral("O");
    view.refreshStatusNotice();
    // With the buddy back at "O" and own status 0, the notice is empty and its label hidden.
    view.slotChangeStatus(0);
    QVERIFY(view.isChattingEnabled());
    QVERIFY(view.statusText().isEmpty());
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("statusLabel"))->isHidden());
}

void ChatViewTest::groupHeaderShowsWhoIsNotOnline()
{
    ChatView view(1);
    m_buddies.findByLoginId(QStringLiteral("jiho@zemvik.example"))->status = QStringLiteral("A");
    m_buddies.findByLoginId(QStringLiteral("seoyeon@zemvik.example"))->status = QStringLiteral("O");
    view.addParticipant(QStringLiteral("jiho@zemvik.example"), true);
    view.addParticipant(QStringLiteral("seoyeon@zemvik.example"), true);
    const QPixmap shown = view.findChild<QLabel *>(QStringLiteral("statusIconLabel"))->pixmap(Qt::ReturnByValue);
    // With one participant at "A" and one at "O", the group header shows the vacant picture;
    // images are compared pixel by pixel.
    QCOMPARE(shown.toImage(), Pics::pixmap(QStringLiteral("main_list_state_vacant.png")).toImage());
}

void ChatViewTest::muteEntryKeepsTheConversationQuiet()
{
    // Outlives the first view so the second can find the mute it stored.
    MuteList mutes;
    {
        ChatView view(1);
        view.addParticipant(QStringLiteral("jiho@zemvik.example"), true);
        QAction *entry = view.findChild<QAction *>(QStringLiteral("actionMute"));
        QVERIFY(!entry->isEnabled()); // nowhere to keep it yet
        view.setMuteList(&mutes);
        QVERIFY(entry->isEnabled());
        // Added after the list is set, so the mute covers both participants.
        view.addParticipant(QStringLiteral("seoyeon@zemvik.example"), true);
        entry->trigger();
        // The IDs are given in the reverse of the order they joined, yet the chat is still found
        // muted.
        QVERIFY(mutes.isChatMuted({QStringLiteral("seoyeon@zemvik.example"), QStringLiteral("jiho@zemvik.example")}));
        // Muting the conversation does not mute the buddy on their own.
        QVERIFY(!mutes.isBuddyMuted(QStringLiteral("jiho@zemvik.example")));
    }
    // A new window with the same people starts muted.
    ChatView again(2);
    again.setMuteList(&mutes);
    again.addParticipant(QStringLiteral("seoyeon@zemvik.example"), true);
    again.addParticipant(QStringLiteral("jiho@zemvik.example"), true);
    QAction *entry = again.findChild<QAction *>(QStringLiteral("actionMute"));
    // The window starts with the entry checked because the same participants were muted before.
    QVERIFY(entry->isChecked());
    entry->trigger();
    // Triggering the checked entry removes the mute for this group.
    QVERIFY(!mutes.isChatMuted(again.participantIds()));
}

void ChatViewTest::closingWithoutContent()
{
    Settings::setSaveChatLog(0); // would ask, if anything had been said
    ChatView view(1);
    view.addParticipant(QStringLiteral("haeun@zemvik.example"), true);
    view.show();
    QSignalSpy hides(&view, &ChatView::hideChat);
    QSignalSpy lines(&view, &ChatView::OutgoingMessage);
    // With nothing said, closing asks nothing and succeeds at once.
    QVERIFY(view.close());
    QCOMPARE(hides.count(), 1);
    // The second argument of hideChat is false when the window closes with nothing to keep.
    QCOMPARE(hides.first().at(1).toBool(), false);
    QCOMPARE(lines.count(), 0);
    QVERIFY(m_boxes->texts.isEmpty());
}

void ChatViewTest::unsentTextComesBack()
{
    ChatView view(1);
    view.session()->setTimeouts(20, 5000);
    view.addParticipant(QStringLiteral("haeun@zemvik.example"), true);
    view.inputField()->insertPlainText(QStringLiteral("아무도 못 받은 말"));
    QTest::keyClick(view.inputField(), Qt::Key_Return);
    // Sending empties the field at once, before the session reports anything.
    QVERIFY(view.inputField()->toPlainText().isEmpty());
    // No session came up: the text is back in the field, and the view says so.
    QTRY_COMPARE(view.inputField()->toPlainText(), QStringLiteral("아무도 못 받은 말"));
    // The failed line is no longer queued once it is back in the field.
    QVERIFY(view.session()->pendingMessages().isEmpty());
    // The chat history records the failure as well.
    QVERIFY(view.findChild<QTextBrowser *>(QStringLiteral("ChatViewQTE"))->toPlainText().contains(QStringLiteral("보내지 못했습니다")));
}

void ChatViewTest::captionBlinksUntilActive()
{
    // A second window to take focus, so the view is not active when it starts blinking.
    ChatView other(2);
    ChatView view(1);
    view.addParticipant(QStringLiteral("stranger@mail.example"), true); // not a buddy: the caption is the ID
    QCOMPARE(view.windowTitle(), QStringLiteral("stranger@mail.example"));
    view.show();
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    view.startBlinking();
    // Blinking first switches the title to upper case at once, then alternates it with a notice.
    QCOMPARE(view.windowTitle(), QStringLiteral("STRANGER@MAIL.EXAMPLE"));
    QTRY_COMPARE(view.windowTitle(), QStringLiteral("메세지 왔습니다."));
    view.activateWindow();
    // Activating the window stops the blinking and puts the normal title back.
    QTRY_VERIFY(!view.isBlinking());
    QCOMPARE(view.windowTitle(), QStringLiteral("stranger@mail.example"));
}

void ChatViewTest::pickedTextInvitesBracketedIdsOnly()
{
    ChatView view(1);
    QSignalSpy invites(&view, &ChatView::putINVT_Invite);
    // Only IDs inside angle brackets are invited; the quoted address and the bare ID are ignored,
    // and both IDs go in one signal in the order written.
    view.slotAddBuddies(QStringLiteral("\"mail@name.example\" <jiho@zemvik.example>;\"서연\" <seoyeon@zemvik.example>;loose@id.example"));
    QCOMPARE(invites.count(), 1);
    QCOMPARE(invites.first().at(1).toStringList(), (QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("seoyeon@zemvik.example")}));
    view.slotAddBuddies(QStringLiteral("\"someone@else.example\""));
    // No ID in angle brackets means no signal at all, not an empty list.
    QCOMPARE(invites.count(), 1); // nobody named inside "<…>": nobody invited
}

void ChatViewTest::emoticonPicker()
{
    ChatView view(1);
    // The first call creates and shows the picker; a second call hides it.
    view.slotEmoticonDialog();
    EmoticonSelector *picker = view.emoticonSelector();
    QVERIFY(picker);
    QCOMPARE(picker->objectName(), QStringLiteral("EmoticonSelector"));
    QVERIFY(picker->isVisible());
    QTabWidget *tabs = picker->tabWidget();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("감정"), QStringLiteral("음식"), QStringLiteral("사물"), QStringLiteral("기타"), QStringLiteral("시즌")}));
    int buttons = 0;
    // Only emoticon buttons have names starting with a slash; 144 are counted over all tabs
    // together.
    for (const QToolButton *button : tabs->findChildren<QToolButton *>()) {
        buttons += button->objectName().startsWith(QLatin1Char('/')) ? 1 : 0;
    }
    QCOMPARE(buttons, 144);

    MyEdit *edit = view.inputField();
    edit->insertPlainText(QStringLiteral("안녕"));
    QToolButton *wink = picker->button(QStringLiteral("/윙크/"));
    QVERIFY(wink);
    QCOMPARE(wink->toolTip(), QStringLiteral("/윙크/"));
    QTest::mouseClick(wink, Qt::LeftButton);
    // Each click inserts the code at the cursor, after the typed text, so two clicks give it
    // twice.
    QTest::mouseClick(wink, Qt::LeftButton);
    QCOMPARE(edit->toPlainText(), QStringLiteral("안녕/윙크//윙크/"));
    // Changing tabs inserts nothing.
    tabs->setCurrentIndex(4);
    QCOMPARE(edit->toPlainText(), QStringLiteral("안녕/윙크//윙크/"));

    view.slotEmoticonDialog();
    QVERIFY(picker->isHidden());
}

void ChatViewTest::emoticonPickerFacesTheCentre()
{
    ChatView view(1);
    view.move(10, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.slotEmoticonDialog();
    EmoticonSelector *picker = view.emoticonSelector();
    // The picker sits against the right edge of the window frame, its bottom level with the
    // frame's bottom.
    QCOMPARE(picker->pos().x(), view.frameGeometry().right() + 1);
    QCOMPARE(picker->pos().y() + picker->frameGeometry().height(), view.frameGeometry().bottom() + 1);

    // Moved to the right half: the picker follows to the left side.
    const QRect screen = view.screen()->geometry();
    // Near the right edge of the screen the picker switches to the window's left side.
    view.move(screen.right() - view.width() - 10, 100);
    // The picker follows the move asynchronously, so the position is polled.
    QTRY_COMPARE(picker->pos().x(), view.frameGeometry().left() - picker->frameGeometry().width());
}

// Creates the application and runs each test slot, calling init() before and cleanup() after each
// one.
QTEST_MAIN(ChatViewTest)
#include "chatviewtest.moc"
