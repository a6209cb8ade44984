// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sessionserver.h"
#include "commandline.h"
#include "connectiongate.h"
#include "memopostbox.h"
#include "server_debug.h"
#include "sessionclient.h"
#include "sessionendpoint.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

// Draws 16 bytes from the system random generator and hex-encodes them, so each ticket is a
// 32-character lowercase hex string.
static QString newTicket()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

// An empty nick falls back to the account name, so presence and nick lines always carry some
// display name.
static QString shownNick(const StoredAccount &account)
{
    return account.nick.isEmpty() ? account.name : account.nick;
}

SessionServer::SessionServer(ServiceStore *store, QObject *parent)
    : QObject(parent)
    , m_pStore(store)
    , m_pServer(new QTcpServer(this))
    , m_pGate(new ConnectionGate(QStringLiteral("session"), this))
    , m_pPostbox(new MemoPostbox(store, this))
{
    // The gate and the sign-in guard learn limits only through setLimits, so the starting values
    // held in m_limits are pushed to both here.
    setLimits(m_limits);
    connect(m_pServer, &QTcpServer::newConnection, this, &SessionServer::acceptConnections);
}

SessionServer::~SessionServer()
{
    // Client objects are children; they must not call back into a half-destroyed server.
    const auto clients = findChildren<SessionClient *>(QString(), Qt::FindDirectChildrenOnly);
    for (SessionClient *client : clients) {
        client->detach();
    }
    // Entries are dropped without signOut, so no watcher is told about these members going
    // offline.
    m_online.clear();
}

bool SessionServer::listen(const QHostAddress &address, quint16 port)
{
    return m_pServer->listen(address, port);
}

QHostAddress SessionServer::address() const
{
    return m_pServer->serverAddress();
}

quint16 SessionServer::port() const
{
    return m_pServer->serverPort();
}

QString SessionServer::errorString() const
{
    return m_pServer->errorString();
}

ServiceStore *SessionServer::store() const
{
    return m_pStore;
}

void SessionServer::setLimits(const ServiceLimits &limits)
{
    m_limits = limits;
    m_pGate->setCapacity(limits.sessionConnections);
    m_signInGuard.setLimits(limits);
}

const ServiceLimits &SessionServer::limits() const
{
    return m_limits;
}

SignInGuard *SessionServer::signInGuard()
{
    return &m_signInGuard;
}

void SessionServer::setKeepAliveInterval(int ms)
{
    // Zero or negative intervals are clamped, e.g. 0 becomes 1 ms.
    m_keepAliveMs = qMax(1, ms);
}

int SessionServer::keepAliveInterval() const
{
    return m_keepAliveMs;
}

MemoPostbox *SessionServer::memoPostbox() const
{
    return m_pPostbox;
}

void SessionServer::setSwitchboardProvider(SwitchboardProvider provider)
{
    m_switchboardProvider = std::move(provider);
}

SwitchboardTicket SessionServer::requestSwitchboard(const QString &userId) const
{
    // Without a provider the caller gets a default-constructed ticket.
    return m_switchboardProvider ? m_switchboardProvider(userId) : SwitchboardTicket();
}

void SessionServer::acceptConnections()
{
    // Drains every pending connection in one slot call; only sockets the gate admits get a
    // SessionClient, which takes ownership of the socket.
    while (QTcpSocket *socket = m_pServer->nextPendingConnection()) {
        if (m_pGate->admit(socket)) {
            new SessionClient(socket, this);
        }
    }
}

QString SessionServer::signIn(SessionEndpoint *endpoint, const StoredAccount &account)
{
    // A second sign-in of the same member replaces the first. Signing the old endpoint out before
    // kill() removes its map entry, so any later signOut for that endpoint finds no member and
    // returns early.
    const auto it = m_online.constFind(account.cmn);
    if (it != m_online.constEnd()) {
        SessionEndpoint *previous = it->endpoint;
        signOut(previous);
        previous->kill();
    }
    Online online;
    online.endpoint = endpoint;
    online.loginId = account.loginId;
    online.nick = shownNick(account);
    online.ticket = newTicket();
    // The ticket indexes back to the member number so userIdForTicket can resolve it without
    // scanning m_online.
    m_tickets.insert(online.ticket, account.cmn);
    m_online.insert(account.cmn, online);
    qCDebug(KZEMVIK_SERVER) << "signed in:" << account.loginId;
    Q_EMIT signedIn(account.loginId);
    return online.ticket;
}

