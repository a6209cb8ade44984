// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "switchboardserver.h"
#include "commandline.h"
#include "connectiongate.h"
#include "linechannel.h"
#include "server_debug.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace
{
//! An ENTR line carries an ID, nick, name and key: far less than a chat line.
constexpr int EntryLineBytes = 4096;

//! The transaction number to answer with: the peer's own only when it is one.
QString answerTid(const QStringList &fields)
{
    // Any field that does not read as an unsigned number of at most ten characters is answered
    // with 0, so "12" stays "12" and "x1" becomes "0"; nothing else the peer wrote is echoed back.
    const QString tid = CommandLine::field(fields, 1);
    bool ok = false;
    tid.toUInt(&ok);
    return ok && tid.size() <= 10 ? tid : QStringLiteral("0");
}

QString folded(const QString &loginId)
{
    // Login IDs are compared, counted and invited in lower case, so "Alice" and "alice" are the
    // same member here.
    return loginId.toLower();
}
}

struct SwitchboardServer::Connection {
    LineChannel *channel = nullptr;
    QString key; //!< empty until entered
    QString loginId; //!< the stored spelling when a member directory is set
    QString nick; //!< as the member wrote it, escaped
    QString name;
    bool closing = false;
};

struct SwitchboardServer::Session {
    QString issuedTo;
    QSet<QString> invited; //!< lower case
    QList<Connection *> members;
    bool used = false;
    QDeadlineTimer unusedUntil;
};

SwitchboardServer::SwitchboardServer(QObject *parent)
    : QObject(parent)
    , m_pServer(new QTcpServer(this))
    , m_pGate(new ConnectionGate(QStringLiteral("switchboard"), this))
{
    // The gate's capacity follows the limits: the defaults here, and setLimits() updates it later.
    m_pGate->setCapacity(m_limits.switchboardConnections);
    connect(m_pServer, &QTcpServer::newConnection, this, &SwitchboardServer::acceptConnections);
}

SwitchboardServer::~SwitchboardServer()
{
    // Each channel is disconnected from us first, so signals it sends while it is destroyed as our
    // child cannot reach the handlers once the connections are freed; connections that already
    // left are freed by purgeClosed().
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        it.key()->disconnect(this);
        delete it.value(); // the channel goes with us, as our child
    }
    m_connections.clear();
    purgeClosed();
    qDeleteAll(m_sessions);
}

void SwitchboardServer::setLimits(const ServiceLimits &limits)
{
    m_limits = limits;
    m_pGate->setCapacity(limits.switchboardConnections);
}

const ServiceLimits &SwitchboardServer::limits() const
{
    return m_limits;
}

void SwitchboardServer::setMemberDirectory(MemberDirectory directory)
{
    m_directory = std::move(directory);
}

bool SwitchboardServer::listen(const QHostAddress &address, quint16 port)
{
    return m_pServer->listen(address, port);
}

QHostAddress SwitchboardServer::address() const
{
    return m_pServer->serverAddress();
}

quint16 SwitchboardServer::port() const
{
    return m_pServer->serverPort();
}

QString SwitchboardServer::errorString() const
{
    return m_pServer->errorString();
}

SwitchboardTicket SwitchboardServer::issue(const QString &userId)
{
    // Expired unused keys are dropped first, so they no longer count against their issuer's limit
    // below.
    expireKeys();
    SwitchboardTicket ticket;
    if (!m_pServer->isListening() || userId.isEmpty()) {
        return ticket;
    }
    const QString issuer = folded(userId);
    // Only keys nobody has entered with count: with liveKeysPerMember 2, a member holding two
    // unentered keys gets an invalid ticket, and entering either one frees a place.
    if (m_liveKeys.value(issuer) >= m_limits.liveKeysPerMember) {
        qCDebug(KZEMVIK_SERVER) << "switchboard: no more keys for" << userId << "until some are used or expire";
        return ticket;
    }
    QString key;
    // Two 64-bit random numbers in hex make the key, without leading zeros, so its length varies;
    // the loop draws again on a clash with a live session's key.
    do {
        key = QString::number(QRandomGenerator::system()->generate64(), 16) + QString::number(QRandomGenerator::system()->generate64(), 16);
    } while (m_sessions.contains(key));
    auto *session = new Session;
    session->issuedTo = userId;
    session->unusedUntil = QDeadlineTimer(m_limits.unusedKeyLifetimeMs);
    m_sessions.insert(key, session);
    // Every key gets an expiry entry, entered or not; expireKeys() passes over the entries of keys
    // that were entered or ended.
    m_unusedKeys.enqueue(qMakePair(session->unusedUntil, key));
    ++m_liveKeys[issuer];
    ticket.host = address().toString();
    ticket.port = port();
    ticket.key = key;
    return ticket;
}

