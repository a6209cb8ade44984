// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "httpconnectproxy.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace
{
// A client that sends more than 16 KiB without a blank line is dropped, so a head that never ends
// cannot grow the buffer without bound.
constexpr int MaxHeadLength = 16 * 1024;
}

// One per accepted client, listed in m_tunnels and freed only by close(); target stays null until
// a CONNECT passes every check in answer().
struct HttpConnectProxy::Tunnel {
    QTcpSocket *client = nullptr;
    QTcpSocket *target = nullptr;
    QByteArray head; // what the client sent before the tunnel was open
    // Set once the target connects; from then on client bytes go straight to the target instead of
    // collecting in head.
    bool open = false;
};

HttpConnectProxy::HttpConnectProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpConnectProxy::onNewConnection);
}

HttpConnectProxy::~HttpConnectProxy()
{
    stop();
}

bool HttpConnectProxy::start()
{
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 HttpConnectProxy::port() const
{
    return m_server.serverPort();
}

void HttpConnectProxy::requireCredentials(const QByteArray &user, const QByteArray &password)
{
    // Kept in the encoded form so answer() can compare the whole header line; for example "u" and
    // "p" are stored as the base64 of "u:p".
    m_credentials = QByteArray(user + ':' + password).toBase64();
}

void HttpConnectProxy::refuseWith(const QByteArray &status, int granted)
{
    // Counted against m_requests, which already holds the current head: with granted 1, the first
    // request sees size 1 (not above 1) and passes, and the second is refused.
    m_refusal = status;
    m_granted = granted;
}

void HttpConnectProxy::stop()
{
    m_server.close();
    // close() removes the tunnel from the list, so taking the first entry each round ends the
    // loop.
    while (!m_tunnels.isEmpty()) {
        close(m_tunnels.first());
    }
}

QList<QByteArray> HttpConnectProxy::requests() const
{
    return m_requests;
}

void HttpConnectProxy::onNewConnection()
{
    // A single newConnection signal can stand for several clients, so all pending ones are taken.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *tunnel = new Tunnel;
        tunnel->client = client;
        m_tunnels.append(tunnel);
        // The lambdas hold the raw Tunnel pointer; close() disconnects both sockets from this
        // before deleting it, which removes these connections.
        connect(client, &QTcpSocket::readyRead, this, [this, tunnel]() {
            onClientData(tunnel);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, tunnel]() {
            close(tunnel);
        });
    }
}

void HttpConnectProxy::onClientData(Tunnel *tunnel)
{
    if (tunnel->open) {
        tunnel->target->write(tunnel->client->readAll());
        return;
    }
    // A head may arrive in several reads, so bytes gather until the blank line shows up.
    tunnel->head += tunnel->client->readAll();
    const int end = tunnel->head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (tunnel->head.size() > MaxHeadLength) {
            close(tunnel);
        }
        return;
    }
    // Bytes after the blank line stay in tunnel->head and reach the target once it connects.
    const QByteArray head = tunnel->head.left(end + 4);
    tunnel->head.remove(0, end + 4);
    // Recorded before answering, so refused and malformed heads also show in requests() and count
    // toward m_granted.
    m_requests.append(head);
    answer(tunnel, head);
}

void HttpConnectProxy::answer(Tunnel *tunnel, const QByteArray &head)
{
    // Any extra header text must end in CR LF itself, since the status line and Content-Length are
    // joined around it.
    auto refuse = [this, tunnel](const QByteArray &status, const QByteArray &extra = QByteArray()) {
        tunnel->client->write("HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: 0\r\n\r\n");
        tunnel->client->flush();
        close(tunnel);
    };
    if (!m_refusal.isEmpty() && m_requests.size() > m_granted) {
        refuse(m_refusal);
        return;
    }
    // Splitting on LF leaves a CR on each line; trimmed() removes it before comparing.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    // A valid line such as "CONNECT host:443 HTTP/1.1" splits into exactly three parts.
    if (request.size() != 3 || request.at(0) != "CONNECT") {
        refuse("405 Method Not Allowed");
        return;
    }
    if (!m_credentials.isEmpty()) {
        bool authorised = false;
        for (const QByteArray &line : lines) {
            if (line.trimmed() == "Proxy-Authorization: Basic " + m_credentials) {
                authorised = true;
            }
        }
        if (!authorised) {
            refuse("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"test\"\r\n");
            return;
        }
    }
    const QByteArray authority = request.at(1);
    // The last colon is used so "[::1]:5000" gives host "::1" (brackets removed) and port 5000.
    const int colon = authority.lastIndexOf(':');
    const QString host = QString::fromLatin1(authority.left(colon)).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const quint16 port = authority.mid(colon + 1).toUShort();

    tunnel->target = new QTcpSocket(this);
    // The 200 answer goes out only once the target is reached, and any bytes held back are
    // forwarded then.
    connect(tunnel->target, &QTcpSocket::connected, this, [tunnel]() {
        tunnel->open = true;
        tunnel->client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!tunnel->head.isEmpty()) {
            tunnel->target->write(tunnel->head);
            tunnel->head.clear();
        }
    });
    connect(tunnel->target, &QTcpSocket::readyRead, this, [tunnel]() {
        tunnel->client->write(tunnel->target->readAll());
    });
    // Before the tunnel is open, a failure answers 502; afterwards both sides are just closed.
    connect(tunnel->target, &QTcpSocket::errorOccurred, this, [this, tunnel, refuse]() {
        if (tunnel->open) {
            close(tunnel);
        } else {
            refuse("502 Bad Gateway");
        }
    });
    tunnel->target->connectToHost(host, port);
}

void HttpConnectProxy::close(Tunnel *tunnel)
{
    // A tunnel already closed is no longer listed, so a second call, for example from a later
    // disconnect signal, does nothing.
    if (!m_tunnels.removeOne(tunnel)) {
        return;
    }
    for (QTcpSocket *socket : {tunnel->client, tunnel->target}) {
        if (socket) {
            // Our slots are removed first so the disconnected signal from disconnectFromHost does
            // not come back into close().
            socket->disconnect(this);
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->flush();
                socket->disconnectFromHost();
            }
            // deleteLater, because close() may be running inside one of these sockets' own
            // signals.
            socket->deleteLater();
        }
    }
    delete tunnel;
}
