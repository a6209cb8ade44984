// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memoview.h"
#include "addbuddyselector.h"
#include "buddy.h"
#include "buddylist.h"
#include "emoticontable.h"
#include "featureset.h"
#include "grouplist.h"
#include "memopopupview.h"
#include "recordingboxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

//! The memo writing and reading windows, as a user handles them.
class MemoViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void counterAndLengthLimit_data();
    void counterAndLengthLimit();
    void sendingTakesText();
    void waitingAndError();
    void rewriteAsksFirst();
    void replyOptionsOnlyWithPreferences();
    void pickerShowsTheRecipients();
    void readingWindowEscapesPeerText();
    void readingWindowButtons_data();
    void readingWindowButtons();
    void deleteAsksFirst();

private:
    // The body editor of the writing window.
    QTextEdit *text(MemoView &view) const
    {
        return view.findChild<QTextEdit *>(QStringLiteral("textEdit2"));
    }
    // The label that shows the character count.
    QString counter(MemoView &view) const
    {
        return view.findChild<QLabel *>(QStringLiteral("charCountLabel"))->text();
    }
    // A sample received memo whose recipients include the account's own ID and one other person.
    MemoDisplay memo() const;

    QTemporaryDir m_home;
    // Created again in init, so texts and titles hold only the boxes of the current test.
    std::unique_ptr<RecordingBoxes> m_boxes;
    BuddyList m_buddies;
    GroupList m_groups;
};

// Points the config at the temporary directory and adds three buddies. The picker test expects
// jiho and minjun to be chosen and seoyeon to stay a candidate.
void MemoViewTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    const struct {
        const char *handle;
        const char *id;
        const char *name;
    } buddies[] = {{"1", "jiho@zemvik.example", "김지호"}, {"2", "seoyeon@zemvik.example", "이서연"}, {"3", "minjun@zemvik.example", "최민준"}};
    for (const auto &b : buddies) {
        auto *buddy = new Buddy(&m_buddies);
        buddy->handle = QString::fromUtf8(b.handle);
        buddy->loginId = QString::fromUtf8(b.id);
        buddy->name = QString::fromUtf8(b.name);
        m_buddies.append(buddy);
    }
}

void MemoViewTest::init()
{
    m_boxes = std::make_unique<RecordingBoxes>();
}

void MemoViewTest::cleanup()
{
    m_boxes.reset();
}

MemoDisplay MemoViewTest::memo() const
{
    MemoDisplay m;
    m.uuid = QStringLiteral("u-1");
    m.senderText = QStringLiteral("\"김지호\" <jiho@zemvik.example>");
    m.recipientsText = QStringLiteral("\"나\" <me@zemvik.example>;who@zemvik.example");
    m.subject = QStringLiteral("제목");
    m.date = QStringLiteral("2026-05-06 07:08");
    // The first line of the body equals the subject.
    m.body = QStringLiteral("제목\n둘째 줄");
    return m;
}

void MemoViewTest::counterAndLengthLimit_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("warnings");
    // The counter always shows four zero-padded digits out of the 2000 limit.
    QTest::newRow("empty") << QString() << QStringLiteral("0000/2000") << 0;
    QTest::newRow("short") << QStringLiteral("안녕") << QStringLiteral("0002/2000") << 0;
    QTest::newRow("exactly the limit") << QString(2000, QLatin1Char('a')) << QStringLiteral("2000/2000") << 0;
    // Pasting 2500 units keeps the first 2000 and warns once.
    QTest::newRow("2500 pasted") << QString(2500, QLatin1Char('b')) << QStringLiteral("2000/2000") << 1;
    // An emoji is two UTF-16 units: the cut never leaves half of one.
    QTest::newRow("cut inside a pair") << QString(1999, QLatin1Char('c')) + QStringLiteral("😀😀") << QStringLiteral("1999/2000") << 1;
}

void MemoViewTest::counterAndLengthLimit()
{
    QFETCH(QString, pasted);
    QFETCH(QString, count);
    QFETCH(int, warnings);
    MemoView view;
    // A new window counts zero before anything is typed.
    QCOMPARE(counter(view), QStringLiteral("0000/2000"));
    text(view)->insertPlainText(pasted);
    QCOMPARE(counter(view), count);
    QVERIFY(view.body().size() <= MemoView::MaxLength);
    QCOMPARE(m_boxes->texts.size(), warnings);
    if (warnings) {
        // The length warning box is titled "알림".
        QCOMPARE(m_boxes->titles.first(), QStringLiteral("알림"));
        // 0xD83D is the leading surrogate of 😀, so the body must not end with half a pair.
        QVERIFY(!view.body().endsWith(QChar(0xd83d)));
    }
}

