// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicelimits.h"

#include <QHostAddress>
#include <QObject>

class ConnectionGate;
class LineChannel;
class QTcpServer;

//! Tells a client which session server to use: answers "PVER", "AUTH" and "REQS". The handshake
//! takes a few milliseconds, so a connection lives briefly: it is aborted, queued answers and all,
//! when it stays silent or outlives its lifetime (ServiceLimits).
class DispatchServer : public QObject
{
    Q_OBJECT
public:
    explicit DispatchServer(QObject *parent = nullptr);
    ~DispatchServer() override;

    void setLimits(const ServiceLimits &limits);
    //! Serves a connection from channel, which the dispatch server now owns (accepted sockets, and
    //! in-process peers that feed their lines).
    void addConnection(LineChannel *channel);

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;

    //! The session server handed out in "REQS" answers; the host defaults to the address the client reached us on.
    void setSessionServer(const QString &host, quint16 port);

private:
    void acceptConnections();
    void answer(LineChannel *channel, const QStringList &fields);

    QTcpServer *m_pServer;
    ConnectionGate *m_pGate;
    ServiceLimits m_limits;
    QString m_sessionHost;
    quint16 m_sessionPort = 0;
};
