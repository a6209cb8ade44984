// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

//! A small HTTP proxy in the test process that understands CONNECT only: it asks for Basic
//! credentials when given some, can refuse every request with a fixed status, and otherwise
//! opens the tunnel and carries bytes both ways until either side closes.
class HttpConnectProxy : public QObject
{
    Q_OBJECT
public:
    explicit HttpConnectProxy(QObject *parent = nullptr);
    ~HttpConnectProxy() override;

    //! Listens on 127.0.0.1, port 0.
    bool start();
    quint16 port() const;
    //! Answers 407 unless a request carries exactly these credentials.
    void requireCredentials(const QByteArray &user, const QByteArray &password);
    //! Answers requests with this status line (for example "403 Forbidden") and closes; the
    //! first `granted` requests still get their tunnel.
    void refuseWith(const QByteArray &status, int granted = 0);
    //! Closes every client and tunnel and stops listening.
    void stop();
    //! The request heads received so far, each up to and including its blank line.
    QList<QByteArray> requests() const;

private:
    struct Tunnel;
    void onNewConnection();
    void onClientData(Tunnel *tunnel);
    void answer(Tunnel *tunnel, const QByteArray &head);
    void close(Tunnel *tunnel);

    QTcpServer m_server;
    QByteArray m_credentials; // base64 of "user:password"; empty: none asked
    QByteArray m_refusal;
    int m_granted = 0;
    QList<QByteArray> m_requests;
    QList<Tunnel *> m_tunnels;
};