void MemoViewTest::sendingTakesText()
{
    MemoView view;
    view.show();
    // Key clicks reach the editor only once the window is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy send(&view, &MemoView::sendMemo);
    // Ctrl+Return sends, but with an empty body it only shows the "no content" box and sendMemo is
    // not emitted.
    QTest::keyClick(text(view), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(send.count(), 0);
    QCOMPARE(m_boxes->texts, QStringList{QStringLiteral("쪽지 내용이 없습니다.")});
    QTest::keyClicks(text(view), QStringLiteral("hi"));
    QTest::keyClick(text(view), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(send.count(), 1);
    // The signal carries the window itself, so the receiver knows which window to send from.
    QCOMPARE(send.first().at(0).value<MemoView *>(), &view);
    // The send button emits sendMemo just as the shortcut does.
    view.findChild<QToolButton *>(QStringLiteral("sendButton"))->click();
    QCOMPARE(send.count(), 2);
}

void MemoViewTest::waitingAndError()
{
    MemoView view;
    text(view)->setPlainText(QStringLiteral("x"));
    QSignalSpy send(&view, &MemoView::sendMemo);
    // While sending, the editor is disabled and a second slotSendMemo emits nothing.
    view.setSending(true);
    QVERIFY(!text(view)->isEnabled());
    view.slotSendMemo();
    QCOMPARE(send.count(), 0);
    view.setSending(false);
    // The error is shown once sending has ended, and the editor is enabled again.
    view.showError(QStringLiteral("없는 아이디: x@y"));
    QCOMPARE(view.errorText(), QStringLiteral("없는 아이디: x@y"));
    QVERIFY(text(view)->isEnabled());
    // Starting a new send clears the old error text.
    view.setSending(true);
    QCOMPARE(view.errorText(), QString());
}

void MemoViewTest::rewriteAsksFirst()
{
    MemoView view;
    view.setBody(QStringLiteral("지울까?"));
    // Declining the confirmation leaves the body as it was.
    m_boxes->answer = false;
    view.slotClear();
    QCOMPARE(view.body(), QStringLiteral("지울까?"));
    m_boxes->answer = true;
    view.slotClear();
    QCOMPARE(view.body(), QString());
    // The confirmation box is titled "다시쓰기 확인".
    QCOMPARE(m_boxes->titles.last(), QStringLiteral("다시쓰기 확인"));
}

void MemoViewTest::replyOptionsOnlyWithPreferences()
{
    // FeatureSet is a shared instance, so it is reset at the start and at the end to keep other
    // tests from seeing Preferences.
    FeatureSet::instance()->reset();
    MemoView view;
    auto *link = view.findChild<QLabel *>(QStringLiteral("replyOptionsLabel"));
    QVERIFY(link->isHidden());
    // The link in the already open window becomes visible as soon as the feature is provided.
    FeatureSet::instance()->provide(FeatureSet::Preferences);
    QVERIFY(!link->isHidden());
    QSignalSpy options(&view, &MemoView::replyOptionsRequested);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(options.count(), 1);
    FeatureSet::instance()->reset();
}

void MemoViewTest::pickerShowsTheRecipients()
{
    MemoView view;
    // The window asks for the contact lists through this signal, and the test hands over its own
    // groups and buddies.
    connect(&view, &MemoView::addBuddyList, this, [this](AddBuddySelector *selector) {
        selector->setGroups(&m_groups);
        selector->setBuddies(&m_buddies);
    });
    // Recipients are given in both forms, "name" <ID> and bare ID.
    view.slotAddBuddies(QStringLiteral("\"김지호\" <jiho@zemvik.example>;minjun@zemvik.example"));
    view.slotViewAddBuddySelector();
    AddBuddySelector *picker = view.buddySelector();
    QVERIFY(picker);
    // The picker preselects the recipients in their given order, and only the remaining buddy
    // stays a candidate.
    QCOMPARE(picker->selectedIds(), (QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("minjun@zemvik.example")}));
    QCOMPARE(picker->candidateIds(), QStringList{QStringLiteral("seoyeon@zemvik.example")});
    picker->slotSelectedOK();
    // After OK, minjun, given as a bare ID, is named from the buddy list as well.
    QCOMPARE(view.recipients(), QStringLiteral("\"김지호\" <jiho@zemvik.example>;\"최민준\" <minjun@zemvik.example>"));
}

void MemoViewTest::readingWindowEscapesPeerText()
{
    MemoPopupView window;
    // The emoticon table is loaded from the test data, so /밥/ turns into an image that names
    // rice.png.
    window.setEmoticons(std::make_unique<EmoticonTable>(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/emoticons")));
    MemoDisplay m = memo();
    m.senderText = QStringLiteral("\"<b>굵게</b>\" <x@y>");
    m.body = QStringLiteral("<img src=x> & 100%20 /밥/\n끝");
    window.setMemo(m);
    const QString shown = window.shownText();
    // In the shown body, tags, '&' and '%' are escaped ('%' as &#37;) and the newline becomes
    // <br>.
    QVERIFY2(shown.contains(QStringLiteral("&lt;img src=x&gt; &amp; 100&#37;20 ")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("<IMG")) && shown.contains(QStringLiteral("rice.png")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("<br>끝")));
    // The sender label is plain text, so markup inside a display name is shown as written and not
    // drawn.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("labelSender"))->textFormat(), Qt::PlainText);
    QCOMPARE(window.senderText(), m.senderText);
    // The quoted message keeps the raw, unescaped text: header fields are separated by <br>, and
    // the body keeps its own newline.
    QCOMPARE(window.quotedMessage(),
             QStringLiteral("From: \"<b>굵게</b>\" <x@y><br>To: \"나\" <me@zemvik.example>;who@zemvik.example<br>"
                            "Sent: 2026-05-06 07:08<br>Subject: 제목<br><img src=x> & 100%20 /밥/\n끝"));
}

void MemoViewTest::readingWindowButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("ids");
    // Reply addresses only the sender.
    QTest::newRow("reply") << QStringLiteral("replyButton") << int(MemoPopupView::Reply) << QStringLiteral("\"김지호\" <jiho@zemvik.example>");
    // The reading window itself keeps every address, the account's own included, in reply to all.
    QTest::newRow("reply to all") << QStringLiteral("replyAllButton") << int(MemoPopupView::ReplyAll)
                                  << QStringLiteral("\"김지호\" <jiho@zemvik.example>;\"나\" <me@zemvik.example>;who@zemvik.example");
    // Forward passes no recipients.
    QTest::newRow("forward") << QStringLiteral("forwardButton") << int(MemoPopupView::Forward) << QString();
}

// Each button emits replyMemo with its type, the recipients and the quoted message, and then hides
// the reading window.
void MemoViewTest::readingWindowButtons()
{
    QFETCH(QString, button);
    QFETCH(int, type);
    QFETCH(QString, ids);
    MemoPopupView window;
    window.setMemo(memo());
    window.show();
    QSignalSpy reply(&window, &MemoPopupView::replyMemo);
    window.findChild<QToolButton *>(button)->click();
    QCOMPARE(reply.count(), 1);
    QCOMPARE(reply.first().at(0).value<MemoPopupView::SendType>(), MemoPopupView::SendType(type));
    QCOMPARE(reply.first().at(1).toString(), ids);
    QCOMPARE(reply.first().at(2).toString(), window.quotedMessage());
    QVERIFY(!window.isVisible());
}

void MemoViewTest::deleteAsksFirst()
{
    MemoPopupView window;
    window.setMemo(memo());
    window.show();
    QSignalSpy deleted(&window, &MemoPopupView::deleteMemo);
    // Declining the confirmation emits nothing and leaves the window open.
    m_boxes->answer = false;
    window.slotDelete();
    QVERIFY(deleted.isEmpty());
    QVERIFY(window.isVisible());
    m_boxes->answer = true;
    // Accepting emits deleteMemo with the memo's UUID, shows a box titled "쪽지 삭제", and hides the
    // window.
    window.slotDelete();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().at(0).toString(), QStringLiteral("u-1"));
    QCOMPARE(m_boxes->titles.last(), QStringLiteral("쪽지 삭제"));
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(MemoViewTest)
#include "memoviewtest.moc"
