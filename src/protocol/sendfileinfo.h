// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ChatSession;
class PeerLink;
class QTimer;

//! One file offered or accepted in a chat; filled and driven by the transfer manager, shown by the
//! transfer window. Fields are written directly by those owners.
class SendFileInfo : public QObject
{
    Q_OBJECT
public:
    //! Where a transfer stands; the last three are final.
    enum class State {
        Waiting, //!< offered or accepted, no peer connection yet
        Transferring, //!< a peer connection carries the file
        Finished,
        Cancelled, //!< by the user, or by the peer (cancelledByPeer)
        Failed, //!< error says why
    };
    Q_ENUM(State)

    //! A file offered in a chat (sender: the local path; receiver: the offered name).
    SendFileInfo(const QString &firstId, const QString &peerId, const QString &filePath, quint32 fileSize, QObject *parent = nullptr);
    //! A relay request for a transfer this client has no record of.
    SendFileInfo(const QString &firstId, const QString &peerId, const QString &cookie, const QString &relayKey, QObject *parent = nullptr);
    ~SendFileInfo() override;

    //! Time to wait for a direct peer connection before the relay is used.
    static constexpr int P2PTimeoutMs = 5000;

    //! The single-shot wait timer "timer", created on first use; firing emits P2PTimeout.
    QTimer *timer();

    //! Percent of the file that has arrived or gone out, counted in 64 bits; an empty file is at
    //! 100 once finished and at 0 before.
    int percent() const;
    //! The file's name without any directory.
    QString fileName() const;
    bool isFinal() const;

    int id = 0; //!< the manager's number for this transfer, unique in the process
    int chunkCount = 0;
    bool connected = false;
    bool sending = false;
    QString firstId;
    QString peerId;
    QString filePath;
    quint32 fileSize = 0;
    //! Where the receiver asked to start: the size of a partial file kept from an earlier attempt.
    qint64 startOffset = 0;
    //! How far into the file the transfer has come (the start offset included).
    qint64 bytesDone = 0;
    QString fileId; //!< the offer's identifier in the chat; the receiver names it in "ACCEPT"
    QString cookie; //!< the offer's identifier in the chat's "WHSP FILE" lines
    QString requestKey; //!< the key of the "REQC" exchange that belongs to this transfer
    QString relayKey;
    //! The peer connection in use; not owned, may go first.
    QPointer<PeerLink> link;
    bool relayRequested = false;
    int relayTid = -1;
    QString relayHost;
    int relayPort = 0;
    bool cancelled = false;
    bool cancelledByPeer = false;
    State state = State::Waiting;
    //! Why a failed or cancelled transfer ended, for the user.
    QString error;
    //! Receiver: where the bytes are (the temporary file while running, the final file once done).
    QString localPath;
    //! The conversation the file was offered or accepted in; it may close first.
    QPointer<ChatSession> chat;

Q_SIGNALS:
    void P2PTimeout(SendFileInfo *info);

public Q_SLOTS:
    void slotP2PTimeout();

private:
    QTimer *m_pTimer = nullptr;
};
