// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicelimits.h"
#include "servicestore.h"
#include "signinguard.h"
#include "switchboardticket.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class ConnectionGate;
class MemoPostbox;
class QTcpServer;
class SessionEndpoint;

//! The session role: accepts client connections (one SessionClient each), keeps the register of who
//! is signed in with which status, and carries presence, notices and client-to-client traffic between them.
class SessionServer : public QObject
{
    Q_OBJECT
public:
    using SwitchboardProvider = std::function<SwitchboardTicket(const QString &userId)>;

    explicit SessionServer(ServiceStore *store, QObject *parent = nullptr);
    ~SessionServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;
    ServiceStore *store() const;
    //! Where memos wait until their recipients have them.
    MemoPostbox *memoPostbox() const;

    //! The bounds every client connection is held to; set before listening.
    void setLimits(const ServiceLimits &limits);
    const ServiceLimits &limits() const;
    //! Failed sign-ins per account, shared by all connections.
    SignInGuard *signInGuard();

    //! Where "RESS" answers come from; without a provider "RESS" gets an error reply.
    void setSwitchboardProvider(SwitchboardProvider provider);
    //! A signed-in client that sent nothing for this long gets "PING" or "PACK"; one that stays
    //! silent as long again is taken for gone and closed.
    void setKeepAliveInterval(int ms);
    int keepAliveInterval() const;
    static constexpr int DefaultKeepAliveMs = 60000;
    SwitchboardTicket requestSwitchboard(const QString &userId) const;

    //! Registers a signed-in member. A session already signed in with the same ID is killed.
    //! The member counts as offline until the first setStatus(). Returns the session's ticket.
    QString signIn(SessionEndpoint *endpoint, const StoredAccount &account);
    //! The endpoint goes away; its buddies see it go offline. Unknown endpoints are ignored.
    void signOut(SessionEndpoint *endpoint);
    //! The signed-in member behind endpoint, 0 when there is none.
    int memberOf(const SessionEndpoint *endpoint) const;
    bool isOnline(int cmn) const;
    //! The session of a signed-in member, nullptr when there is none.
    SessionEndpoint *endpoint(int cmn) const;
    //! The member's own status letter; "F" when not signed in.
    QString status(int cmn) const;
    //! A new ticket for the member's web requests; the old one stops being valid.
    QString renewTicket(int cmn);
    //! The login ID a valid ticket belongs to, or an empty text.
    QString userIdForTicket(const QString &ticket) const;
    QStringList onlineUserIds() const;

    //! Changes the member's status and tells every watcher whose view of it changed.
    void setStatus(int cmn, const QString &letter);
    //! The member's nickname changed: stores it and sends "NNIK" to everybody who has them listed.
    void changeNick(int cmn, const QString &nick);
    //! What a watcher sees of the member: "F" when offline, appearing offline or blocking the watcher.
    QString visibleStatus(int member, bool blocksWatcher) const;
    //! "INFY" lines for every buddy of cmn that cmn may see online.
    QByteArray initialPresence(int cmn) const;
    //! After an edit of the lists between member and watcher: tell the watcher what they see now,
    //! when it differs from before (the status the watcher saw ahead of the edit).
    void refreshPresence(int member, int watcher, const QString &before);
    //! What the watcher currently sees of the member, taking both lists into account.
    QString seenStatus(int member, int watcher) const;

    //! Writes an edited pair of list rows (owner's for the buddy, the buddy's for the owner) in one
    //! transaction and tells both sides what they see of each other afterwards.
    bool writeListEntries(int owner, const StoredEntry &mine, const StoredEntry &theirs, bool addToDefaultGroup);
    //! The member accepts the requester's buddy request: both are on each other's list, and the
    //! requester is told ("ADSB 0 ACCPT", "ADDB 0 RL"). False when the store failed.
    bool acceptBuddyRequest(const StoredAccount &member, const StoredAccount &requester);

    //! Sends bytes to a signed-in member; false when they are not signed in.
    bool deliver(int cmn, const QByteArray &bytes);
    static QByteArray presenceLine(const char *command, const QString &loginId, const QString &status, int cmn, const QString &nick);

    static bool isStatusLetter(const QString &letter);

Q_SIGNALS:
    void signedIn(const QString &userId);
    void signedOut(const QString &userId);
    //! A signed-in member sent a chat invitation with a switchboard key through the service; said
    //! before the invitation is passed on, so the switchboard knows the invitee when they come.
    void chatInvitationRelayed(const QString &inviterId, const QString &inviteeId, const QString &key);

private:
    struct Online {
        SessionEndpoint *endpoint = nullptr;
        QString loginId;
        QString nick; //!< as shown to others: the nickname, or the name when there is none
        QString status = QStringLiteral("F");
        QString ticket;
    };

    void acceptConnections();
    void announce(int cmn, const QString &oldStatus, const QString &newStatus);

    ServiceStore *m_pStore;
    QTcpServer *m_pServer;
    ConnectionGate *m_pGate;
    ServiceLimits m_limits;
    SignInGuard m_signInGuard;
    MemoPostbox *m_pPostbox;
    SwitchboardProvider m_switchboardProvider;
    QHash<int, Online> m_online;
    QHash<QString, int> m_tickets;
    int m_keepAliveMs = DefaultKeepAliveMs;
};
