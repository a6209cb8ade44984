// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class EmoticonTable;
class PopupWindow;
class ToastWindow;

//! The announcement popups of a session: one popup per kind of announcement (buddy sign-in,
//! chat message, memo, memo count) and the notice toast, each made on first use and reused.
//! They sit at the tray icon when its place is known, else in the screen's corner, and when
//! several are up they stack instead of covering each other.
class PopupStack : public QObject
{
    Q_OBJECT
public:
    //! One window per kind of announcement.
    enum Slot { BuddySignIn, ChatMessage, Memo, MemoCount, Notice, SlotCount };
    //! Space between stacked popups.
    static constexpr int Gap = 4;

    explicit PopupStack(QObject *parent = nullptr);
    ~PopupStack() override;

    //! Emoticon codes in names and messages become pictures; not owned, may be null.
    void setEmoticons(const EmoticonTable *emoticons);
    //! Where the tray icon is on the screen, once the tray says it; a null point forgets it.
    void setTrayPosition(const QPoint &position);
    QPoint trayPosition() const;

    // ---- what the routers announce; texts are plain peer text, escaped here
    //! The text (PopupTexts::login) is built by the caller; payload is the buddy's ID.
    void showBuddySignIn(const QString &loginId, const QString &text);
    //! A message arrived in a hidden chat window; payload is the sender's ID.
    void showChatMessage(const QString &senderId, const QString &text);
    //! A memo arrived and is announced instead of opened; a click hands back its uuid.
    void showMemo(const QString &uuid, const QString &name, const QString &nick, const QString &senderId = QString());
    //! The unread memos after sign-in.
    void showMemoCount(int unread);
    //! A new count while the count popup exists changes its text and nothing else.
    void updateMemoCount(int unread);
    //! A sister-service notice; a click hands back url and keeps the toast up.
    void showNotice(const QString &text, const QString &url);
    //! Hides every popup without reporting anything (sign-out).
    void hideAll();

    //! The window of a kind; null before its first use.
    PopupWindow *popup(Slot slot) const;
    ToastWindow *toast() const;
    //! The point the lowest popup's bottom edge is centred on.
    QPoint anchor() const;
    //! Popups and toast now up, lowest first.
    QList<QWidget *> visibleStack() const;

Q_SIGNALS:
    void buddySignInClicked(const QString &loginId);
    void chatMessageClicked(const QString &senderId);
    void memoClicked(const QString &uuid);
    void memoCountClicked();
    void noticeClicked(const QString &url);
    //! A popup's time ran out (not a click, not its close button).
    void popupHidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PopupWindow *ensurePopup(Slot slot);
    void present(Slot slot, int kind, const QString &icon, const QString &payload, const QString &plainText);
    void raiseOnStack(QWidget *window);
    //! Places the shown windows and the one about to be shown, lowest first.
    void restack(QWidget *coming);
    QRect area() const;
    bool stacksDown() const;

    const EmoticonTable *m_pEmoticons = nullptr;
    QPoint m_trayPosition;
    QPointer<PopupWindow> m_popups[Notice];
    QPointer<ToastWindow> m_pToast;
    //! Shown windows in the order they came up; the first sits lowest.
    QList<QPointer<QWidget>> m_order;
};
