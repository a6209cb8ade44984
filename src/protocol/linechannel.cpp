// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "linechannel.h"
#include "protocol_debug.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <limits>
#include <utility>

namespace
{
//! Milliseconds of a clock that is cheap to read (to a few milliseconds): frames note their time
//! with it, by the thousand.
qint64 coarseNowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

//! How far two readings of that clock may be off the time between them, in milliseconds: a tick
//! either way, and the milliseconds cut off.
qint64 coarseSlackMs()
{
    static const qint64 s_slack = [] {
        timespec resolution{};
        ::clock_getres(CLOCK_MONOTONIC_COARSE, &resolution);
        return qint64(resolution.tv_sec) * 1000 + (resolution.tv_nsec + 999999) / 1000000 + 1;
    }();
    return s_slack;
}

//! Marks a call that comes from one of the socket's signals; the channel may die inside it.
class SocketCall
{
public:
    SocketCall(LineChannel *channel, int &depth)
        : m_channel(channel)
        , m_depth(depth)
    {
        ++m_depth;
    }
    ~SocketCall()
    {
        if (m_channel) {
            --m_depth;
        }
    }
    SocketCall(const SocketCall &) = delete;
    SocketCall &operator=(const SocketCall &) = delete;

private:
    QPointer<LineChannel> m_channel;
    int &m_depth;
};

//! Takes a socket from its channel: the application owns it when both share a thread (a channel
//! on another thread leaves it to deleteLater alone).
void holdUntilDeleted(QTcpSocket *socket)
{
    QCoreApplication *app = QCoreApplication::instance();
    socket->setParent(app && app->thread() == socket->thread() ? app : nullptr);
}

//! Deletes a socket once control is back in the event loop: we may be inside one of its signals,
//! and the channel may die before that. The application owns it meanwhile.
void dispose(QTcpSocket *socket)
{
    holdUntilDeleted(socket);
    socket->deleteLater();
}
}

LineChannel::LineChannel(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<LineFramer::Frame>();
    qRegisterMetaType<LineChannel::CloseReason>();
}

LineChannel::~LineChannel()
{
    dropWritableWatch();
    // Nobody is told anything any more.
    if (m_pSocket) {
        m_pSocket->disconnect(this);
        m_pSocket->abort();
        if (m_socketCalls > 0) {
            // A handler deletes us from within one of the socket's signals: the socket must outlive it.
            dispose(m_pSocket);
        }
    }
}

// ---- the connection

bool LineChannel::connectToHost(const QString &host, quint16 port)
{
    close(CloseMode::Abort, true);
    auto *socket = new QTcpSocket(this);
    adopt(socket);
    socket->connectToHost(host, port);
    // A synchronous failure has already ended the attempt (and said so).
    return m_pSocket == socket && socket->state() != QAbstractSocket::UnconnectedState;
}

void LineChannel::attach(QTcpSocket *socket, Start start)
{
    if (!socket || socket == m_pSocket) {
        return;
    }
    close(CloseMode::Abort, true);
    socket->setParent(this);
    adopt(socket);
    m_held = start == Start::Later;
    if (!m_held && socket->state() == QAbstractSocket::ConnectedState) {
        open();
        queueRead();
    }
}

void LineChannel::start()
{
    if (!m_pSocket || !m_held) {
        return;
    }
    m_held = false;
    if (m_pSocket->state() == QAbstractSocket::ConnectedState) {
        open();
        // Bytes that came right behind the negotiation raise no readyRead of their own.
        queueRead();
    }
}

void LineChannel::adopt(QTcpSocket *socket)
{
    dropWritableWatch();
    ++m_generation;
    m_pSocket = socket;
    m_open = false;
    m_held = false;
    m_paused = false;
    m_closeNotified = false;
    m_error.clear();
    m_buffer.clear();
    m_blockSize = -1;
    connect(socket, &QTcpSocket::connected, this, &LineChannel::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &LineChannel::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &LineChannel::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &LineChannel::onSocketError);
    connect(socket, &QTcpSocket::bytesWritten, this, &LineChannel::onBytesWritten);
}

