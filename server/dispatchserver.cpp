// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatchserver.h"
#include "commandline.h"
#include "connectiongate.h"
#include "linechannel.h"
#include "server_debug.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{
//! The handshake's lines are short; so are its answers.
constexpr int LineBytes = 1024;
// Cap on answers queued for one connection, handed to setMaxOutputBytes in addConnection.
constexpr int OutputBytes = 64 * 1024;
}

DispatchServer::DispatchServer(QObject *parent)
    : QObject(parent)
    , m_pServer(new QTcpServer(this))
    , m_pGate(new ConnectionGate(QStringLiteral("dispatch"), this))
{
    // Pushes the default limits into the gate, so a capacity is in place even if setLimits is
    // never called.
    setLimits(m_limits);
    connect(m_pServer, &QTcpServer::newConnection, this, &DispatchServer::acceptConnections);
}

DispatchServer::~DispatchServer() = default;

bool DispatchServer::listen(const QHostAddress &address, quint16 port)
{
    return m_pServer->listen(address, port);
}

QHostAddress DispatchServer::address() const
{
    return m_pServer->serverAddress();
}

quint16 DispatchServer::port() const
{
    return m_pServer->serverPort();
}

QString DispatchServer::errorString() const
{
    return m_pServer->errorString();
}

void DispatchServer::setSessionServer(const QString &host, quint16 port)
{
    m_sessionHost = host;
    m_sessionPort = port;
}

void DispatchServer::setLimits(const ServiceLimits &limits)
{
    m_limits = limits;
    m_pGate->setCapacity(limits.dispatchConnections);
}

void DispatchServer::acceptConnections()
{
    // One newConnection signal can stand for several sockets, so every pending one is taken here.
    while (QTcpSocket *socket = m_pServer->nextPendingConnection()) {
        // A refused socket is already aborted and scheduled for deletion by the gate.
        if (!m_pGate->admit(socket)) {
            continue;
        }
        auto *channel = new LineChannel(this);
        // Limits and signal connections are set before the socket is attached, so the first line
        // the peer sends already finds them.
        addConnection(channel);
        channel->attach(socket);
    }
}

void DispatchServer::addConnection(LineChannel *channel)
{
    // Reparenting makes in-process channels, created elsewhere, owned by the dispatch server like
    // accepted ones.
    channel->setParent(this);
    channel->setMaxLineLength(LineBytes);
    channel->setMaxPayloadLength(0);
    channel->setMaxOutputBytes(OutputBytes);
    // Silence ends the connection at once, even with answers the peer never read.
    channel->setIdleTimeout(m_limits.dispatchIdleMs);
    connect(channel, &LineChannel::frameReceived, this, [this, channel](const LineFramer::Frame &frame) {
        answer(channel, frame.fields);
    });
    connect(channel, &LineChannel::closed, this, [channel](LineChannel::CloseReason reason) {
        if (reason == LineChannel::CloseReason::ProtocolError || reason == LineChannel::CloseReason::OutputOverflow) {
            qCWarning(KZEMVIK_SERVER) << "dispatch: closing a connection:" << channel->errorString();
        }
        // deleteLater rather than delete, because the channel is still inside its own closed
        // signal.
        channel->deleteLater();
    });
    // The lifetime runs from this call no matter how busy the peer is; with the channel as
    // context, the timer is dropped if the channel is deleted first.
    QTimer::singleShot(m_limits.dispatchLifetimeMs, channel, [channel] {
        channel->close(LineChannel::CloseMode::Abort);
    });
}

void DispatchServer::answer(LineChannel *channel, const QStringList &fields)
{
    const QString command = CommandLine::field(fields, 0);
    const QString tid = CommandLine::field(fields, 1);
    // Only lines whose second field is an unsigned number are answered: "PVER 7 ..." gives tid
    // "7", while "PVER x" or an empty line gets no reply at all.
    bool numeric = false;
    tid.toUInt(&numeric);
    if (!numeric) {
        return;
    }
    QString answer;
    if (command == QLatin1String("PVER")) {
        answer = QStringLiteral("PVER %1 3.871 3.0").arg(tid);
    } else if (command == QLatin1String("AUTH")) {
        answer = QStringLiteral("AUTH %1 DES").arg(tid);
    } else if (command == QLatin1String("REQS")) {
        QString host = m_sessionHost;
        if (host.isEmpty()) {
            // The address this client reached us on also reaches the session server.
            const QHostAddress local = channel->socket() ? channel->socket()->localAddress() : QHostAddress(QHostAddress::LocalHost);
            bool v4 = false;
            const quint32 ip = local.toIPv4Address(&v4);
            host = v4 ? QHostAddress(ip).toString() : local.toString();
        }
        answer = QStringLiteral("REQS %1 SS %2 %3").arg(tid, host).arg(m_sessionPort);
    } else {
        // Any other command with a numeric tid gets a bare "200" echoing it.
        answer = QStringLiteral("200 %1").arg(tid);
    }
    channel->write(answer.toUtf8() + "\r\n");
}
