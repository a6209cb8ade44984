// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicelimits.h"
#include "switchboardticket.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QSet>

#include <functional>

class ConnectionGate;
class LineChannel;
class QTcpServer;

//! The switchboard role: one chat session per issued key. Members enter with "ENTR" and the key,
//! learn who is there ("USER"), and everything they say ("MESG") or whisper ("WHSP") reaches the others.
//!
//! A key is not a pass for anybody who holds it: only the member it was issued to, and the members
//! invited into its chat through the session server, may enter with it, each once at a time.
class SwitchboardServer : public QObject
{
    Q_OBJECT
public:
    //! The stored spelling of a signed-in member's login ID, or an empty text when the member is
    //! not signed in.
    using MemberDirectory = std::function<QString(const QString &loginId)>;

    explicit SwitchboardServer(QObject *parent = nullptr);
    ~SwitchboardServer() override;

    void setLimits(const ServiceLimits &limits);
    const ServiceLimits &limits() const;
    //! Who counts as signed in; without a directory everybody does (a switchboard on its own).
    void setMemberDirectory(MemberDirectory directory);

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;

    //! A new session for userId: the address and its key. An invalid ticket when userId already
    //! holds as many keys as it may that nobody has entered with. The key dies with the session.
    SwitchboardTicket issue(const QString &userId);
    //! The service relayed an invitation from inviterId to inviteeId into the chat of key: the
    //! invitee may enter now. Only the member the key was issued to, or a member in that chat,
    //! invites; false (nothing recorded) otherwise.
    bool recordInvitation(const QString &key, const QString &inviterId, const QString &inviteeId);
    //! Sessions that exist (issued and not yet ended).
    int sessionCount() const;
    //! Login IDs in the session of key, in order of entry.
    QStringList participants(const QString &key) const;
    //! Serves a connection from channel, which the switchboard now owns (accepted sockets, and
    //! in-process peers that feed their lines).
    void addConnection(LineChannel *channel);

private:
    struct Connection;
    struct Session;

    void acceptConnections();
    void handle(Connection *connection, const QStringList &fields, const QString &line);
    void enter(Connection *connection, const QStringList &fields);
    void refuse(Connection *connection, const QStringList &fields, const char *why);
    void relayMessage(Connection *connection, const QStringList &fields);
    void relayWhisper(Connection *connection, const QStringList &fields);
    //! Takes the connection out of its session (telling the others) and closes it.
    void leave(Connection *connection, bool announce);
    void send(Connection *connection, const QString &line);
    void endSession(const QString &key);
    //! The session stops counting against its issuer's keys (entered, expired or ended).
    void releaseKey(Session *session);
    void expireKeys();
    void purgeClosed();

    QTcpServer *m_pServer;
    ConnectionGate *m_pGate;
    ServiceLimits m_limits;
    MemberDirectory m_directory;
    QHash<QString, Session *> m_sessions;
    //! Keys in the order they were issued; they all live equally long, so the oldest expire first.
    QQueue<QPair<QDeadlineTimer, QString>> m_unusedKeys;
    //! Keys nobody has entered with yet, per issuer (lower case).
    QHash<QString, int> m_liveKeys;
    QHash<LineChannel *, Connection *> m_connections;
    QList<Connection *> m_closed;
};