bool SwitchboardServer::recordInvitation(const QString &key, const QString &inviterId, const QString &inviteeId)
{
    Session *session = m_sessions.value(key);
    if (!session || inviteeId.isEmpty()) {
        return false;
    }
    const QString inviter = folded(inviterId);
    // Only the issuer or someone present in the chat may invite; a member who has left no longer
    // counts, unless they are the issuer.
    const bool member =
        folded(session->issuedTo) == inviter || std::any_of(session->members.cbegin(), session->members.cend(), [&inviter](const Connection *c) {
            return folded(c->loginId) == inviter;
        });
    if (!member) {
        qCDebug(KZEMVIK_SERVER) << "switchboard: an invitation from" << inviterId << "who is not in that chat";
        return false;
    }
    const QString invitee = folded(inviteeId);
    // Inviting the same member again succeeds without counting twice; the set never shrinks, so
    // invitations of members who have since left still use up the chat's invitationsPerChat.
    if (!session->invited.contains(invitee) && session->invited.size() >= m_limits.invitationsPerChat) {
        qCDebug(KZEMVIK_SERVER) << "switchboard: too many invitations into one chat";
        return false;
    }
    session->invited.insert(invitee);
    return true;
}

int SwitchboardServer::sessionCount() const
{
    return m_sessions.size();
}

QStringList SwitchboardServer::participants(const QString &key) const
{
    QStringList ids;
    if (const Session *session = m_sessions.value(key)) {
        for (const Connection *member : session->members) {
            ids.append(member->loginId);
        }
    }
    return ids;
}

void SwitchboardServer::releaseKey(Session *session)
{
    // The used flag makes this count once per session: it is reached on first entry, on expiry and
    // from endSession(), and only the first call lowers the issuer's count, dropping the entry at
    // zero.
    if (session->used) {
        return;
    }
    session->used = true;
    const QString issuer = folded(session->issuedTo);
    const auto it = m_liveKeys.find(issuer);
    if (it != m_liveKeys.end() && --it.value() <= 0) {
        m_liveKeys.erase(it);
    }
}

void SwitchboardServer::expireKeys()
{
    // Every key lives equally long, so the queue is in order of expiry: each issue looks at the
    // keys that have just expired and no further.
    while (!m_unusedKeys.isEmpty() && m_unusedKeys.head().first.hasExpired()) {
        const QString key = m_unusedKeys.dequeue().second;
        const auto it = m_sessions.find(key);
        // An entered session stays in the hash and an ended one is gone from it; for both the
        // queue entry is simply dropped.
        if (it != m_sessions.end() && !it.value()->used) {
            releaseKey(it.value());
            delete it.value();
            m_sessions.erase(it);
        }
    }
}

void SwitchboardServer::acceptConnections()
{
    while (QTcpSocket *socket = m_pServer->nextPendingConnection()) {
        // Sockets the gate does not admit get no channel.
        if (!m_pGate->admit(socket)) {
            continue;
        }
        // The channel is registered before it takes the socket, so the handlers are in place
        // before it carries any line.
        auto *channel = new LineChannel(this);
        addConnection(channel);
        channel->attach(socket);
    }
}

void SwitchboardServer::addConnection(LineChannel *channel)
{
    channel->setParent(this);
    // Until ENTR succeeds a connection gets short lines and the entry idle time; enter() raises
    // both.
    channel->setMaxLineLength(EntryLineBytes);
    channel->setMaxOutputBytes(m_limits.outputBytes);
    channel->setIdleTimeout(m_limits.switchboardEntryIdleMs);
    auto *connection = new Connection;
    connection->channel = channel;
    m_connections.insert(channel, connection);
    // The connection is looked up anew for each frame, so a frame arriving after leave() removed
    // it is dropped.
    connect(channel, &LineChannel::frameReceived, this, [this, channel](const LineFramer::Frame &frame) {
        Connection *c = m_connections.value(channel);
        if (c && !frame.fields.isEmpty()) {
            handle(c, frame.fields, frame.line);
        }
    });
    connect(channel, &LineChannel::closed, this, [this, channel](LineChannel::CloseReason reason) {
        if (reason == LineChannel::CloseReason::ProtocolError || reason == LineChannel::CloseReason::OutputOverflow) {
            qCWarning(KZEMVIK_SERVER) << "switchboard:" << channel->errorString();
        } else if (reason == LineChannel::CloseReason::IdleTimeout) {
            qCDebug(KZEMVIK_SERVER) << "switchboard: closing an idle connection";
        }
        // A closing channel leaves its chat with an announcement, so the others see QUIT just as
        // when the member quits.
        if (Connection *c = m_connections.value(channel)) {
            leave(c, true);
        }
    });
}

