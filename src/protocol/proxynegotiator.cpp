// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "proxynegotiator.h"

#include "protocol_debug.h"
#include "settings.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace
{
// RFC 1928 / RFC 1929 and the SOCKS 4 protocol.
constexpr char Socks4Version = 0x04;
constexpr char Socks5Version = 0x05;
constexpr char CommandConnect = 0x01;
constexpr char Socks4Granted = 0x5A;
constexpr char MethodNone = 0x00;
constexpr char MethodUserPassword = 0x02;
constexpr char AuthVersion = 0x01;
constexpr char AddressIPv4 = 0x01;
constexpr char AddressDomain = 0x03;
constexpr char AddressIPv6 = 0x04;
// Fixed reply sizes in bytes: 8 for a SOCKS 4 answer, and 2 each for a SOCKS 5 method reply and an
// authentication reply.
constexpr int Socks4ReplyLength = 8;
constexpr int MethodReplyLength = 2;
constexpr int AuthReplyLength = 2;
constexpr int MaxCredentialLength = 255; // one length byte each in RFC 1929
// Upper bounds in bytes on how much of an HTTP answer head is peeked, and on the HTTP user name
// and password.
constexpr int MaxHttpHeadLength = 16 * 1024;
constexpr int MaxHttpCredentialLength = 1024;

//! A host name or address as it may stand in a CONNECT line: nothing that could end the line or
//! start another header.
bool isPlainHost(const QString &host)
{
    // At most 255 characters, each a letter, a digit or one of ". - : _". A space, CR, LF or any
    // other character rejects the host, so "h\r\nX: y" fails at the CR.
    if (host.isEmpty() || host.size() > 255) {
        return false;
    }
    for (const QChar c : host) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':')
            || c == QLatin1Char('_');
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// The value is written in network byte order: port 1080 (0x0438) is appended as the bytes 04 38.
void appendBigEndian16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToBigEndian(value, raw);
    bytes.append(raw, 2);
}

void appendBigEndian32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    bytes.append(raw, 4);
}
}

