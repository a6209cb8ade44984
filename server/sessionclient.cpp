// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sessionclient.h"
#include "commandline.h"
#include "memopostbox.h"
#include "relayserver.h"
#include "server_debug.h"
#include "serviceerror.h"
#include "sessionserver.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

using CommandLine::escape;
using CommandLine::field;

namespace
{
const QString s_offline = QStringLiteral("F");

//! The raw text after the first n blank-separated fields (free text such as a group name).
QString restOfLine(const QString &line, int n)
{
    // Each pass skips the blanks before a field and then the field itself, so pos ends just past
    // the nth field. For "ADDG 5 1 My friends" and n = 3, pos stops after "1" and the result is
    // "My friends". A line with fewer than n fields leaves pos at its end, and the result is
    // empty.
    int pos = 0;
    for (int i = 0; i < n; ++i) {
        while (pos < line.size() && line.at(pos) == QLatin1Char(' ')) {
            ++pos;
        }
        while (pos < line.size() && line.at(pos) != QLatin1Char(' ')) {
            ++pos;
        }
    }
    return line.mid(pos).trimmed();
}

//! User text for names: escapes undone, line breaks and tabs turned into blanks.
QString cleanText(const QString &text)
{
    // Escapes are undone before line breaks and tabs are replaced, so escaped breaks also become
    // blanks. The final trim turns text made only of blanks into an empty string, which every
    // caller rejects.
    QString out = CommandLine::unescapeField(text);
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            c = QLatin1Char(' ');
        }
    }
    return out.trimmed();
}

// Accepts text that toUInt() parses, at most ten characters long, which is enough for 4294967295.
// An empty or missing field fails the parse, so a line holding only a command has no valid
// transaction number.
bool isTid(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok);
    return ok && text.size() <= 10;
}
}

// The channel starts with the tighter sign-in limits taken from the server; signIn() widens them
// once a member is known. Both timers are created here but started only after a successful
// sign-in.
SessionClient::SessionClient(QTcpSocket *socket, SessionServer *server)
    : QObject(server)
    , m_pChannel(new LineChannel(this))
    , m_pServer(server)
    , m_pStore(server->store())
    , m_pTicketTimer(new QTimer(this))
    , m_pKeepAliveTimer(new QTimer(this))
{
    // These commands are framed with a payload, which reaches process() in frame.payload. CTOC,
    // CMSG, CPRF and the three membership edits are the only handlers that read it.
    m_pChannel->setPayloadCommands(
        {QStringLiteral("CTOC"), QStringLiteral("CMSG"), QStringLiteral("CPRF"), QStringLiteral("RMBG"), QStringLiteral("MVBG"), QStringLiteral("CPBG")});
    // Until the member has signed in, only a sign-in is worth reading.
    const ServiceLimits &limits = server->limits();
    m_pChannel->setMaxLineLength(limits.signInLineBytes);
    m_pChannel->setMaxPayloadLength(limits.signInPayloadBytes);
    m_pChannel->setIdleTimeout(limits.signInIdleMs);
    m_pChannel->setMaxOutputBytes(limits.outputBytes);
    connect(m_pChannel, &LineChannel::frameReceived, this, &SessionClient::handle);
    connect(m_pChannel, &LineChannel::closed, this, &SessionClient::onClosed);
    m_pChannel->attach(socket);
    // Single-shot and restarted by every line and every probe, so it fires only after a full
    // interval of silence.
    m_pKeepAliveTimer->setSingleShot(true);
    m_pKeepAliveTimer->setInterval(server->keepAliveInterval());
    connect(m_pKeepAliveTimer, &QTimer::timeout, this, &SessionClient::keepAlive);
    // Repeats every TicketIntervalMs while the member is signed in and pushes an unasked "TICK 0
    // ticket" with a fresh ticket from the server.
    m_pTicketTimer->setInterval(TicketIntervalMs);
    connect(m_pTicketTimer, &QTimer::timeout, this, [this] {
        if (m_account.isValid() && m_pServer) {
            reply(QStringLiteral("TICK 0 %1").arg(m_pServer->renewTicket(m_account.cmn)));
        }
    });
}

// Signs out once more in case close() never ran. After detach() m_pServer is null, and no call
// reaches the server.
SessionClient::~SessionClient()
{
    if (m_pServer) {
        m_pServer->signOut(this);
    }
}

// Cuts the tie to the server: close() and the destructor then skip signOut(), and the cleared
// account stops the timers from acting.
void SessionClient::detach()
{
    m_pServer = nullptr;
    m_account = StoredAccount();
}

// Once close() has begun, nothing more is written.
void SessionClient::deliver(const QByteArray &bytes)
{
    if (!m_closing) {
        m_pChannel->write(bytes);
    }
}

bool SessionClient::hasUnsentOutput() const
{
    return m_pChannel->pendingWriteBytes() > 0;
}

// Clearing the account before close() stops keepAlive() and the ticket timer from acting for it.
// KILL is queued before the channel closes, and close() lets queued output go out first.
void SessionClient::kill()
{
    // The server has already taken the sign-in away from this connection.
    m_account = StoredAccount();
    deliver(QByteArrayLiteral("KILL 0\r\n"));
    close();
}

