// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sessionevents.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Buddy;
class ChatList;
class ChatView;
class ClientSession;
class DesktopAlerts;
class KZemvikMainview;
class NetworkWindow;
class PopupWindow;
class QWidget;
class SSConnection;

//! Conversations: which chat window opens for whom, where its switchboard comes from, who is
//! invited, what happens to it when it closes, and the popups of buddy sign-ins and of messages
//! that arrive in hidden windows.
class ChatRouter : public QObject
{
    Q_OBJECT
public:
    //! window: parent of the boxes; view and log may be null (tests).
    ChatRouter(ClientSession *session, QWidget *window, KZemvikMainview *view, NetworkWindow *log);
    ~ChatRouter() override;

    ChatList *chatList() const;
    int openChatCount() const;
    //! Sign-in and chat popups now up.
    int popupCount() const;
    //! The popup shown last (login or chat), for tests; nullptr when none is up.
    PopupWindow *popup() const;
    //! Popups, sounds and desktop notices of conversations go there; not owned.
    void setAlerts(DesktopAlerts *alerts);

    //! The window of this chat number, made and wired when new; nullptr (after a box) on failure.
    ChatView *createChatView(int chatID);
    //! Closes every window without asking (sign-out, quit).
    void closeAllChats();
    //! The message viewer program; empty when it is not installed.
    static QString viewerProgram();
    //! Starts the message viewer on its memo box.
    void openViewer();

public Q_SLOTS:
    void startChat(Buddy *buddy);
    void startChat(const QList<Buddy *> &buddies);
    //! A group row: every member who is not offline.
    void slotStartChat(const QString &groupId);
    void slotViewChat(SSConnection *switchboard);
    void slotNewConnectSS(ChatView *view);
    void slotSendINVT(ChatView *view);
    void slotInviteINVT(ChatView *view, const QStringList &ids);
    void gotINVT(const ChatInvitation &invitation);
    void slotChatInviteData(ChatView *view);
    void slotChatRemove(ChatView *view, bool save);
    void slotSaveChatLog(ChatView *view, bool save);
    void slotViewChatLog(const ChatView *view);
    void slotViewChatBox();
    void slotChatMessage(const QStringList &fields);
    void slotIncomingChat(int kind, const QString &id);
    void slotClickChatPopup(int kind, const QString &id);
    void slotHidePopup();

Q_SIGNALS:
    //! A new chat window is made and wired; other features follow its conversation from here.
    void chatCreated(ChatView *view);
    //! A chat window asks for something another feature does.
    void memoRequested(const QString &recipients);
    void setupRequested();
    //! The chat box needs saved conversations: the preference page that turns saving on.
    void chatLogSetupRequested();
    void statusRequested(int number);
    //! The window's "add buddy" entry; id is a participant who is not on the list (or empty).
    void addBuddyRequested(const QString &id);
    //! The window's block entry for its first participant.
    void blockToggleRequested(const QString &id);
    void changeNickRequested();

private:
    void presenceChanged(Buddy *buddy, const QString &previous, bool announced);
    void bringForward(ChatView *view);
    bool storeChatLog(ChatView *view);
    void startViewer(const QString &loginId);

    ClientSession *m_pSession;
    QPointer<QWidget> m_pWindow;
    QPointer<KZemvikMainview> m_pView;
    QPointer<NetworkWindow> m_pLog;
    ChatList *m_pChatList;
    QPointer<DesktopAlerts> m_pAlerts;
};
