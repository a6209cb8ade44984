// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "inviteweb.h"
#include "protocol_debug.h"
#include "webcalls.h"
#include "webcgi.h"

InviteWeb::InviteWeb(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_pWeb(new WebCGI(network, this))
{
    connect(m_pWeb, &WebCGI::gotResult, this, [this](const QStringList &lines) {
        // The whole answer is judged, not whatever part of it happened to arrive first.
        if (!lines.isEmpty() && lines.first().trimmed() == QLatin1String("100 OK")) {
            Q_EMIT gotDataFromURL(lines);
        } else {
            qCDebug(KZEMVIK_PROTOCOL) << "invitation texts: no answer";
        }
    });
}

int InviteWeb::request(const QString &cmn, const QString &ticket)
{
    return m_pWeb->request(WebCalls::inviteMessagesUrl(cmn, ticket));
}
