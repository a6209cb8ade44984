// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "lineframer.h"
#include "servicestore.h"
#include "sessionendpoint.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ChatSession;
class LineChannel;
class SendFileInfo;
class TransferManager;
class QTimer;
class SessionServer;

//! A scripted buddy: a demo account kept signed in without any client, so that a newcomer's
//! list shows people online who now and then change their status.
class Bot : public QObject, public SessionEndpoint
{
    Q_OBJECT
public:
    static constexpr int MinStatusIntervalMs = 20000;
    static constexpr int MaxStatusIntervalMs = 60000;
    //! After a real client took the account over and left again, the bot comes back after this long.
    static constexpr int ResumeDelayMs = 30000;

    Bot(const StoredAccount &account, SessionServer *server, QObject *parent = nullptr);
    ~Bot() override;

    QString loginId() const;
    bool isSignedIn() const;
    //! Signs in and goes online.
    void start();
    void stop();

    //! Most chats a bot keeps open at once; further invitations are ignored.
    static constexpr int MaxChats = 8;
    //! How long the bot "reads" before it types, and types before it answers.
    void setChatDelays(int typingMs, int replyMs);
    //! Conversations the bot is in.
    int chatCount() const;

    //! How long the bot "thinks" before it accepts a buddy request.
    static constexpr int RequestReplyDelayMs = 1500;
    void setRequestReplyDelay(int milliseconds);
    //! How long the bot takes before it answers a memo.
    static constexpr int MemoReplyDelayMs = 4000;
    void setMemoReplyDelay(int milliseconds);
    //! Largest file a bot accepts.
    static constexpr qint64 MaxReceivedFileBytes = 64 * 1024 * 1024;
    //! Where the bot keeps the files it receives ("received/") and the ones it offers back
    //! ("sent/"); without one it declines every file.
    void setFileDirectory(const QString &directory);
    QString fileDirectory() const;
    TransferManager *transfers() const;

    void deliver(const QByteArray &bytes) override;
    void kill() override;
    bool receivesInstantly() const override;

protected:
    //! A client-to-client message (chat invitation, memo, file request) for this bot.
    //! This is where the bot learns to chat; for now it only notes what arrived.
    virtual void handleClientMessage(const QString &senderId, const QByteArray &payload);
    //! Any other line the session server sends to the bot (presence, notices).
    virtual void handleLine(const QStringList &fields);
    //! Sends a client-to-client payload (an "INCK", a memo's "IMSG" block) to a signed-in member,
    //! as a client's "CTOC" would; false when they are not reachable.
    bool sendClientMessage(const QString &recipientId, const QByteArray &payload);

private:
    void scheduleStatusChange();
    void changeStatus();
    //! Accepts a chat invitation: enters the switchboard and answers what is said there.
    void joinChat(const QString &inviterId, const QStringList &fields);
    void answer(ChatSession *chat, const QString &text);
    //! loginId belongs to another scripted buddy.
    bool isBot(const QString &loginId) const;
    void endChat(ChatSession *chat);
    //! A file arrived: the bot offers back a note that names it with its size and checksum.
    void transferEnded(SendFileInfo *info);
    void onFrame(const LineFramer::Frame &frame);
    //! Accepts a buddy request after a while: a scripted buddy never says no.
    void acceptRequestLater(const QString &requesterId);
    void acceptRequest(const QString &requesterId);
    //! A memo arrived: a short answer memo follows after a while (never to another bot).
    void answerMemo(const QString &senderId, const QByteArray &payload);
    //! Sends a memo through the service, as a client's "CMSG" would; false when nobody took it.
    bool sendMemo(const QString &recipientId, const QString &text);
    //! The memo the demo data asked this bot to leave for somebody who is not signed in.
    void sendAwayMemo();

    StoredAccount m_account;
    QPointer<SessionServer> m_pServer;
    QTimer *m_pStatusTimer;
    LineChannel *m_pChannel; //!< cuts what the server delivers in-process; no socket
    bool m_signedIn = false;
    bool m_stopped = true;
    QList<QPointer<ChatSession>> m_chats;
    int m_typingDelayMs = 800;
    int m_replyDelayMs = 1800;
    int m_requestReplyDelayMs = RequestReplyDelayMs;
    int m_memoReplyDelayMs = MemoReplyDelayMs;
    TransferManager *m_pTransfers;
    QString m_fileDirectory;
};
