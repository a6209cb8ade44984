// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "connectiongate.h"
#include "server_debug.h"

#include <QTcpSocket>

ConnectionGate::ConnectionGate(const QString &role, QObject *parent)
    : QObject(parent)
    , m_role(role)
{
}

void ConnectionGate::setCapacity(int connections)
{
    // A negative cap becomes 0, and admit reads 0 as no cap at all, since it refuses only while
    // m_capacity is above 0.
    m_capacity = qMax(0, connections);
}

int ConnectionGate::capacity() const
{
    return m_capacity;
}

int ConnectionGate::count() const
{
    return m_count;
}

bool ConnectionGate::admit(QTcpSocket *socket)
{
    if (m_capacity > 0 && m_count >= m_capacity) {
        if (!m_full) {
            // Said once per crowd, not once per refused socket.
            qCWarning(KZEMVIK_SERVER) << m_role << "serves" << m_count << "connections already; turning new ones away";
            m_full = true;
        }
        socket->abort();
        socket->deleteLater();
        return false;
    }
    // Any admission ends the crowd, so the warning is logged again the next time the cap is
    // reached.
    m_full = false;
    ++m_count;
    // The count falls when the socket object is destroyed, not when it disconnects; with this as
    // context, the lambda is dropped if the gate goes first.
    connect(socket, &QObject::destroyed, this, [this] {
        --m_count;
    });
    return true;
}