// Every close reason ends in close(). Only idle timeouts and protocol or output faults are logged.
void SessionClient::onClosed(LineChannel::CloseReason reason)
{
    if (reason == LineChannel::CloseReason::IdleTimeout) {
        qCDebug(KZEMVIK_SERVER) << "closing an idle connection";
    } else if (reason == LineChannel::CloseReason::ProtocolError || reason == LineChannel::CloseReason::OutputOverflow) {
        qCWarning(KZEMVIK_SERVER) << "session: closing a connection:" << m_pChannel->errorString();
    }
    close();
}

// close() is reached from onClosed(), kill(), keepAlive(), a failed sign-in limit and LOUT.
// m_closing makes every call after the first do nothing. Timers stop first so none fires into a
// closing client. Queued frames are dropped, the server is told, and deletion is deferred to the
// event loop so callers further up the stack still have a live object.
void SessionClient::close()
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    m_pTicketTimer->stop();
    m_pKeepAliveTimer->stop();
    if (m_pSignInTimer) {
        m_pSignInTimer->stop();
    }
    m_waiting.clear();
    if (m_pServer) {
        m_pServer->signOut(this);
    }
    m_account = StoredAccount();
    // Lines still queued (a "KILL") go out on a socket that lingers without us.
    m_pChannel->close(LineChannel::CloseMode::AfterWrite, true);
    deleteLater();
}

void SessionClient::reply(const QString &line)
{
    deliver(line.toUtf8() + "\r\n");
}

// Fires after a silent interval. If the previous probe is still unanswered (no line has arrived
// since it went out), the connection is dropped. Otherwise a new probe is sent.
void SessionClient::keepAlive()
{
    if (!m_account.isValid() || m_closing) {
        return;
    }
    if (m_keepAliveAsked) {
        qCDebug(KZEMVIK_SERVER) << "closing a connection that stopped answering";
        close();
        return;
    }
    // As a real server does, in turns: "PING" wants a "PING" back, "PACK n" a "PNAK n".
    ++m_keepAliveSeq;
    // Odd sequence numbers send PING and even ones PACK: 1 gives "PING 1", 2 gives "PACK 2", 3
    // gives "PING 3".
    reply(QStringLiteral("%1 %2").arg(m_keepAliveSeq % 2 ? QStringLiteral("PING") : QStringLiteral("PACK")).arg(m_keepAliveSeq));
    m_keepAliveAsked = true;
    // Restarted so an unanswered probe is caught one interval later.
    m_pKeepAliveTimer->start();
}

// Replies with the error number followed by the transaction number, as in "<number> 7" for tid
// "7".
void SessionClient::error(int number, const QString &tid)
{
    reply(QStringLiteral("%1 %2").arg(number).arg(tid));
}

// Gatekeeper in front of process(): it clears the keep-alive question, counts lines before
// sign-in, and holds lines back while a throttled sign-in waits.
void SessionClient::handle(const LineFramer::Frame &frame)
{
    if (m_closing || !m_pServer) {
        return;
    }
    // Any line is a sign of life, an answer to our question or not.
    m_keepAliveAsked = false;
    if (m_account.isValid()) {
        m_pKeepAliveTimer->start();
    } else {
        // Each line before sign-in counts, held ones too. With a limit of 10, the eleventh line
        // closes the connection.
        if (++m_linesBeforeSignIn > m_pServer->limits().signInLines) {
            qCDebug(KZEMVIK_SERVER) << "closing a connection that says much and does not sign in";
            close();
            return;
        }
        // While a throttled sign-in waits, later lines are queued instead of processed, so
        // resumeSignIn() can replay them in order after it.
        if (m_pSignInTimer && m_pSignInTimer->isActive()) {
            m_waiting.append(frame); // in order, after the attempt that waits
            return;
        }
    }
    process(frame);
}

void SessionClient::process(const LineFramer::Frame &frame)
{
    const QStringList &f = frame.fields;
    const QString command = field(f, 0);
    if (m_account.isValid()) {
        // Whatever the member sends now was sent after the memos that have left us.
        m_pServer->memoPostbox()->commandReceived(m_account.cmn);
    }
    // LOUT is checked before the transaction number, so a bare "LOUT" closes the session.
    if (command == QLatin1String("LOUT")) {
        close();
        return;
    }
    const QString tid = field(f, 1);
    // Lines without a valid transaction number get no reply at all, since an error line would need
    // one.
    if (!isTid(tid)) {
        qCDebug(KZEMVIK_SERVER) << "ignoring a line without transaction number:" << command.left(8);
        return;
    }
    // LSIN is dispatched before the signed-in check, because it is the only command allowed
    // without an account.
    if (command == QLatin1String("LSIN")) {
        signIn(f, tid);
        return;
    }
    if (!m_account.isValid()) {
        error(ServiceError::NotSignedIn, tid);
        return;
    }
    // A client PONG is echoed back with its transaction number.
    if (command == QLatin1String("PONG")) {
        reply(QStringLiteral("PONG %1").arg(tid));
    } else if (command == QLatin1String("PING") || command == QLatin1String("PNAK")) {
        // answers to our own keep-alive: the read itself restarted the idle timer
    } else if (command == QLatin1String("CONF")) {
        sendConfiguration(tid);
    } else if (command == QLatin1String("GLST")) {
        sendGroupList(tid);
    } else if (command == QLatin1String("LIST")) {
        sendBuddyList(tid);
    } else if (command == QLatin1String("ONST")) {
        changeStatus(f, tid);
    } else if (command == QLatin1String("CNIK")) {
        // The nick is free text that may hold blanks, so the raw line is passed instead of the
        // split fields.
        changeNick(frame.line, tid);
    } else if (command == QLatin1String("ADDG")) {
        addGroup(f, frame.line, tid);
    } else if (command == QLatin1String("RMVG")) {
        removeGroup(f, tid);
    } else if (command == QLatin1String("RENG")) {
        renameGroup(f, frame.line, tid);
    } else if (command == QLatin1String("RMBG") || command == QLatin1String("MVBG") || command == QLatin1String("CPBG")) {
        editMemberships(command, f, frame.payload, tid);
    } else if (command == QLatin1String("ADDB")) {
        addToList(f, tid);
    } else if (command == QLatin1String("RMVB")) {
        removeFromList(f, tid);
    } else if (command == QLatin1String("ADSB")) {
        buddyRequest(f, tid);
    } else if (command == QLatin1String("CPRF")) {
        changeProfile(frame.payload, tid);
    } else if (command == QLatin1String("RESS")) {
        requestSwitchboard(tid);
    } else if (command == QLatin1String("REFR")) {
        requestRelay(f, tid);
    } else if (command == QLatin1String("CTOC")) {
        routeClientMessage(f, frame.payload, tid);
    } else if (command == QLatin1String("CMSG")) {
        sendMemo(frame.payload, tid);
    } else if (command == QLatin1String("TICK")) {
        reply(QStringLiteral("TICK %1 %2").arg(tid, m_pServer->renewTicket(m_account.cmn)));
    } else {
        error(ServiceError::UnknownCommand, tid);
    }
}