void SessionServer::signOut(SessionEndpoint *endpoint)
{
    const int cmn = memberOf(endpoint);
    // 0 means the endpoint is not signed in, which also makes signing out twice harmless.
    if (cmn == 0) {
        return;
    }
    const Online online = m_online.take(cmn);
    m_tickets.remove(online.ticket);
    m_pPostbox->signedOut(cmn);
    // The entry is already taken, so announce reads the ID and nick from the store; watchers who
    // saw a status other than F receive NTFY F.
    announce(cmn, online.status, QStringLiteral("F"));
    qCDebug(KZEMVIK_SERVER) << "signed out:" << online.loginId;
    Q_EMIT signedOut(online.loginId);
}

int SessionServer::memberOf(const SessionEndpoint *endpoint) const
{
    if (!endpoint) {
        return 0;
    }
    // Linear scan over online members, since the map is keyed by member number, not by endpoint.
    for (auto it = m_online.constBegin(); it != m_online.constEnd(); ++it) {
        if (it->endpoint == endpoint) {
            return it.key();
        }
    }
    return 0;
}

bool SessionServer::isOnline(int cmn) const
{
    return m_online.contains(cmn);
}

SessionEndpoint *SessionServer::endpoint(int cmn) const
{
    const auto it = m_online.constFind(cmn);
    return it == m_online.constEnd() ? nullptr : it->endpoint;
}

QString SessionServer::status(int cmn) const
{
    const auto it = m_online.constFind(cmn);
    // Offline members read as "F", the same letter used for hidden presence.
    return it == m_online.constEnd() ? QStringLiteral("F") : it->status;
}

QString SessionServer::renewTicket(int cmn)
{
    const auto it = m_online.find(cmn);
    if (it == m_online.end()) {
        return QString();
    }
    // The old ticket stops resolving as soon as the new one is issued.
    m_tickets.remove(it->ticket);
    it->ticket = newTicket();
    m_tickets.insert(it->ticket, cmn);
    return it->ticket;
}

QString SessionServer::userIdForTicket(const QString &ticket) const
{
    // An unknown ticket yields 0, the same no-member value memberOf uses, and so an empty ID.
    const int cmn = m_tickets.value(ticket);
    const auto it = m_online.constFind(cmn);
    return it == m_online.constEnd() ? QString() : it->loginId;
}

QStringList SessionServer::onlineUserIds() const
{
    QStringList ids;
    for (const Online &online : m_online) {
        ids.append(online.loginId);
    }
    return ids;
}

bool SessionServer::isStatusLetter(const QString &letter)
{
    // Exactly one letter: "OA" fails the size check even though contains() would match it.
    return letter.size() == 1 && QStringLiteral("OABPMF").contains(letter);
}

void SessionServer::setStatus(int cmn, const QString &letter)
{
    const auto it = m_online.find(cmn);
    // Offline members, unknown letters and unchanged statuses change nothing, so watchers never
    // get a repeated NTFY.
    if (it == m_online.end() || !isStatusLetter(letter) || it->status == letter) {
        return;
    }
    const QString old = it->status;
    it->status = letter;
    announce(cmn, old, letter);
}

void SessionServer::changeNick(int cmn, const QString &nick)
{
    if (!m_pStore->setNick(cmn, nick)) {
        return;
    }
    // The account is re-read so the line carries the nick as the store kept it, with the name
    // fallback applied.
    const StoredAccount account = m_pStore->account(cmn);
    const auto it = m_online.find(cmn);
    if (it != m_online.end()) {
        it->nick = shownNick(account);
    }
    const QByteArray line = QStringLiteral("NNIK 0 %1 %2\r\n").arg(account.loginId, CommandLine::escape(shownNick(account))).toUtf8();
    const QList<StoredWatcher> watchers = m_pStore->watchers(cmn);
    for (const StoredWatcher &w : watchers) {
        // Every watcher gets the NNIK regardless of blocking; deliver() drops it for those
        // offline.
        deliver(w.cmn, line);
    }
}

QString SessionServer::visibleStatus(int member, bool blocksWatcher) const
{
    // A watcher the member blocks always sees "F".
    return blocksWatcher ? QStringLiteral("F") : status(member);
}

QString SessionServer::seenStatus(int member, int watcher) const
{
    // Offline members, and members not on the watcher's FL, read as "F"; otherwise the member's
    // own row for the watcher decides whether they are blocked.
    if (!isOnline(member) || !m_pStore->entry(watcher, member).fl) {
        return QStringLiteral("F");
    }
    return visibleStatus(member, m_pStore->entry(member, watcher).bl);
}

QByteArray SessionServer::presenceLine(const char *command, const QString &loginId, const QString &status, int cmn, const QString &nick)
{
    // For example NTFY, "a@b", "O", 42, "Ann" gives "NTFY 0 a@b O 42 Ann" followed by CR LF; the
    // nick is escaped first.
    return QStringLiteral("%1 0 %2 %3 %4 %5\r\n").arg(QLatin1String(command), loginId, status).arg(cmn).arg(CommandLine::escape(nick)).toUtf8();
}

