// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popupwindow.h"
#include "clicklabel.h"
#include "popupstack.h"
#include "shapebutton.h"
#include "toastwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{
// The primary screen's area without panels, the region every popup here must stay inside.
QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}
}

// Drives PopupWindow, ToastWindow and PopupStack as real widgets, so it needs QTEST_MAIN's full
// application rather than a GUI-less one.
class PopupWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placedOnItsAnchor()
    {
        PopupWindow popup;
        // The anchor is the popup's bottom centre: for anchor (400, 300) the 170x106 popup starts
        // at (315, 194).
        QCOMPARE(popup.size(), QSize(170, 106));
        popup.setAnchor(QPoint(400, 300));
        QCOMPARE(popup.pos(), QPoint(400 - 85, 300 - 106));
        ToastWindow toast;
        QCOMPARE(toast.size(), QSize(175, 106));
        toast.setAnchor(QPoint(400, 300));
        // The toast is shifted 46 pixels right of centre: 400 - 87 + 46 = 359 across (175 / 2
        // truncates to 87), and 194 down.
        QCOMPARE(toast.pos(), QPoint(400 - 175 / 2 + 46, 300 - 106));
        // Never off the screen, however far right the tray is.
        popup.setAnchor(availableArea().bottomRight());
        QVERIFY(availableArea().contains(popup.geometry()));
    }

    void anotherAnnouncementReplacesTheTextAndRestartsTheTimer()
    {
        PopupStack stack;
        stack.showChatMessage(QStringLiteral("a@zemvik.example"), QStringLiteral("첫 메시지"));
        PopupWindow *popup = stack.popup(PopupStack::ChatMessage);
        QVERIFY(popup && popup->isVisible());
        // Every announcement stays up for DisplayMsec unless something restarts its timer.
        QCOMPARE(popup->hideTimer()->interval(), PopupWindow::DisplayMsec);
        const QPoint place = popup->pos();
        // As if almost five seconds had passed.
        popup->hideTimer()->start(1);
        // The timer now has about 1 ms left; a second chat message must reuse the same popup and
        // restart the full interval.
        stack.showChatMessage(QStringLiteral("b@zemvik.example"), QStringLiteral("둘째 메시지"));
        QCOMPARE(stack.popup(PopupStack::ChatMessage), popup);
        // More than DisplayMsec - 1000 left can only mean the timer was restarted, not left
        // running.
        QVERIFY(popup->hideTimer()->remainingTime() > PopupWindow::DisplayMsec - 1000);
        QVERIFY(popup->text().contains(QStringLiteral("둘째")));
        QVERIFY(!popup->text().contains(QStringLiteral("첫")));
        QCOMPARE(popup->payload(), QStringLiteral("b@zemvik.example"));
        // Replacing the text does not move the popup.
        QCOMPARE(popup->pos(), place);
    }

    void timeOutHidesAndSaysSo()
    {
        PopupStack stack;
        QSignalSpy hidden(&stack, &PopupStack::popupHidden);
        stack.showBuddySignIn(QStringLiteral("a@zemvik.example"), QStringLiteral("a(a) 님이 로그인 하셨습니다."));
        PopupWindow *popup = stack.popup(PopupStack::BuddySignIn);
        QSignalSpy clicks(popup, &PopupWindow::clickText);
        popup->hideTimer()->start(1);
        // The stack reports the timeout through popupHidden; a timeout is not a click, so
        // clickText stays silent.
        QVERIFY(hidden.wait());
        QVERIFY(!popup->isVisible());
        QCOMPARE(clicks.count(), 0);
    }

    void closeButtonEmitsNothing()
    {
        PopupStack stack;
        stack.showMemo(QStringLiteral("uuid-1"), QStringLiteral("홍길동"), QStringLiteral("길동"));
        PopupWindow *popup = stack.popup(PopupStack::Memo);
        QSignalSpy clicks(popup, &PopupWindow::clickText);
        QSignalSpy hides(popup, &PopupWindow::hidePopup);
        QSignalSpy memoClicks(&stack, &PopupStack::memoClicked);
        auto *close = popup->findChild<ShapeButton *>(QStringLiteral("close"));
        QVERIFY(close);
        // The click point lies inside the close button, which dismisses the popup without any
        // signal, neither click nor hide.
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(15, 12));
        QVERIFY(!popup->isVisible());
        QVERIFY(!popup->hideTimer()->isActive());
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(hides.count(), 0);
        QCOMPARE(memoClicks.count(), 0);
    }

    // A slot is a PopupStack position and a kind is the PopupWindow value handed back on click;
    // the memo-count slot reports the Memo kind with an empty payload.
    void clickHandsBackKindAndPayloadOnly_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::newRow("buddy sign-in") << int(PopupStack::BuddySignIn) << int(PopupWindow::BuddySignIn) << "a@zemvik.example";
        QTest::newRow("chat") << int(PopupStack::ChatMessage) << int(PopupWindow::ChatMessage) << "b@zemvik.example";
        QTest::newRow("memo") << int(PopupStack::Memo) << int(PopupWindow::Memo) << "uuid-7";
        QTest::newRow("memo count") << int(PopupStack::MemoCount) << int(PopupWindow::Memo) << "";
    }

    void clickHandsBackKindAndPayloadOnly()
    {
        QFETCH(int, slot);
        QFETCH(int, kind);
        QFETCH(QString, payload);
        PopupStack stack;
        QSignalSpy buddy(&stack, &PopupStack::buddySignInClicked);
        QSignalSpy chat(&stack, &PopupStack::chatMessageClicked);
        QSignalSpy memo(&stack, &PopupStack::memoClicked);
        QSignalSpy count(&stack, &PopupStack::memoCountClicked);
        QSignalSpy hidden(&stack, &PopupStack::popupHidden);
        switch (slot) {
        case PopupStack::BuddySignIn:
            stack.showBuddySignIn(payload, QStringLiteral("x"));
            break;
        case PopupStack::ChatMessage:
            stack.showChatMessage(payload, QStringLiteral("x"));
            break;
        case PopupStack::Memo:
            stack.showMemo(payload, QStringLiteral("x"), QStringLiteral("y"));
            break;
        default:
            // Any other slot value is the memo count.
            stack.showMemoCount(2);
        }
        PopupWindow *popup = stack.popup(PopupStack::Slot(slot));
        QSignalSpy clicks(popup, &PopupWindow::clickText);
        auto *text = popup->findChild<ClickLabel *>(QStringLiteral("text"));
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton);
        QVERIFY(!popup->isVisible());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), kind);
        QCOMPARE(clicks.at(0).at(1).toString(), payload);
        // Exactly one of the four stack signals fires for a click, the one matching the slot.
        QCOMPARE(buddy.count() + chat.count() + memo.count() + count.count(), 1);
        // Indexed by slot value, so this list relies on BuddySignIn, ChatMessage, Memo and
        // MemoCount being 0 to 3 in that order.
        const QList<QSignalSpy *> bySlot{&buddy, &chat, &memo, &count};
        QCOMPARE(bySlot.at(slot)->count(), 1);
        if (slot != PopupStack::MemoCount) {
            QCOMPARE(bySlot.at(slot)->at(0).at(0).toString(), payload);
        }
        // A click hides the popup and stops its timer but is not reported as a hide.
        QCOMPARE(hidden.count(), 0);
        QVERIFY(!popup->hideTimer()->isActive());
    }

    void severalKindsAtOnceStackWithoutCovering()
    {
        PopupStack stack;
        stack.showBuddySignIn(QStringLiteral("a@zemvik.example"), QStringLiteral("a"));
        stack.showChatMessage(QStringLiteral("b@zemvik.example"), QStringLiteral("b"));
        stack.showMemo(QStringLiteral("u"), QStringLiteral("c"), QStringLiteral("c"));
        stack.showMemoCount(4);
        stack.showNotice(QStringLiteral("새 소식"), QStringLiteral("http://mavrelo.example/notice"));
        const QList<QWidget *> shown = stack.visibleStack();
        QCOMPARE(shown.size(), 5);
        // The first window of the stack is the buddy sign-in popup, and it sits flush with the
        // bottom of the free area.
        QCOMPARE(shown.first(), stack.popup(PopupStack::BuddySignIn));
        QCOMPARE(shown.first()->geometry().bottom(), availableArea().bottom());
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY(shown.at(i)->isVisible());
            for (int j = i + 1; j < shown.size(); ++j) {
                // Every pair of shown windows is compared, so any overlap names the two indexes
                // that collide.
                QVERIFY2(!shown.at(i)->geometry().intersects(shown.at(j)->geometry()), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
            }
        }
        // The one going away leaves no hole: those above it move down.
        const QPoint chatPlace = stack.popup(PopupStack::ChatMessage)->pos();
        // Hiding the chat popup makes the memo popup, stacked next, drop into its place.
        stack.popup(PopupStack::ChatMessage)->hide();
        QCOMPARE(stack.popup(PopupStack::Memo)->pos(), chatPlace);
        QCOMPARE(stack.visibleStack().size(), 4);
        // hideAll clears the whole stack in one call.
        stack.hideAll();
        QVERIFY(stack.visibleStack().isEmpty());
    }

    void anchoredAtTheTrayWhenKnown()
    {
        PopupStack stack;
        const QRect area = availableArea();
        // With no tray known the anchor sits 8 + 85 pixels left of the area's right edge and one
        // row below its bottom; a 170x106 popup there leaves 8 free columns on the right and ends
        // exactly on the bottom row.
        QCOMPARE(stack.anchor(), QPoint(area.right() - 8 - 85, area.bottom() + 1));
        // A tray five pixels above the bottom: the popup is centred on its x but still kept inside
        // the area.
        stack.setTrayPosition(QPoint(area.center().x(), area.bottom() - 5));
        stack.showMemoCount(1);
        PopupWindow *popup = stack.popup(PopupStack::MemoCount);
        QCOMPARE(popup->x() + popup->width() / 2, area.center().x());
        QCOMPARE(popup->geometry().bottom(), area.bottom());
        // A tray in a top panel: the popups hang from the top.
        stack.setTrayPosition(QPoint(area.center().x(), area.top() + 5));
        // Moving the tray re-places the popup that is already visible at once.
        QCOMPARE(popup->geometry().top(), area.top());
        stack.showMemo(QStringLiteral("u"), QStringLiteral("c"), QStringLiteral("c"));
        // From a top anchor the stack grows downwards, so the next popup lies below the first.
        QVERIFY(stack.popup(PopupStack::Memo)->geometry().top() > popup->geometry().bottom());
    }

    void peerTextCannotAddMarkup()
    {
        PopupStack stack;
        stack.showBuddySignIn(QStringLiteral("a@zemvik.example"), QStringLiteral("<img src=\"file:///etc/passwd\">(<b>x</b>) 님이 로그인 하셨습니다."));
        const QString text = stack.popup(PopupStack::BuddySignIn)->text();
        // Markup in the announced text is escaped, leaving no raw '<' in what the popup shows.
        QVERIFY2(!text.contains(QLatin1Char('<')), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("&lt;img")));
        stack.showMemo(QStringLiteral("u"), QStringLiteral("<i>n</i>"), QString(1000, QLatin1Char('x')));
        const QString memo = stack.popup(PopupStack::Memo)->text();
        QVERIFY(!memo.contains(QStringLiteral("<i>")));
        // A 1000-character nickname is cut, keeping the memo text under 300 characters.
        QVERIFY(memo.size() < 300);
    }

    void memoCountUpdatesOnlyAnExistingPopup()
    {
        PopupStack stack;
        // Updating the count never creates a popup.
        stack.updateMemoCount(5);
        QVERIFY(!stack.popup(PopupStack::MemoCount));
        stack.showMemoCount(3);
        PopupWindow *popup = stack.popup(PopupStack::MemoCount);
        QCOMPARE(popup->text(), QStringLiteral("새로운 쪽지가 3개 도착했습니다."));
        popup->hide();
        // A hidden count popup still gets the new number but is not shown again.
        stack.updateMemoCount(5);
        QCOMPARE(popup->text(), QStringLiteral("새로운 쪽지가 5개 도착했습니다."));
        QVERIFY(!popup->isVisible());
    }

    void toastStaysUpWhenClicked()
    {
        PopupStack stack;
        QSignalSpy clicked(&stack, &PopupStack::noticeClicked);
        stack.showNotice(QStringLiteral("<b>소식</b>%20하나"), QStringLiteral("http://mavrelo.example/n?code=1"));
        ToastWindow *toast = stack.toast();
        QVERIFY(toast && toast->isVisible());
        // "%20" is decoded in a notice title, but its tags stay as typed because the label shows
        // plain text.
        QCOMPARE(toast->text(), QStringLiteral("<b>소식</b> 하나")); // shown as plain text
        auto *text = toast->findChild<ClickLabel *>(QStringLiteral("text"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QTest::mouseClick(text, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("http://mavrelo.example/n?code=1"));
        // Unlike a popup, the toast survives a click and keeps its hide timer running; only the
        // close button takes it down, without another click signal.
        QVERIFY(toast->isVisible());
        QVERIFY(toast->hideTimer()->isActive());
        auto *close = toast->findChild<ShapeButton *>(QStringLiteral("close"));
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(15, 12));
        QVERIFY(!toast->isVisible());
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(PopupWindowTest)

#include "popupwindowtest.moc"
