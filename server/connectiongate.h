// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QTcpSocket;

//! Counts the sockets one listener serves and turns away those beyond its cap, so that a flood of
//! connections can neither exhaust the process's descriptors nor crowd out the memory of others.
class ConnectionGate : public QObject
{
    Q_OBJECT
public:
    //! role names the listener in the log ("session", "switchboard", ...).
    explicit ConnectionGate(const QString &role, QObject *parent = nullptr);

    void setCapacity(int connections);
    int capacity() const;
    //! Sockets admitted and not destroyed yet (a socket that lingers to write its last words counts).
    int count() const;
    //! True when socket may be served: it is counted until it is destroyed. Otherwise it is
    //! aborted and deleted at once.
    bool admit(QTcpSocket *socket);

private:
    QString m_role;
    int m_capacity = 0;
    int m_count = 0;
    bool m_full = false;
};