ProxyNegotiator::ProxyNegotiator(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_pSocket(socket)
{
}

bool ProxyNegotiator::isUsed()
{
    return Settings::useProxy();
}

ProxyNegotiator::Config ProxyNegotiator::configured()
{
    Config config;
    config.type = Settings::proxyType();
    config.server = Settings::proxyServer();
    config.port = Settings::proxyPort();
    config.user = Settings::proxyId();
    config.password = Settings::proxyPassword();
    return config;
}

bool ProxyNegotiator::start(const Config &config, const QString &targetHost, quint16 targetPort)
{
    // Any earlier run is dropped first. m_run is bumped even when this call then fails, so a
    // queued unknown-type check left from an earlier run cannot fire for this one.
    abort();
    ++m_run;
    if (!m_pSocket) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: no socket to negotiate on.";
        return false;
    }
    // This object opens the connection to the proxy itself, so the socket must not be connecting
    // or connected already.
    if (m_pSocket->state() != QAbstractSocket::UnconnectedState) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: socket is not disconnected.";
        return false;
    }
    if (config.server.isEmpty()) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: no proxy server configured.";
        return false;
    }
    if (config.port <= 0 || config.port > 65535) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: port out of range:" << config.port;
        return false;
    }

    m_type = config.type;
    // HTTP keeps the target as text for the CONNECT line: "::1" with port 443 becomes "[::1]:443",
    // and "host.test" with port 80 becomes "host.test:80".
    if (m_type == Http) {
        if (!isPlainHost(targetHost)) {
            qCWarning(KZEMVIK_PROTOCOL) << "Proxy: not a host name for a CONNECT request:" << targetHost;
            return false;
        }
        // The proxy resolves the name itself; an IPv6 address needs its brackets.
        const QString host = targetHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + targetHost + QLatin1Char(']') : targetHost;
        m_targetName = (host + QLatin1Char(':') + QString::number(targetPort)).toLatin1();
        m_user = config.user.toUtf8();
        m_password = config.password.toUtf8();
        // Credentials are encoded as UTF-8 and each is limited to 1024 bytes; on failure both are
        // cleared before returning.
        if (m_user.size() > MaxHttpCredentialLength || m_password.size() > MaxHttpCredentialLength) {
            qCWarning(KZEMVIK_PROTOCOL) << "Proxy: user name or password longer than" << MaxHttpCredentialLength << "bytes.";
            m_user.clear();
            m_password.clear();
            return false;
        }
        // HTTP offers credentials whenever a user name is set, even with an empty password, while
        // SOCKS 5 below needs both.
        m_offerCredentials = !m_user.isEmpty();
        // These connections last only for the run; abort() removes every connection between the
        // socket and this object.
        connect(m_pSocket.data(), &QTcpSocket::connected, this, &ProxyNegotiator::slotConnected);
        connect(m_pSocket.data(), &QTcpSocket::readyRead, this, &ProxyNegotiator::slotReadyRead);
        connect(m_pSocket.data(), &QTcpSocket::errorOccurred, this, &ProxyNegotiator::slotClosed);
        m_step = Step::ConnectingToProxy;
        qCDebug(KZEMVIK_PROTOCOL) << "Proxy: connecting to HTTP proxy" << config.server << config.port << "for" << m_targetName;
        m_pSocket->connectToHost(config.server, static_cast<quint16>(config.port));
        return true;
    }

    QByteArray user;
    QByteArray password;
    // SOCKS 5 credentials are encoded in the local 8-bit encoding and capped by their single
    // length byte. SOCKS 4 sends no user ID, so the configured credentials are not read for it.
    if (config.type == Socks5) {
        user = config.user.toLocal8Bit();
        password = config.password.toLocal8Bit();
        if (user.size() > MaxCredentialLength || password.size() > MaxCredentialLength) {
            qCWarning(KZEMVIK_PROTOCOL) << "Proxy: user name or password longer than" << MaxCredentialLength << "bytes.";
            return false;
        }
    }

    // SOCKS 4 can only carry an IPv4 address, so the target is looked up here, not by the proxy.
    const QHostInfo info = QHostInfo::fromName(targetHost);
    quint32 address = 0;
    bool found = false;
    const auto addresses = info.addresses();
    for (const QHostAddress &candidate : addresses) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            address = candidate.toIPv4Address();
            found = true;
            break;
        }
    }
    if (!found) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: no IPv4 address for" << targetHost << info.errorString();
        return false;
    }

    m_targetAddress = address;
    m_targetPort = targetPort;
    m_user = user;
    m_password = password;
    m_offerCredentials = !user.isEmpty() && !password.isEmpty();

    if (m_type != Socks4 && m_type != Socks5) {
        // Say so at once instead of waiting for an answer that never comes.
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: type" << m_type << "is not supported.";
        m_step = Step::UnknownType;
        // The captured run number lets slotUnknownType ignore the call if abort() or another
        // start() came in between. The failure therefore arrives only after start() has returned
        // true.
        const quint64 run = m_run;
        QTimer::singleShot(0, this, [this, run]() {
            slotUnknownType(run);
        });
        return true;
    }

    connect(m_pSocket.data(), &QTcpSocket::connected, this, &ProxyNegotiator::slotConnected);
    connect(m_pSocket.data(), &QTcpSocket::readyRead, this, &ProxyNegotiator::slotReadyRead);
    connect(m_pSocket.data(), &QTcpSocket::errorOccurred, this, &ProxyNegotiator::slotClosed);
    // From here, slotConnected sends the first request as soon as the proxy accepts the TCP
    // connection.
    m_step = Step::ConnectingToProxy;
    qCDebug(KZEMVIK_PROTOCOL) << "Proxy: connecting to" << config.server << config.port << "for" << targetHost << targetPort;
    m_pSocket->connectToHost(config.server, static_cast<quint16>(config.port));
    return true;
}

bool ProxyNegotiator::isActive() const
{
    return m_step != Step::Idle;
}

void ProxyNegotiator::abort()
{
    if (m_pSocket) {
        disconnect(m_pSocket.data(), nullptr, this, nullptr);
    }
    m_step = Step::Idle;
    m_user.clear();
    m_password.clear();
    m_targetName.clear();
}

