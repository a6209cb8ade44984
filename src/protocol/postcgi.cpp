// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "postcgi.h"
#include "protocol_debug.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

PostCGI::PostCGI(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pNetwork(network ? network : new QNetworkAccessManager(this))
{
}

PostCGI::~PostCGI()
{
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
}

void PostCGI::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

int PostCGI::post(const QUrl &url, const QByteArray &formData)
{
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
    m_answer.clear();
    qCDebug(KZEMVIK_PROTOCOL) << ">>>> HTTP URL : [" << url.toString(QUrl::RemoveQuery) << "]";
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Charset", "UTF-8");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(m_timeoutMs);
    m_pReply = m_pNetwork->post(request, formData);
    connect(m_pReply, &QNetworkReply::readyRead, this, [this] {
        m_answer += m_pReply->readAll();
        if (m_answer.size() > MaxAnswerBytes) {
            qCWarning(KZEMVIK_PROTOCOL) << "posted form's answer over" << MaxAnswerBytes << "bytes given up";
            m_answer.clear();
            m_pReply->abort();
        }
    });
    connect(m_pReply, &QNetworkReply::finished, this, &PostCGI::finished);
    return ++m_id;
}

void PostCGI::finished()
{
    QNetworkReply *reply = m_pReply;
    m_pReply = nullptr;
    if (!reply) {
        return;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(KZEMVIK_PROTOCOL) << "posted form failed:" << reply->url().path() << status << reply->errorString();
        m_answer.clear();
        return;
    }
    m_answer += reply->readAll();
    const QString text = QString::fromUtf8(m_answer);
    m_answer.clear();
    Q_EMIT gotResult(text, m_id);
}
