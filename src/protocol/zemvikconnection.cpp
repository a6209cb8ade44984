// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "zemvikconnection.h"
#include "account.h"
#include "commandline.h"
#include "protocol_debug.h"
#include "proxynegotiator.h"
#include "settings.h"
#include "wire_debug.h"

#include <KLocalizedString>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

ZemvikConnection::ZemvikConnection(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_pChannel(new LineChannel(this))
{
    m_connectionTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_pingTimer, &QTimer::timeout, this, &ZemvikConnection::sendPing);
    connect(&m_retryTimer, &QTimer::timeout, this, &ZemvikConnection::slotRetry);
    connect(&m_connectionTimer, &QTimer::timeout, this, &ZemvikConnection::slotConnectionTimeout);

    m_pChannel->setPayloadCommands({QStringLiteral("CONF"), QStringLiteral("CTOC")});
    m_pChannel->setGoodbye(QStringLiteral("LOUT\r\n"));
    connect(m_pChannel, &LineChannel::connected, this, &ZemvikConnection::onConnected);
    connect(m_pChannel, &LineChannel::frameReceived, this, &ZemvikConnection::handleFrame);
    connect(m_pChannel, &LineChannel::dataArrived, this, [this] {
        if (m_pinging) {
            m_pingTimer.start(m_pingMs); // any data is a sign of life
        }
    });
    connect(m_pChannel, &LineChannel::textWritten, this, &ZemvikConnection::messageSent);
    connect(m_pChannel, &LineChannel::closed, this, &ZemvikConnection::onChannelClosed);
}

ZemvikConnection::~ZemvikConnection()
{
    // Silent: the owner is usually being destroyed itself and must not be called back.
    stopProxy();
    if (isConnected()) {
        closeConnection(true);
    }
    m_pChannel->disconnect(this);
    qCDebug(KZEMVIK_PROTOCOL) << "DESTROYED Connection" << m_name;
}

bool ZemvikConnection::initialize()
{
    if (m_initialized) {
        qCWarning(KZEMVIK_PROTOCOL) << "Connection already initialized!";
        return false;
    }
    m_pCurrentAccount = CurrentAccount::instance();
    if (!m_pCurrentAccount) {
        qCWarning(KZEMVIK_PROTOCOL) << "Connection: Couldn't get an instance of the current account.";
        return false;
    }
    m_initialized = true;
    return true;
}

bool ZemvikConnection::isInitialized() const
{
    return m_initialized;
}

bool ZemvikConnection::connectToServer(const QString &host, int port)
{
    if (port <= 0 || port > 65535) {
        qCWarning(KZEMVIK_PROTOCOL) << m_name << "Connection: port out of range:" << port;
        return false;
    }
    // A new attempt replaces whatever was scheduled or open before.
    m_retryTimer.stop();
    m_connectionTimer.stop();
    setSendPings(false);
    stopProxy();
    m_pChannel->close(LineChannel::CloseMode::Abort, true);
    m_host = host;
    m_port = quint16(port);
    m_open = true;
    m_connectionTimer.start(m_connectMs);

    if (Settings::useProxy()) {
        ProxyNegotiator::Config config;
        config.type = Settings::proxyType();
        config.server = Settings::proxyServer();
        config.port = Settings::proxyPort();
        config.user = Settings::proxyId();
        config.password = Settings::proxyPassword();
        if (m_pCurrentAccount) {
            m_pCurrentAccount->proxyType = config.type;
            m_pCurrentAccount->proxyServer = config.server;
            m_pCurrentAccount->proxyPort = config.port;
            m_pCurrentAccount->proxyID = config.user;
            m_pCurrentAccount->proxyPassword = config.password;
        }
        qCDebug(KZEMVIK_PROTOCOL) << m_name << "Connection: Using proxy" << config.server << config.port << "type" << config.type;
        // The channel watches the socket from the start, but lines flow only once the tunnel is up.
        auto *socket = new QTcpSocket;
        m_pChannel->attach(socket, LineChannel::Start::Later);
        m_pProxy = new ProxyNegotiator(socket, this);
        connect(m_pProxy, &ProxyNegotiator::succeeded, this, &ZemvikConnection::onProxySucceeded);
        connect(m_pProxy, &ProxyNegotiator::failed, this, &ZemvikConnection::onProxyFailed);
        if (!m_pProxy->start(config, host, m_port)) {
            qCWarning(KZEMVIK_PROTOCOL) << m_name << "Connection: the proxy negotiation could not start.";
            m_connectionTimer.stop();
            m_open = false;
            stopProxy();
            m_pChannel->close(LineChannel::CloseMode::Abort, true);
            return false;
        }
        return true;
    }

    qCDebug(KZEMVIK_PROTOCOL) << m_name << "Connection: Using direct connection." << host << port;
    return m_pChannel->connectToHost(host, m_port);
}

