// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class ChatRouter;
class DesktopAlerts;
class ChatSession;
class ChatView;
class ClientSession;
class FileTransfer;
class KZemvikMainview;
class NetworkWindow;
class SendFileInfo;
class TransferManager;
class QWidget;

//! File transfers: every conversation's offers and acceptances go to the session's transfer
//! manager, the transfer window shows them, the conversation hears how they ended, and the menu
//! entries that send a file open a conversation and ask which files.
class TransferRouter : public QObject
{
    Q_OBJECT
public:
    //! Asks the user for files to send; the default is the desktop's file dialog.
    using FilePicker = std::function<QStringList(QWidget *parent)>;

    //! window: parent of the boxes; view and log may be null (tests).
    TransferRouter(ClientSession *session, ChatRouter *chats, KZemvikMainview *view, QWidget *window, NetworkWindow *log);
    ~TransferRouter() override;

    TransferManager *manager() const;
    //! The transfer window, nullptr until the first transfer.
    FileTransfer *window() const;
    //! Replaces the file dialog of every chat window, present and future.
    void setFilePicker(const FilePicker &picker);
    //! Where a finished file is announced (its sound and desktop notice); none: only the window says it.
    void setAlerts(DesktopAlerts *alerts);

public Q_SLOTS:
    //! "파일 보내기" of the menus: a conversation with each selected buddy who is online, and the
    //! question which files to send there.
    void slotMenuSendFile();
    void showWindow();

private:
    void chatCreated(ChatView *view);
    void transferAdded(SendFileInfo *info);
    void transferUpdated(SendFileInfo *info);
    void transferEnded(SendFileInfo *info);
    FileTransfer *ensureWindow();
    ChatView *viewOf(const ChatSession *chat) const;
    QString peerText(const QString &loginId) const;
    void openFolder(const QString &folder);

    ClientSession *m_pSession;
    ChatRouter *m_pChats;
    QPointer<KZemvikMainview> m_pView;
    QPointer<QWidget> m_pWindow;
    TransferManager *m_pManager;
    std::unique_ptr<FileTransfer> m_pTransferWindow;
    FilePicker m_picker;
    QPointer<DesktopAlerts> m_pAlerts;
};
