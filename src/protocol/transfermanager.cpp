// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "transfermanager.h"

#include "account.h"
#include "chatsession.h"
#include "clientsession.h"
#include "protocol_debug.h"
#include "settings.h"
#include "transfernames.h"
#include "zemvikdpconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

namespace
{
//! Transfers are numbered across the process, so a window showing several managers' records
//! (never the case in the program, but in tests) still finds each one.
std::atomic<int> s_lastId{0};
//! Progress reaches the windows at most this often per transfer.
constexpr qint64 UpdateIntervalMs = 100;
//! The longest request key or relay key taken from a peer.
constexpr int MaxKeyLength = 128;

// Every peer lookup compares IDs without regard to case. m_peerKeys is keyed by the lowercased ID
// so that it agrees.
bool sameId(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

//! "host:port" as a peer writes it; the port after the last colon.
bool splitAddress(const QString &text, QString *host, quint16 *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    // A non-numeric or empty port fails toUInt. Port 0 and ports above 65535 are refused too.
    if (!ok || value == 0 || value > 65535) {
        return false;
    }
    *host = text.left(colon);
    *port = quint16(value);
    return true;
}

bool isKey(const QString &key)
{
    // Refuses empty keys and keys longer than MaxKeyLength (128 characters).
    return !key.isEmpty() && key.size() <= MaxKeyLength;
}

QString failureText(PeerLink::Failure failure, bool sending, const QString &detail)
{
    // Closed and Local fall through to the generic text after the switch. There, as for
    // EndedEarly, the sending flag picks one of two wordings.
    switch (failure) {
    case PeerLink::Failure::Protocol:
        return QStringLiteral("상대방이 잘못된 데이터를 보냈습니다.");
    case PeerLink::Failure::EndedEarly:
        return sending ? QStringLiteral("상대방이 파일을 끝까지 받지 않았습니다.") : QStringLiteral("상대방이 파일을 끝까지 보내지 않았습니다.");
    case PeerLink::Failure::Write:
        return QStringLiteral("파일을 저장하지 못했습니다: ") + detail;
    case PeerLink::Failure::Read:
        return QStringLiteral("보낼 파일을 읽지 못했습니다: ") + detail;
    case PeerLink::Failure::Closed:
    case PeerLink::Failure::Local:
        break;
    }
    return sending ? QStringLiteral("연결이 끊어졌습니다.") : QStringLiteral("연결이 끊어졌습니다. 같은 파일을 다시 받으면 이어서 받습니다.");
}
}

TransferManager::TransferManager(QObject *parent)
    : QObject(parent)
{
    // Registered so that SendFileInfo pointers can travel through queued signals and QVariant.
    qRegisterMetaType<SendFileInfo *>();
    // The elapsed clock behind the progress throttle in onProgress.
    m_clock.start();
}

TransferManager::~TransferManager()
{
    // Links report to us while they close: they go first, without a word.
    for (PeerLink *link : qAsConst(m_links)) {
        // Disconnected first, so the failure or finish notices a closing link sends do not reach
        // handlers that edit m_links while this loop runs.
        link->disconnect(this);
        delete link;
    }
    m_links.clear();
}

void TransferManager::setSignalling(const Signalling &signalling)
{
    m_signalling = signalling;
}

void TransferManager::attachConnection(ZemvikDPConnection *connection, const std::function<QString()> &ownId, const std::function<QString()> &cmn)
{
    // The QPointer lets each lambda return an empty address, false or -1 once the connection
    // object is gone, instead of touching it.
    const QPointer<ZemvikDPConnection> dp(connection);
    Signalling s;
    s.ownId = ownId;
    s.cmn = cmn;
    s.localAddress = [dp] {
        return dp ? dp->getLocalIp() : QString();
    };
    s.sendPayload = [dp](const QString &peerId, const QString &payload) {
        // False makes acceptIncoming fail the transfer at once.
        if (!dp || !dp->isConnected()) {
            return false;
        }
        dp->sendClientPayload(peerId, payload);
        return true;
    };
    s.requestRelay = [dp](const QString &peerId) {
        if (!dp || !dp->isConnected()) {
            return -1;
        }
        // This transaction number is what handleRelayAnswer and handleServerError later match
        // against relayTid.
        const int tid = dp->nextTrid();
        dp->writeLine(QStringLiteral("REFR "), QString::number(tid) + QLatin1Char(' ') + peerId + QStringLiteral("\r\n"));
        return tid;
    };
    setSignalling(s);
    connect(connection, &ZemvikDPConnection::fileRequest, this, &TransferManager::handleRequest);
    connect(connection, &ZemvikDPConnection::receivedREFR, this, &TransferManager::handleRelayAnswer);
    connect(connection, &ZemvikDPConnection::serverError, this, &TransferManager::handleServerError);
}

void TransferManager::attachSession(ClientSession *session)
{
    CurrentAccount *account = session->account();
    attachConnection(
        session->connection(),
        [account] {
            return account->loginID();
        },
        [account] {
            return account->cmn;
        });
    connect(session, &ClientSession::signedOut, this, [this](bool userLogout) {
        // Only a logout by the user cancels transfers. Other sign-outs leave them running or
        // waiting.
        if (userLogout) {
            cancelAll();
        }
    });
}

void TransferManager::watchChat(ChatSession *chat)
{
    // A chat is connected only once. Otherwise every offer would arrive twice.
    if (!chat || m_chats.contains(chat)) {
        return;
    }
    m_chats.insert(chat);
    // m_chats holds plain pointers, so an entry leaves when its chat is destroyed, and a later
    // object at the same address can be watched.
    connect(chat, &QObject::destroyed, this, [this, chat] {
        m_chats.remove(chat);
    });
    connect(chat, &ChatSession::sendFile, this, [this, chat](SendFileInfo *info) {
        info->chat = chat;
        addOutgoing(info);
    });
    connect(chat, &ChatSession::sendRECQNEW, this, [this](ChatSession *from, SendFileInfo *info) {
        info->chat = from;
        acceptIncoming(info);
    });
    // "WHSP n sender FILE NACK%091%09name|size|cookie": the first file of the refused offer.
    connect(chat, &ChatSession::cancelReceive, this, [this](const QStringList &fields) {
        // Field 4 is split on "%09". Its third element is "name|size|cookie", so the cookie is the
        // third '|' part. Any missing piece becomes an empty string through value().
        const QStringList elements = fields.value(4).split(QStringLiteral("%09"), Qt::SkipEmptyParts);
        peerDeclined(fields.value(2), elements.value(2).split(QLatin1Char('|')).value(2));
    });
    // "WHSP n sender FILE CANCEL%091%09cookie".
    connect(chat, &ChatSession::cancelReceiveAll, this, [this](const QStringList &fields) {
        // Here the third "%09" element is the cookie itself.
        const QStringList elements = fields.value(4).split(QStringLiteral("%09"), Qt::SkipEmptyParts);
        peerCancelled(fields.value(2), elements.value(2));
    });
}

void TransferManager::setDownloadDirectory(const std::function<QString()> &directory)
{
    m_downloadDirectory = directory;
}

void TransferManager::setListenPort(int port)
{
    m_listenPort = port;
}

void TransferManager::setListenAddress(const QHostAddress &address)
{
    m_listenAddress = address;
}

void TransferManager::setDirectConnections(bool on)
{
    // Once this is set, m_direct is 0 or 1. directAllowed() consults the settings only while it is
    // negative.
    m_direct = on ? 1 : 0;
}

void TransferManager::setTimeouts(int directMs, int relayMs)
{
    // Both waits are at least 1 ms, so no timer starts with zero or a negative interval.
    m_directMs = qMax(1, directMs);
    m_relayMs = qMax(1, relayMs);
}

void TransferManager::setAddressFilter(const std::function<bool(const QHostAddress &)> &filter)
{
    m_addressFilter = filter;
}

bool TransferManager::directAllowed() const
{
    return m_direct < 0 ? Settings::p2pDirect() : m_direct == 1;
}

bool TransferManager::allowedHost(const QString &host) const
{
    if (!m_addressFilter) {
        return true;
    }
    // With a filter set, a host that is not a literal address (a name, for instance) is refused.
    // Without a filter every host passes.
    const QHostAddress address(host);
    return !address.isNull() && m_addressFilter(address);
}

QString TransferManager::downloadDirectory() const
{
    // A directory function set through setDownloadDirectory overrides the settings.
    return m_downloadDirectory ? m_downloadDirectory() : Settings::checkedDownPath();
}

QList<SendFileInfo *> TransferManager::transfers() const
{
    return m_records;
}

SendFileInfo *TransferManager::transfer(int id) const
{
    for (SendFileInfo *info : m_records) {
        if (info->id == id) {
            return info;
        }
    }
    return nullptr;
}

quint16 TransferManager::listeningPort() const
{
    // Returns 0 whenever the server does not exist or is not listening.
    return m_pServer && m_pServer->isListening() ? m_pServer->serverPort() : 0;
}

int TransferManager::linkCount() const
{
    return m_links.size();
}

// ---- records ----------------------------------------------------------------------------------

void TransferManager::takeRecord(SendFileInfo *info)
{
    // The manager becomes the parent, so records live as long as the manager unless removed.
    info->setParent(this);
    // The pre-increment on the process-wide atomic makes ids start at 1 and never repeat, even
    // across managers.
    info->id = ++s_lastId;
    info->state = SendFileInfo::State::Waiting;
    // A record without its own fileId is matched in onAccept by its cookie.
    if (info->fileId.isEmpty()) {
        info->fileId = info->cookie;
    }
    m_records.append(info);
    // The record's timer reaches onTimeout through its P2PTimeout signal.
    connect(info, &SendFileInfo::P2PTimeout, this, &TransferManager::onTimeout);
}

void TransferManager::addOutgoing(SendFileInfo *info)
{
    // A record that is already held is not numbered or announced twice.
    if (!info || m_records.contains(info)) {
        return;
    }
    info->sending = true;
    takeRecord(info);
    Q_EMIT transferAdded(info);
}

void TransferManager::acceptIncoming(SendFileInfo *info)
{
    if (!info || m_records.contains(info)) {
        return;
    }
    info->sending = false;
    // The offered name is made safe before any path on disk is built from it.
    info->filePath = TransferNames::safeFileName(info->filePath);
    takeRecord(info);
    const QString cmn = m_signalling.cmn ? m_signalling.cmn() : QString();
    // The request key is "cmn:n", with n counted per manager. For example, member "abc" accepting
    // a third file sends "abc:2". The sender must echo this key in RES and ATHC.
    info->requestKey = cmn + QLatin1Char(':') + QString::number(m_requestNumber++);
    Q_EMIT transferAdded(info);
    // Only the peer who offered the file hears where to find us, once.
    const QString payload = QStringLiteral("REQC NEW %1 %2\r\n").arg(announcedAddress(), info->requestKey);
    // If the offering peer cannot be told, the transfer fails at once instead of waiting for
    // nothing.
    if (!m_signalling.sendPayload || !m_signalling.sendPayload(info->peerId, payload)) {
        end(info, int(SendFileInfo::State::Failed), QStringLiteral("상대방에게 수락을 알리지 못했습니다."));
        return;
    }
    // The first wait uses the direct timeout. onTimeout later restarts the timer with the relay
    // timeout.
    info->timer()->setInterval(m_directMs);
    if (directAllowed()) {
        info->timer()->start();
    } else {
        // Without direct connections there is nothing to wait for.
        QTimer::singleShot(0, info, [this, info] {
            onTimeout(info);
        });
    }
}

void TransferManager::cancel(int id)
{
    SendFileInfo *info = transfer(id);
    // Unknown ids and transfers that have already ended are left alone.
    if (!info || info->isFinal()) {
        return;
    }
    info->cancelled = true;
    if (info->chat) {
        // If the chat has closed, the peer hears no cancel notice from here.
        info->chat->sendFileCancel(info->cookie, info->peerId);
    }
    // end() closes the links before the partial file is removed, so nothing writes to it
    // afterwards.
    end(info, int(SendFileInfo::State::Cancelled));
    // The connection is closed now: what it received so far goes.
    if (!info->sending) {
        // A cancelled download keeps no partial file, so receiving the same file later starts from
        // zero.
        removePartial(info);
    }
}

void TransferManager::peerCancelled(const QString &peerId, const QString &cookie)
{
    // Iterates over a copy, because end() emits signals whose handlers may change m_records.
    const QList<SendFileInfo *> records = m_records;
    for (SendFileInfo *info : records) {
        if (info->cookie != cookie || !sameId(info->peerId, peerId)) {
            continue;
        }
        info->cancelled = true;
        info->cancelledByPeer = true;
        const QString why = QStringLiteral("상대방이 파일전송을 취소하였습니다.");
        // A notice for a record that has already ended changes nothing, unless the record was
        // marked as interrupted.
        if (!info->isFinal()) {
            end(info, int(SendFileInfo::State::Cancelled), why);
        } else if (m_interrupted.remove(info->id)) {
            // The connection dropped just before the notice came: that was the peer stopping it.
            info->state = SendFileInfo::State::Cancelled;
            // onLinkFailed marked the id when the connection closed. The notice turns that failed
            // record into a cancelled one only once, since remove() takes the mark away.
            info->error = why;
            Q_EMIT transferEnded(info);
        }
    }
}

void TransferManager::peerDeclined(const QString &peerId, const QString &cookie)
{
    const QList<SendFileInfo *> records = m_records;
    for (SendFileInfo *info : records) {
        // Only offers of ours that are still open can be declined.
        if (info->sending && !info->isFinal() && info->cookie == cookie && sameId(info->peerId, peerId)) {
            info->cancelled = true;
            info->cancelledByPeer = true;
            end(info, int(SendFileInfo::State::Cancelled), QStringLiteral("상대방이 파일 받기를 거절하였습니다."));
        }
    }
}

void TransferManager::cancelAll()
{
    const QList<SendFileInfo *> records = m_records;
    for (SendFileInfo *info : records) {
        // cancel() skips records that have already ended, so calling this repeatedly does nothing
        // more.
        cancel(info->id);
    }
}

void TransferManager::end(SendFileInfo *info, int state, const QString &error)
{
    // A record ends only once. Later calls return here, so the first outcome stands.
    if (info->isFinal()) {
        return;
    }
    info->state = SendFileInfo::State(state);
    info->error = error;
    // Stopping the timer keeps a pending timeout from asking for a relay for an ended transfer.
    info->timer()->stop();
    closeLinksFor(info);
    // Drops the throttle timestamp, since no further progress is reported for this record.
    m_lastUpdate.remove(info->id);
    qCDebug(KZEMVIK_PROTOCOL) << "transfer" << info->id << "ended:" << info->state << error;
    Q_EMIT transferEnded(info);
    // When the last open offer to a peer ends, its request keys are forgotten. Later REQC FR or
    // ATHC lines with those keys then match nothing.
    if (info->sending && !hasOpenOutgoing(info->peerId)) {
        m_peerKeys.remove(info->peerId.toLower());
    }
    // The server stops once no record is waiting.
    maybeStopListening();
}

void TransferManager::closeLinksFor(SendFileInfo *info, PeerLink *except)
{
    const QList<PeerLink *> links = m_links;
    for (PeerLink *link : links) {
        // Closes links bound to the record and links made on its behalf. except spares the one
        // that won.
        if (link != except && (link->record() == info || link->target() == info)) {
            link->close();
        }
    }
}

void TransferManager::removePartial(SendFileInfo *info)
{
    // Finished files are kept, and a sender's source path is never touched.
    if (!info->sending && !info->localPath.isEmpty() && info->state != SendFileInfo::State::Finished) {
        QFile::remove(info->localPath);
        info->localPath.clear();
    }
}

bool TransferManager::hasOpenOutgoing(const QString &peerId) const
{
    for (const SendFileInfo *info : m_records) {
        // Only Waiting counts. An offer that is already transferring no longer lets the peer make
        // new requests.
        if (info->sending && info->state == SendFileInfo::State::Waiting && sameId(info->peerId, peerId)) {
            return true;
        }
    }
    return false;
}

SendFileInfo *TransferManager::findWaitingIncoming(const QString &peerId, const QString &requestKey) const
{
    for (SendFileInfo *info : m_records) {
        // Only an unconnected, waiting download with the exact request key and the right peer
        // matches.
        if (!info->sending && info->state == SendFileInfo::State::Waiting && !info->connected && info->requestKey == requestKey
            && sameId(info->peerId, peerId)) {
            return info;
        }
    }
    return nullptr;
}

// ---- listening --------------------------------------------------------------------------------

bool TransferManager::ensureListening()
{
    // When direct connections are off, no server is created.
    if (!directAllowed()) {
        return false;
    }
    if (m_pServer && m_pServer->isListening()) {
        return true;
    }
    if (!m_pServer) {
        m_pServer = new QTcpServer(this);
        // The pending-connection limit equals the cap on unbound incoming links used in
        // acceptConnections.
        m_pServer->setMaxPendingConnections(MaxUnboundLinks);
        connect(m_pServer, &QTcpServer::newConnection, this, &TransferManager::acceptConnections);
    }
    // A negative listen port defers to the settings. Port 0 or a port out of range skips straight
    // to the fallback.
    const int port = m_listenPort >= 0 ? m_listenPort : Settings::p2pPort();
    if (port > 0 && port <= 65535 && m_pServer->listen(m_listenAddress, quint16(port))) {
        return true;
    }
    // The port is taken (another client on this machine, the bundled service): any free one will
    // do, since the peer is told which.
    if (m_pServer->listen(m_listenAddress, 0)) {
        qCDebug(KZEMVIK_PROTOCOL) << "file transfers listen on port" << m_pServer->serverPort() << "instead of" << port;
        return true;
    }
    qCWarning(KZEMVIK_PROTOCOL) << "file transfers cannot listen:" << m_pServer->errorString();
    return false;
}

void TransferManager::maybeStopListening()
{
    // Any waiting record keeps the server open.
    for (const SendFileInfo *info : qAsConst(m_records)) {
        if (info->state == SendFileInfo::State::Waiting) {
            return;
        }
    }
    if (m_pServer) {
        m_pServer->close();
    }
    // Nobody is expected any more: greetings still waiting go too.
    const QList<PeerLink *> links = m_links;
    for (PeerLink *link : links) {
        // Links already bound to a transfer keep running. Only those still waiting for a greeting
        // close.
        if (!link->isBound()) {
            link->close();
        }
    }
}

QString TransferManager::announcedAddress()
{
    const QString ip = m_signalling.localAddress ? m_signalling.localAddress() : QString();
    // Announcing the address starts the server as a side effect when direct connections are
    // allowed.
    const quint16 port = ensureListening() ? m_pServer->serverPort() : 0;
    return (ip.isEmpty() ? QStringLiteral("0.0.0.0") : ip) + QLatin1Char(':') + QString::number(port);
}

void TransferManager::acceptConnections()
{
    while (QTcpSocket *socket = m_pServer->nextPendingConnection()) {
        // Counted again for each socket, so in a burst every socket beyond MaxUnboundLinks unbound
        // links is aborted.
        int unbound = 0;
        for (const PeerLink *link : qAsConst(m_links)) {
            unbound += link->isIncoming() && !link->isBound() ? 1 : 0;
        }
        if (unbound >= MaxUnboundLinks) {
            // A refused socket never becomes a link. It is aborted and deleted from the event
            // loop.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        PeerLink *link = newLink();
        // An accepted link has no peer or record yet. onAthc assigns them from the greeting.
        link->attach(socket);
    }
}

PeerLink *TransferManager::newLink()
{
    // The manager parents the link. It stays in m_links until onLinkFinished or onLinkFailed
    // removes it.
    auto *link = new PeerLink(this);
    m_links.append(link);
    // Each lambda captures its link, so every handler knows which connection spoke.
    connect(link, &PeerLink::athcReceived, this, [this, link](const QStringList &fields) {
        onAthc(link, fields);
    });
    connect(link, &PeerLink::athcAnswered, this, [this, link] {
        onAthcAnswered(link);
    });
    connect(link, &PeerLink::frinAnswered, this, [this, link] {
        onFrinAnswered(link);
    });
    connect(link, &PeerLink::acceptReceived, this, [this, link](const QString &fileId) {
        onAccept(link, fileId);
    });
    connect(link, &PeerLink::progress, this, [this, link](qint64 position) {
        onProgress(link, position);
    });
    connect(link, &PeerLink::finished, this, [this, link] {
        onLinkFinished(link);
    });
    connect(link, &PeerLink::failed, this, [this, link](PeerLink::Failure failure, const QString &detail) {
        onLinkFailed(link, failure, detail);
    });
    // The protocol lines a link writes and reads are passed on as log messages tagged "[ P2P ]".
    connect(link, &PeerLink::lineSent, this, [this](const QString &line) {
        Q_EMIT OutgoingMessage(QStringLiteral("[ P2P ] {") + line + QLatin1Char('}'));
    });
    connect(link, &PeerLink::lineReceived, this, [this](const QString &line) {
        Q_EMIT IncomingMessage(QStringLiteral("[ P2P ] {") + line + QLatin1Char('}'));
    });
    return link;
}

void TransferManager::connectLink(PeerLink *link, const QString &host, quint16 port)
{
    link->connectTo(host, port);
}

// ---- requests through the service -------------------------------------------------------------

void TransferManager::sendRequest(const QString &peerId, const QString &kind, const QString &rest)
{
    // Without a sendPayload function, requests are dropped without a word.
    if (m_signalling.sendPayload) {
        m_signalling.sendPayload(peerId, QStringLiteral("REQC ") + kind + QLatin1Char(' ') + rest + QStringLiteral("\r\n"));
    }
}

void TransferManager::handleRequest(const FileRequest &request)
{
    // Unknown kinds are logged with at most 8 characters of the kind.
    if (request.kind == QLatin1String("NEW")) {
        requestNew(request);
    } else if (request.kind == QLatin1String("RES")) {
        requestAnswered(request);
    } else if (request.kind == QLatin1String("FR")) {
        relayOffered(request);
    } else {
        qCDebug(KZEMVIK_PROTOCOL) << "file request of an unknown kind ignored:" << request.kind.left(8);
    }
}

void TransferManager::requestNew(const FileRequest &request)
{
    // Only a peer we offered a file to, whose offer is still open, may ask for one.
    const QString &peer = request.sender;
    const QString key = request.args.value(1);
    // A request needs an open offer to this peer and a usable key. Anything else is dropped.
    if (!hasOpenOutgoing(peer) || !isKey(key)) {
        qCDebug(KZEMVIK_PROTOCOL) << "REQC NEW from" << peer << "without an open offer ignored";
        return;
    }
    QSet<QString> &keys = m_peerKeys[peer.toLower()];
    // A repeated key, or one beyond MaxKeysPerPeer, is ignored, so a peer cannot make this client
    // dial again and again.
    if (keys.contains(key) || keys.size() >= MaxKeysPerPeer) {
        return;
    }
    // The key is recorded even when direct connections are off, so a later REQC FR or ATHC with it
    // is still accepted.
    keys.insert(key);
    if (!directAllowed()) {
        return; // the receiver turns to the relay
    }
    QString host;
    quint16 port = 0;
    // Only a literal address that passes the filter is dialled. A host name fails QHostAddress and
    // is skipped.
    if (splitAddress(request.args.value(0), &host, &port) && !QHostAddress(host).isNull() && allowedHost(host)) {
        PeerLink *link = newLink();
        link->setPeerId(peer);
        link->setRequestKey(key);
        const QString own = m_signalling.ownId ? m_signalling.ownId() : QString();
        // The link is the context object, so the greeting lambda goes with the link. ATHC is sent
        // only once the TCP connection is up.
        connect(link, &PeerLink::connected, link, [link, own, peer, key] {
            link->sendAthc(own, peer, key);
        });
        connectLink(link, host, port);
    }
    // The receiver may reach us when we cannot reach it.
    if (ensureListening()) {
        // RES goes out whether or not a dial was started, so the receiver can try to reach us in
        // turn.
        sendRequest(peer, QStringLiteral("RES"), announcedAddress() + QLatin1Char(' ') + key);
    }
}

void TransferManager::requestAnswered(const FileRequest &request)
{
    // The second argument must be a request key this client made for a download that is still
    // waiting and unconnected.
    SendFileInfo *info = findWaitingIncoming(request.sender, request.args.value(1));
    if (!info) {
        return;
    }
    QString host;
    quint16 port = 0;
    // An address that is refused is ignored silently. The running timer still ends the wait or
    // turns to the relay.
    if (!directAllowed() || !splitAddress(request.args.value(0), &host, &port) || QHostAddress(host).isNull() || !allowedHost(host)) {
        return;
    }
    // Once a relay has been asked for, its own timer keeps running and is not reset here.
    if (!info->relayRequested) {
        info->timer()->start(m_directMs); // the sender is there: give the connection its full time
    }
    PeerLink *link = newLink();
    // setTarget ties the link to this record, so closeLinksFor can close it and onAthcAnswered can
    // bind it.
    link->setTarget(info);
    link->setPeerId(info->peerId);
    link->setRequestKey(info->requestKey);
    const QString own = m_signalling.ownId ? m_signalling.ownId() : QString();
    const QString peer = info->peerId;
    const QString key = info->requestKey;
    connect(link, &PeerLink::connected, link, [link, own, peer, key] {
        link->sendAthc(own, peer, key);
    });
    connectLink(link, host, port);
}

void TransferManager::relayOffered(const FileRequest &request)
{
    // Only for a file we offered this peer and a request key it gave us: nothing unsolicited.
    const QString &peer = request.sender;
    const QString key = request.args.value(1);
    const QString relayKey = request.args.value(2);
    QString host;
    quint16 port = 0;
    // The sender must have an open offer to this peer and must have recorded the key from that
    // peer. The relay host is checked against the filter only when a filter exists, so here it may
    // be a name.
    if (!hasOpenOutgoing(peer) || !m_peerKeys.value(peer.toLower()).contains(key) || !isKey(relayKey) || !splitAddress(request.args.value(0), &host, &port)
        || (m_addressFilter && !allowedHost(host))) {
        qCDebug(KZEMVIK_PROTOCOL) << "REQC FR from" << peer << "that matches nothing ignored";
        return;
    }
    PeerLink *link = newLink();
    link->setPeerId(peer);
    link->setRequestKey(key);
    // Relay links idle out after the relay timeout.
    link->setIdleTimeout(m_relayMs);
    const QString own = m_signalling.ownId ? m_signalling.ownId() : QString();
    connect(link, &PeerLink::connected, link, [link, own, peer, key, relayKey] {
        link->sendRelayAthc(own, peer, key, relayKey);
    });
    connectLink(link, host, port);
}

void TransferManager::onTimeout(SendFileInfo *info)
{
    // A timer that fires after a connection or after the end is ignored.
    if (info->isFinal() || info->connected) {
        return;
    }
    if (!info->relayRequested) {
        // -1 means the service connection is missing.
        const int tid = m_signalling.requestRelay ? m_signalling.requestRelay(info->peerId) : -1;
        if (tid >= 0) {
            info->relayRequested = true;
            info->relayTid = tid;
            // The relay gets the relay timeout. If this wait also expires, relayRequested is set,
            // so the record fails below.
            info->timer()->start(m_relayMs);
            return;
        }
    }
    end(info, int(SendFileInfo::State::Failed), QStringLiteral("상대방과 연결하지 못했습니다."));
}

void TransferManager::handleRelayAnswer(const RelayAddress &relay)
{
    // The answer's number counts only for a transfer that asked for a relay.
    SendFileInfo *info = nullptr;
    // The first waiting download that asked for a relay under this transaction number takes the
    // answer.
    for (SendFileInfo *candidate : qAsConst(m_records)) {
        if (candidate->relayRequested && candidate->relayTid == relay.tid && !candidate->sending && candidate->state == SendFileInfo::State::Waiting
            && !candidate->connected) {
            info = candidate;
            break;
        }
    }
    // An answer that is invalid or matches nothing is ignored. The relay timer then ends the wait.
    if (!info || !isKey(relay.key) || relay.host.isEmpty() || relay.port == 0) {
        return;
    }
    // Stored so that onFrinAnswered can tell the sender where the relay waits.
    info->relayHost = relay.host;
    info->relayPort = relay.port;
    info->relayKey = relay.key;
    PeerLink *link = newLink();
    link->setTarget(info);
    link->setPeerId(info->peerId);
    link->setRequestKey(info->requestKey);
    link->setIdleTimeout(m_relayMs);
    const QString peer = info->peerId;
    const QString key = relay.key;
    // Sends FRIN to the relay once connected. When it is answered, onFrinAnswered passes the
    // relay's address to the sender.
    connect(link, &PeerLink::connected, link, [link, peer, key] {
        link->sendFrin(peer, key);
    });
    connectLink(link, relay.host, relay.port);
}

void TransferManager::handleServerError(const ServerError &error)
{
    // An error without a transaction number cannot be matched to a relay request.
    if (error.tid < 0) {
        return;
    }
    const QList<SendFileInfo *> records = m_records;
    for (SendFileInfo *info : records) {
        // Fails only a waiting, unconnected record whose relay request carried this number.
        if (info->relayRequested && info->relayTid == error.tid && info->state == SendFileInfo::State::Waiting && !info->connected) {
            end(info, int(SendFileInfo::State::Failed), QStringLiteral("상대방과 연결하지 못했습니다 (중계 서버 오류 %1).").arg(error.code));
        }
    }
}

void TransferManager::onFrinAnswered(PeerLink *link)
{
    SendFileInfo *info = link->target();
    // A late answer for a record that is already connected or finished sends nothing.
    if (!info || info->state != SendFileInfo::State::Waiting || info->connected) {
        return;
    }
    // The relay waits for the sender: tell it where.
    sendRequest(info->peerId,
                QStringLiteral("FR"),
                info->relayHost + QLatin1Char(':') + QString::number(info->relayPort) + QLatin1Char(' ') + info->requestKey + QLatin1Char(' ')
                    + info->relayKey);
}

// ---- greetings and binding ----------------------------------------------------------------------

void TransferManager::onAthc(PeerLink *link, const QStringList &fields)
{
    // "ATHC n first peer cookie ...": first introduces itself to peer with a request key.
    const QString first = fields.value(2);
    // Field 3 names the member the greeting is addressed to, and field 4 carries the request key.
    const QString to = fields.value(3);
    const QString key = fields.value(4);
    const QString own = m_signalling.ownId ? m_signalling.ownId() : QString();
    // Only greetings addressed to our own ID are considered.
    if (!sameId(to, own)) {
        return; // not for us: the link stays unassigned until it times out
    }
    // Our side is downloading: the greeting comes from the sender we gave this key to.
    if (SendFileInfo *info = findWaitingIncoming(first, key)) {
        // A link made for a different record cannot bind this one.
        if (link->target() && link->target() != info) {
            link->close();
            return;
        }
        bindReceiving(info, link);
        return;
    }
    // Our side is sending: a known key from a peer with an open offer lets the link carry that
    // peer's ID, which onAccept requires.
    if (!link->target() && m_peerKeys.value(first.toLower()).contains(key) && hasOpenOutgoing(first)) {
        // The receiver came to us: it may now ask for one of the files we offered it.
        link->setPeerId(first);
        link->setRequestKey(key);
    }
}

void TransferManager::onAthcAnswered(PeerLink *link)
{
    SendFileInfo *info = link->target();
    if (!info) {
        return;
    }
    // The first link to answer binds the record. Later ones find it connected and close unless
    // they are its link.
    if (info->state == SendFileInfo::State::Waiting && !info->connected) {
        bindReceiving(info, link);
    } else if (info->link != link) {
        link->close(); // another connection won
    }
}

void TransferManager::onAccept(PeerLink *link, const QString &fileId)
{
    // Only on a connection we made to this peer or one it made with a key of its own, and only
    // for a file we offered it: an incoming record is never sent, whatever the peer asks.
    const QString peer = link->peerId();
    SendFileInfo *info = nullptr;
    // A link without a peer ID matches nothing and is closed.
    if (!peer.isEmpty()) {
        for (SendFileInfo *candidate : qAsConst(m_records)) {
            // Matched by fileId, which takeRecord filled from the cookie when it was empty.
            if (candidate->sending && candidate->state == SendFileInfo::State::Waiting && !candidate->connected && candidate->fileId == fileId
                && sameId(candidate->peerId, peer)) {
                info = candidate;
                break;
            }
        }
    }
    if (!info) {
        qCDebug(KZEMVIK_PROTOCOL) << "ACCEPT for no file we offered on this connection";
        link->close();
        return;
    }
    bindSending(info, link);
}

void TransferManager::bindSending(SendFileInfo *info, PeerLink *link)
{
    // The source is opened before any state changes, so a failure to open ends the record while it
    // is still Waiting.
    auto source = std::make_unique<QFile>(info->filePath);
    if (!source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QString why = source->errorString();
        end(info, int(SendFileInfo::State::Failed), QStringLiteral("보낼 파일을 열지 못했습니다: ") + why);
        link->close();
        return;
    }
    info->link = link;
    info->connected = true;
    info->state = SendFileInfo::State::Transferring;
    info->timer()->stop();
    Q_EMIT transferUpdated(info);
    // Ownership of the open file passes to the link.
    link->send(info, std::move(source));
}

void TransferManager::bindReceiving(SendFileInfo *info, PeerLink *link)
{
    const QString directory = downloadDirectory();
    // mkpath creates any missing folders. An empty directory fails at once.
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        end(info, int(SendFileInfo::State::Failed), QStringLiteral("받은 파일 폴더를 만들지 못했습니다: ") + directory);
        link->close();
        return;
    }
    // The partial file of an earlier attempt is continued, unless another transfer writes it now.
    QString partial = QDir(directory).filePath(TransferNames::partialFileName(info->peerId, info->filePath, info->fileSize));
    // If another running download writes the same partial file, a number is appended to the name
    // used to build it (for example "a.txt2", then "a.txt3") until no other transfer uses it.
    for (int n = 2;; ++n) {
        bool used = false;
        for (const SendFileInfo *other : qAsConst(m_records)) {
            used = used || (other != info && other->state == SendFileInfo::State::Transferring && other->localPath == partial);
        }
        if (!used) {
            break;
        }
        partial = QDir(directory).filePath(TransferNames::partialFileName(info->peerId, info->filePath + QString::number(n), info->fileSize));
    }
    auto part = std::make_unique<QFile>(partial);
    // Append keeps the bytes of an earlier attempt.
    if (!part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const QString why = part->errorString();
        end(info, int(SendFileInfo::State::Failed), QStringLiteral("받은 파일 폴더에 파일을 만들지 못했습니다: ") + why);
        link->close();
        return;
    }
    // A partial file longer than the offered size cannot be a prefix of it, so it starts again
    // from zero.
    if (part->size() > qint64(info->fileSize)) {
        part->resize(0);
    }
    info->localPath = partial;
    // Resumes after what is on disk. For example, 4096 bytes kept of 10000 start the transfer at
    // 4096, shown as 40 percent.
    info->startOffset = part->size();
    info->bytesDone = info->startOffset;
    info->link = link;
    info->connected = true;
    info->state = SendFileInfo::State::Transferring;
    info->timer()->stop();
    // All other links for this record close, and only the bound one stays.
    closeLinksFor(info, link);
    Q_EMIT transferUpdated(info);
    link->receive(info, std::move(part));
}

// ---- progress and the end ------------------------------------------------------------------------

void TransferManager::onProgress(PeerLink *link, qint64 position)
{
    // record() is set only on a bound link, so unbound links report nothing.
    SendFileInfo *info = link->record();
    if (!info || info->isFinal()) {
        return;
    }
    info->bytesDone = position;
    const qint64 now = m_clock.elapsed();
    const auto last = m_lastUpdate.constFind(info->id);
    // The first report for a record always goes out, and later ones at most every 100 ms. Reports
    // at 0, 40 and 130 ms emit at 0 and 130.
    if (last == m_lastUpdate.constEnd() || now - last.value() >= UpdateIntervalMs) {
        m_lastUpdate.insert(info->id, now);
        Q_EMIT transferUpdated(info);
    }
}

void TransferManager::onLinkFinished(PeerLink *link)
{
    // The link leaves the list and is deleted later, whatever the state of its record.
    m_links.removeOne(link);
    link->deleteLater();
    SendFileInfo *info = link->record();
    if (!info || info->isFinal()) {
        return;
    }
    // Set to the full size so that percent() shows 100.
    info->bytesDone = info->fileSize;
    if (info->sending) {
        end(info, int(SendFileInfo::State::Finished));
        return;
    }
    completeReceiving(info);
}

void TransferManager::completeReceiving(SendFileInfo *info)
{
    // Only a complete file gets its name, and never one that is already taken.
    const QString directory = QFileInfo(info->localPath).absolutePath();
    // Up to 100 attempts, each with a name freeFileName picks. A rename can fail when that name is
    // taken in the meantime. The loop stops early if the partial file has vanished.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = QDir(directory).filePath(TransferNames::freeFileName(directory, info->filePath));
        if (QFile::rename(info->localPath, target)) {
            info->localPath = target;
            end(info, int(SendFileInfo::State::Finished));
            return;
        }
        if (!QFileInfo::exists(info->localPath)) {
            break;
        }
    }
    // On failure localPath still names the partial file, so the user is told where the bytes are.
    end(info, int(SendFileInfo::State::Failed), QStringLiteral("받은 파일의 이름을 바꾸지 못했습니다: ") + info->localPath);
}

void TransferManager::onLinkFailed(PeerLink *link, PeerLink::Failure failure, const QString &detail)
{
    m_links.removeOne(link);
    link->deleteLater();
    SendFileInfo *info = link->record();
    if (!info || info->isFinal()) {
        return; // a greeting that led nowhere; the transfer waits for another connection
    }
    // Only data from a protocol error or a write failure is deleted. Other failures keep the
    // partial file to be continued.
    if (!info->sending && (failure == PeerLink::Failure::Protocol || failure == PeerLink::Failure::Write)) {
        // What a misbehaving peer or a failing disk left is not worth continuing.
        QFile::remove(info->localPath);
        info->localPath.clear();
    }
    qCDebug(KZEMVIK_PROTOCOL) << "transfer" << info->id << "failed:" << failure << detail;
    if (failure == PeerLink::Failure::Closed) {
        // Marks the id so that a cancel notice arriving afterwards turns this failure into a
        // cancellation by the peer.
        m_interrupted.insert(info->id);
    }
    end(info, int(SendFileInfo::State::Failed), failureText(failure, info->sending, detail));
}