void LineChannel::open()
{
    m_open = true;
    if (m_idleMs > 0) {
        m_lastFrameMs = coarseNowMs();
        m_pIdleTimer->start(m_idleMs);
    }
}

void LineChannel::queueRead()
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation) {
                readAvailable();
            }
        },
        Qt::QueuedConnection);
}

bool LineChannel::isOpen() const
{
    return m_open;
}

bool LineChannel::isActive() const
{
    return m_pSocket != nullptr;
}

QTcpSocket *LineChannel::socket() const
{
    return m_pSocket;
}

QString LineChannel::errorString() const
{
    return m_error;
}

void LineChannel::onReadyRead()
{
    const SocketCall call(this, m_socketCalls);
    readAvailable();
}

void LineChannel::onConnected()
{
    if (m_held || m_open) {
        return; // the socket reached a proxy, not yet the server
    }
    const SocketCall call(this, m_socketCalls);
    const QPointer<LineChannel> self(this);
    open();
    Q_EMIT connected();
    if (self && m_open && m_pSocket->bytesAvailable() > 0) {
        readAvailable();
    }
}

void LineChannel::onDisconnected()
{
    const SocketCall call(this, m_socketCalls);
    // Lines that arrived together with the close are still the peer's last words.
    if (m_open && !m_reading) {
        const QPointer<LineChannel> self(this);
        const quint64 generation = m_generation;
        readAvailable();
        if (!self || generation != m_generation) {
            return;
        }
    }
    end(CloseReason::RemoteClosed, CloseMode::Abort, true);
}

void LineChannel::onSocketError()
{
    if (m_pSocket->error() == QAbstractSocket::RemoteHostClosedError && m_pSocket->state() == QAbstractSocket::ConnectedState) {
        return; // disconnected() follows; dropping the socket here would pull it away under Qt
    }
    const SocketCall call(this, m_socketCalls);
    m_error = m_pSocket->errorString();
    qCDebug(KZEMVIK_PROTOCOL) << "channel: socket error" << m_pSocket->error() << m_error;
    end(CloseReason::SocketError, CloseMode::Now, true);
}

void LineChannel::close(CloseMode mode, bool silent)
{
    end(CloseReason::Local, mode, !silent);
}

QTcpSocket *LineChannel::takeSocket(QByteArray *unread)
{
    if (unread) {
        *unread = QByteArray(m_buffer.constData(), m_buffer.length());
    }
    dropWritableWatch();
    QTcpSocket *socket = std::exchange(m_pSocket, nullptr);
    if (socket) {
        socket->disconnect(this);
        if (m_open && m_outQueue.length() > 0) {
            socket->write(m_outQueue.constData(), m_outQueue.length());
        }
        socket->setParent(nullptr);
    }
    ++m_generation;
    m_open = false;
    m_held = false;
    m_buffer.clear();
    m_blockSize = -1;
    if (m_pIdleTimer) {
        m_pIdleTimer->stop();
    }
    m_outQueue.clear();
    m_outTexts.clear();
    m_outTotal = 0;
    m_outHanded = 0;
    m_outWritten = 0;
    return socket;
}

