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

//! A request as the web role sees it: the decoded path and the query pairs in their order (a
//! form sent by POST follows the query's pairs).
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
//! (memo count, memo download, profile, invitation texts, the repair of ungrouped buddies), the
//! sister service's personal-page lookups, and the plain HTML pages its links open. A data page
//! answers only the member whose ticket it carries.
class WebPages
{
public:
    //! Most "buddycmn" entries one repair request may carry.
    static constexpr int MaxRepairs = 1000;
    //! Most personal pages one lookup may ask about.
    static constexpr int MaxPageLookups = 5000;

    WebPages(ServiceStore *store, SessionServer *server);

    WebResponse answer(const WebRequest &request);

    //! A value of a "key=value&..." answer line: "%", "&", blank, CR and LF percent-encoded.
    static QString encodeValue(const QString &text);
    //! Pages that take a form by POST: the personal-page lookups.
    static bool takesForm(const QString &path);
    //! The pairs of an "application/x-www-form-urlencoded" body, decoded ("+" is a blank).
    static QList<QPair<QString, QString>> formPairs(const QByteArray &body);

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
    //! The member a personal-page lookup's "ticket" belongs to ("param", when it names a
    //! member, must name that one).
    StoredAccount pageMember(const WebRequest &request) const;
    //! The member's own personal page, or that of the Mavrelo account the member linked.
    StoredPage ownPage(const StoredAccount &member) const;
    //! The personal pages of the people on the member's buddy list, by page ID.
    QHash<QString, StoredPage> listedPages(const StoredAccount &member) const;
    //! The main-page lookup, or with news the lookup of pages with new articles.
    WebResponse personalPages(const StoredAccount &member, const WebRequest &request, bool news);
    WebResponse portalPage(const WebRequest &request);
    WebResponse helpPage(const QString &path);

    static WebResponse text(const QString &body);
    static WebResponse html(int status, const QString &title, const QString &bodyHtml);
    static WebResponse refused();
    static WebResponse notFound();

    ServiceStore *m_pStore;
    SessionServer *m_pServer;
};