int ZemvikConnection::sendCommand(const QString &command, const QString &argument)
{
    const int trid = nextTrid();
    writeData(command + QLatin1Char(' ') + QString::number(trid) + QLatin1Char(' ') + argument);
    return trid;
}

int ZemvikConnection::sendPayloadCommand(const QString &command, const QString &arguments, const QString &payload)
{
    const int trid = nextTrid();
    QString line = command + QLatin1Char(' ') + QString::number(trid) + QLatin1Char(' ');
    if (!arguments.isEmpty()) {
        line += arguments + QLatin1Char(' ');
    }
    line += QString::number(CommandLine::byteLength(payload)) + QLatin1String("\r\n") + payload;
    writeData(line);
    return trid;
}

void ZemvikConnection::writeLine(const QString &prefix, const QString &text)
{
    writeData(prefix + text);
}

int ZemvikConnection::nextTrid()
{
    return m_trid++;
}

void ZemvikConnection::closeConnection(bool silent)
{
    // An explicit close ends the attempt too: nothing may reconnect after a logout.
    m_retryTimer.stop();
    m_connectionTimer.stop();
    dropConnection(true);
    if (!silent) {
        Q_EMIT disconnected();
    }
}

void ZemvikConnection::dropConnection(bool silent)
{
    setSendPings(false);
    stopProxy();
    const bool wasOpen = m_open;
    m_open = false;
    // "LOUT" goes out first when the connection is still up.
    m_pChannel->close(LineChannel::CloseMode::Now, true);
    if (!silent && wasOpen) {
        Q_EMIT disconnected();
    }
}

void ZemvikConnection::stopProxy()
{
    if (ProxyNegotiator *proxy = m_pProxy.data()) {
        m_pProxy = nullptr;
        proxy->abort();
        proxy->disconnect(this);
        proxy->deleteLater(); // it may be the sender we are called from
    }
}

void ZemvikConnection::setSendPings(bool on)
{
    m_pinging = on;
    m_missedPings = 0;
    m_pongReceived = true;
    if (on) {
        sendPing();
        if (m_pinging) {
            m_pingTimer.start(m_pingMs);
        }
    } else {
        m_pingTimer.stop();
    }
}

bool ZemvikConnection::isConnected() const
{
    return m_pChannel->isOpen();
}

