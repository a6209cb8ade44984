// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webtransfer.h"
#include "protocol_debug.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

// Without a shared manager a private one is parented to this object and deleted along with it.
WebTransfer::WebTransfer(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pNetwork(network ? network : new QNetworkAccessManager(this))
{
}

// Dropping here keeps an exchange that is still running from reporting into an object that is
// being destroyed.
WebTransfer::~WebTransfer()
{
    drop();
}

void WebTransfer::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool WebTransfer::isRunning() const
{
    // The QPointer turns into false when there is no exchange or the reply object has already been
    // destroyed.
    return m_pReply;
}

int WebTransfer::get(const QUrl &url)
{
    return start(url, nullptr);
}

int WebTransfer::post(const QUrl &url, const QByteArray &formData)
{
    return start(url, &formData);
}

// Disconnecting before abort() matters: abort makes the reply emit finished, which would otherwise
// reach done() and report a dropped exchange.
void WebTransfer::drop()
{
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
        m_pReply = nullptr;
    }
}

int WebTransfer::start(const QUrl &url, const QByteArray *formData)
{
    // Any older exchange is dropped and its buffer cleared before the number goes up, so each
    // exchange is numbered one higher than the last.
    drop();
    m_answer.clear();
    const int id = ++m_id;
    // The query holds the ticket: only the page goes to the log.
    qCDebug(KZEMVIK_PROTOCOL) << ">>>> HTTP URL : [" << url.toString(QUrl::RemoveQuery) << "]";
    if (!url.isValid() || url.host().isEmpty()) {
        qCWarning(KZEMVIK_PROTOCOL) << "web request not made: no usable host in" << url.toString(QUrl::RemoveQuery);
        // Answered later, like any other failure, so callers see one path.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                // A queued failure is reported only if no newer start() has run since; after one,
                // m_id has moved on and the old number stays silent.
                if (id == m_id && !m_pReply) {
                    Q_EMIT finished(id, false, QByteArray());
                }
            },
            Qt::QueuedConnection);
        return id;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Charset", "UTF-8");
    // Qt's transfer time-out counts time without any data, not the length of the whole exchange.
    request.setTransferTimeout(m_timeoutMs);
    // Redirects are not followed: a 3xx answer has a status other than 200, so done() reports it
    // as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (formData) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        m_pReply = m_pNetwork->post(request, *formData);
    } else {
        m_pReply = m_pNetwork->get(request);
    }
    connect(m_pReply, &QNetworkReply::readyRead, this, [this] {
        m_answer += m_pReply->readAll();
        // The cap is checked after appending each chunk; aborting makes the reply finish with an
        // error, so done() clears the buffer and reports ok false.
        if (m_answer.size() > MaxAnswerBytes) {
            qCWarning(KZEMVIK_PROTOCOL) << "web answer over" << MaxAnswerBytes << "bytes given up";
            m_answer.clear();
            m_pReply->abort();
        }
    });
    connect(m_pReply, &QNetworkReply::finished, this, &WebTransfer::done);
    return id;
}

void WebTransfer::done()
{
    // m_pReply is cleared before anything is emitted, so a handler of finished() that calls
    // start() finds nothing to drop, and the body is swapped out of m_answer so the new exchange
    // starts with an empty buffer.
    QNetworkReply *reply = m_pReply;
    m_pReply = nullptr;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    // Without an HTTP answer the attribute is empty and toInt() gives 0, which also counts as a
    // failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    if (ok) {
        // Bytes that arrived after the last readyRead are collected here.
        m_answer += reply->readAll();
    } else {
        qCWarning(KZEMVIK_PROTOCOL) << "WebCGI done() Error!" << reply->url().path() << status << reply->errorString();
        m_answer.clear();
    }
    Q_EMIT finished(m_id, ok, std::exchange(m_answer, QByteArray()));
}
