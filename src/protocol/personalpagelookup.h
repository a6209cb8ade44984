// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Buddy;
class ClientSession;
class PostCGI;
class QTimer;

//! The personal pages ("미니Kivra") of the user and the buddies, looked up on the sister service a
//! little after every sign-in: which page leads to a main page, the key the service knows a page
//! by, and which pages have new articles. The answers go into the account and, through the
//! contact model, into the buddies; a failed or refused lookup changes nothing.
class PersonalPageLookup : public QObject
{
    Q_OBJECT
public:
    //! The wait after a sign-in, so the list and the presence go first.
    static constexpr int DefaultDelayMs = 2000;
    //! Longer fields of an answer are not taken.
    static constexpr int MaxFieldLength = 256;
    //! Lines of an answer read at most.
    static constexpr int MaxAnswerLines = 10000;

    //! One "ID:VALUE:STATE" line of an answer, its fields decoded.
    struct Entry {
        QString id;
        QString value;
        QString state;
    };
    //! An answer: the user's own entry first (missing after "ERROR" or a malformed line), then one
    //! entry per page.
    struct Answer {
        bool hasOwn = false;
        Entry own;
        QList<Entry> pages;
    };

    explicit PersonalPageLookup(ClientSession *session, QObject *parent = nullptr);

    //! Milliseconds between a sign-in and the lookup.
    void setDelay(int milliseconds);
    //! Milliseconds without progress before a request is given up.
    void setTimeout(int milliseconds);
    //! Waiting for the time after a sign-in.
    bool isScheduled() const;
    bool isRunning() const;

    //! The main-page form for the signed-in user: "param" (the member number), "ticket" and
    //! "buddy_list" (the buddies' page IDs).
    QByteArray mainPageForm() const;
    //! The new-article form: "param" (link value, own page key and state), "ticket" and one
    //! "ID:KEY:STATE" entry per buddy page.
    QByteArray newArticleForm() const;
    //! Reads an answer: lines separated by "<BR>", fields by ":", each field percent-decoded. A
    //! line without three fields, without an ID or value, with an over-long field or with
    //! control characters is left out.
    static Answer parseAnswer(const QString &text);

public Q_SLOTS:
    //! Asks for the main pages now, then for new articles.
    void lookUp();
    //! Stops the wait and forgets a lookup under way: its answers change nothing.
    void cancel();

Q_SIGNALS:
    //! The lookup is through: ok when every answer came and was applied.
    void finished(bool ok);

private:
    //! Forgets the last sign-in's main page and waits for the lookup.
    void signedIn();
    void mainPagesAnswered(const QString &text, int id);
    void newArticlesAnswered(const QString &text, int id);
    //! A request failed: the lookup ends, nothing changed.
    void fail();
    //! An account of type 'N' asks for news only with a linked Mavrelo account, 'C' always.
    bool asksForNews() const;
    //! The buddies with a personal page, by page ID.
    QHash<QString, QList<Buddy *>> pagedBuddies() const;

    ClientSession *m_pSession;
    QTimer *m_pTimer;
    PostCGI *m_pMainPages;
    PostCGI *m_pNewArticles;
    int m_mainPagesId = -1;
    int m_newArticlesId = -1;
};