// The linked account's login ID kept in the "link_id" profile value; empty when nothing is linked.
QString SessionClient::linkedId() const
{
    return m_pStore->profileValue(m_account.cmn, QStringLiteral("link_id"));
}

// Expects "LSIN tid loginId digest". An unknown ID is rejected before the guard is asked, so only
// existing accounts are throttled. While the guard asks for a wait, the fields are held and the
// timer calls resumeSignIn(), which runs signIn() again and asks the guard again.
void SessionClient::signIn(const QStringList &f, const QString &tid)
{
    if (m_account.isValid()) {
        error(ServiceError::AlreadySignedIn, tid);
        return;
    }
    if (f.size() < 4) {
        signInFailed(ServiceError::InvalidArgument, tid);
        return;
    }
    const StoredAccount account = m_pStore->account(f.at(2));
    if (!account.isValid()) {
        signInFailed(ServiceError::UnknownId, tid);
        return;
    }
    SignInGuard *guard = m_pServer->signInGuard();
    if (const int wait = guard->waitFor(account.cmn); wait > 0) {
        // Somebody has been guessing at this account: every attempt at it waits its turn.
        m_heldSignIn = LineFramer::Frame{QString(), f, false, QByteArray()};
        if (!m_pSignInTimer) {
            m_pSignInTimer = new QTimer(this);
            m_pSignInTimer->setSingleShot(true);
            connect(m_pSignInTimer, &QTimer::timeout, this, &SessionClient::resumeSignIn);
        }
        // The same timer is reused for each wait; start() restarts it with the new delay.
        m_pSignInTimer->start(wait);
        // The wait is ours, not the peer's silence.
        m_pChannel->setIdleTimeout(0);
        return;
    }
    // The sent digest is lowercased before it is compared with the stored one. Each mismatch is
    // reported to the guard and counts towards this connection's failure limit.
    if (f.at(3).toLower() != account.digest) {
        guard->failed(account.cmn);
        signInFailed(ServiceError::WrongPassword, tid);
        return;
    }
    guard->succeeded(account.cmn);
    m_account = account;
    // m_account is set before the server registers the session, and the ticket from that call goes
    // into the reply.
    const QString ticket = m_pServer->signIn(this, account);
    m_pTicketTimer->start();
    const ServiceLimits &limits = m_pServer->limits();
    // Signed-in members get the full line and payload limits and the session idle timeout in place
    // of the sign-in ones.
    m_pChannel->setMaxLineLength(CommandLine::MaxLineLength);
    m_pChannel->setMaxPayloadLength(CommandLine::MaxPayloadLength);
    m_pChannel->setIdleTimeout(limits.sessionIdleMs);
    m_pKeepAliveTimer->start();

    const QString link = linkedId();
    const StoredAccount linked = link.isEmpty() ? StoredAccount() : m_pStore->account(link);
    const QString none = QStringLiteral("%00");
    // Positional fields: the account number is third, then name and nick, the ticket eighth, the
    // linked account's number ninth and the member's own ID fifteenth, followed by the linked ID.
    // An empty nick is sent as "%00", and then the name is shown.
    const QStringList answer{
        QStringLiteral("LSIN"),
        tid,
        QString::number(account.cmn),
        escape(account.name),
        account.nick.isEmpty() ? none : escape(account.nick),
        none,
        none,
        ticket,
        linked.isValid() ? QString::number(linked.cmn) : none,
        QStringLiteral("0"),
        none,
        none,
        QStringLiteral("N"),
        none,
        account.loginId,
        linked.isValid() ? linked.loginId : none,
        QStringLiteral("N"),
        QStringLiteral("N"),
    };
    reply(answer.join(QLatin1Char(' ')));
}

// The error is queued before any close, so the peer still receives it. With a limit of 3, the
// third failure on this connection replies and then closes.
void SessionClient::signInFailed(int number, const QString &tid)
{
    error(number, tid);
    if (++m_signInFailures >= m_pServer->limits().signInFailures) {
        qCDebug(KZEMVIK_SERVER) << "closing a connection after" << m_signInFailures << "failed sign-ins";
        close();
    }
}