void SessionServer::announce(int cmn, const QString &oldStatus, const QString &newStatus)
{
    const auto self = m_online.constFind(cmn);
    QString loginId;
    QString nick;
    if (self != m_online.constEnd()) {
        loginId = self->loginId;
        nick = self->nick;
    } else {
        const StoredAccount account = m_pStore->account(cmn);
        loginId = account.loginId;
        nick = shownNick(account);
    }
    const QList<StoredWatcher> watchers = m_pStore->watchers(cmn);
    for (const StoredWatcher &w : watchers) {
        if (!m_online.contains(w.cmn)) {
            continue;
        }
        // A blocked watcher sees "F" both before and after, so it is never told; an unblocked one
        // moving from O to A gets NTFY A.
        const QString before = w.blocked ? QStringLiteral("F") : oldStatus;
        const QString after = w.blocked ? QStringLiteral("F") : newStatus;
        if (before != after) {
            deliver(w.cmn, presenceLine("NTFY", loginId, after, cmn, nick));
        }
    }
}

QByteArray SessionServer::initialPresence(int cmn) const
{
    QByteArray lines;
    const QList<StoredEntry> entries = m_pStore->entries(cmn);
    for (const StoredEntry &e : entries) {
        const auto it = m_online.constFind(e.buddyCmn);
        // Only buddies on this member's FL who are online and not showing "F" are listed.
        if (!e.fl || it == m_online.constEnd() || it->status == QLatin1String("F")) {
            continue;
        }
        // Skipped when the buddy's own row for this member has BL set, matching what seenStatus
        // would report.
        if (m_pStore->entry(e.buddyCmn, cmn).bl) {
            continue;
        }
        lines += presenceLine("INFY", it->loginId, it->status, e.buddyCmn, it->nick);
    }
    return lines;
}

void SessionServer::refreshPresence(int member, int watcher, const QString &before)
{
    if (!m_online.contains(watcher)) {
        return;
    }
    // A notice goes out only when the status the watcher sees differs from what it saw before the
    // change.
    const QString now = seenStatus(member, watcher);
    if (now == before) {
        return;
    }
    const StoredAccount account = m_pStore->account(member);
    deliver(watcher, presenceLine("NTFY", account.loginId, now, member, shownNick(account)));
}

bool SessionServer::writeListEntries(int owner, const StoredEntry &mine, const StoredEntry &theirs, bool addToDefaultGroup)
{
    const int buddy = mine.buddyCmn;
    // Both views are captured before the write, so refreshPresence can compare them after commit.
    const QString theySawMe = seenStatus(owner, buddy);
    const QString iSawThem = seenStatus(buddy, owner);
    if (!m_pStore->beginTransaction()) {
        return false;
    }
    bool ok = m_pStore->setEntry(owner, mine) && m_pStore->setEntry(buddy, theirs);
    // A new FL entry that sits in no group yet is placed in the default group inside the same
    // transaction.
    if (ok && addToDefaultGroup && mine.fl && !m_pStore->isInAnyGroup(owner, buddy)) {
        ok = m_pStore->addMembership(owner, buddy, ServiceStore::DefaultGroupId);
    }
    // Any failed write or a failed commit rolls back, and no presence is refreshed.
    if (!ok || !m_pStore->commit()) {
        m_pStore->rollback();
        return false;
    }
    refreshPresence(owner, buddy, theySawMe);
    refreshPresence(buddy, owner, iSawThem);
    return true;
}

bool SessionServer::acceptBuddyRequest(const StoredAccount &member, const StoredAccount &requester)
{
    // The member puts the requester on FL and AL, lifts any block and clears the request message;
    // the requester's row gains RL.
    StoredEntry mine = m_pStore->entry(member.cmn, requester.cmn);
    StoredEntry theirs = m_pStore->entry(requester.cmn, member.cmn);
    mine.buddyCmn = requester.cmn;
    theirs.buddyCmn = member.cmn;
    mine.fl = true;
    mine.al = true;
    mine.bl = false;
    mine.message.clear();
    theirs.rl = true;
    if (!writeListEntries(member.cmn, mine, theirs, true)) {
        return false;
    }
    // Sent only if the requester is online; the stored rows are already written either way.
    deliver(
        requester.cmn,
        QStringLiteral("ADSB 0 ACCPT %1 %2 %3\r\nADDB 0 RL %1 %2\r\n").arg(member.cmn).arg(member.loginId, CommandLine::escape(shownNick(member))).toUtf8());
    return true;
}

// Bytes for an offline member are dropped, not queued; the false return tells the caller.
bool SessionServer::deliver(int cmn, const QByteArray &bytes)
{
    const auto it = m_online.constFind(cmn);
    if (it == m_online.constEnd()) {
        return false;
    }
    it->endpoint->deliver(bytes);
    return true;
}
