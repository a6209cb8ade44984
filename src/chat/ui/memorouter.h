// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "memomanager.h"
#include "memopopupview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AddBuddySelector;
class BuddyList;
class ClickLabel;
class DesktopAlerts;
class EmoticonTable;
class GroupList;
class MemoList;
class MemoView;

//! Which memo window opens and what it is told: writing windows (new, reply, forward), the one
//! reading window, and what the memo popups and the buddy list header are to show.
class MemoRouter : public QObject
{
    Q_OBJECT
public:
    explicit MemoRouter(MemoManager *memos, QObject *parent = nullptr);
    ~MemoRouter() override;

    //! The lists the buddy picker offers.
    void setContacts(BuddyList *buddies, GroupList *groups);
    //! Memo popups, sounds and notifications go through the desktop's alerts (sitting at the tray);
    //! without them the router shows popups of its own at the screen corner.
    void setAlerts(DesktopAlerts *alerts);
    MemoManager *memos() const;
    MemoList *memoList() const;
    //! The reading window; nullptr until the first memo was shown.
    MemoPopupView *readingWindow() const;
    //! Kinds of popup.
    enum class Popup { Memo, Count };
    //! The popup of a kind while it is up; nullptr otherwise.
    ClickLabel *popup(Popup kind) const;

    //! The text of the memo popup for a memo (rich text: names escaped, emoticons as pictures).
    QString noticeText(const MemoNotice &notice) const;
    static QString countText(int unread);

public Q_SLOTS:
    //! A new writing window to ";"-separated IDs (none for an empty text).
    MemoView *slotViewMemo(const QString &ids);
    void slotReplyMemo(MemoPopupView::SendType type, const QString &ids, const QString &quoted);
    //! Shows a memo of the inbox in the reading window (a popup click, the viewer's "VIEW"); it counts as read.
    void slotPopupMemoFromUUID(int kind, const QString &uuid);
    //! The reading window's delete: an empty ID is a box, not a deletion.
    void slotDeleteMemo(const QString &uuid);
    //! The memo count popup was clicked.
    void slotClickMessageBoxPopup(int kind, const QString &payload);
    //! The writing window's reply options link.
    void slotMemoSetupReplyRole();
    //! The viewer's memo commands: action "REPLY", "REPLYALL", "FORWARD", or "VIEW" for a received memo.
    void runStoredCommand(bool inbox, const QString &action, const QString &uuid);

Q_SIGNALS:
    //! The "원문표시 설정" link: the preference dialog's memo page.
    void replyOptionsRequested();
    //! The unread count changed: the buddy list header shows it.
    void unreadCountChanged(int count);
    //! The count popup was clicked and the message viewer is there: open it on the inbox.
    void memoBoxRequested();
    //! A memo arrived or is recalled: the "ReceiveMemo" sound, when the sound settings want it.
    void memoSoundRequested();

private:
    void slotSendMemo(MemoView *view);
    void fillPicker(AddBuddySelector *selector);
    void showMemo(const MemoDisplay &memo);
    void announce(const MemoNotice &notice);
    void remind(int unread);
    void sent(int tid);
    void failed(int tid, const QString &message, const QString &unsent);
    MemoPopupView *reader();
    void playSound();
    //! Shows a popup of a kind above the tray for five seconds; a click runs slotPopupMemoFromUUID()
    //! or slotClickMessageBoxPopup().
    //! (The one place that makes popup windows: the desktop's popup class can take over here.)
    void showPopup(Popup kind, const QString &payload, const QString &richText);
    QPointer<DesktopAlerts> m_pAlerts;
    void countChanged(int count);

    MemoManager *m_pMemos;
    MemoList *m_pList;
    QPointer<MemoPopupView> m_pReader;
    QPointer<ClickLabel> m_pMemoPopup;
    QPointer<ClickLabel> m_pCountPopup;
    QPointer<BuddyList> m_pBuddies;
    QPointer<GroupList> m_pGroups;
    QHash<int, QPointer<MemoView>> m_sending;
    std::unique_ptr<EmoticonTable> m_pEmoticons;
};
