// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webserver.h"
#include "memopostbox.h"
#include "server_debug.h"
#include "sessionserver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>

namespace
{
//! Bytes of a request body (which no page takes) read and dropped before the connection is closed.
constexpr size_t MaxDiscardedBody = 64 * 1024;
}

// Per-request state kept in the library's context pointer. It is created on the first access call
// and deleted in finished().
struct WebServer::Request {
    WebRequest request;
    // Bytes of an unwanted request body counted so far, compared with MaxDiscardedBody.
    size_t discarded = 0;
    QList<qint64> memoIds; //!< carried by the queued answer
};

//! The library calls back through these; they hand over to the server object.
struct WebServerCallbacks {
    // Returning false makes the library answer MHD_NO, which ends the connection.
    static MHD_Result
    access(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *, const char *uploadData, size_t *uploadSize, void **context)
    {
        return static_cast<WebServer *>(cls)->handle(connection, url, method, uploadData, uploadSize, context) ? MHD_YES : MHD_NO;
    }
    // The termination code is passed as an int so finished() can compare it with
    // MHD_REQUEST_TERMINATED_COMPLETED_OK.
    static void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode how)
    {
        static_cast<WebServer *>(cls)->finished(context, int(how));
    }
    // Each GET argument is appended in arrival order. A key with no value gets a null text, the
    // same as WebRequest::value() returns for a missing key.
    static MHD_Result queryPair(void *cls, MHD_ValueKind, const char *key, const char *value)
    {
        auto *query = static_cast<QList<QPair<QString, QString>> *>(cls);
        query->append({QString::fromUtf8(key), value ? QString::fromUtf8(value) : QString()});
        return MHD_YES;
    }
    // Messages longer than the 512-byte buffer are cut short by vsnprintf. trimmed() drops the
    // library's trailing newline.
    static void log(void *, const char *format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        qCDebug(KZEMVIK_SERVER) << "web:" << QString::fromUtf8(text).trimmed();
    }
};

// The single-shot timer wakes run() for the library's own timeouts, such as idle connections, when
// no socket activity arrives.
WebServer::WebServer(ServiceStore *store, SessionServer *server, QObject *parent)
    : QObject(parent)
    , m_pages(store, server)
    , m_pServer(server)
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &WebServer::run);
}

WebServer::~WebServer()
{
    // Stopping ends every open request through finished(): their memos are released.
    if (m_pDaemon) {
        MHD_stop_daemon(m_pDaemon);
    }
}

// On failure errorString() says why and the server stays stopped. After success, port() reports
// the port actually bound, read back from the daemon.
bool WebServer::listen(const QHostAddress &address, quint16 port)
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr *socketAddress = nullptr;
    // Epoll mode without an internal thread: the library only works when run() calls MHD_run, so
    // every callback happens on the Qt thread.
    unsigned int flags = MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, bytes.c, sizeof(bytes.c));
        socketAddress = reinterpret_cast<const sockaddr *>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        // toIPv4Address() gives host byte order, hence htonl.
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        socketAddress = reinterpret_cast<const sockaddr *>(&v4);
    }
    m_pDaemon = MHD_start_daemon(flags,
                                 port,
                                 nullptr,
                                 nullptr,
                                 &WebServerCallbacks::access,
                                 this,
                                 MHD_OPTION_SOCK_ADDR,
                                 socketAddress,
                                 MHD_OPTION_NOTIFY_COMPLETED,
                                 &WebServerCallbacks::completed,
                                 this,
                                 MHD_OPTION_CONNECTION_LIMIT,
                                 static_cast<unsigned int>(MaxConnections),
                                 MHD_OPTION_CONNECTION_TIMEOUT,
                                 static_cast<unsigned int>(IdleTimeoutSeconds),
                                 MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                                 static_cast<size_t>(64 * 1024),
                                 MHD_OPTION_EXTERNAL_LOGGER,
                                 &WebServerCallbacks::log,
                                 this,
                                 MHD_OPTION_END);
    if (!m_pDaemon) {
        m_error = QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port);
        return false;
    }
    // Both values are needed: the epoll descriptor to drive the daemon from Qt, and the bound port
    // for port(). Without either, the daemon is stopped again.
    const MHD_DaemonInfo *epoll = MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_EPOLL_FD);
    const MHD_DaemonInfo *bound = MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_BIND_PORT);
    if (!epoll || !bound) {
        m_error = QStringLiteral("the HTTP library gives no event descriptor");
        MHD_stop_daemon(m_pDaemon);
        m_pDaemon = nullptr;
        return false;
    }
    m_address = address;
    m_port = bound->port;
    // The epoll descriptor turns readable whenever the library has work, which triggers run().
    m_pNotifier = new QSocketNotifier(epoll->epoll_fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &WebServer::run);
    return true;
}

