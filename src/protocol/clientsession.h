// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sessionevents.h"

#include <QObject>
#include <QString>
#include <QStringList>

class AutoAway;
class Buddy;
class ContactModel;
class IdleSource;
class CurrentAccount;
class QTimer;
class SQLiteDB;
class ZemvikDPConnection;
class ZemvikDPLConnection;

//! The signed-in session without any window: the dispatch and session connections, the current
//! account, the contact model, the local stores, and the policy of sign-in, retry, kill and
//! errors, plus the message viewer's commands. Windows listen to it and call it; features attach
//! their own objects to its connection and contact model.
class ClientSession : public QObject
{
    Q_OBJECT
public:
    enum class State {
        SignedOut, //!< waiting for the user
        Connecting, //!< dispatch handshake or session sign-in under way
        SignedIn, //!< the buddy list has arrived
        Lost, //!< the connection went away; automatic attempts run while autoRetrying()
    };
    Q_ENUM(State)

    //! Why the user has to be told something; the text says what.
    enum class Problem {
        ConnectionFailed, //!< no dispatch or session server could be reached
        Proxy, //!< the proxy refused or failed
        UnknownId, //!< 300
        WrongPassword, //!< 301
        AlreadySignedIn, //!< 302
        ConnectionTrouble, //!< 306
        Maintenance, //!< 421
        Killed, //!< signed in elsewhere
    };
    Q_ENUM(Problem)

    explicit ClientSession(QObject *parent = nullptr);
    ~ClientSession() override;

    ZemvikDPLConnection *dispatchConnection() const;
    ZemvikDPConnection *connection() const;
    ContactModel *contacts() const;
    CurrentAccount *account() const;
    SQLiteDB *store() const;

    State state() const;
    bool isConnected() const;
    bool isAutoRetrying() const;
    //! True once the first sign-in of this process has completed.
    bool hasSignedInOnce() const;

    //! Per-user directories (with a trailing "/"); empty before sign-in or when the own ID is not
    //! usable as a directory name.
    QString userPath() const;
    QString memoPath() const;
    QString chatPath() const;

    //! Requests that came with the buddy list ("0001"), in arrival order; taken by the buddy feature.
    QList<PendingRequest> takePendingRequests();
    const QList<PendingRequest> &pendingRequests() const;

    //! The own status as a number 0..5 (online ... appear offline).
    int statusNumber() const;
    //! After a drop the session signs in again by itself: the status to put back then (the one
    //! before the drop, or one chosen while it was lost); -1 for a sign-in by the user. Taken once.
    int takeStatusToRestore();

    //! Auto-away watches this source (not owned; it must outlive the session).
    void setIdleSource(IdleSource *source);
    AutoAway *autoAway() const;

    // ---- tests and benchmarks
    void setConnectionTimings(int connectMs, int retryMs, int pingMs, int pingRetryMs);
    //! Wait before the first automatic sign-in attempt after the session was lost (3000 ms); later
    //! attempts wait twice as long each time, up to a minute.
    void setRetryInterval(int ms);
    int retryInterval() const;
    bool isRetryScheduled() const;

    //! A name that may be used as one directory name: no separators, not "." or "..", no NUL.
    static bool isSafePathComponent(const QString &name);

    //! The transaction number of the pending sister-service link request: error answers that
    //! carry it are link failures, not sign-in failures.
    void setLinkTid(int tid);
    int linkTid() const;

    // ---- the message viewer
    //! The command the viewer fetches with "CMD:GET".
    void setViewerCommand(const QString &command);
    QString viewerCommand() const;

public Q_SLOTS:
    //! Starts a sign-in: the dispatch handshake, then the session server it names.
    void signIn(const QString &loginId, const QString &password);
    //! The user logs out: no retry, the viewer is told to quit, the connection closes.
    void signOut();
    //! Stops automatic attempts and closes everything without a word to anybody (quit).
    void shutDown();
    //! Sets and sends the own status (0 online ... 5 appear offline).
    void setStatus(int number);
    //! Auto-away: the user has been idle for the away time / is back.
    void userIdle();
    void userActive();
    //! Copies the auto-away settings into the account.
    void updateAwayInfo();
    //! A ":"-separated command of the message viewer ("DB:PATH", "CMD:GET", "MEMO:...", "CHAT:uuid").
    void viewerCommandReceived(const QString &command);

Q_SIGNALS:
    void stateChanged(ClientSession::State state);
    //! The phase of the connection, for the status bar.
    void statusText(const QString &text);
    //! Signed in: the lists are complete, the stores are open.
    void signedIn();
    //! The session ended; userLogout when the user asked for it (or was killed).
    void signedOut(bool userLogout, bool wasSignedIn);
    //! Something the user must be told; at most one per failed attempt, none while retrying quietly.
    void problem(ClientSession::Problem problem, const QString &text, const QString &title);
    //! The login form may be used again (a failed attempt ended).
    void loginFormAvailable();
    //! Automatic login was turned off (stored) because an attempt failed.
    void autoLoginTurnedOff();
    //! The session dropped (pings unanswered, the service closed it, the network failed): attempts
    //! to sign in again follow while autoRetrying(), each announced on statusText().
    void connectionLost();
    //! The own status changed; idle: set by auto-away (the account letter did not change).
    void statusChanged(int number, bool idle);
    //! Sister-service link failures carried by an error answer (301/500 with the link's number, 309).
    void linkAuthFailed();
    //! The error answer of any session command, for the feature that sent it.
    void serverError(const ServerError &error);

    // ---- the message viewer
    //! A call to the viewer: method "dcopCommand" or "setDBPath" with its argument.
    void viewerCall(const QString &method, const QString &argument);
    void memoCountReported(int count);
    void newMemoRequested();
    //! "MEMO:INBOX|OUTBOX:<command>:<uuid>" for a stored memo: its uuid and its row (sender,
    //! recipients, text as the store returns them).
    void storedMemoCommand(bool inbox, const QString &command, const QString &uuid, const QStringList &row);
    //! "CHAT:<uuid>": the buddies of a stored conversation who are on the list.
    void storedChatRequested(const QList<Buddy *> &buddies);

private:
    class Private;
    Private *const d;
};
