// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "webpages.h"

#include <QHostAddress>
#include <QObject>

struct MHD_Connection;
struct MHD_Daemon;
class QSocketNotifier;
class QTimer;

//! The web role: an HTTP server (libmicrohttpd, run from the Qt event loop on its epoll descriptor)
//! that answers GET requests with WebPages. Memos an answer carries are confirmed delivered once
//! the answer has been written completely, and released for another try otherwise.
class WebServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxConnections = 64;
    //! Seconds a connection may stay idle.
    static constexpr int IdleTimeoutSeconds = 30;

    WebServer(ServiceStore *store, SessionServer *server, QObject *parent = nullptr);
    ~WebServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;

private:
    friend struct WebServerCallbacks;
    struct Request;

    void run();
    void scheduleRun();
    bool handle(MHD_Connection *connection, const char *url, const char *method, const char *uploadData, size_t *uploadSize, void **context);
    void finished(void **context, int how);

    WebPages m_pages;
    SessionServer *m_pServer;
    MHD_Daemon *m_pDaemon = nullptr;
    QSocketNotifier *m_pNotifier = nullptr;
    QTimer *m_pTimer;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
};
