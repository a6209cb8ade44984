// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicestore.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class SessionServer;

//! A GET request as the web role sees it: the decoded path and query pairs in their order.
struct WebRequest {
    QString path;
    QList<QPair<QString, QString>> query;

    //! The first value of key; a null text when it is missing.
    QString value(const QString &key) const;
    QStringList values(const QString &key) const;
};

//! The answer to one request. Memos named in memoIds leave the service only once the whole
//! answer has been written out.
struct WebResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=UTF-8";
    QByteArray body;
    QList<qint64> memoIds;
};

//! The service's web pages: the data pages the client calls with its member number and ticket
//! (memo count, memo download, profile, invitation texts, the repair of ungrouped buddies) and the
//! plain HTML pages its links open. A data page answers only the member whose ticket it carries.
class WebPages
{
public:
    //! Most "buddycmn" entries one repair request may carry.
    static constexpr int MaxRepairs = 1000;

    WebPages(ServiceStore *store, SessionServer *server);

    WebResponse answer(const WebRequest &request);

    //! A value of a "key=value&..." answer line: "%", "&", blank, CR and LF percent-encoded.
    static QString encodeValue(const QString &text);

private:
    //! The signed-in member the request's "cmn" and "ticket" (and "id", when given) belong to;
    //! an invalid account otherwise.
    StoredAccount member(const WebRequest &request) const;
    //! The member a portal page's "t" ticket belongs to.
    StoredAccount ticketHolder(const WebRequest &request) const;

    WebResponse memoCount(const StoredAccount &member);
    WebResponse memoQuery(const StoredAccount &member);
    WebResponse profile(const StoredAccount &member);
    WebResponse inviteMessages(const StoredAccount &member);
    WebResponse repairGroups(const StoredAccount &member, const WebRequest &request);
    WebResponse portalPage(const WebRequest &request);
    WebResponse helpPage(const QString &path);

    static WebResponse text(const QString &body);
    static WebResponse html(int status, const QString &title, const QString &bodyHtml);
    static WebResponse refused();
    static WebResponse notFound();

    ServiceStore *m_pStore;
    SessionServer *m_pServer;
};
