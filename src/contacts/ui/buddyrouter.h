// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "buddyoperations.h"

#include <QObject>
#include <QPointer>

class AddFriendView;
class AllowAddFriend;
class ChatRouter;
class ClientSession;
class DeleteForm;
class InputBox;
class KZemvikInterface;
class KZemvikMainview;
class QWidget;

//! Buddy and group management from the windows: which dialog opens for an entry of the menu bar,
//! the buddy list, its header buttons or a chat window, what it is filled with, and which
//! operation its answer starts. Requests from other members are put to the user one at a time.
class BuddyRouter : public QObject
{
    Q_OBJECT
public:
    //! window: the main window (menu bar actions, parent of the dialogs); chats may be null.
    BuddyRouter(ClientSession *session, KZemvikInterface *window, KZemvikMainview *view, ChatRouter *chats);
    ~BuddyRouter() override;

    BuddyOperations *operations() const;
    //! The dialogs, each made on first use (nullptr before).
    AddFriendView *addFriendView() const;
    AllowAddFriend *requestDialog() const;
    DeleteForm *deleteForm() const;
    InputBox *addGroupBox() const;
    InputBox *renameGroupBox() const;
    InputBox *nickBox() const;

    //! Peer text for a message box: shown as it is, never taken for markup.
    static QString boxText(const QString &text);

public Q_SLOTS:
    //! The add-buddy dialog, empty or with the ID of somebody to ask.
    void showAddFriend(const QString &id = QString());
    void addGroup();
    //! Renames the group of the current row.
    void renameGroup();
    //! Deletes the group of the current row, when it is empty.
    void deleteGroup();
    //! Deletes the selected buddies (one: the delete form; several: one question), or the
    //! current group when no buddy is selected.
    void deleteSelected();
    //! Copies or moves the selected buddies into the group of that name.
    void copySelected(const QString &groupName);
    void moveSelected(const QString &groupName);
    //! Blocks or unblocks the buddy of the current row.
    void toggleBlockCurrent();
    void blockGroup(const QString &groupId);
    void unblockGroup(const QString &groupId);
    void changeNick();
    //! Puts the next waiting request to the user unless one is on the screen.
    void showNextRequest();

Q_SIGNALS:
    //! The preference dialog is wanted (the personal-page link is not set up).
    void setupRequested();

private:
    void wireMenuBar();
    void wireView();
    void wireChats(ChatRouter *chats);
    void requestFinished();
    QList<BuddyOperations::Row> selectedRows() const;
    QString groupIdByName(const QString &name) const;
    void resetSelectActions();
    void information(const QString &text, const QString &title);
    bool question(const QString &text, const QString &title);
    void openMiniKivra();

    ClientSession *m_pSession;
    BuddyOperations *m_pOps;
    QPointer<KZemvikInterface> m_pWindow;
    QPointer<KZemvikMainview> m_pView;
    QPointer<AddFriendView> m_pAddFriend;
    QPointer<AllowAddFriend> m_pRequest;
    QPointer<DeleteForm> m_pDelete;
    QPointer<InputBox> m_pAddGroup;
    QPointer<InputBox> m_pRenameGroup;
    QPointer<InputBox> m_pNick;
    //! The group the rename box was opened for.
    QString m_renameGroupId;
    //! The rows the delete form asks about.
    QList<BuddyOperations::Row> m_deleteRows;
    //! The member whose request is on the screen.
    QString m_shownRequest;
};
