// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "relaypipe.h"
#include "server_debug.h"

#include <QTcpSocket>
#include <QTimer>

RelayPipe::RelayPipe(QTcpSocket *first, QTcpSocket *second, const QByteArray &firstToSecond, const QByteArray &secondToFirst, QObject *parent)
    : QObject(parent)
    , m_pFirst(first)
    , m_pSecond(second)
{
    for (QTcpSocket *socket : {first, second}) {
        socket->setParent(this);
        // Qt stops reading when this much waits, so a fast sender is held back by a slow receiver.
        socket->setReadBufferSize(HighWater);
    }
    connect(first, &QTcpSocket::readyRead, this, [this] {
        pump(m_pFirst, m_pSecond);
    });
    connect(second, &QTcpSocket::bytesWritten, this, [this] {
        pump(m_pFirst, m_pSecond);
    });
    connect(second, &QTcpSocket::readyRead, this, [this] {
        pump(m_pSecond, m_pFirst);
    });
    connect(first, &QTcpSocket::bytesWritten, this, [this] {
        pump(m_pSecond, m_pFirst);
    });
    connect(first, &QTcpSocket::disconnected, this, [this] {
        closed(m_pFirst, m_pSecond);
    });
    connect(second, &QTcpSocket::disconnected, this, [this] {
        closed(m_pSecond, m_pFirst);
    });
    connect(first, &QTcpSocket::errorOccurred, this, [this] {
        if (m_pFirst->state() != QAbstractSocket::ConnectedState) {
            closed(m_pFirst, m_pSecond);
        }
    });
    connect(second, &QTcpSocket::errorOccurred, this, [this] {
        if (m_pSecond->state() != QAbstractSocket::ConnectedState) {
            closed(m_pSecond, m_pFirst);
        }
    });
    if (!firstToSecond.isEmpty()) {
        second->write(firstToSecond);
        m_carried += firstToSecond.size();
    }
    if (!secondToFirst.isEmpty()) {
        first->write(secondToFirst);
        m_carried += secondToFirst.size();
    }
    // Bytes that arrived with the greetings raise no readyRead of their own.
    QTimer::singleShot(0, this, [this] {
        pump(m_pFirst, m_pSecond);
        pump(m_pSecond, m_pFirst);
        if (m_pFirst->state() != QAbstractSocket::ConnectedState) {
            closed(m_pFirst, m_pSecond);
        } else if (m_pSecond->state() != QAbstractSocket::ConnectedState) {
            closed(m_pSecond, m_pFirst);
        }
    });
}

RelayPipe::~RelayPipe()
{
    for (QTcpSocket *socket : {m_pFirst, m_pSecond}) {
        socket->disconnect(this);
        socket->abort();
    }
}

qint64 RelayPipe::bytesCarried() const
{
    return m_carried;
}

void RelayPipe::pump(QTcpSocket *from, QTcpSocket *to)
{
    if (to->state() != QAbstractSocket::ConnectedState) {
        from->readAll(); // nobody is left to take it
        return;
    }
    while (to->bytesToWrite() < HighWater && from->bytesAvailable() > 0) {
        const QByteArray block = from->read(ReadBlock);
        if (block.isEmpty()) {
            break;
        }
        to->write(block);
        m_carried += block.size();
    }
}

void RelayPipe::closed(QTcpSocket *side, QTcpSocket *other)
{
    // What the closing side sent before it went still reaches the other.
    if (other->state() == QAbstractSocket::ConnectedState) {
        while (side->bytesAvailable() > 0) {
            const QByteArray block = side->read(ReadBlock);
            if (block.isEmpty()) {
                break;
            }
            other->write(block);
            m_carried += block.size();
        }
        other->disconnectFromHost();
    }
    checkDone();
}

void RelayPipe::checkDone()
{
    if (m_done || m_pFirst->state() != QAbstractSocket::UnconnectedState || m_pSecond->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    m_done = true;
    qCDebug(KZEMVIK_SERVER) << "relay: a pair ended after" << m_carried << "bytes";
    Q_EMIT done();
}
