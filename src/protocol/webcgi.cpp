// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webcgi.h"
#include "protocol_debug.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

WebCGI::WebCGI(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pNetwork(network ? network : new QNetworkAccessManager(this))
{
}

WebCGI::~WebCGI()
{
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
}

void WebCGI::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool WebCGI::isRunning() const
{
    return m_pReply;
}

QStringList WebCGI::linesOf(const QByteArray &answer)
{
    QStringList lines;
    const QStringList parts = QString::fromUtf8(answer).split(QLatin1Char('\n'));
    for (QString line : parts) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

int WebCGI::request(const QUrl &url)
{
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
    m_answer.clear();
    const int id = ++m_id;
    // The query holds the ticket: only the page's name goes to the log.
    qCDebug(KZEMVIK_PROTOCOL) << ">>>> HTTP URL : [" << url.toString(QUrl::RemoveQuery) << "]";
    if (!url.isValid() || url.host().isEmpty()) {
        qCWarning(KZEMVIK_PROTOCOL) << "web request not made: no usable host in" << url.toString(QUrl::RemoveQuery);
        // Answered later, like any other failure, so callers see one path.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (id == m_id) {
                    Q_EMIT gotResult({}, id);
                }
            },
            Qt::QueuedConnection);
        return id;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Charset", "UTF-8");
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_pReply = m_pNetwork->get(request);
    connect(m_pReply, &QNetworkReply::readyRead, this, [this] {
        m_answer += m_pReply->readAll();
        if (m_answer.size() > MaxAnswerBytes) {
            qCWarning(KZEMVIK_PROTOCOL) << "web answer over" << MaxAnswerBytes << "bytes given up";
            m_answer.clear();
            m_pReply->abort();
        }
    });
    connect(m_pReply, &QNetworkReply::finished, this, &WebCGI::finished);
    return id;
}

void WebCGI::finished()
{
    QNetworkReply *reply = m_pReply;
    m_pReply = nullptr;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    QStringList lines;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(KZEMVIK_PROTOCOL) << "WebCGI done() Error!" << reply->url().path() << status << reply->errorString();
    } else {
        m_answer += reply->readAll();
        lines = linesOf(m_answer);
    }
    m_answer.clear();
    Q_EMIT gotResult(lines, m_id);
}
