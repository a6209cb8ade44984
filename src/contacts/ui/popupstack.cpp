// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popupstack.h"

#include "popuptexts.h"
#include "popupwindow.h"
#include "toastwindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace
{
//! Peer text is cut to this before it is laid out; the label shows about four lines of it.
constexpr int s_maxShown = 80;
}

PopupStack::PopupStack(QObject *parent)
    : QObject(parent)
{
}

// The windows are made without a parent, so the stack deletes them itself. A QPointer whose window
// is already gone yields null, and deleting null does nothing.
PopupStack::~PopupStack()
{
    for (auto &popup : m_popups) {
        delete popup.data();
    }
    delete m_pToast.data();
}

void PopupStack::setEmoticons(const EmoticonTable *emoticons)
{
    m_pEmoticons = emoticons;
}

void PopupStack::setTrayPosition(const QPoint &position)
{
    m_trayPosition = position;
    // Windows that are already up move to the new anchor at once.
    restack(nullptr);
}

QPoint PopupStack::trayPosition() const
{
    return m_trayPosition;
}

PopupWindow *PopupStack::popup(Slot slot) const
{
    // Notice has no PopupWindow, so it returns null, as does any slot out of range.
    return slot >= 0 && slot < Notice ? m_popups[slot].data() : nullptr;
}

ToastWindow *PopupStack::toast() const
{
    return m_pToast;
}

// Precondition: slot is one of the four popup slots. Both the name table and m_popups are indexed
// by it without a check.
PopupWindow *PopupStack::ensurePopup(Slot slot)
{
    if (!m_popups[slot]) {
        auto *popup = new PopupWindow;
        static const char *const names[] = {"buddySignInPopup", "chatPopup", "memoPopup", "memoCountPopup"};
        popup->setObjectName(QLatin1String(names[slot]));
        // The filter lets eventFilter see every Hide, whether it came from a click, the close
        // button or the timer, so the stack can close up.
        popup->installEventFilter(this);
        connect(popup, &PopupWindow::hidePopup, this, &PopupStack::popupHidden);
        connect(popup, &PopupWindow::clickText, this, [this, slot](int, const QString &payload) {
            switch (slot) {
            case BuddySignIn:
                Q_EMIT buddySignInClicked(payload);
                break;
            case ChatMessage:
                Q_EMIT chatMessageClicked(payload);
                break;
            case Memo:
                Q_EMIT memoClicked(payload);
                break;
            // Only MemoCount reaches this branch, and its click carries no payload.
            default:
                Q_EMIT memoCountClicked();
                break;
            }
        });
        m_popups[slot] = popup;
    }
    return m_popups[slot];
}

void PopupStack::present(Slot slot, int kind, const QString &icon, const QString &payload, const QString &plainText)
{
    PopupWindow *popup = ensurePopup(slot);
    popup->setIcon(icon);
    popup->setKind(kind);
    popup->setPayload(payload);
    // The text is cut before markup and emoticon pictures are added, so the limit counts peer
    // characters rather than tags.
    const QString shown = PopupTexts::cut(plainText, s_maxShown);
    popup->setText(PopupTexts::richText(shown, m_pEmoticons));
    // What it says without pictures, for screen readers.
    popup->setAccessibleDescription(shown);
    // This must run before show(). raiseOnStack needs the window still hidden to move it to the
    // top, and restack places it as the coming window while isVisible() is still false.
    raiseOnStack(popup);
    popup->show();
}

void PopupStack::showBuddySignIn(const QString &loginId, const QString &text)
{
    present(BuddySignIn, PopupWindow::BuddySignIn, QStringLiteral("slidewnd_login.bmp"), loginId, text);
}

void PopupStack::showChatMessage(const QString &senderId, const QString &text)
{
    present(ChatMessage, PopupWindow::ChatMessage, QStringLiteral("popup_notice_chat.bmp"), senderId, text);
}

void PopupStack::showMemo(const QString &uuid, const QString &name, const QString &nick, const QString &senderId)
{
    present(Memo, PopupWindow::Memo, QStringLiteral("popup_notice_memo.bmp"), uuid, PopupTexts::memoArrived(name, nick, senderId));
}

void PopupStack::showMemoCount(int unread)
{
    present(MemoCount, PopupWindow::Memo, QStringLiteral("popup_notice_memo.bmp"), QString(), PopupTexts::memoCount(unread));
}