void SwitchboardServer::send(Connection *connection, const QString &line)
{
    // Once a connection is closing, further lines to it are dropped.
    if (connection->closing) {
        return;
    }
    connection->channel->write(line.toUtf8() + "\r\n");
}

void SwitchboardServer::handle(Connection *connection, const QStringList &fields, const QString &line)
{
    const QString &command = fields.first();
    // An empty key means not yet entered: then only ENTR is taken, and any other command ends the
    // connection with a refusal.
    if (connection->key.isEmpty()) {
        if (command == QLatin1String("ENTR")) {
            enter(connection, fields);
        } else {
            refuse(connection, fields, "a command before ENTR");
        }
        return;
    }
    if (command == QLatin1String("MESG")) {
        relayMessage(connection, fields);
    } else if (command == QLatin1String("WHSP")) {
        relayWhisper(connection, fields);
    } else if (command == QLatin1String("QUIT") || command == QLatin1String("LOUT")) {
        leave(connection, true);
    } else {
        qCDebug(KZEMVIK_SERVER) << "switchboard: ignored" << line.left(80);
    }
}

void SwitchboardServer::refuse(Connection *connection, const QStringList &fields, const char *why)
{
    // Nothing of what the peer wrote goes back, only its transaction number when it is one.
    qCDebug(KZEMVIK_SERVER) << "switchboard: refused," << why;
    // Refusals only happen before entry, so leave() finds no session to announce to and just
    // closes.
    send(connection, QStringLiteral("911 ") + answerTid(fields));
    leave(connection, false);
}

void SwitchboardServer::enter(Connection *connection, const QStringList &fields)
{
    // ENTR tid loginId nick name key UTF8 P
    const QString tid = answerTid(fields);
    const QString loginId = CommandLine::field(fields, 2);
    const QString key = CommandLine::field(fields, 5);
    Session *session = m_sessions.value(key);
    // An unused key is refused once its deadline has passed, even before expireKeys() removes it;
    // a key somebody has entered stays good past the deadline as long as its chat lasts. Fewer
    // than six fields means no key.
    if (fields.size() < 6 || loginId.isEmpty() || !session || (!session->used && session->unusedUntil.hasExpired())) {
        refuse(connection, fields, "no such key");
        return;
    }
    const QString who = folded(loginId);
    if (folded(session->issuedTo) != who && !session->invited.contains(who)) {
        refuse(connection, fields, "neither the key's owner nor invited");
        return;
    }
    QString shownId = loginId;
    // With a directory, the stored spelling becomes the member's shown ID and an empty answer
    // means not signed in; without one, the ID as written is shown.
    if (m_directory) {
        shownId = m_directory(loginId);
        if (shownId.isEmpty()) {
            refuse(connection, fields, "not signed in");
            return;
        }
    }
    // A member is in a chat once; a second entry would take over their place and their voice.
    const bool present = std::any_of(session->members.cbegin(), session->members.cend(), [&who](const Connection *member) {
        return folded(member->loginId) == who;
    });
    if (present) {
        refuse(connection, fields, "already in that chat");
        return;
    }
    // participantsPerChat counts those present; the newcomer is not yet among them.
    if (session->members.size() >= m_limits.participantsPerChat) {
        refuse(connection, fields, "the chat is full");
        return;
    }
    connection->key = key;
    connection->loginId = shownId;
    connection->nick = fields.at(3);
    connection->name = fields.at(4);
    // The key is now entered and stops counting against its issuer; the chat lasts while anybody
    // is in it.
    releaseKey(session);
    connection->channel->setMaxLineLength(CommandLine::MaxLineLength);
    connection->channel->setIdleTimeout(m_limits.switchboardIdleMs);

    // Those present first, then the answer: the newcomer's client invites only who is still missing.
    const int count = session->members.size();
    for (int i = 0; i < count; ++i) {
        const Connection *member = session->members.at(i);
        // With bob and carol present and tid 7, the newcomer gets "USER 7 1 2 bob ..." and "USER 7
        // 2 2 carol ...", then "ENTR 7 OK", while bob and carol get JOIN; the newcomer is appended
        // last, so they get no JOIN of their own.
        send(connection, QStringLiteral("USER %1 %2 %3 %4 %5 %6").arg(tid).arg(i + 1).arg(count).arg(member->loginId, member->nick, member->name));
    }
    send(connection, QStringLiteral("ENTR %1 OK").arg(tid));
    const QString join = QStringLiteral("JOIN 0 %1 %2 %3").arg(shownId, connection->nick, connection->name);
    for (Connection *member : std::as_const(session->members)) {
        send(member, join);
    }
    session->members.append(connection);
}