void LineChannel::end(CloseReason reason, CloseMode mode, bool notify)
{
    if (!m_pSocket && reason == CloseReason::Local) {
        return; // nothing open, nothing to tell
    }
    const QPointer<LineChannel> self(this);
    const bool wasOpen = m_open;
    // Our watch holds the connection too; it goes before the socket does.
    dropWritableWatch();
    ++m_generation;
    m_open = false;
    m_held = false;
    m_buffer.clear();
    m_blockSize = -1;
    if (m_pIdleTimer) {
        m_pIdleTimer->stop();
    }
    QStringList written;
    if (QTcpSocket *socket = std::exchange(m_pSocket, nullptr)) {
        socket->disconnect(this);
        // A held socket still belongs to a negotiation: none of our bytes go on it.
        const bool up = wasOpen && socket->state() == QAbstractSocket::ConnectedState;
        if (up && mode != CloseMode::Abort) {
            if (!m_goodbye.isEmpty()) {
                const QByteArray bytes = m_goodbye.toUtf8();
                m_outQueue.add(bytes);
                m_outTotal += bytes.size();
                m_outTexts.append({m_outTotal, m_goodbye});
            }
            // Everything goes to the socket now; the window only mattered while we could wait.
            if (m_outQueue.length() > 0) {
                m_outHanded += qMax<qint64>(0, socket->write(m_outQueue.constData(), m_outQueue.length()));
            }
        }
        if (up && mode == CloseMode::AfterWrite) {
            lingerAndDrop(socket);
        } else {
            if (up && mode == CloseMode::Now) {
                socket->flush();
                const qint64 done = m_outHanded - socket->bytesToWrite();
                m_bytesWritten += qMax<qint64>(0, done - m_outWritten);
                m_outWritten = done;
                written = takeWrittenLines();
            }
            socket->abort();
            dispose(socket);
        }
    }
    m_outQueue.clear();
    m_outTexts.clear();
    m_outTotal = 0;
    m_outHanded = 0;
    m_outWritten = 0;
    emitWritten(written);
    if (!self) {
        return;
    }
    if (notify && !m_closeNotified) {
        m_closeNotified = true;
        Q_EMIT closed(reason);
    }
}

