// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "transferrouter.h"

#include "app_debug.h"
#include "buddy.h"
#include "chatlist.h"
#include "chatrouter.h"
#include "chatsession.h"
#include "chatview.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "desktopalerts.h"
#include "featureset.h"
#include "filetransfer.h"
#include "kzemvikmainview.h"
#include "messageboxes.h"
#include "networkwindow.h"
#include "sendfileinfo.h"
#include "status.h"
#include "transfermanager.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

// The router is parented to the window, so it is deleted with it. The manager is a child of the
// router and shares its lifetime.
TransferRouter::TransferRouter(ClientSession *session, ChatRouter *chats, KZemvikMainview *view, QWidget *window, NetworkWindow *log)
    : QObject(window)
    , m_pSession(session)
    , m_pChats(chats)
    , m_pView(view)
    , m_pWindow(window)
    , m_pManager(new TransferManager(this))
{
    m_pManager->attachSession(session);
    connect(m_pManager, &TransferManager::transferAdded, this, &TransferRouter::transferAdded);
    connect(m_pManager, &TransferManager::transferUpdated, this, &TransferRouter::transferUpdated);
    connect(m_pManager, &TransferManager::transferEnded, this, &TransferRouter::transferEnded);
    if (log) {
        connect(m_pManager, &TransferManager::OutgoingMessage, log, &NetworkWindow::addOutgoingServerMessage);
        connect(m_pManager, &TransferManager::IncomingMessage, log, &NetworkWindow::addIncomingServerMessage);
    }
    // The signal is connected before the loop over open views. Views open now and views created
    // later both pass through chatCreated.
    connect(chats, &ChatRouter::chatCreated, this, &TransferRouter::chatCreated);
    const QList<ChatView *> open = chats->chatList()->views();
    for (ChatView *chat : open) {
        chatCreated(chat);
    }
    // view may be null. The menu is connected only when the view has an action named "sendFile".
    if (view) {
        if (QAction *sendFile = view->action(QStringLiteral("sendFile"))) {
            connect(sendFile, &QAction::triggered, this, &TransferRouter::slotMenuSendFile);
        }
    }
    FeatureSet::instance()->provide(FeatureSet::FileTransfer);
}

TransferRouter::~TransferRouter() = default;

TransferManager *TransferRouter::manager() const
{
    return m_pManager;
}

FileTransfer *TransferRouter::window() const
{
    return m_pTransferWindow.get();
}

void TransferRouter::setFilePicker(const FilePicker &picker)
{
    // The picker is stored so that chatCreated can hand it to views opened later. The loop covers
    // the views that are already open.
    m_picker = picker;
    const QList<ChatView *> open = m_pChats->chatList()->views();
    for (ChatView *chat : open) {
        chat->setFilePicker(picker);
    }
}

void TransferRouter::chatCreated(ChatView *view)
{
    m_pManager->watchChat(view->session());
    // An empty picker, which is the default, leaves the view's own file dialog in place.
    if (m_picker) {
        view->setFilePicker(m_picker);
    }
}

FileTransfer *TransferRouter::ensureWindow()
{
    // The window is created on first use and has no parent, so the unique_ptr is its only owner.
    if (!m_pTransferWindow) {
        // A window of its own: it outlives any chat and stays when the main window hides.
        m_pTransferWindow = std::make_unique<FileTransfer>(nullptr);
        connect(m_pTransferWindow.get(), &FileTransfer::cancelFileTransfer, m_pManager, &TransferManager::cancel);
        connect(m_pTransferWindow.get(), &FileTransfer::openFolder, this, &TransferRouter::openFolder);
    }
    return m_pTransferWindow.get();
}

void TransferRouter::showWindow()
{
    FileTransfer *window = ensureWindow();
    // The window is shown only when hidden, but it is raised every time so that it comes to the
    // front.
    if (window->isHidden()) {
        window->show();
    }
    window->raise();
}

QString TransferRouter::peerText(const QString &loginId) const
{
    const Buddy *buddy = m_pSession->contacts()->buddyByLoginId(loginId);
    if (!buddy) {
        return loginId;
    }
    // A login ID with no buddy is returned unchanged. Otherwise the nick is put in parentheses.
    // Name "A" with nick "B" gives "A(B)", and name "A" with an empty or "%00" nick gives "A(A)".
    return buddy->name + QLatin1Char('(') + (buddy->nick.isEmpty() || buddy->nick == QLatin1String("%00") ? buddy->name : buddy->nick) + QLatin1Char(')');
}