void ProxyNegotiator::slotConnected()
{
    // Only the connect that ends the ConnectingToProxy step sends a request; every later step is
    // driven by slotReadyRead.
    if (m_step != Step::ConnectingToProxy) {
        return;
    }
    QByteArray request;
    if (m_type == Http) {
        // The target appears in both the request line and the Host header. Basic credentials are
        // base64 of "user:password", so user "u" with password "p" gives "dTpw".
        request = "CONNECT " + m_targetName + " HTTP/1.1\r\nHost: " + m_targetName + "\r\n";
        if (m_offerCredentials) {
            request += "Proxy-Authorization: Basic " + QByteArray(m_user + ':' + m_password).toBase64() + "\r\n";
        }
        request += "\r\n";
        m_step = Step::HttpReplyAwaited;
    } else if (m_type == Socks4) {
        // The request is 9 bytes: version, command, port, IPv4 address, then the NUL that ends the
        // user ID.
        request.append(Socks4Version);
        request.append(CommandConnect);
        appendBigEndian16(request, m_targetPort);
        appendBigEndian32(request, m_targetAddress);
        request.append('\0'); // empty user ID
        m_step = Step::Socks4ReplyAwaited;
    } else {
        // The greeting lists its methods with user/password ahead of none, as 05 02 02 00. Without
        // credentials it is 05 01 00.
        request.append(Socks5Version);
        if (m_offerCredentials) {
            request.append('\x02');
            request.append(MethodUserPassword);
            request.append(MethodNone);
        } else {
            request.append('\x01');
            request.append(MethodNone);
        }
        m_step = Step::MethodAwaited;
    }
    write(request);
}

void ProxyNegotiator::slotReadyRead()
{
    // Each answer is taken only when all of it is there, and no byte beyond it.
    while (m_pSocket) {
        switch (m_step) {
        case Step::Socks4ReplyAwaited: {
            if (m_pSocket->bytesAvailable() < Socks4ReplyLength) {
                return;
            }
            const QByteArray reply = m_pSocket->read(Socks4ReplyLength);
            // Byte 1 is the status: 0x5A means granted, and any other value is refused.
            finish(reply.at(1) == Socks4Granted ? Success : Refused);
            return;
        }
        case Step::MethodAwaited: {
            if (m_pSocket->bytesAvailable() < MethodReplyLength) {
                return;
            }
            const QByteArray reply = m_pSocket->read(MethodReplyLength);
            const char method = reply.at(1);
            if (method == MethodNone) {
                sendSocks5Connect();
            } else if (method == MethodUserPassword && m_offerCredentials) {
                QByteArray request;
                request.append(AuthVersion);
                request.append(static_cast<char>(m_user.size()));
                request.append(m_user);
                request.append(static_cast<char>(m_password.size()));
                request.append(m_password);
                m_step = Step::AuthReplyAwaited;
                write(request);
            } else {
                // 0xFF (nothing acceptable), or a method we never offered.
                qCDebug(KZEMVIK_PROTOCOL) << "Proxy: method refused:" << int(static_cast<quint8>(method));
                finish(Refused);
                return;
            }
            break;
        }
        case Step::AuthReplyAwaited: {
            if (m_pSocket->bytesAvailable() < AuthReplyLength) {
                return;
            }
            const QByteArray reply = m_pSocket->read(AuthReplyLength);
            // A non-zero status byte means the proxy rejected the credentials.
            if (reply.at(1) != 0x00) {
                qCDebug(KZEMVIK_PROTOCOL) << "Proxy: authentication refused.";
                finish(Refused);
                return;
            }
            sendSocks5Connect();
            break;
        }
        case Step::ConnectReplyAwaited: {
            // A result of -1 means an unknown address type; 0 means too few bytes have arrived to
            // know the length yet.
            const int length = connectReplyLength();
            if (length < 0) {
                qCDebug(KZEMVIK_PROTOCOL) << "Proxy: unknown address type in the connect reply.";
                finish(Refused);
                return;
            }
            if (length == 0 || m_pSocket->bytesAvailable() < length) {
                return;
            }
            const QByteArray reply = m_pSocket->read(length);
            // Byte 1 is the reply field, and 0 means the proxy made the connection.
            finish(reply.at(1) == 0x00 ? Success : Refused);
            return;
        }
        case Step::HttpReplyAwaited:
            readHttpReply();
            return;
        case Step::Idle:
        case Step::ConnectingToProxy:
        case Step::UnknownType:
            return;
        }
    }
}

int ProxyNegotiator::connectReplyLength() const
{
    // version, status, reserved, address type, address, port
    char head[5];
    // The head is peeked without consuming it. A domain reply with length byte 11 needs 4+1+11+2 =
    // 18 bytes, an IPv4 reply 10 and an IPv6 reply 22.
    const qint64 held = m_pSocket->peek(head, sizeof(head));
    if (held < 4) {
        return 0;
    }
    switch (head[3]) {
    case AddressIPv4:
        return 4 + 4 + 2;
    case AddressIPv6:
        return 4 + 16 + 2;
    case AddressDomain:
        return held < 5 ? 0 : 4 + 1 + static_cast<quint8>(head[4]) + 2;
    default:
        return -1;
    }
}

