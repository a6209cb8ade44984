// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "personalpagelookup.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "postcgi.h"
#include "protocol_debug.h"
#include "weblinks.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace
{
const QString s_mainPagesPage = QStringLiteral("/pims/zemvik/zemvik_get_mainid_ticket.asp");
const QString s_newArticlesPage = QStringLiteral("/pims/zemvik/zemvik_new_article_c2_ticket.asp");

bool hasPage(const Buddy *buddy)
{
    return !buddy->kivraId.isEmpty() && !buddy->kivraId.startsWith(QLatin1Char('%'));
}

//! One element of a list value: escaped, so it can hold neither the list's ";" nor ":".
QByteArray element(const QString &text)
{
    // Characters other than the unreserved ones and "@" are escaped, so "a;b:c" becomes
    // "a%3Bb%3Ac" and the ";" and ":" joined in later stay the only separators.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("@"));
}

//! A form value (a plain one, or elements joined by ";" and ":"), encoded for the form.
QByteArray formValue(const QByteArray &value)
{
    // The whole value is escaped once more: the separators become %3B and %3A, and each "%" an
    // element already holds becomes %25, so an element "a;b" ends up as "a%253Bb".
    return QUrl::toPercentEncoding(QString::fromLatin1(value), QByteArrayLiteral("@"));
}

QByteArray form(const QByteArray &param, const QString &ticket, const QByteArray &buddies)
{
    // The ticket goes through element() first, so it is escaped twice, like the list entries.
    return "param=" + formValue(param) + "&ticket=" + formValue(element(ticket)) + "&buddy_list=" + formValue(buddies);
}

//! A field percent-decoded; false when it is too long or holds a control character.
bool decodeField(QStringRef raw, QString *field)
{
    // Spaces around the raw field are dropped before decoding; bytes that are not valid UTF-8
    // become replacement characters rather than rejecting the field.
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw.trimmed().toUtf8());
    *field = QString::fromUtf8(bytes.constData(), bytes.size());
    // The limit is checked on the decoded text, counted in UTF-16 units, so "%41" counts as one.
    if (field->size() > PersonalPageLookup::MaxFieldLength) {
        return false;
    }
    for (const QChar c : std::as_const(*field)) {
        // A tab, line break or any other control character rejects the whole field, and with it
        // the line.
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

bool readEntry(const QString &line, PersonalPageLookup::Entry *entry)
{
    // Fields past the third are ignored; a line with fewer than three, an empty one included, is
    // rejected.
    const QVector<QStringRef> fields = line.splitRef(QLatin1Char(':'));
    if (fields.size() < 3) {
        return false;
    }
    // The state may be empty; only id and value must hold something after decoding.
    return decodeField(fields.at(0), &entry->id) && decodeField(fields.at(1), &entry->value) && decodeField(fields.at(2), &entry->state) && !entry->id.isEmpty()
        && !entry->value.isEmpty();
}
}

PersonalPageLookup::PersonalPageLookup(ClientSession *session, QObject *parent)
    : QObject(parent)
    , m_pSession(session)
    , m_pTimer(new QTimer(this))
{
    // Both requesters share one network manager, owned by this object.
    auto *network = new QNetworkAccessManager(this);
    m_pMainPages = new PostCGI(network, this);
    m_pNewArticles = new PostCGI(network, this);
    // Single-shot, so a sign-in leads to one lookup; start() on a running timer begins the wait
    // again.
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(DefaultDelayMs);
    connect(m_pTimer, &QTimer::timeout, this, &PersonalPageLookup::lookUp);
    connect(session, &ClientSession::signedIn, this, &PersonalPageLookup::signedIn);
    connect(session, &ClientSession::signedOut, this, &PersonalPageLookup::cancel);
    connect(m_pMainPages, &PostCGI::gotResult, this, &PersonalPageLookup::mainPagesAnswered);
    connect(m_pNewArticles, &PostCGI::gotResult, this, &PersonalPageLookup::newArticlesAnswered);
    // A failure counts only for the request now awaited; one whose id was replaced or reset by
    // cancel() is ignored.
    connect(m_pMainPages, &PostCGI::failed, this, [this](int id) {
        if (id == m_mainPagesId) {
            fail();
        }
    });
    connect(m_pNewArticles, &PostCGI::failed, this, [this](int id) {
        if (id == m_newArticlesId) {
            fail();
        }
    });
}

void PersonalPageLookup::signedIn()
{
    // The main page found for an earlier sign-in (perhaps of another account) is not this one's.
    CurrentAccount *account = m_pSession->account();
    account->mainPageState = false;
    account->mainPageParam.clear();
    account->mainPageID.clear();
    // The wait begins anew on each sign-in, so sign-ins in quick succession lead to a single
    // lookup.
    m_pTimer->start();
}

void PersonalPageLookup::setDelay(int milliseconds)
{
    m_pTimer->setInterval(milliseconds);
}

void PersonalPageLookup::setTimeout(int milliseconds)
{
    m_pMainPages->setTimeout(milliseconds);
    m_pNewArticles->setTimeout(milliseconds);
}

bool PersonalPageLookup::isScheduled() const
{
    return m_pTimer->isActive();
}

bool PersonalPageLookup::isRunning() const
{
    return m_mainPagesId >= 0 || m_newArticlesId >= 0;
}

QHash<QString, QList<Buddy *>> PersonalPageLookup::pagedBuddies() const
{
    QHash<QString, QList<Buddy *>> byPage;
    for (Buddy *buddy : *m_pSession->contacts()->buddies()) {
        // The contains check keeps a buddy listed twice from being updated twice; buddies sharing
        // a page ID are all kept under it.
        if (hasPage(buddy) && !byPage.value(buddy->kivraId).contains(buddy)) {
            byPage[buddy->kivraId].append(buddy);
        }
    }
    return byPage;
}

QByteArray PersonalPageLookup::mainPageForm() const
{
    const CurrentAccount *account = m_pSession->account();
    // A member number starting with '%' is sent as an empty param.
    const QString cmn = account->cmn.startsWith(QLatin1Char('%')) ? QString() : account->cmn;
    QList<QByteArray> pages;
    QSet<QString> seen;
    for (const Buddy *buddy : *m_pSession->contacts()->buddies()) {
        // Each page ID is sent once, in list order: for pages "x", "y", "x" the list is "x;y"
        // before encoding.
        if (hasPage(buddy) && !seen.contains(buddy->kivraId)) {
            seen.insert(buddy->kivraId);
            pages.append(element(buddy->kivraId));
        }
    }
    return form(element(cmn), account->ticket, pages.join(';'));
}

QByteArray PersonalPageLookup::newArticleForm() const
{
    const auto state = [](bool mainPage) {
        // State 2 marks a page that leads to a main page, 1 one that does not.
        return mainPage ? QByteArrayLiteral("2") : QByteArrayLiteral("1");
    };
    const CurrentAccount *account = m_pSession->account();
    // The own entry carries the page ID taken from the main-page answer, empty when none came.
    const QByteArray own = element(account->mvCmn) + ':' + element(account->mainPageID) + ':' + state(account->mainPageState);
    QList<QByteArray> pages;
    QSet<QString> seen;
    for (const Buddy *buddy : *m_pSession->contacts()->buddies()) {
        if (hasPage(buddy) && !seen.contains(buddy->kivraId)) {
            seen.insert(buddy->kivraId);
            pages.append(element(buddy->kivraId) + ':' + element(buddy->kivraKey) + ':' + state(buddy->mainPageState));
        }
    }
    return form(own, account->ticket, pages.join(';'));
}

PersonalPageLookup::Answer PersonalPageLookup::parseAnswer(const QString &text)
{
    Answer answer;
    const QLatin1String lineBreak("<BR>");
    int start = 0;
    // Lines are cut at each "<BR>" in any letter case. When the text ends with one, start lands on
    // text.size(), an empty last line is read and rejected, and the next step puts start past the
    // end so the loop stops.
    for (int line = 0; line < MaxAnswerLines && start <= text.size(); ++line) {
        int end = text.indexOf(lineBreak, start, Qt::CaseInsensitive);
        if (end < 0) {
            end = text.size();
        }
        Entry entry;
        const bool ok = readEntry(text.mid(start, end - start).trimmed(), &entry);
        // Only the first line can be the own entry; when it is malformed hasOwn stays false and it
        // is not taken as a page either. For "1:a:2<BR>7:b:1" own is 1, a, 2 and pages hold 7, b,
        // 1.
        if (line == 0) {
            answer.hasOwn = ok;
            if (ok) {
                answer.own = entry;
            }
        } else if (ok) {
            answer.pages.append(entry);
        }
        start = end + lineBreak.size();
    }
    return answer;
}

void PersonalPageLookup::lookUp()
{
    // Called directly as well as by the timer, so a pending wait is stopped first; without a
    // connection nothing is posted and finished() is not emitted.
    m_pTimer->stop();
    if (!m_pSession->isConnected()) {
        return;
    }
    // Reset so that a news answer from an earlier lookup is ignored; the main-page id is replaced
    // by the new post.
    m_newArticlesId = -1;
    // The form holds the ticket: it stays out of the log.
    qCDebug(KZEMVIK_PROTOCOL) << "personal pages: looking up" << pagedBuddies().size() << "buddy pages";
    m_mainPagesId = m_pMainPages->post(WebLinks::mavreloPage(s_mainPagesPage), mainPageForm());
}

void PersonalPageLookup::cancel()
{
    m_pTimer->stop();
    // With both ids at -1 every later answer or failure fails its id check; no finished() is
    // emitted.
    m_mainPagesId = -1;
    m_newArticlesId = -1;
}

void PersonalPageLookup::fail()
{
    qCDebug(KZEMVIK_PROTOCOL) << "personal pages: no answer, nothing changed";
    // cancel() comes first, so the other request, if still running, is ignored when it answers.
    cancel();
    Q_EMIT finished(false);
}

bool PersonalPageLookup::asksForNews() const
{
    const CurrentAccount *account = m_pSession->account();
    // Any other account type ends the lookup after the main pages.
    return (account->accountType == 'N' && account->hasMavreloLink()) || account->accountType == 'C';
}

void PersonalPageLookup::mainPagesAnswered(const QString &text, int id)
{
    // Answers to a replaced or cancelled post are dropped.
    if (id != m_mainPagesId) {
        return;
    }
    m_mainPagesId = -1;
    qCDebug(KZEMVIK_PROTOCOL) << "C1C2 Result : [" << text.left(1024) << "]";
    const Answer answer = parseAnswer(text);
    CurrentAccount *account = m_pSession->account();
    // Without an own entry the account's main-page values are left as they are.
    if (answer.hasOwn) {
        qCDebug(KZEMVIK_PROTOCOL) << "현재 사용자의 Mavrelo 연동 정보 :" << answer.own.id << answer.own.value << answer.own.state;
        account->mainPageState = answer.own.state == QLatin1String("2");
        // mainPageParam is replaced only for state "2", while mainPageID takes the value in either
        // state.
        if (account->mainPageState) {
            account->mainPageParam = answer.own.value;
        }
        account->mainPageID = answer.own.value;
    }
    ContactModel *contacts = m_pSession->contacts();
    const QHash<QString, QList<Buddy *>> buddies = pagedBuddies();
    for (const Entry &entry : answer.pages) {
        // An entry whose ID no buddy has gives an empty list and changes nothing; several buddies
        // sharing a page all get it.
        const QList<Buddy *> owners = buddies.value(entry.id);
        for (Buddy *buddy : owners) {
            contacts->setMainPage(buddy, entry.state == QLatin1String("2"), entry.value);
            contacts->setKivraKey(buddy, entry.value);
        }
    }
    // The lookup then ends as a success without a second request.
    if (!asksForNews()) {
        Q_EMIT finished(true);
        return;
    }
    m_newArticlesId = m_pNewArticles->post(WebLinks::mavreloPage(s_newArticlesPage), newArticleForm());
}

void PersonalPageLookup::newArticlesAnswered(const QString &text, int id)
{
    if (id != m_newArticlesId) {
        return;
    }
    m_newArticlesId = -1;
    qCDebug(KZEMVIK_PROTOCOL) << "new articles: [" << text.left(1024) << "]";
    const Answer answer = parseAnswer(text);
    // An answer only ever sets marks; every sign-in starts without them.
    if (answer.hasOwn && answer.own.state == QLatin1String("1")) {
        m_pSession->account()->kivraNew = true;
    }
    ContactModel *contacts = m_pSession->contacts();
    const QHash<QString, QList<Buddy *>> buddies = pagedBuddies();
    for (const Entry &entry : answer.pages) {
        // Only state "1" marks a buddy; any other state, an empty one included, is passed over.
        if (entry.state != QLatin1String("1")) {
            continue;
        }
        const QList<Buddy *> owners = buddies.value(entry.id);
        for (Buddy *buddy : owners) {
            contacts->setKivraNew(buddy, true);
        }
    }
    // Reached only for an answer to the current request; a failed request ends through fail()
    // instead.
    Q_EMIT finished(true);
}
