// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "relayserver.h"
#include "commandline.h"
#include "linechannel.h"
#include "relaypipe.h"
#include "server_debug.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace
{
bool sameId(const QString &a, const QString &b)
{
    // An empty ID never matches anything, not even another empty one.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}
}

// Being a child of the session server is what lets of() find this object.
RelayServer::RelayServer(QObject *sessionServer)
    : QObject(sessionServer)
    , m_pServer(new QTcpServer(this))
    , m_pExpiry(new QTimer(this))
{
    connect(m_pServer, &QTcpServer::newConnection, this, &RelayServer::acceptConnections);
    // Bytes pass from socket to socket in the kernel, where a peer that went away raises SIGPIPE
    // instead of an error the pair can handle.
    std::signal(SIGPIPE, SIG_IGN);
    // The one-second expiry tick runs only while keys exist: issue() starts it and expireKeys()
    // stops it.
    m_pExpiry->setInterval(1000);
    connect(m_pExpiry, &QTimer::timeout, this, &RelayServer::expireKeys);
}

RelayServer::~RelayServer()
{
    // Disconnecting first keeps children that are destroyed after this body from calling back. A
    // RelayPipe's destructor runs finish(), which emits done(), and that would otherwise reach a
    // lambda of an object already being torn down.
    for (LineChannel *channel : qAsConst(m_greeters)) {
        channel->disconnect(this);
    }
    for (RelayPipe *pipe : qAsConst(m_pipes)) {
        pipe->disconnect(this);
    }
}

RelayServer *RelayServer::of(const QObject *sessionServer)
{
    return sessionServer ? sessionServer->findChild<RelayServer *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool RelayServer::listen(const QHostAddress &address, quint16 port)
{
    return m_pServer->listen(address, port);
}

QHostAddress RelayServer::address() const
{
    return m_pServer->serverAddress();
}

quint16 RelayServer::port() const
{
    return m_pServer->serverPort();
}

QString RelayServer::errorString() const
{
    return m_pServer->errorString();
}

void RelayServer::setKeyLifetime(int ms)
{
    // The lifetime is clamped to at least one millisecond.
    m_keyLifetimeMs = qMax(1, ms);
}

int RelayServer::keyCount() const
{
    return m_keys.size();
}

int RelayServer::pipeCount() const
{
    return m_pipes.size();
}

RelayTicket RelayServer::issue(const QString &requesterId, const QString &peerId)
{
    // Lapsed keys are dropped first so that they do not count towards MaxKeys or MaxKeysPerMember.
    expireKeys();
    RelayTicket ticket;
    if (!m_pServer->isListening() || requesterId.isEmpty() || peerId.isEmpty() || m_keys.size() >= MaxKeys) {
        return ticket;
    }
    // Keys held by a requester are counted without regard to case, so "Bob" and "bob" share one
    // allowance.
    const auto held = std::count_if(m_keys.cbegin(), m_keys.cend(), [&requesterId](const Key &k) {
        return sameId(k.requester, requesterId);
    });
    if (held >= MaxKeysPerMember) {
        qCDebug(KZEMVIK_SERVER) << "relay: a member holds too many unused keys";
        return ticket;
    }
    QString key;
    do {
        // The key is two random 64-bit values written in hex without padding, so its length
        // varies; it is drawn again on the rare collision.
        key = QString::number(QRandomGenerator::system()->generate64(), 16) + QString::number(QRandomGenerator::system()->generate64(), 16);
    } while (m_keys.contains(key));
    m_keys.insert(key, Key{requesterId, peerId, QDeadlineTimer(m_keyLifetimeMs), nullptr});
    m_pExpiry->start();
    ticket.host = address().toString();
    ticket.port = port();
    ticket.key = key;
    return ticket;
}

void RelayServer::acceptConnections()
{
    while (QTcpSocket *socket = m_pServer->nextPendingConnection()) {
        // Connections beyond MaxGreeters are aborted before any line is read.
        if (m_greeters.size() >= MaxGreeters) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *channel = new LineChannel(this);
        channel->setMaxLineLength(512);
        channel->setIdleTimeout(GreetingTimeoutMs);
        m_greeters.append(channel);
        connect(channel, &LineChannel::frameReceived, this, [this, channel](const LineFramer::Frame &frame) {
            onGreeting(channel, frame);
        });
        connect(channel, &LineChannel::closed, this, [this, channel] {
            dropGreeter(channel);
        });
        channel->attach(socket);
    }
}

void RelayServer::onGreeting(LineChannel *channel, const LineFramer::Frame &frame)
{
    const QString word = CommandLine::field(frame.fields, 0);
    // A channel already parked on a key may not send anything else; any further line refuses it.
    for (const Key &key : qAsConst(m_keys)) {
        if (key.waiting == channel) {
            refuse(channel, "a second line from a waiting member");
            return;
        }
    }
    if (word == QLatin1String("FRIN")) {
        waitForPeer(channel, frame.fields);
    } else if (word == QLatin1String("ATHC")) {
        joinPeer(channel, frame);
    } else {
        refuse(channel, "no greeting");
    }
}

void RelayServer::waitForPeer(LineChannel *channel, const QStringList &fields)
{
    // "FRIN n peer key": the member who asked waits for the peer the key was issued for.
    expireKeys();
    const auto it = m_keys.find(CommandLine::field(fields, 3));
    if (it == m_keys.end() || it->waiting || !sameId(CommandLine::field(fields, 2), it->peer)) {
        refuse(channel, "FRIN with a key that is not for this pair");
        return;
    }
    // The channel is parked on the key, and its idle timeout becomes the key's remaining lifetime:
    // with 20 s left, it waits 20000 ms. The qMax keeps the timeout from reaching 0.
    it->waiting = channel;
    channel->setIdleTimeout(int(qMax<qint64>(1, it->until.remainingTime())));
    // The answer echoes field 1 of the FRIN line, followed by 100.
    channel->writeText(QStringLiteral("FRIN %1 100\r\n").arg(CommandLine::field(fields, 1)));
}

void RelayServer::joinPeer(LineChannel *channel, const LineFramer::Frame &frame)
{
    // "ATHC n peer member cookie key 6004 0": the peer arrives for the member who waits.
    expireKeys();
    const QStringList &fields = frame.fields;
    const auto it = m_keys.find(CommandLine::field(fields, 5));
    if (fields.size() < 8 || it == m_keys.end() || !it->waiting || !sameId(fields.at(2), it->peer) || !sameId(fields.at(3), it->requester)) {
        // A third party, or a key that is spent, lapsed or not waited on: the key stays for its pair.
        refuse(channel, "ATHC with a key that is not for this pair");
        return;
    }
    // This check comes before the key is consumed, so a refused peer leaves the key usable.
    if (m_pipes.size() >= MaxPipes) {
        refuse(channel, "too many pairs");
        return;
    }
    LineChannel *waiting = it->waiting;
    // The key is erased before the sockets are taken, so it stays spent even when a socket cannot
    // be taken.
    m_keys.erase(it); // used once
    m_greeters.removeAll(waiting);
    m_greeters.removeAll(channel);
    QByteArray fromWaiting;
    QByteArray fromJoining;
    // takeSocket also returns the bytes already read past the greeting line; these go to the other
    // side first.
    QTcpSocket *first = waiting->takeSocket(&fromWaiting);
    QTcpSocket *second = channel->takeSocket(&fromJoining);
    waiting->deleteLater();
    channel->deleteLater();
    if (!first || !second) {
        delete first;
        delete second;
        return;
    }
    // The waiting member hears the peer's greeting, then whatever followed it.
    auto *pipe = new RelayPipe(first, second, fromWaiting, frame.line.toUtf8() + "\r\n" + fromJoining, this);
    m_pipes.append(pipe);
    connect(pipe, &RelayPipe::done, this, [this, pipe] {
        m_pipes.removeAll(pipe);
        pipe->deleteLater();
    });
    qCDebug(KZEMVIK_SERVER) << "relay: paired" << fields.at(2) << "with" << fields.at(3);
}

void RelayServer::refuse(LineChannel *channel, const char *why)
{
    qCDebug(KZEMVIK_SERVER) << "relay: refused:" << why;
    // The connection is aborted rather than closed gracefully; dropGreeter then forgets the
    // channel and frees it.
    channel->close(LineChannel::CloseMode::Abort, true);
    dropGreeter(channel);
}

void RelayServer::dropGreeter(LineChannel *channel)
{
    // removeAll returns 0 for a channel already dropped, for example when refuse() is followed by
    // the closed signal, so it is never scheduled for deletion twice. Clearing waiting lets the
    // key be waited on again.
    if (!m_greeters.removeAll(channel)) {
        return;
    }
    for (Key &key : m_keys) {
        if (key.waiting == channel) {
            key.waiting = nullptr;
        }
    }
    channel->deleteLater();
}

void RelayServer::expireKeys()
{
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->until.hasExpired()) {
            LineChannel *waiting = it->waiting;
            // The key is erased before its waiter is refused, so the dropGreeter call inside
            // refuse() finds no key that still points at the channel.
            it = m_keys.erase(it);
            if (waiting) {
                refuse(waiting, "the key lapsed");
            }
        } else {
            ++it;
        }
    }
    // With no keys left, the tick stops until the next issue().
    if (m_keys.isEmpty()) {
        m_pExpiry->stop();
    }
}