void LineChannel::lingerAndDrop(QTcpSocket *socket)
{
    // The socket outlives us if need be: the application owns it until it has written everything.
    holdUntilDeleted(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    QTimer::singleShot(m_lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

// ---- settings

void LineChannel::setPayloadCommands(const QSet<QString> &commands)
{
    m_framer.setPayloadCommands(commands);
}

void LineChannel::setMaxLineLength(int bytes)
{
    m_framer.setMaxLineLength(bytes);
}

int LineChannel::maxLineLength() const
{
    return m_framer.maxLineLength();
}

void LineChannel::setMaxPayloadLength(int bytes)
{
    m_framer.setMaxPayloadLength(bytes);
}

int LineChannel::maxPayloadLength() const
{
    return m_framer.maxPayloadLength();
}

void LineChannel::setMaxOutputBytes(qint64 bytes)
{
    m_maxOutput = qMax<qint64>(0, bytes);
}

qint64 LineChannel::maxOutputBytes() const
{
    return m_maxOutput;
}

void LineChannel::setIdleTimeout(int ms)
{
    m_idleMs = qMax(0, ms);
    if (m_idleMs == 0) {
        if (m_pIdleTimer) {
            m_pIdleTimer->stop();
        }
        return;
    }
    if (!m_pIdleTimer) {
        m_pIdleTimer = new QTimer(this);
        m_pIdleTimer->setSingleShot(true);
        connect(m_pIdleTimer, &QTimer::timeout, this, &LineChannel::onIdleTimer);
    }
    if (m_open) {
        m_lastFrameMs = coarseNowMs();
        m_pIdleTimer->start(m_idleMs);
    }
}

int LineChannel::idleTimeout() const
{
    return m_idleMs;
}

void LineChannel::setLingerTime(int ms)
{
    m_lingerMs = qMax(0, ms);
}

void LineChannel::setGoodbye(const QString &line)
{
    m_goodbye = line;
}

void LineChannel::onIdleTimer()
{
    if (!m_open || m_idleMs <= 0) {
        return;
    }
    // Frames only note their time; the timer is moved on here, not for every frame. The clock is
    // coarse: the connection is idle once it surely has been for the whole time, never sooner.
    const qint64 left = m_idleMs + coarseSlackMs() - (coarseNowMs() - m_lastFrameMs);
    if (left > 0) {
        m_pIdleTimer->start(int(left));
        return;
    }
    qCDebug(KZEMVIK_PROTOCOL) << "channel: idle for" << m_idleMs << "ms, closing";
    end(CloseReason::IdleTimeout, CloseMode::Abort, true);
}

// ---- reading

bool LineChannel::expectBlock(int count)
{
    if (count < 0 || count > m_framer.maxPayloadLength()) {
        return false;
    }
    m_blockSize = count;
    return true;
}

void LineChannel::setBulk(bool on)
{
    m_bulk = on;
}

qint64 LineChannel::receiveDirect(qint64 max)
{
    // The end of the stream is never taken away from the socket: it reads as nothing here and
    // stays for the socket to find. An error, too, is the socket's to find on its next read.
    const qintptr fd = m_pSocket->socketDescriptor();
    return fd < 0 ? 0 : qMax<qint64>(0, m_buffer.receive(int(fd), max));
}

void LineChannel::setReadingPaused(bool paused)
{
    if (m_paused == paused) {
        return;
    }
    m_paused = paused;
    if (!paused) {
        queueRead();
    }
}

bool LineChannel::isReadingPaused() const
{
    return m_paused;
}

void LineChannel::setBlockSink(const BlockSink &sink)
{
    m_blockSink = sink;
}

std::shared_ptr<const char> LineChannel::inputOwner(const char *data) const
{
    const char *start = m_buffer.constData();
    if (m_buffer.length() == 0 || data < start || data >= start + m_buffer.length()) {
        return nullptr;
    }
    return m_buffer.owner();
}

void LineChannel::setLineFilter(const LineFilter &filter)
{
    m_lineFilter = filter;
}

void LineChannel::feed(const QByteArray &bytes)
{
    m_buffer.add(bytes);
    m_bytesReceived += bytes.size();
    readAvailable();
}

void LineChannel::discardInput()
{
    m_buffer.clear();
    m_blockSize = -1;
}

void LineChannel::readAvailable()
{
    // A handler that spins a nested event loop brings us here again; the outer call
    // goes on reading once the handler returns.
    if (m_reading || m_paused) {
        return;
    }
    const QPointer<LineChannel> self(this);
    const quint64 generation = m_generation;
    m_reading = true;
    // Bulk reads past the socket stop after this much, so the loop turns and others get their time.
    qint64 directBudget = m_bulk ? BulkReadBudget : 0;
    for (;;) {
        if (!dispatchBuffered(generation)) {
            if (!self) {
                return;
            }
            break;
        }
        if (m_paused || !m_open) {
            break;
        }
        qint64 n = 0;
        if (m_pSocket->bytesAvailable() > 0) {
            n = m_buffer.readFrom(m_pSocket, qMin(m_pSocket->bytesAvailable(), ReadChunk));
        } else if (directBudget > 0) {
            n = receiveDirect(qMin(directBudget, BulkReadChunk));
            directBudget -= qMax<qint64>(0, n);
        }
        if (n <= 0) {
            break;
        }
        m_bytesReceived += n;
        Q_EMIT dataArrived(n);
        if (!self) {
            return;
        }
        if (generation != m_generation) {
            break;
        }
    }
    m_reading = false;
    if (generation != m_generation && m_open && m_pSocket->bytesAvailable() > 0) {
        // Bytes of a newer connection arrived while a line of the old one was being handled.
        queueRead();
    }
}

bool LineChannel::dispatchBuffered(quint64 generation)
{
    const QPointer<LineChannel> self(this);
    for (;;) {
        if (m_paused) {
            return true; // the rest waits until reading resumes
        }
        if (m_blockSize >= 0) {
            if (m_buffer.length() < m_blockSize) {
                return true;
            }
            const int size = std::exchange(m_blockSize, -1);
            if (m_idleMs > 0) {
                m_lastFrameMs = coarseNowMs();
            }
            if (m_blockSink) {
                // The view is taken off the buffer only afterwards, or it would be freed under it;
                // the reader is not re-entered meanwhile, so nobody sees the block twice.
                m_blockSink(m_buffer.constData(), size);
                if (!self || generation != m_generation) {
                    return false;
                }
                if (m_buffer.length() >= size) { // else the sink discarded the input
                    m_buffer.remove(size);
                }
                continue;
            }
            const QByteArray block = m_buffer.left(size);
            m_buffer.remove(size);
            Q_EMIT blockReceived(block);
        } else {
            if (m_lineFilter) {
                const int end = m_buffer.findNewline();
                if (end >= 0 && end <= m_framer.maxLineLength() && m_lineFilter(m_buffer.constData(), end)) {
                    if (!self || generation != m_generation) {
                        return false;
                    }
                    if (m_buffer.length() >= end + 2) { // else the filter discarded the input
                        m_buffer.remove(end + 2);
                    }
                    if (m_idleMs > 0) {
                        m_lastFrameMs = coarseNowMs();
                    }
                    continue;
                }
                if (!self || generation != m_generation) {
                    return false;
                }
            }
            LineFramer::Frame frame;
            const LineFramer::Result result = m_framer.next(m_buffer, frame);
            if (result == LineFramer::Result::NeedMore) {
                return true;
            }
            if (result == LineFramer::Result::Error) {
                m_error = m_framer.errorString();
                qCWarning(KZEMVIK_PROTOCOL) << "channel: closing the connection:" << m_error;
                end(CloseReason::ProtocolError, CloseMode::Now, true);
                return false;
            }
            if (m_idleMs > 0) {
                m_lastFrameMs = coarseNowMs();
            }
            Q_EMIT frameReceived(frame);
        }
        if (!self || generation != m_generation) {
            // The handler closed or replaced the connection: the rest belongs to the old one.
            return false;
        }
    }
}

// ---- writing

bool LineChannel::write(const QByteArray &bytes)
{
    return enqueue(bytes.constData(), bytes.size(), nullptr);
}

bool LineChannel::write(const char *data, qint64 size)
{
    return enqueue(data, size, nullptr);
}

bool LineChannel::writeText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return enqueue(bytes.constData(), bytes.size(), &text);
}

bool LineChannel::enqueue(const char *data, qint64 size, const QString *text)
{
    if (!m_open || size < 0 || size > std::numeric_limits<int>::max()) {
        return false;
    }
    if (m_maxOutput > 0 && pendingWriteBytes() + size > m_maxOutput) {
        m_error = QStringLiteral("more than %1 bytes wait to be written").arg(m_maxOutput);
        qCWarning(KZEMVIK_PROTOCOL) << "channel: the peer does not read:" << m_error;
        end(CloseReason::OutputOverflow, CloseMode::Abort, true);
        return false;
    }
    m_outTotal += size;
    if (text) {
        m_outTexts.append({m_outTotal, *text});
    }
    if (m_outQueue.length() == 0 && m_pSocket->bytesToWrite() + size <= WriteWindow) {
        // The common case: straight into the socket, no copy into our queue.
        const qint64 n = m_pSocket->write(data, size);
        if (n < 0) {
            m_error = m_pSocket->errorString();
            qCWarning(KZEMVIK_PROTOCOL) << "channel: write failed:" << m_error;
            end(CloseReason::WriteFailed, CloseMode::Abort, true);
            return false;
        }
        m_outHanded += n;
        if (n < size) {
            m_outQueue.add(data + n, int(size - n));
        }
        return true;
    }
    m_outQueue.add(data, int(size));
    const quint64 generation = m_generation;
    flushOutput();
    return generation == m_generation;
}

qint64 LineChannel::writeBulk(const char *data, qint64 size)
{
    iovec part{const_cast<char *>(data), size_t(qMax<qint64>(0, size))};
    return writeBulk(&part, 1);
}

qint64 LineChannel::writeBulk(const iovec *parts, int count)
{
    if (!m_open) {
        return -1;
    }
    qint64 size = 0;
    for (int i = 0; i < count; ++i) {
        size += qint64(parts[i].iov_len);
    }
    if (size <= 0 || m_outQueue.length() > 0 || m_pSocket->bytesToWrite() > 0) {
        return 0; // the socket says written() as it writes what waits
    }
    msghdr message{};
    message.msg_iov = const_cast<iovec *>(parts);
    message.msg_iovlen = size_t(qMin(count, int(IOV_MAX)));
    const qintptr fd = m_pSocket->socketDescriptor();
    ssize_t n = fd < 0 ? 0 : ::sendmsg(int(fd), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            m_error = QString::fromLocal8Bit(::strerror(errno));
            qCWarning(KZEMVIK_PROTOCOL) << "channel: write failed:" << m_error;
            end(CloseReason::WriteFailed, CloseMode::Abort, true);
            return -1;
        }
        n = 0;
    }
    m_outTotal += n;
    m_outHanded += n;
    m_outWritten += n;
    m_bytesWritten += n;
    if (n < size) {
        watchWritable();
    }
    return n;
}

void LineChannel::watchWritable()
{
    if (!m_pWritable) {
        const qintptr fd = m_pSocket->socketDescriptor();
        m_writableFd = fd < 0 ? -1 : ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
        if (m_writableFd < 0) {
            // Nothing to watch with (out of descriptors): try again shortly.
            QTimer::singleShot(1, this, [this, generation = m_generation] {
                if (m_open && generation == m_generation) {
                    Q_EMIT written();
                }
            });
            return;
        }
        m_pWritable = new QSocketNotifier(m_writableFd, QSocketNotifier::Write, this);
        connect(m_pWritable, &QSocketNotifier::activated, this, [this] {
            m_pWritable->setEnabled(false);
            if (m_open) {
                Q_EMIT written();
            }
        });
    }
    m_pWritable->setEnabled(true);
}

void LineChannel::dropWritableWatch()
{
    if (m_pWritable) {
        // We may be inside its own signal.
        m_pWritable->setEnabled(false);
        m_pWritable->deleteLater();
        m_pWritable = nullptr;
    }
    if (m_writableFd >= 0) {
        ::close(m_writableFd);
        m_writableFd = -1;
    }
}

void LineChannel::flushOutput()
{
    while (m_open && m_outQueue.length() > 0) {
        const qint64 room = WriteWindow - m_pSocket->bytesToWrite();
        if (room <= 0) {
            return; // the rest follows on bytesWritten()
        }
        const qint64 n = m_pSocket->write(m_outQueue.constData(), qMin<qint64>(room, m_outQueue.length()));
        if (n < 0) {
            m_error = m_pSocket->errorString();
            qCWarning(KZEMVIK_PROTOCOL) << "channel: write failed:" << m_error;
            end(CloseReason::WriteFailed, CloseMode::Abort, true);
            return;
        }
        if (n == 0) {
            return;
        }
        m_outQueue.remove(int(n));
        m_outHanded += n;
    }
}

void LineChannel::onBytesWritten()
{
    if (!m_open) {
        return; // a proxy negotiation's own bytes
    }
    const SocketCall call(this, m_socketCalls);
    const qint64 done = m_outHanded - m_pSocket->bytesToWrite();
    m_bytesWritten += qMax<qint64>(0, done - m_outWritten);
    m_outWritten = qMax(m_outWritten, done);
    const QPointer<LineChannel> self(this);
    const quint64 generation = m_generation;
    emitWritten(takeWrittenLines());
    if (self && generation == m_generation) {
        flushOutput();
    }
    if (self && generation == m_generation) {
        Q_EMIT written();
    }
}

QStringList LineChannel::takeWrittenLines()
{
    QStringList texts;
    while (!m_outTexts.isEmpty() && m_outTexts.first().end <= m_outWritten) {
        texts.append(m_outTexts.takeFirst().text);
    }
    return texts;
}

void LineChannel::emitWritten(const QStringList &texts)
{
    const QPointer<LineChannel> self(this);
    for (const QString &text : texts) {
        if (!self) {
            return;
        }
        Q_EMIT textWritten(text);
    }
}

qint64 LineChannel::bytesReceived() const
{
    return m_bytesReceived;
}

qint64 LineChannel::bytesWritten() const
{
    return m_bytesWritten;
}

qint64 LineChannel::pendingWriteBytes() const
{
    return m_outTotal - m_outWritten;
}