void SwitchboardServer::relayMessage(Connection *connection, const QStringList &fields)
{
    // MESG tid kind ... reaches the others as MESG tid sender kind ...
    if (fields.size() < 3) {
        return;
    }
    // From alice, "MESG 5 N hello" reaches the others as "MESG 5 alice N hello"; "MESG 5 alice
    // TYPING 2" skips its own ID so it does not become "alice alice". The match ignores case.
    int from = 2;
    if (folded(fields.at(2)) == folded(connection->loginId)) {
        from = 3; // "MESG tid ownId TYPING 2" already names the sender
    }
    const QString line = QStringLiteral("MESG %1 %2 ").arg(fields.at(1), connection->loginId) + fields.mid(from).join(QLatin1Char(' '));
    // The tid goes on as the sender wrote it; the sender never gets their own message back.
    Session *session = m_sessions.value(connection->key);
    if (!session) {
        return;
    }
    for (Connection *member : std::as_const(session->members)) {
        if (member != connection) {
            send(member, line);
        }
    }
}

void SwitchboardServer::relayWhisper(Connection *connection, const QStringList &fields)
{
    // WHSP tid target body... reaches the target alone as WHSP tid sender body...
    if (fields.size() < 4) {
        return;
    }
    Session *session = m_sessions.value(connection->key);
    if (!session) {
        return;
    }
    // When the target matches nobody present but the sender, the whisper goes to nobody and the
    // sender gets no answer.
    const QString target = folded(fields.at(2));
    const QString line = QStringLiteral("WHSP %1 %2 ").arg(fields.at(1), connection->loginId) + fields.mid(3).join(QLatin1Char(' '));
    for (Connection *member : std::as_const(session->members)) {
        if (member != connection && folded(member->loginId) == target) {
            send(member, line);
        }
    }
}

void SwitchboardServer::leave(Connection *connection, bool announce)
{
    // The closing flag makes leaving happen once per connection.
    if (connection->closing) {
        return;
    }
    // The key is emptied first, so the connection no longer counts as entered; it is taken out of
    // members before QUIT goes out, so the leaver does not get their own.
    const QString key = std::exchange(connection->key, QString());
    if (Session *session = m_sessions.value(key)) {
        session->members.removeOne(connection);
        if (announce) {
            const QString quit = QStringLiteral("QUIT 0 %1").arg(connection->loginId);
            for (Connection *member : std::as_const(session->members)) {
                send(member, quit);
            }
        }
        // The last one out ends the session and releases its key.
        if (session->members.isEmpty()) {
            endSession(key);
        }
    }
    connection->closing = true;
    LineChannel *channel = connection->channel;
    m_connections.remove(channel);
    // Disconnecting before close() keeps the channel's closed signal from coming back here.
    channel->disconnect(this);
    // What was said last (a refusal) still goes out; the socket lingers without us.
    channel->close(LineChannel::CloseMode::AfterWrite, true);
    channel->deleteLater();
    // A read loop may still hold the connection: it is freed once control is back in the event loop.
    m_closed.append(connection);
    // Each leave schedules a purge; the first frees everything closed so far, later ones find the
    // list empty.
    QTimer::singleShot(0, this, &SwitchboardServer::purgeClosed);
}

void SwitchboardServer::purgeClosed()
{
    qDeleteAll(m_closed);
    m_closed.clear();
}

void SwitchboardServer::endSession(const QString &key)
{
    // take() gives nullptr for a key no longer held, and deleting that does nothing; releaseKey()
    // changes nothing for a key that was entered.
    Session *session = m_sessions.take(key);
    if (session) {
        releaseKey(session);
    }
    delete session;
}