QString ZemvikConnection::getLocalIp() const
{
    const QHostAddress address = m_pChannel->socket() ? m_pChannel->socket()->localAddress() : QHostAddress();
    if (address.isNull()) {
        qCWarning(KZEMVIK_PROTOCOL) << "Connection::getLocalIp(): WARNING - IP not found.  Local address was null?";
        return QString();
    }
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

void ZemvikConnection::setTimings(int connectMs, int retryMs, int pingMs, int pingRetryMs)
{
    m_connectMs = connectMs;
    m_retryMs = retryMs;
    m_pingMs = pingMs;
    m_pingRetryMs = pingRetryMs;
}

qint64 ZemvikConnection::pendingWriteBytes() const
{
    return m_pChannel->pendingWriteBytes();
}

qint64 ZemvikConnection::bytesReceived() const
{
    return m_pChannel->bytesReceived();
}

QString ZemvikConnection::name() const
{
    return m_name;
}

void ZemvikConnection::stopConnectionTimer()
{
    m_connectionTimer.stop();
}

QTcpSocket *ZemvikConnection::socket() const
{
    return m_pChannel->socket();
}

void ZemvikConnection::connectionSuccess()
{
}

void ZemvikConnection::proxyFailed(int result)
{
    qCWarning(KZEMVIK_PROTOCOL) << m_name << "proxy negotiation failed with" << result;
    Q_EMIT proxyError(i18n("There was a problem connecting to the proxy."));
    closeConnection(false);
}

void ZemvikConnection::onConnected()
{
    connectionSuccess();
}

void ZemvikConnection::onProxySucceeded()
{
    stopProxy();
    // Writing works at once; what the server sent behind the proxy's answer is read afterwards.
    m_pChannel->start();
    connectionSuccess();
}

void ZemvikConnection::onProxyFailed(int result)
{
    stopProxy();
    proxyFailed(result);
}

void ZemvikConnection::onChannelClosed(LineChannel::CloseReason reason)
{
    if (reason == LineChannel::CloseReason::ProtocolError) {
        qCWarning(KZEMVIK_PROTOCOL) << m_name << "closing the connection:" << m_pChannel->errorString();
        closeConnection(false);
        return;
    }
    if (reason == LineChannel::CloseReason::SocketError) {
        qCWarning(KZEMVIK_PROTOCOL) << "Connection:WARNING - Received error" << m_pChannel->errorString() << "from the socket." << m_name;
    }
    // The attempt is over and reported: its time-out must not bring it back as a retry.
    m_connectionTimer.stop();
    dropConnection(false);
}

void ZemvikConnection::slotConnectionTimeout()
{
    qCDebug(KZEMVIK_PROTOCOL) << m_name << "connection timed out";
    dropConnection(false);
    m_retryTimer.start(m_retryMs);
}

void ZemvikConnection::slotRetry()
{
    if (isConnected()) {
        m_retryTimer.stop();
        return;
    }
    qCDebug(KZEMVIK_PROTOCOL) << ">>> Retry Connectting... " << m_name << m_host << m_port;
    if (!connectToServer(m_host, m_port)) {
        qCWarning(KZEMVIK_PROTOCOL) << m_name << "retry could not start";
    }
}

void ZemvikConnection::dataReceived()
{
    m_pChannel->readAvailable();
}

void ZemvikConnection::handleFrame(const LineFramer::Frame &frame)
{
    if (frame.fields.isEmpty()) {
        qCDebug(KZEMVIK_PROTOCOL) << m_name << "empty line ignored";
        return;
    }
    const QString &word = frame.fields.first();
    qCDebug(KZEMVIK_WIRE) << m_name << "<<" << word << frame.line.size() << frame.payload.size();
    if (!frame.hasPayload) {
        Q_EMIT messageReceived(frame.line);
        if (m_pinging && word == QLatin1String("PONG")) {
            m_pongReceived = true;
            m_missedPings = 0;
            return;
        }
        parseCommand(frame.fields);
        return;
    }
    Q_EMIT messageReceived(frame.line + QLatin1Char('\n') + QString::fromUtf8(frame.payload));
    const QString kind = QString::fromLatin1(frame.payload.left(4));
    if (kind == QLatin1String("INVT") || kind == QLatin1String("REQC")) {
        parsePayloadMessage(frame.fields, QString::fromUtf8(frame.payload));
    } else {
        parseMimeMessage(kind, frame.fields, frame.payload);
    }
}

void ZemvikConnection::sendPing()
{
    if (m_pongReceived) {
        Q_EMIT statusMessage(i18n("Connection good"), 1);
    } else {
        ++m_missedPings;
        m_pingTimer.setInterval(m_pingRetryMs);
        Q_EMIT statusMessage(i18np("1 ping lost", "%1 pings lost", m_missedPings), 2);
    }
    m_pongReceived = false;
    if (m_missedPings >= 3) {
        qCWarning(KZEMVIK_PROTOCOL) << m_name << "WARNING: 3 missed server pings, assuming disconnected";
        closeConnection(false);
        Q_EMIT pingError();
        return;
    }
    writeData(QStringLiteral("PONG 0\r\n"));
}

void ZemvikConnection::writeData(const QString &text)
{
    if (!m_pChannel->isOpen()) {
        qCWarning(KZEMVIK_PROTOCOL) << "[1] Connection: WARNING - Attempting to write data to a disconnected socket." << m_name;
        return;
    }
    m_pChannel->writeText(text);
}