void PopupStack::updateMemoCount(int unread)
{
    if (m_popups[MemoCount]) {
        m_popups[MemoCount]->setText(PopupTexts::richText(PopupTexts::memoCount(unread)));
        m_popups[MemoCount]->setAccessibleDescription(PopupTexts::memoCount(unread));
    }
}

void PopupStack::showNotice(const QString &text, const QString &url)
{
    // The toast is made on the first notice and reused afterwards. Its Hide events also pass
    // through eventFilter, so it stacks together with the popups.
    if (!m_pToast) {
        m_pToast = new ToastWindow;
        m_pToast->setObjectName(QStringLiteral("noticeToast"));
        m_pToast->installEventFilter(this);
        connect(m_pToast, &ToastWindow::textClicked, this, &PopupStack::noticeClicked);
    }
    m_pToast->setPayload(url);
    m_pToast->setText(PopupTexts::cut(PopupTexts::decode(text), PopupTexts::MaxPeerText));
    raiseOnStack(m_pToast);
    m_pToast->show();
}

void PopupStack::hideAll()
{
    // Each hide() sends a Hide event, so eventFilter drops the window from m_order and restacks.
    // popupHidden is not emitted, because only the timer's slotHide emits hidePopup.
    for (auto &popup : m_popups) {
        if (popup) {
            popup->hide();
        }
    }
    if (m_pToast) {
        m_pToast->hide();
    }
}

QRect PopupStack::area() const
{
    // A null tray position means the place is unknown, so the primary screen is used. With no
    // screen at all, the area is 0,0 800 × 600.
    const QScreen *screen = m_trayPosition.isNull() ? nullptr : QGuiApplication::screenAt(m_trayPosition);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// For example, a tray at y 10 on an area whose centre is at y 540 stacks down. A tray at y 1060 on
// the same area stacks up.
bool PopupStack::stacksDown() const
{
    // A tray in a panel at the top of the screen: the popups hang below the panel.
    return !m_trayPosition.isNull() && m_trayPosition.y() < area().center().y();
}

QPoint PopupStack::anchor() const
{
    const QRect available = area();
    // Without a tray place: the bottom right corner, half a popup's width in from the edge.
    const int x = m_trayPosition.isNull() ? available.right() - 8 - 85 : m_trayPosition.x();
    // The +1 is there because bottom() is the last row inside the area, so the lowest popup's
    // bottom edge rests on the area's edge. When stacking down, the anchor is the area's top
    // instead.
    return QPoint(x, stacksDown() ? available.top() : available.bottom() + 1);
}

QList<QWidget *> PopupStack::visibleStack() const
{
    // Entries whose window was deleted (a null QPointer) or that are hidden but still listed are
    // skipped.
    QList<QWidget *> shown;
    for (const auto &window : m_order) {
        if (window && window->isVisible()) {
            shown.append(window);
        }
    }
    return shown;
}

void PopupStack::raiseOnStack(QWidget *window)
{
    // A popup that is already up keeps its place; a new one goes on top of the others.
    if (!window->isVisible()) {
        // The window is removed first so that one shown again appears only once in m_order, now at
        // the end, which is the top.
        m_order.removeAll(window);
        m_order.append(window);
    }
    restack(window);
}

void PopupStack::restack(QWidget *coming)
{
    const QPoint base = anchor();
    const bool down = stacksDown();
    // edge is the free edge of the stack: when going up it is the bottom of the next window, and
    // when going down its top. For example, going up from 1040 with heights 106 and 60, the first
    // window gets 1040, edge becomes 930, and the second gets 930.
    int edge = base.y();
    for (const auto &window : qAsConst(m_order)) {
        // The coming window is placed while still hidden, so it opens at its stack place instead
        // of moving after it shows.
        if (!window || (!window->isVisible() && window != coming)) {
            continue;
        }
        const int height = window->height();
        // Anchors name a bottom edge, so when stacking down the window's bottom is edge + height.
        const QPoint point(base.x(), down ? edge + height : edge);
        if (auto *popup = qobject_cast<PopupWindow *>(window.data())) {
            popup->setAnchor(point);
        } else if (auto *toast = qobject_cast<ToastWindow *>(window.data())) {
            toast->setAnchor(point);
        }
        // Gap is added on both sides of each window, so neighbours never touch.
        edge += down ? height + Gap : -(height + Gap);
    }
}

bool PopupStack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide) {
        // The ones above a popup that went away move down into its place.
        m_order.removeAll(qobject_cast<QWidget *>(watched));
        restack(nullptr);
    }
    // The Hide is not consumed, so the window still handles it itself; PopupWindow stops its timer
    // there.
    return QObject::eventFilter(watched, event);
}
