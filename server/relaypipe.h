// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

//! Two connections joined: what one sends, the other receives, never faster than the slower side
//! takes it. The bytes go from socket to socket inside the kernel (splice through a pipe), so a
//! relayed file costs the service almost nothing. When one side stops sending, the other is told
//! (its receiving half is shut) once everything that side sent has arrived; when both have
//! stopped, or a connection fails, or nothing moves for a long while, the pair is done.
class RelayPipe : public QObject
{
    Q_OBJECT
public:
    //! A pair on which nothing moves for this long is closed.
    static constexpr int IdleTimeoutMs = 5 * 60 * 1000;
    //! Bytes moved in one turn of the event loop before other pairs get theirs.
    static constexpr qint64 TurnBudget = 8 * 1024 * 1024;

    //! Takes both connections over; firstToSecond and secondToFirst are bytes already read from
    //! each side that belong to the other.
    RelayPipe(QTcpSocket *first, QTcpSocket *second, const QByteArray &firstToSecond, const QByteArray &secondToFirst, QObject *parent = nullptr);
    ~RelayPipe() override;

    qint64 bytesCarried() const;

Q_SIGNALS:
    //! Both directions have ended, or the pair failed; the connections are closed.
    void done();

private:
    //! One direction: bytes from one connection to the other, through a kernel pipe.
    struct Flow {
        int from = -1;
        int to = -1;
        int pipe[2] = {-1, -1};
        QByteArray pending; //!< bytes to send before what flows through the pipe
        qint64 inPipe = 0;
        bool ended = false; //!< the sending side has nothing more to say
        bool shut = false; //!< and the receiving side was told so
    };

    //! Takes a socket's descriptor away from Qt; what Qt had read already goes to unread.
    static int adopt(QTcpSocket *socket, QByteArray *unread);
    void pump(int flow);
    void watch(int end, bool readable, bool writable);
    void finish();

    int m_fds[2] = {-1, -1};
    Flow m_flows[2];
    QSocketNotifier *m_pReadable[2] = {nullptr, nullptr};
    QSocketNotifier *m_pWritable[2] = {nullptr, nullptr};
    QTimer *m_pIdle;
    qint64 m_pipeSize = 64 * 1024;
    qint64 m_carried = 0;
    bool m_done = false;
};
