// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "servicewebcalls.h"

#include "account.h"
#include "clientsession.h"
#include "inviteweb.h"
#include "protocol_debug.h"
#include "settings.h"
#include "webcalls.h"
#include "webcgi.h"
#include "zemvikdpconnection.h"

#include <QNetworkAccessManager>

// One network manager serves all three page requesters.
ServiceWebCalls::ServiceWebCalls(ClientSession *session, QObject *parent)
    : QObject(parent)
    , m_pSession(session)
    , m_pNetwork(new QNetworkAccessManager(this))
    , m_pProfile(new WebCGI(m_pNetwork, this))
    , m_pRepair(new WebCGI(m_pNetwork, this))
    , m_pInvite(new InviteWeb(m_pNetwork, this))
{
    // Every sign-in asks again for every page through start().
    connect(session, &ClientSession::signedIn, this, &ServiceWebCalls::start);
    connect(m_pProfile, &WebCGI::gotResult, this, [this](const QStringList &lines) {
        // An empty profile answer leaves the settings alone and emits nothing.
        if (!lines.isEmpty()) {
            applyPrivacy(lines);
            Q_EMIT privacyUpdated();
        }
    });
    connect(m_pInvite, &InviteWeb::gotDataFromURL, this, [this](const QStringList &lines) {
        // The first line of the invitation answer is skipped. The whole hash is replaced, so
        // members missing from the new answer lose their greeting.
        m_inviteMessages = WebCalls::inviteMessages(lines.mid(1));
        Q_EMIT inviteMessagesReceived();
    });
}

QHash<QString, QString> ServiceWebCalls::inviteMessages() const
{
    return m_inviteMessages;
}

QString ServiceWebCalls::inviteMessage(const QString &cmn) const
{
    return m_inviteMessages.value(cmn);
}

void ServiceWebCalls::applyPrivacy(const QStringList &lines)
{
    // Starts from the current settings, so a key the answer lacks keeps its present value.
    bool onlyFriendMemo = Settings::allowOnlyFriendMemo();
    bool onlyPermitChat = Settings::allowOnlyPermitChat();
    bool allowOther = Settings::allowOther();
    bool changed = false;
    for (const QString &line : lines) {
        const QPair<QString, QString> pair = WebCalls::splitPair(line);
        // A line that splitPair leaves without a value part is skipped.
        if (pair.second.isNull()) {
            continue;
        }
        const QString key = pair.first.trimmed();
        const QString value = pair.second.trimmed();
        if (key == QLatin1String("allow_buddy_only")) {
            // "Y" in any letter case limits memos to buddies. Any other value lifts the limit.
            onlyFriendMemo = value.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
            changed = true;
        } else if (key == QLatin1String("allow_nonbuddy_chat")) {
            // Only "N" restricts chat to permitted members. allowOther is always set to the
            // opposite, so the two settings never disagree.
            onlyPermitChat = value.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0;
            allowOther = !onlyPermitChat;
            changed = true;
        }
    }
    // Settings are written once, and only if at least one known key was seen. When a key repeats,
    // its last line wins.
    if (changed) {
        Settings::setPrivacy(onlyPermitChat, onlyFriendMemo, allowOther);
    }
}

void ServiceWebCalls::start()
{
    const CurrentAccount *account = m_pSession->account();
    // Without a member number nothing is asked, and the greetings held so far stay.
    if (account->cmn.isEmpty()) {
        return;
    }
    // Cleared before asking, so a greeting from an earlier sign-in is not served while the new
    // answer is pending.
    m_inviteMessages.clear();
    m_pProfile->request(WebCalls::profileUrl(account->cmn, account->ticket));
    m_pInvite->request(account->cmn, account->ticket);
    const QStringList ungrouped = m_pSession->connection()->ungroupedList();
    // The repair page is requested only when the list has buddies in no group.
    if (!ungrouped.isEmpty()) {
        qCDebug(KZEMVIK_PROTOCOL) << "buddies in no group:" << ungrouped.size();
        m_pRepair->request(WebCalls::buddyRepairUrl(account->cmn, account->ticket, ungrouped));
    }
}