ChatView *TransferRouter::viewOf(const ChatSession *chat) const
{
    if (!chat) {
        return nullptr;
    }
    // This is a linear search over the open views. It returns null once the conversation's view
    // has been closed.
    const QList<ChatView *> views = m_pChats->chatList()->views();
    for (ChatView *view : views) {
        if (view->session() == chat) {
            return view;
        }
    }
    return nullptr;
}

void TransferRouter::transferAdded(SendFileInfo *info)
{
    FileTransfer *window = ensureWindow();
    // The first transfer added creates the window and shows it.
    window->addTransfer(info->id, peerText(info->peerId), info->fileName(), info->fileSize, info->sending);
    // The folder of the file sent, or the one the received file goes to.
    window->setFolder(info->id, info->sending ? QFileInfo(info->filePath).absolutePath() : m_pManager->downloadDirectory());
    if (window->isHidden()) {
        window->show();
    }
}

void TransferRouter::transferUpdated(SendFileInfo *info)
{
    // Progress is drawn only in the Transferring state and only once the window exists. Updates
    // that arrive earlier are dropped.
    if (m_pTransferWindow && info->state == SendFileInfo::State::Transferring) {
        m_pTransferWindow->updateProgress(info->id, info->bytesDone, info->fileSize);
    }
}

void TransferRouter::transferEnded(SendFileInfo *info)
{
    // ensureWindow is used rather than the member, so none of the cases below can meet a null
    // window.
    FileTransfer *window = ensureWindow();
    ChatView *chat = viewOf(info->chat);
    switch (info->state) {
    case SendFileInfo::State::Finished:
        window->transferFinished(info->id);
        // For a received file, the folder row is set again from the actual local path. This
        // replaces the download directory that transferAdded put there.
        if (!info->sending) {
            window->setFolder(info->id, QFileInfo(info->localPath).absolutePath());
        }
        if (chat) {
            chat->notifyTransferFinished(info);
        }
        // Only a finished transfer is announced. A null alerts pointer, never set or already
        // destroyed, means the window alone reports it.
        if (m_pAlerts) {
            m_pAlerts->transferDone(info->peerId, info->fileName());
        }
        break;
    case SendFileInfo::State::Cancelled:
        // The peer's own notice already says it in the conversation.
        if (chat && !info->cancelledByPeer) {
            chat->notifyTransferCancelled();
        }
        // The window is told whether the peer cancelled, in every case. The conversation is told
        // only when the peer did not cancel.
        window->transferCancelled(info->id, info->cancelledByPeer);
        break;
    case SendFileInfo::State::Failed:
        window->transferFailed(info->id, info->error);
        if (chat) {
            chat->notifyTransferFailed(info);
        }
        break;
    // Any other state is ignored here.
    default:
        break;
    }
}

void TransferRouter::setAlerts(DesktopAlerts *alerts)
{
    m_pAlerts = alerts;
}

void TransferRouter::openFolder(const QString &folder)
{
    // A folder that cannot be opened is only logged. The user is given no message.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        qCDebug(KZEMVIK_APP) << "the folder could not be opened:" << folder;
    }
}

void TransferRouter::slotMenuSendFile()
{
    QList<Buddy *> buddies;
    if (m_pView) {
        // The first element of each selected row is used as a handle. Offline buddies and repeated
        // rows are dropped, so each buddy is asked once.
        const QList<QPair<QString, QString>> rows = m_pView->selectedBuddyRows();
        for (const auto &row : rows) {
            Buddy *buddy = m_pSession->contacts()->buddyByHandle(row.first);
            if (buddy && Status::isOnline(buddy->status) && !buddies.contains(buddy)) {
                buddies.append(buddy);
            }
        }
    }
    // With no online buddy selected, the user only gets a message box and nothing is sent.
    if (buddies.isEmpty()) {
        MessageBoxes::instance()->information(m_pWindow,
                                              QStringLiteral("파일을 보낼 친구를 선택해 주세요. 접속 중인 친구에게만 보낼 수 있습니다."),
                                              QStringLiteral("파일 보내기"));
        return;
    }
    for (Buddy *buddy : qAsConst(buddies)) {
        // A conversation is started first and then looked up by login ID. A buddy whose view
        // cannot be found is skipped without a message.
        m_pChats->startChat(buddy);
        if (ChatView *chat = m_pChats->chatList()->findChatByParticipant(buddy->loginId)) {
            chat->slotSendFile();
        }
    }
}