// Restores the sign-in idle timeout that was paused during the wait, then replays the held LSIN
// with its own transaction number.
void SessionClient::resumeSignIn()
{
    if (m_closing || !m_pServer) {
        return;
    }
    m_pChannel->setIdleTimeout(m_pServer->limits().signInIdleMs);
    // Guards the replay loop in case processing a frame destroys this client.
    const QPointer<SessionClient> self(this);
    signIn(m_heldSignIn.fields, field(m_heldSignIn.fields, 1));
    // Queued lines run in order until one of them, such as another throttled LSIN, starts a new
    // wait, or the connection closes. The timer exists here because only it calls this slot.
    while (self && !m_closing && !m_waiting.isEmpty() && !(m_pSignInTimer->isActive())) {
        process(m_waiting.takeFirst());
    }
}

void SessionClient::sendConfiguration(const QString &tid)
{
    const QByteArray payload = QByteArrayLiteral("Service_Domain=zemvik.example\r\nMavrelo_Domain=mavrelo.example\r\n");
    // The number in the line is the payload's byte size, so the client reads exactly those bytes
    // after the line.
    deliver(QStringLiteral("CONF %1 %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload);
}

void SessionClient::sendGroupList(const QString &tid)
{
    QList<StoredGroup> groups = m_pStore->groups(m_account.cmn);
    if (groups.isEmpty()) {
        // The client files ungrouped buddies under group "0"; it must always exist.
        groups.append(StoredGroup{ServiceStore::DefaultGroupId, ServiceStore::defaultGroupName()});
    }
    const QList<StoredMembership> memberships = m_pStore->memberships(m_account.cmn);
    const int count = groups.size() + memberships.size();
    QByteArray out;
    // Only a size hint for the buffer; longer lines still fit.
    out.reserve(64 * count + 64);
    out += QStringLiteral("GLST %1 %2\r\n").arg(tid).arg(m_pStore->groupVersion(m_account.cmn)).toUtf8();
    int index = 0;
    for (const StoredGroup &g : groups) {
        out += QStringLiteral("GLST %1 %2 %3 G %4 %5 Y\r\n").arg(tid).arg(index++).arg(count).arg(g.id).arg(escape(g.name)).toUtf8();
    }
    for (const StoredMembership &m : memberships) {
        out += QStringLiteral("GLST %1 %2 %3 M %4 %5\r\n").arg(tid).arg(index++).arg(count).arg(m.buddyCmn).arg(m.groupId).toUtf8();
    }
    deliver(out);
}

// One LIST line per entry carries its index and the total. The initial presence lines are appended
// to the same buffer, so they reach the client right after the list.
void SessionClient::sendBuddyList(const QString &tid)
{
    const QList<StoredEntry> entries = m_pStore->entries(m_account.cmn);
    QByteArray out;
    out.reserve(128 * entries.size() + 64);
    if (entries.isEmpty()) {
        // One short line still tells the client the list is complete.
        out += QStringLiteral("LIST %1 0 1\r\n").arg(tid).toUtf8();
    }
    const QString none = QStringLiteral("%00");
    const QHash<int, StoredPage> pages = m_pStore->buddyPages(m_account.cmn);
    int index = 0;
    for (const StoredEntry &e : entries) {
        // A buddy without a page is sent "%00" in that field.
        const StoredPage page = pages.value(e.buddyCmn);
        const QStringList line{
            QStringLiteral("LIST"),
            tid,
            QString::number(index++),
            QString::number(entries.size()),
            e.flagText(),
            e.loginId,
            QString::number(e.buddyCmn),
            escape(e.name),
            e.nick.isEmpty() ? none : escape(e.nick),
            none,
            none,
            none,
            page.isValid() ? escape(page.kivraId) : none,
            QStringLiteral("0"),
            QStringLiteral("0"),
            none,
            none,
            QStringLiteral("N"),
            QStringLiteral("0"),
        };
        out += line.join(QLatin1Char(' ')).toUtf8() + "\r\n";
    }
    out += m_pServer->initialPresence(m_account.cmn);
    deliver(out);
    // The postbox is told only after the list and presence have been queued.
    m_pServer->memoPostbox()->listSent(m_account.cmn);
}

void SessionClient::changeStatus(const QStringList &f, const QString &tid)
{
    const QString letter = field(f, 2);
    if (!SessionServer::isStatusLetter(letter)) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    // The member's own confirmation is queued before the server spreads the new status.
    reply(QStringLiteral("ONST %1 %2").arg(tid, letter));
    m_pServer->setStatus(m_account.cmn, letter);
}

void SessionClient::changeNick(const QString &line, const QString &tid)
{
    // The nick is everything after "CNIK tid". The length is checked after cleaning, so escapes
    // and trimmed blanks do not count.
    const QString nick = cleanText(restOfLine(line, 2));
    if (nick.isEmpty() || nick.size() > MaxNickLength) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    reply(QStringLiteral("CNIK %1 %2").arg(tid, escape(nick)));
    m_pServer->changeNick(m_account.cmn, nick);
    // Keeps the cached account in step with the nick handed to the server.
    m_account.nick = nick;
}

void SessionClient::addGroup(const QStringList &f, const QString &line, const QString &tid)
{
    // The group name is the free text after the third field. A name that already exists for this
    // owner is refused, since groupIdByName() then returns 0 or more.
    const QString name = cleanText(restOfLine(line, 3));
    if (f.size() < 4 || name.isEmpty() || name.size() > MaxGroupNameLength || m_pStore->groupIdByName(m_account.cmn, name) >= 0) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    int id = 0;
    const int version = m_pStore->addGroup(m_account.cmn, name, &id);
    if (version < 0) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    // The reply carries the new group list version and the new group's id.
    reply(QStringLiteral("ADDG %1 %2 %3 %4").arg(tid).arg(version).arg(id).arg(escape(name)));
}

void SessionClient::removeGroup(const QStringList &f, const QString &tid)
{
    bool ok = false;
    const int id = field(f, 3).toInt(&ok);
    // A non-numeric id skips the store and takes the same -1 failure path.
    const int version = ok ? m_pStore->removeGroup(m_account.cmn, id) : -1;
    if (version < 0) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    reply(QStringLiteral("RMVG %1 %2 %3").arg(tid).arg(version).arg(id));
}

void SessionClient::renameGroup(const QStringList &f, const QString &line, const QString &tid)
{
    bool ok = false;
    const int id = field(f, 3).toInt(&ok);
    const QString name = cleanText(restOfLine(line, 4));
    const int existing = m_pStore->groupIdByName(m_account.cmn, name);
    // Renaming a group to its own current name passes, since existing then equals id. Taking the
    // name of another group fails: with group 5 named "Work", renaming group 3 to "Work" is
    // refused.
    if (!ok || name.isEmpty() || name.size() > MaxGroupNameLength || (existing >= 0 && existing != id)) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    const int version = m_pStore->renameGroup(m_account.cmn, id, name);
    if (version < 0) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    reply(QStringLiteral("RENG %1 %2 %3 %4").arg(tid).arg(version).arg(id).arg(escape(name)));
}

// Each payload line names a buddy by number (field 1) and ID (field 2), a source group (field 3)
// and, except for RMBG, a target group (field 4). Every line is checked before anything is
// written, so one bad line rejects the whole command unchanged. RMBG removes from the source
// group, MVBG removes from the source and adds to the target, and CPBG only adds to the target.
void SessionClient::editMemberships(const QString &command, const QStringList &f, const QByteArray &payload, const QString &tid)
{
    struct Edit {
        int buddy;
        int from;
        int to;
    };
    const bool remove = command == QLatin1String("RMBG");
    const bool move = command == QLatin1String("MVBG");
    QList<Edit> edits;
    const QStringList lines = QString::fromUtf8(payload).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &text : lines) {
        const QStringList e = CommandLine::split(text);
        bool okBuddy = false;
        bool okFrom = false;
        // RMBG has no target group, so its target counts as parsed from the start.
        bool okTo = remove;
        const int buddy = field(e, 1).toInt(&okBuddy);
        const int from = field(e, 3).toInt(&okFrom);
        const int to = remove ? -1 : field(e, 4).toInt(&okTo);
        const StoredEntry entry = okBuddy ? m_pStore->entry(m_account.cmn, buddy) : StoredEntry();
        // Every entry must name one of my buddies by number and ID, and groups I have.
        if (!okBuddy || !okFrom || !okTo || !entry.fl || entry.loginId.compare(field(e, 2), Qt::CaseInsensitive) != 0
            || (!remove && !m_pStore->hasGroup(m_account.cmn, to))) {
            error(ServiceError::InvalidArgument, tid);
            return;
        }
        edits.append(Edit{buddy, from, to});
    }
    // An empty payload or a failed begin is reported as invalid before any row changes.
    if (f.size() < 4 || edits.isEmpty() || !m_pStore->beginTransaction()) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    bool ok = true;
    for (const Edit &e : std::as_const(edits)) {
        if (remove || move) {
            // "ok &&" skips every store call after the first failure; the rollback below undoes
            // the earlier ones.
            ok = ok && m_pStore->removeMembership(m_account.cmn, e.buddy, e.from);
        }
        if (!remove) {
            ok = ok && m_pStore->addMembership(m_account.cmn, e.buddy, e.to);
        }
    }
    // A buddy on the list always has a group: out of its last one it goes to the default group.
    for (const Edit &e : std::as_const(edits)) {
        if (ok && remove && !m_pStore->isInAnyGroup(m_account.cmn, e.buddy)) {
            ok = m_pStore->addMembership(m_account.cmn, e.buddy, ServiceStore::DefaultGroupId);
        }
    }
    // A failed commit also rolls back, and the client hears ServiceTrouble rather than a partial
    // success.
    if (!ok || !m_pStore->commit()) {
        m_pStore->rollback();
        error(ServiceError::ServiceTrouble, tid);
        return;
    }
    // The reply echoes the command and carries the group list version read after the commit.
    reply(QStringLiteral("%1 %2 %3").arg(command, tid).arg(m_pStore->groupVersion(m_account.cmn)));
}

// Both rows, the member's own and the buddy's, go to the server in a single call.
bool SessionClient::writeEntries(const StoredEntry &mine, const StoredEntry &theirs, bool addToDefaultGroup)
{
    return m_pServer->writeListEntries(m_account.cmn, mine, theirs, addToDefaultGroup);
}

// Expects "ADDB tid list ? loginId" with FL, AL or BL. The member's row and the buddy's row are
// edited together. FL also sets the buddy's rl, clears any pending request text, and allows the
// buddy unless they are blocked. AL and BL exclude each other.
void SessionClient::addToList(const QStringList &f, const QString &tid)
{
    const QString list = field(f, 2);
    const StoredAccount buddy = m_pStore->account(field(f, 4));
    if (list != QLatin1String("FL") && list != QLatin1String("AL") && list != QLatin1String("BL")) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    if (!buddy.isValid()) {
        error(list == QLatin1String("FL") ? ServiceError::MemberNotFound : ServiceError::InvalidArgument, tid);
        return;
    }
    if (buddy.cmn == m_account.cmn) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    StoredEntry mine = m_pStore->entry(m_account.cmn, buddy.cmn);
    StoredEntry theirs = m_pStore->entry(buddy.cmn, m_account.cmn);
    // Taken before the flags change. If A adds B to FL for the first time, B's rl is still clear
    // and B is told. A second ADDB FL finds rl already set and sends no notice.
    const bool newlyListed = list == QLatin1String("FL") && !theirs.rl;
    if (list == QLatin1String("FL")) {
        mine.fl = true;
        mine.al = !mine.bl;
        mine.message.clear();
        theirs.rl = true;
    } else if (list == QLatin1String("AL")) {
        mine.al = true;
        mine.bl = false;
    } else {
        mine.al = false;
        mine.bl = true;
    }
    // true asks the server to also file a newly listed buddy in the default group.
    if (!writeEntries(mine, theirs, true)) {
        error(ServiceError::ServiceTrouble, tid);
        return;
    }
    reply(QStringLiteral("ADDB %1 %2 %3 %4").arg(tid, list).arg(buddy.cmn).arg(buddy.loginId));
    // The buddy gets an unasked "ADDB 0 RL" line with the member's number and ID.
    if (newlyListed) {
        m_pServer->deliver(buddy.cmn, QStringLiteral("ADDB 0 RL %1 %2\r\n").arg(m_account.cmn).arg(m_account.loginId).toUtf8());
    }
}

// Removing from AL blocks and removing from BL allows, so after either edit the entry is exactly
// one of allowed or blocked. Removing from FL clears the member's fl and the buddy's rl.
void SessionClient::removeFromList(const QStringList &f, const QString &tid)
{
    const QString list = field(f, 2);
    const StoredAccount buddy = m_pStore->account(field(f, 4));
    if ((list != QLatin1String("FL") && list != QLatin1String("AL") && list != QLatin1String("BL")) || !buddy.isValid() || buddy.cmn == m_account.cmn) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    StoredEntry mine = m_pStore->entry(m_account.cmn, buddy.cmn);
    StoredEntry theirs = m_pStore->entry(buddy.cmn, m_account.cmn);
    const bool wasListed = mine.fl;
    if (list == QLatin1String("FL")) {
        mine.fl = false;
        theirs.rl = false;
    } else if (list == QLatin1String("AL")) {
        mine.al = false;
        mine.bl = true;
    } else {
        mine.bl = false;
        mine.al = true;
    }
    if (!writeEntries(mine, theirs, false)) {
        error(ServiceError::ServiceTrouble, tid);
        return;
    }
    reply(QStringLiteral("RMVB %1 %2 %3 %4").arg(tid, list).arg(buddy.cmn).arg(buddy.loginId));
    // The buddy is told only when the member really had them on FL before.
    if (list == QLatin1String("FL") && wasListed) {
        m_pServer->deliver(buddy.cmn, QStringLiteral("RMVB 0 RL %1 %2\r\n").arg(m_account.cmn).arg(m_account.loginId).toUtf8());
    }
}

// Expects the kind in field 2 and the other member's ID in field 4. REQST works like ADDB FL and
// also leaves request text on the other's row. ACCPT is left to the server. REJCT applies only to
// a pending request.
void SessionClient::buddyRequest(const QStringList &f, const QString &tid)
{
    const QString kind = field(f, 2);
    const StoredAccount other = m_pStore->account(field(f, 4));
    if (kind != QLatin1String("REQST") && kind != QLatin1String("ACCPT") && kind != QLatin1String("REJCT")) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    if (!other.isValid()) {
        error(kind == QLatin1String("REQST") ? ServiceError::MemberNotFound : ServiceError::InvalidArgument, tid);
        return;
    }
    if (other.cmn == m_account.cmn) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    StoredEntry mine = m_pStore->entry(m_account.cmn, other.cmn);
    StoredEntry theirs = m_pStore->entry(other.cmn, m_account.cmn);
    if (kind == QLatin1String("REQST")) {
        // The request text from field 6 is unescaped and cut to MaxRequestMessageLength
        // characters.
        const QString message = CommandLine::unescapeField(field(f, 6)).left(MaxRequestMessageLength);
        mine.fl = true;
        mine.al = !mine.bl;
        theirs.rl = true;
        // The text is kept only while the other member does not list the requester yet; once they
        // do, there is nothing to accept.
        if (!theirs.fl) {
            theirs.message = message;
        }
        if (!writeEntries(mine, theirs, true)) {
            error(ServiceError::ServiceTrouble, tid);
            return;
        }
        reply(QStringLiteral("ADSB %1 REQST %2 %3 %4").arg(tid).arg(other.cmn).arg(escape(other.name), other.loginId));
        // The other member gets "ADDB 0 RL" with the re-escaped request text, whether or not it
        // was stored on their row.
        m_pServer->deliver(other.cmn, QStringLiteral("ADDB 0 RL %1 %2 %3\r\n").arg(m_account.cmn).arg(m_account.loginId, escape(message)).toUtf8());
    } else if (kind == QLatin1String("ACCPT")) {
        if (!m_pServer->acceptBuddyRequest(m_account, other)) {
            error(ServiceError::ServiceTrouble, tid);
            return;
        }
        reply(QStringLiteral("ADSB %1 ACCPT %2 %3 %4").arg(tid).arg(other.cmn).arg(escape(other.name), other.loginId));
    } else {
        // Only a request that is waiting can be declined: the other lists me, I do not list them.
        if (!theirs.fl || mine.fl) {
            error(ServiceError::InvalidArgument, tid);
            return;
        }
        // A declined request: it is not asked again, and the requester loses the pending entry.
        if (!mine.fl) {
            // Resetting the row drops every flag and any text but keeps the buddy number, so after
            // the writes the decliner's row has every flag clear.
            mine = StoredEntry();
            mine.buddyCmn = other.cmn;
        }
        mine.message.clear();
        mine.rl = false;
        theirs.fl = false;
        theirs.al = false;
        // mine.fl is clear here, so the requester's row ends with fl, al and rl clear and only bl
        // left as it was.
        theirs.rl = mine.fl;
        if (!writeEntries(mine, theirs, false)) {
            error(ServiceError::ServiceTrouble, tid);
            return;
        }
        reply(QStringLiteral("ADSB %1 REJCT %2 %3").arg(tid).arg(other.cmn).arg(other.loginId));
        m_pServer->deliver(other.cmn, QStringLiteral("ADSB 0 REJCT %1 %2\r\n").arg(m_account.cmn).arg(m_account.loginId).toUtf8());
    }
}

void SessionClient::changeProfile(const QByteArray &payload, const QString &tid)
{
    // Only the first line of the payload is read, as "key=value". For "allow_buddy_only=Y\r\n" the
    // key is allow_buddy_only and the value Y.
    const QString text = QString::fromUtf8(payload).section(QStringLiteral("\r\n"), 0, 0);
    const int eq = text.indexOf(QLatin1Char('='));
    const QString key = text.left(eq).trimmed();
    const QString value = text.mid(eq + 1).trimmed();
    // eq is -1 when there is no '=' and 0 when the key is empty, and both are rejected. The limits
    // apply to the trimmed key and value.
    if (eq <= 0 || key.size() > 64 || value.size() > 1024) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    // The last reply field: the linked account's number, or "%00" when there is none.
    QString mvCmn = QStringLiteral("%00");
    if (key == QLatin1String("mavrelo_id") || key == QLatin1String("tirn_id")) {
        // "ID&..._pw2=DIGEST" links another account; an empty value removes the link.
        const QString id = value.section(QLatin1Char('&'), 0, 0);
        // An empty ID clears link_id, after which linkedId() is empty and sign-in reports no
        // linked account.
        if (id.isEmpty()) {
            m_pStore->setProfileValue(m_account.cmn, QStringLiteral("link_id"), QString());
        } else {
            // The digest is the text after the first "pw2=", lowercased, and must equal the linked
            // account's linkDigest. An unknown ID, self-linking or an empty digest also answer
            // WrongPassword.
            const QString digest = value.section(QStringLiteral("pw2="), 1, 1).toLower();
            const StoredAccount linked = m_pStore->account(id);
            if (!linked.isValid() || linked.cmn == m_account.cmn || digest.isEmpty() || digest != linked.linkDigest) {
                error(ServiceError::WrongPassword, tid);
                return;
            }
            m_pStore->setProfileValue(m_account.cmn, QStringLiteral("link_id"), linked.loginId);
            mvCmn = QString::number(linked.cmn);
        }
    } else {
        // Only what a client may set goes through; "link_id" in particular is set above, after the password check.
        static const QStringList writable{QStringLiteral("allow_buddy_only"),
                                          QStringLiteral("allow_nonbuddy_chat"),
                                          QStringLiteral("mavrelo_open_mode"),
                                          QStringLiteral("mavrelo_noti1"),
                                          QStringLiteral("mavrelo_noti2")};
        if (!writable.contains(key)) {
            error(ServiceError::InvalidArgument, tid);
            return;
        }
        if (!m_pStore->setProfileValue(m_account.cmn, key, value)) {
            error(ServiceError::ServiceTrouble, tid);
            return;
        }
        // The reply still names the linked account, if any, after any other key is written.
        const StoredAccount linked = m_pStore->account(linkedId());
        if (linked.isValid()) {
            mvCmn = QString::number(linked.cmn);
        }
    }
    // "%00" must not meet QString::arg(), which would take it for a place marker.
    reply(QLatin1String("CPRF ") + tid + QLatin1String(" 001 %00 %00 %00 %00 O ") + mvCmn);
}

void SessionClient::requestSwitchboard(const QString &tid)
{
    // The ticket is issued for the member's login ID; its host, port and key go back in the reply.
    const SwitchboardTicket ticket = m_pServer->requestSwitchboard(m_account.loginId);
    if (!ticket.isValid()) {
        error(ServiceError::ServiceTrouble, tid);
        return;
    }
    reply(QStringLiteral("RESS %1 %2 %3 %4").arg(tid, ticket.host).arg(ticket.port).arg(ticket.key));
}

// Unlike ADDB, the peer's ID is in field 2.
void SessionClient::requestRelay(const QStringList &f, const QString &tid)
{
    // "REFR tid peer": a key for us and that peer only, if the peer may be reached at all.
    const StoredAccount peer = m_pStore->account(field(f, 2));
    if (!peer.isValid() || peer.cmn == m_account.cmn) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    // A peer who refuses the member gets the same NotOnline answer as one who is offline.
    if (!m_pServer->isOnline(peer.cmn) || refusesFrom(peer.cmn, QStringLiteral("allow_nonbuddy_chat"))) {
        error(ServiceError::NotOnline, tid);
        return;
    }
    // Without a relay server, or when no ticket is issued, the member hears ServiceTrouble.
    RelayServer *relay = RelayServer::of(m_pServer);
    const RelayTicket ticket = relay ? relay->issue(m_account.loginId, peer.loginId) : RelayTicket();
    if (!ticket.isValid()) {
        error(ServiceError::ServiceTrouble, tid);
        return;
    }
    reply(QStringLiteral("REFR %1 %2 %3 %4").arg(tid, ticket.host).arg(ticket.port).arg(ticket.key));
}

// The recipient refuses when their row blocks this member, or when their setting limits contact to
// buddies and they do not list this member.
bool SessionClient::refusesFrom(int recipient, const QString &privacyKey) const
{
    const StoredEntry theirs = m_pStore->entry(recipient, m_account.cmn);
    if (theirs.bl) {
        return true;
    }
    const QString setting = m_pStore->profileValue(recipient, privacyKey);
    // For allow_buddy_only, "Y" means buddies only; for any other key, such as
    // allow_nonbuddy_chat, "N" does. Both compare case-insensitively, and an unset value means no
    // limit. Example: allow_nonbuddy_chat = "n" and no fl flag for this member gives true.
    const bool buddiesOnly = privacyKey == QLatin1String("allow_buddy_only") ? setting.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0
                                                                             : setting.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0;
    return buddiesOnly && !theirs.fl;
}

void SessionClient::routeClientMessage(const QStringList &f, const QByteArray &payload, const QString &tid)
{
    const StoredAccount recipient = m_pStore->account(field(f, 2));
    // Expects "CTOC tid recipient ..." with at least five fields; messages to oneself are refused.
    if (f.size() < 5 || !recipient.isValid() || recipient.cmn == m_account.cmn) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    if (!m_pServer->isOnline(recipient.cmn) || refusesFrom(recipient.cmn, QStringLiteral("allow_nonbuddy_chat"))) {
        error(ServiceError::NotOnline, tid);
        return;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Only payloads starting with "INVT" are split. The word check below then drops ones like
    // "INVTX" whose first word is longer.
    const QStringList words = payload.startsWith("INVT") ? QString::fromUtf8(payload).split(blanks, Qt::SkipEmptyParts) : QStringList();
    if (field(words, 0) == QLatin1String("INVT")) {
        // "INVT inviter host port key": an invitation names its sender, and lets the invitee in.
        if (words.size() < 5 || words.at(1).compare(m_account.loginId, Qt::CaseInsensitive) != 0) {
            qCDebug(KZEMVIK_SERVER) << "an invitation from" << m_account.loginId << "in somebody else's name refused";
            error(ServiceError::InvalidArgument, tid);
            return;
        }
        // The invitation key (the fifth word) is announced with inviter and invitee before the
        // payload goes out.
        Q_EMIT m_pServer->chatInvitationRelayed(m_account.loginId, recipient.loginId, words.at(4));
    }
    // The payload is forwarded whole, after a "CTOC 0 sender size" line. The sender gets no reply
    // on success.
    m_pServer->deliver(recipient.cmn, QStringLiteral("CTOC 0 %1 %2\r\n").arg(m_account.loginId).arg(payload.size()).toUtf8() + payload);
}

// Each recipient ID on the first line is handed to the postbox together with the remaining bytes.
void SessionClient::sendMemo(const QByteArray &payload, const QString &tid)
{
    // The first line names the recipients; the rest ("IMSG" and the headers) is what they receive.
    const int end = payload.indexOf("\r\n");
    // A payload without a line break has no recipient line and is refused.
    if (end < 0) {
        error(ServiceError::InvalidArgument, tid);
        return;
    }
    const QStringList recipients = CommandLine::split(QString::fromUtf8(payload.left(end)));
    const MemoPostbox::Outcome outcome = m_pServer->memoPostbox()->post(m_account, recipients, payload.mid(end + 2));
    if (!outcome.accepted) {
        error(ServiceError::InvalidArgument, tid);
    } else if (outcome.storeFailed) {
        error(ServiceError::ServiceTrouble, tid);
    } else if (!outcome.isComplete()) {
        const auto list = [](const QStringList &ids) {
            return ids.isEmpty() ? QStringLiteral("%00") : ids.join(QStringLiteral("%09"));
        };
        // Lists the IDs whose boxes were full and then the unknown ones, each joined by "%09" or
        // "%00" when empty. With full = {a, b} and none unknown, tid 12 gives "<MemoRefused> 12
        // a%09b %00".
        reply(QStringLiteral("%1 %2 ").arg(ServiceError::MemoRefused).arg(tid) + list(outcome.full) + QLatin1Char(' ') + list(outcome.unknown));
    } else {
        // Reached only when the postbox accepted the memo, stored it and refused no recipient.
        reply(QStringLiteral("CMSG %1 OK").arg(tid));
    }
}
