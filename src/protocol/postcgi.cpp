// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "postcgi.h"
#include "webtransfer.h"

PostCGI::PostCGI(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pTransfer(new WebTransfer(network, this))
{
    // Only a successful transfer is reported, its body read as UTF-8; a failed one emits nothing
    // from this handler.
    connect(m_pTransfer, &WebTransfer::finished, this, [this](int id, bool ok, const QByteArray &body) {
        if (ok) {
            Q_EMIT gotResult(QString::fromUtf8(body), id);
        }
    });
}

void PostCGI::setTimeout(int milliseconds)
{
    m_pTransfer->setTimeout(milliseconds);
}

int PostCGI::post(const QUrl &url, const QByteArray &formData)
{
    // The returned id is the one gotResult carries back, so callers can match an answer to its
    // post.
    return m_pTransfer->post(url, formData);
}
