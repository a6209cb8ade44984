// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "peerlink.h"
#include "sendfileinfo.h"
#include "sessionevents.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class ChatSession;
class ClientSession;
class QTcpServer;
class ZemvikDPConnection;

//! The file transfers of a session. Files offered and accepted in conversations become transfer
//! records here; the receiver announces where it listens ("REQC NEW"), the sender connects and
//! answers with its own address ("REQC RES"); when no direct connection is up within 5 seconds
//! the receiver asks the service for a relay ("REFR") and both sides meet there ("REQC FR").
//! Received files go to the download folder under a temporary name until they are complete; a
//! partial file left by an interrupted attempt is continued when the same file is accepted again.
class TransferManager : public QObject
{
    Q_OBJECT
public:
    //! How the manager reaches the other side through the service.
    struct Signalling {
        std::function<QString()> ownId;
        //! Our member number, the first part of every request key.
        std::function<QString()> cmn;
        //! The address peers are told to connect to, without the port.
        std::function<QString()> localAddress;
        //! Sends a client-to-client payload ("REQC ..." with its CR LF); false when it cannot go out.
        std::function<bool(const QString &peerId, const QString &payload)> sendPayload;
        //! Asks for a relay towards peerId; the request's number, or -1 (no relay to be had).
        std::function<int(const QString &peerId)> requestRelay;
    };

    //! The first number of the request keys, counted on for the life of the manager.
    static constexpr int FirstRequestNumber = 7826;
    //! Greetings from strangers that may wait at once on the listening port.
    static constexpr int MaxUnboundLinks = 16;
    //! How long the relay may take, from the request to the peer's arrival there.
    static constexpr int DefaultRelayWaitMs = 60000;
    //! Request keys remembered per peer.
    static constexpr int MaxKeysPerPeer = 64;

    explicit TransferManager(QObject *parent = nullptr);
    ~TransferManager() override;

    void setSignalling(const Signalling &signalling);
    //! Speaks through a session connection: payloads as "CTOC", relay requests as "REFR" with the
    //! connection's own numbers, and takes its "REQC" requests, "REFR" answers and errors.
    void attachConnection(ZemvikDPConnection *connection, const std::function<QString()> &ownId, const std::function<QString()> &cmn);
    //! The same for the signed-in session; a user logout cancels what is still open.
    void attachSession(ClientSession *session);
    //! Follows a conversation: the files offered and accepted there, and the peer's refusals and
    //! cancellations.
    void watchChat(ChatSession *chat);

    //! Where received files go; by default the configured download folder ("Down_Path").
    void setDownloadDirectory(const std::function<QString()> &directory);
    //! The port to listen on first ("P2P_Port" unless set here); 0 listens on any free port.
    void setListenPort(int port);
    void setListenAddress(const QHostAddress &address);
    //! Whether peers may connect to us and we to them ("P2P_Direct" unless set here); without,
    //! every file goes through the relay.
    void setDirectConnections(bool on);
    //! Time to wait for a direct connection before the relay is asked (5 s), and for the relay.
    void setTimeouts(int directMs, int relayMs);
    //! Peer-given addresses we may connect to; all by default.
    void setAddressFilter(const std::function<bool(const QHostAddress &)> &filter);

    //! A file the user offered; the record becomes ours.
    void addOutgoing(SendFileInfo *info);
    //! A file the user accepted; the peer is told where to connect. The record becomes ours.
    void acceptIncoming(SendFileInfo *info);
    //! The user stops a transfer: the peer is told, a partial received file is removed.
    void cancel(int id);
    //! The peer cancelled the file it offered us or we offered it (a partial file stays for later).
    void peerCancelled(const QString &peerId, const QString &cookie);
    //! The peer declined a file we offered.
    void peerDeclined(const QString &peerId, const QString &cookie);
    //! Stops every transfer that has not ended.
    void cancelAll();

    QList<SendFileInfo *> transfers() const;
    SendFileInfo *transfer(int id) const;
    //! Where received files go now.
    QString downloadDirectory() const;
    //! The port we listen on, 0 when we do not.
    quint16 listeningPort() const;
    int linkCount() const;

public Q_SLOTS:
    void handleRequest(const FileRequest &request);
    void handleRelayAnswer(const RelayAddress &relay);
    void handleServerError(const ServerError &error);

Q_SIGNALS:
    void transferAdded(SendFileInfo *info);
    //! State or progress changed (progress at most about ten times a second).
    void transferUpdated(SendFileInfo *info);
    //! Finished, cancelled or failed; the state and error say which.
    void transferEnded(SendFileInfo *info);
    //! Peer lines for the network log.
    void OutgoingMessage(const QString &text);
    void IncomingMessage(const QString &text);

private:
    PeerLink *newLink();
    void connectLink(PeerLink *link, const QString &host, quint16 port);
    void acceptConnections();
    bool ensureListening();
    void maybeStopListening();
    QString announcedAddress();
    bool directAllowed() const;
    bool allowedHost(const QString &host) const;
    void sendRequest(const QString &peerId, const QString &kind, const QString &rest);

    void requestNew(const FileRequest &request);
    void requestAnswered(const FileRequest &request);
    void relayOffered(const FileRequest &request);
    void onAthc(PeerLink *link, const QStringList &fields);
    void onAthcAnswered(PeerLink *link);
    void onFrinAnswered(PeerLink *link);
    void onAccept(PeerLink *link, const QString &fileId);
    void onProgress(PeerLink *link, qint64 position);
    void onLinkFinished(PeerLink *link);
    void onLinkFailed(PeerLink *link, PeerLink::Failure failure, const QString &detail);
    void onTimeout(SendFileInfo *info);

    void bindSending(SendFileInfo *info, PeerLink *link);
    void bindReceiving(SendFileInfo *info, PeerLink *link);
    void completeReceiving(SendFileInfo *info);
    void end(SendFileInfo *info, int state, const QString &error = QString());
    void closeLinksFor(SendFileInfo *info, PeerLink *except = nullptr);
    void removePartial(SendFileInfo *info);
    void takeRecord(SendFileInfo *info);
    bool hasOpenOutgoing(const QString &peerId) const;
    SendFileInfo *findWaitingIncoming(const QString &peerId, const QString &requestKey) const;

    Signalling m_signalling;
    std::function<QString()> m_downloadDirectory;
    std::function<bool(const QHostAddress &)> m_addressFilter;
    QList<SendFileInfo *> m_records;
    QList<PeerLink *> m_links;
    QHash<QString, QSet<QString>> m_peerKeys; //!< request keys each peer sent us, by lower-case ID
    QSet<ChatSession *> m_chats;
    QTcpServer *m_pServer = nullptr;
    QHostAddress m_listenAddress = QHostAddress::Any;
    int m_listenPort = -1; //!< -1: the configured one
    int m_direct = -1; //!< -1: as configured
    int m_directMs = SendFileInfo::P2PTimeoutMs;
    int m_relayMs = DefaultRelayWaitMs;
    int m_requestNumber = FirstRequestNumber;
    QElapsedTimer m_clock;
    QHash<int, qint64> m_lastUpdate;
    //! Transfers whose connection dropped; a cancellation notice may still explain it.
    QSet<int> m_interrupted;
};