void ProxyNegotiator::slotClosed()
{
    // This slot is connected to errorOccurred. While still connecting, the run ends without
    // failed(), because the socket's error already reports it.
    if (m_step == Step::ConnectingToProxy) {
        // The proxy could not be reached: the socket's own error tells the caller.
        abort();
        return;
    }
    // Whatever had fully arrived before the close is still worth reading.
    slotReadyRead();
    // If the reads above left the run unfinished, the answer was cut short and is reported as
    // WrongLength.
    if (isActive()) {
        qCDebug(KZEMVIK_PROTOCOL) << "Proxy: closed before its answer was complete.";
        finish(WrongLength);
    }
}

void ProxyNegotiator::slotUnknownType(quint64 run)
{
    // A call from an earlier run, or one after the step has changed, does nothing.
    if (run == m_run && m_step == Step::UnknownType) {
        finish(Refused);
    }
}

// Returns true once the answer has been decided, and false while the head is still incomplete.
bool ProxyNegotiator::readHttpReply()
{
    // The head ends at the first empty line; what follows it is the server's and stays unread.
    const QByteArray held = m_pSocket->peek(MaxHttpHeadLength);
    int headLength = -1;
    // A line counts as empty when it is "\n" or "\r\n", but an empty first line does not end the
    // head. For "HTTP/1.1 200 OK\r\n\r\n" the second "\n" sits at index 18, so 19 bytes are read.
    for (int lineStart = 0; lineStart < held.size();) {
        const int end = held.indexOf('\n', lineStart);
        if (end < 0) {
            break;
        }
        const bool empty = end == lineStart || (end == lineStart + 1 && held.at(lineStart) == '\r');
        if (empty && lineStart > 0) {
            headLength = end + 1;
            break;
        }
        lineStart = end + 1;
    }
    // With no end found, the run fails only once the full 16 KiB are held; otherwise it waits for
    // more data.
    if (headLength < 0) {
        if (held.size() >= MaxHttpHeadLength) {
            qCDebug(KZEMVIK_PROTOCOL) << "Proxy: HTTP answer head longer than" << MaxHttpHeadLength << "bytes.";
            finish(Refused);
            return true;
        }
        return false;
    }
    const QByteArray head = m_pSocket->read(headLength);
    const QByteArray statusLine = head.left(head.indexOf('\n')).trimmed();
    // "HTTP/1.x 200 ...": the status is the second word.
    const QList<QByteArray> words = statusLine.split(' ');
    bool numeric = false;
    // The status must be a number between 200 and 299 on a line starting "HTTP/1.", so "HTTP/1.0
    // 407 ..." is refused.
    const int status = words.size() >= 2 ? words.at(1).toInt(&numeric) : 0;
    const bool granted = statusLine.startsWith("HTTP/1.") && numeric && status >= 200 && status < 300;
    if (!granted) {
        qCDebug(KZEMVIK_PROTOCOL) << "Proxy: HTTP proxy refused:" << statusLine;
    }
    finish(granted ? Success : Refused);
    return true;
}

void ProxyNegotiator::sendSocks5Connect()
{
    QByteArray request;
    // The request is 10 bytes: 05 01 00 01, then the IPv4 address, then the port. The port comes
    // after the address here, the reverse of the SOCKS 4 order.
    request.append(Socks5Version);
    request.append(CommandConnect);
    request.append('\0'); // reserved
    request.append(AddressIPv4);
    appendBigEndian32(request, m_targetAddress);
    appendBigEndian16(request, m_targetPort);
    m_step = Step::ConnectReplyAwaited;
    write(request);
}

void ProxyNegotiator::write(const QByteArray &bytes)
{
    // One block per request; the socket buffers it whole or fails.
    const qint64 written = m_pSocket->write(bytes);
    // A short write is only logged, and the negotiation goes on as if the request had been sent.
    if (written != bytes.size()) {
        qCWarning(KZEMVIK_PROTOCOL) << "Proxy: wanted to write" << bytes.size() << "bytes, wrote" << written;
    }
}

void ProxyNegotiator::finish(int result)
{
    // abort() runs before the signal, so handlers see an idle negotiator with its credentials
    // cleared and its socket connections removed. The socket itself is left open, which after
    // success lets the caller use the tunnel.
    abort();
    if (result == Success) {
        qCDebug(KZEMVIK_PROTOCOL) << "Proxy: tunnel established.";
        Q_EMIT succeeded();
    } else {
        Q_EMIT failed(result);
    }
}
