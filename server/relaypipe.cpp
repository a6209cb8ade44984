// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "relaypipe.h"
#include "server_debug.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
bool wouldBlock()
{
    return errno == EAGAIN; // the same as EWOULDBLOCK here
}
}

int RelayPipe::adopt(QTcpSocket *socket, QByteArray *unread)
{
    // Our last words on it (an answer still in Qt's buffer) and what Qt has read already.
    socket->flush();
    *unread += socket->readAll();
    const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // Qt lets go of its descriptor; ours keeps the connection.
    socket->abort();
    socket->deleteLater();
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return fd;
}

RelayPipe::RelayPipe(QTcpSocket *first, QTcpSocket *second, const QByteArray &firstToSecond, const QByteArray &secondToFirst, QObject *parent)
    : QObject(parent)
    , m_pIdle(new QTimer(this))
{
    m_flows[0].pending = firstToSecond;
    m_flows[1].pending = secondToFirst;
    m_fds[0] = adopt(first, &m_flows[0].pending);
    m_fds[1] = adopt(second, &m_flows[1].pending);
    m_pIdle->setSingleShot(true);
    m_pIdle->setInterval(IdleTimeoutMs);
    connect(m_pIdle, &QTimer::timeout, this, [this] {
        qCDebug(KZEMVIK_SERVER) << "relay: a pair idle for too long is closed";
        finish();
    });
    bool ok = m_fds[0] >= 0 && m_fds[1] >= 0;
    for (int i = 0; i < 2 && ok; ++i) {
        Flow &flow = m_flows[i];
        flow.from = m_fds[i];
        flow.to = m_fds[1 - i];
        ok = ::pipe2(flow.pipe, O_CLOEXEC | O_NONBLOCK) == 0;
        if (ok) {
            // A larger pipe moves more per call; the system may allow less.
            ::fcntl(flow.pipe[1], F_SETPIPE_SZ, 1024 * 1024);
            m_pipeSize = qMax<qint64>(4096, ::fcntl(flow.pipe[1], F_GETPIPE_SZ));
        }
    }
    if (!ok) {
        qCWarning(KZEMVIK_SERVER) << "relay: cannot join a pair:" << ::strerror(errno);
        QTimer::singleShot(0, this, &RelayPipe::finish);
        return;
    }
    for (int end = 0; end < 2; ++end) {
        m_pReadable[end] = new QSocketNotifier(m_fds[end], QSocketNotifier::Read, this);
        m_pWritable[end] = new QSocketNotifier(m_fds[end], QSocketNotifier::Write, this);
        m_pWritable[end]->setEnabled(false);
        // An end that can be read feeds the flow it sends; one that can be written takes the other.
        connect(m_pReadable[end], &QSocketNotifier::activated, this, [this, end] {
            pump(end);
        });
        connect(m_pWritable[end], &QSocketNotifier::activated, this, [this, end] {
            pump(1 - end);
        });
    }
    m_pIdle->start();
    QTimer::singleShot(0, this, [this] {
        pump(0);
        pump(1);
    });
}

RelayPipe::~RelayPipe()
{
    finish();
}

qint64 RelayPipe::bytesCarried() const
{
    return m_carried;
}

void RelayPipe::watch(int end, bool readable, bool writable)
{
    // end's readability drives the flow from it; its writability the flow towards it.
    if (m_pReadable[end]) {
        m_pReadable[end]->setEnabled(readable);
    }
    if (m_pWritable[1 - end]) {
        m_pWritable[1 - end]->setEnabled(writable);
    }
}

void RelayPipe::pump(int index)
{
    if (m_done) {
        return;
    }
    Flow &flow = m_flows[index];
    qint64 budget = TurnBudget;
    while (budget > 0) {
        if (!flow.pending.isEmpty()) {
            const ssize_t n = ::send(flow.to, flow.pending.constData(), size_t(flow.pending.size()), MSG_NOSIGNAL);
            if (n > 0) {
                flow.pending.remove(0, int(n));
                m_carried += n;
                continue;
            }
            if (n < 0 && wouldBlock()) {
                watch(index, false, true);
                return;
            }
            finish();
            return;
        }
        if (flow.inPipe > 0) {
            const ssize_t n = ::splice(flow.pipe[0], nullptr, flow.to, nullptr, size_t(flow.inPipe), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (n > 0) {
                flow.inPipe -= n;
                m_carried += n;
                budget -= n;
                m_pIdle->start();
                continue;
            }
            if (n < 0 && wouldBlock()) {
                // The receiver is slower: stop reading until it has taken what waits.
                watch(index, false, true);
                return;
            }
            finish();
            return;
        }
        if (flow.ended) {
            if (!flow.shut) {
                flow.shut = true;
                ::shutdown(flow.to, SHUT_WR);
            }
            watch(index, false, false);
            if (m_flows[1 - index].shut) {
                finish();
            }
            return;
        }
        const ssize_t n = ::splice(flow.from, nullptr, flow.pipe[1], nullptr, size_t(m_pipeSize), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            flow.inPipe += n;
        } else if (n == 0) {
            flow.ended = true;
        } else if (wouldBlock()) {
            watch(index, true, false);
            return;
        } else {
            finish();
            return;
        }
    }
    // This pair has had its turn; the others get theirs before it goes on.
    watch(index, false, false);
    QTimer::singleShot(0, this, [this, index] {
        pump(index);
    });
}

void RelayPipe::finish()
{
    if (m_done) {
        return;
    }
    m_done = true;
    m_pIdle->stop();
    for (int end = 0; end < 2; ++end) {
        // We may be inside one of the notifiers' own signals.
        for (QSocketNotifier *notifier : {m_pReadable[end], m_pWritable[end]}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_pReadable[end] = nullptr;
        m_pWritable[end] = nullptr;
        if (m_fds[end] >= 0) {
            ::close(m_fds[end]);
            m_fds[end] = -1;
        }
        for (int &fd : m_flows[end].pipe) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    qCDebug(KZEMVIK_SERVER) << "relay: a pair ended after" << m_carried << "bytes";
    Q_EMIT done();
}
