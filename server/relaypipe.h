// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

//! Two sockets joined: what one receives, the other sends, in large blocks and never faster than
//! the slower side takes it. When one side closes, what it sent still reaches the other, which is
//! then closed too.
class RelayPipe : public QObject
{
    Q_OBJECT
public:
    //! Bytes read from one side and not yet taken by the other before reading pauses.
    static constexpr qint64 HighWater = 1024 * 1024;
    static constexpr qint64 ReadBlock = 256 * 1024;

    //! Takes both sockets; firstToSecond and secondToFirst are bytes already read from each side
    //! that belong to the other.
    RelayPipe(QTcpSocket *first, QTcpSocket *second, const QByteArray &firstToSecond, const QByteArray &secondToFirst, QObject *parent = nullptr);
    ~RelayPipe() override;

    qint64 bytesCarried() const;

Q_SIGNALS:
    //! Both sides are closed.
    void done();

private:
    void pump(QTcpSocket *from, QTcpSocket *to);
    void closed(QTcpSocket *side, QTcpSocket *other);
    void checkDone();

    QTcpSocket *m_pFirst;
    QTcpSocket *m_pSecond;
    qint64 m_carried = 0;
    bool m_done = false;
};