QHostAddress WebServer::address() const
{
    return m_address;
}

quint16 WebServer::port() const
{
    return m_port;
}

QString WebServer::errorString() const
{
    return m_error;
}

// Processes whatever is ready, then rearms the timer from the library's next deadline.
void WebServer::run()
{
    if (!m_pDaemon) {
        return;
    }
    MHD_run(m_pDaemon);
    scheduleRun();
}

void WebServer::scheduleRun()
{
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(m_pDaemon, &timeout) == MHD_YES) {
        // The library's timeout is in milliseconds and capped at 60000 to fit the timer's int.
        // With no deadline the timer is stopped and only socket activity wakes run().
        m_pTimer->start(int(qMin<MHD_UNSIGNED_LONG_LONG>(timeout, 60000)));
    } else {
        m_pTimer->stop();
    }
}

// The library calls this several times per request. The first call only sets up the state, calls
// with upload data only count bytes, and the final call (upload size zero) builds and queues the
// answer.
bool WebServer::handle(MHD_Connection *connection, const char *url, const char *method, const char *uploadData, size_t *uploadSize, void **context)
{
    Q_UNUSED(uploadData)
    auto *request = static_cast<Request *>(*context);
    if (!request) {
        request = new Request;
        request->request.path = QString::fromUtf8(url);
        // The library has already decoded the query arguments; they are copied now, while the
        // connection is known to be valid.
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &WebServerCallbacks::queryPair, &request->request.query);
        *context = request;
        return true;
    }
    if (*uploadSize > 0) {
        // No page takes a body; read a little of it so the answer can follow, then give up.
        request->discarded += *uploadSize;
        *uploadSize = 0;
        // Once more than 64 KiB of body has arrived, false closes the connection instead of
        // reading on.
        return request->discarded <= MaxDiscardedBody;
    }
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
    const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    WebResponse answer;
    if (get || head) {
        // HEAD runs the same page as GET so headers match, which may reserve memos; they are
        // released below.
        answer = m_pages.answer(request->request);
    } else {
        answer.status = MHD_HTTP_METHOD_NOT_ALLOWED;
        answer.body = "only GET\n";
    }
    // MUST_COPY because answer.body is a local that goes away when this call returns.
    MHD_Response *response = MHD_create_response_from_buffer(size_t(answer.body.size()), const_cast<char *>(answer.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response) {
        // Reserved memos go back at once when no response could be built.
        m_pServer->memoPostbox()->release(answer.memoIds);
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.constData());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (!get) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    // The queued response keeps its own reference, so it can be dropped here either way.
    MHD_destroy_response(response);
    // A HEAD answer carries no memo, whatever the page put in it.
    if (queued == MHD_YES && get) {
        // The ids wait in the request state until finished() knows whether the body got out
        // completely.
        request->memoIds = answer.memoIds;
    } else {
        m_pServer->memoPostbox()->release(answer.memoIds);
    }
    return queued == MHD_YES;
}

// The context is cleared before anything else, and the request state is deleted on every path that
// has one. Memos are confirmed only for a completed transfer; any other ending releases them.
void WebServer::finished(void **context, int how)
{
    auto *request = static_cast<Request *>(*context);
    *context = nullptr;
    if (!request) {
        return;
    }
    if (!request->memoIds.isEmpty()) {
        if (how == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
            m_pServer->memoPostbox()->confirm(request->memoIds);
        } else {
            qCDebug(KZEMVIK_SERVER) << "web: an answer with" << request->memoIds.size() << "memos did not get through";
            m_pServer->memoPostbox()->release(request->memoIds);
        }
    }
    delete request;
}
