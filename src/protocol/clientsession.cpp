// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "clientsession.h"
#include "privatefiles.h"

#include "account.h"
#include "autoaway.h"
#include "buddy.h"
#include "buddylist.h"
#include "contactmodel.h"
#include "privatefiles.h"
#include "protocol_debug.h"
#include "retrybackoff.h"
#include "settings.h"
#include "sqlitedb.h"
#include "zemvikdpconnection.h"
#include "zemvikdplconnection.h"

#include <KLocalizedString>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace
{
// Passed as the argument of the "dcopCommand" viewer call by both signOut and killed, so the
// message viewer closes with the session.
const QString s_quit = QStringLiteral("QUIT");

// Indexed by the status number 0 to 5 that setStatus accepts; the order has to match the switch in
// setStatus, and index 5, 'F', is the letter sessionDown writes when the session ends.
const char s_statusLetters[] = {'O', 'A', 'B', 'P', 'M', 'F'};

// Reverse of s_statusLetters: 'B' gives 2, and a letter not in the table falls back to 0, the
// first entry.
int numberOfLetter(char letter)
{
    for (int i = 0; i < 6; ++i) {
        if (s_statusLetters[i] == letter) {
            return i;
        }
    }
    return 0;
}
}

// Holds every piece of session state; the flags autoRetry, userLogout, dispatchPending and
// lostAnnounced together decide whether a failure is reported to the user or quietly retried.
class ClientSession::Private
{
public:
    explicit Private(ClientSession *q)
        : q(q)
    {
    }

    void connectDispatch();
    void connectSession();
    void dispatchAnswered(Account *account);
    void dispatchClosed();
    void attemptFailed();
    void sessionUp();
    void sessionDown();
    void pingLost();
    //! The session is gone but comes back by itself: tell, and plan the next attempt.
    void lost();
    void scheduleRetry();
    void retry();
    void killed();
    void serverError(const ServerError &error);
    void setState(State s);
    void stopAutoRetry();
    void startAttempt();
    void setUpUserData();
    void rewriteUserTable();
    void runMemoCommand(const QStringList &fields, const QString &command);
    void runChatCommand(const QString &uuid, const QString &command);
    void tellUser(Problem problem, const QString &text, const QString &title);

    ClientSession *const q;
    ZemvikDPLConnection *dispatch = nullptr;
    ZemvikDPConnection *session = nullptr;
    CurrentAccount *account = nullptr;
    SQLiteDB *store = nullptr;
    QTimer *retryTimer = nullptr;
    AutoAway *autoAway = nullptr;
    // Supplies the growing delays between reconnection attempts; its base comes from
    // setRetryInterval and it is reset once a session comes up.
    RetryBackoff backoff;
    QString loginId;
    QString password;
    QString userPath;
    QString memoPath;
    QString chatPath;
    QString viewerCommand;
    // Filled by pendingRequestListed, emptied on each receivedLSIN, and handed out by
    // takePendingRequests.
    QList<PendingRequest> pending;
    State state = State::SignedOut;
    int retryMs = 3000;
    // Compared with the tid of each server error, so that answers to the request carrying this tid
    // are told apart from sign-in errors.
    int linkTid = 99999;
    int status = 0;
    // Status number to send again after an automatic reconnection; -1 means there is none, and
    // takeStatusToRestore resets it to -1.
    int statusToRestore = -1;
    bool connected = false;
    // Ensures connectionLost is emitted once per drop; stopAutoRetry and sessionUp clear it.
    bool lostAnnounced = false;
    // Set when a session comes up and cleared by stopAutoRetry; while it is set, failed attempts
    // and drops go to lost() instead of a report.
    bool autoRetry = false;
    bool userLogout = false;
    // True only while an answer from the dispatch server is awaited, so that deliberate closes of
    // that connection are not taken for a failure by dispatchClosed.
    bool dispatchPending = false;
    // While set, userIdle does nothing; it is cleared only when auto-away is on and the chosen
    // status is 0.
    bool idleSuppressed = false;
    // Marks that the current away state came from idleness, which is the only case userActive
    // undoes.
    bool idleAway = false;
    bool signedInOnce = false;
};

ClientSession::ClientSession(QObject *parent)
    : QObject(parent)
    , d(new Private(this))
{
    // Registered so these types can travel through queued signal connections and QVariant.
    qRegisterMetaType<ClientSession::State>();
    qRegisterMetaType<ClientSession::Problem>();
    qRegisterMetaType<QList<Buddy *>>();
    d->account = CurrentAccount::instance();
    d->store = new SQLiteDB(this);

    d->dispatch = new ZemvikDPLConnection(this);
    d->dispatch->initialize();
    connect(d->dispatch, &ZemvikConnection::disconnected, this, [this] {
        d->dispatchClosed();
    });
    connect(d->dispatch, &ZemvikDPLConnection::connectDPWithAccount, this, [this](Account *account) {
        d->dispatchAnswered(account);
    });
    // pending is cleared before the close, so the disconnected signal that close may bring does
    // not run attemptFailed a second time through dispatchClosed.
    connect(d->dispatch, &ZemvikDPLConnection::handshakeFailed, this, [this] {
        d->dispatchPending = false;
        d->dispatch->closeConnection(true);
        d->attemptFailed();
    });
    connect(d->dispatch, &ZemvikConnection::proxyError, this, [this](const QString &message) {
        // One report for the failed attempt: the close that follows is not reported again.
        d->dispatchPending = false;
        // No attemptFailed here: the attempt ends without a retry and without turning auto-login
        // off.
        d->setState(State::SignedOut);
        d->tellUser(Problem::Proxy, message, QStringLiteral("ZEMVIK"));
        Q_EMIT loginFormAvailable();
    });

    d->session = new ZemvikDPConnection(this);
    d->session->initialize();
    ZemvikDPConnection *dp = d->session;
    connect(dp, &ZemvikDPConnection::connected, this, [this] {
        d->sessionUp();
    });
    connect(dp, &ZemvikConnection::disconnected, this, [this] {
        d->sessionDown();
    });
    connect(dp, &ZemvikConnection::pingError, this, [this] {
        d->pingLost();
    });
    connect(dp, &ZemvikDPConnection::kill, this, [this] {
        d->killed();
    });
    connect(dp, &ZemvikDPConnection::serverError, this, [this](const ServerError &error) {
        d->serverError(error);
    });
    connect(dp, &ZemvikDPConnection::receivedLSIN, this, [this] {
        // Requests listed at an earlier sign-in were answered or dropped with it.
        d->pending.clear();
    });
    connect(dp, &ZemvikDPConnection::pendingRequestListed, this, [this](const PendingRequest &request) {
        d->pending.append(request);
    });
    connect(dp, &ZemvikDPConnection::updateStatusText, this, &ClientSession::statusText);
    // On the session connection a proxy error is only reported; its state is left to the
    // disconnect handling.
    connect(dp, &ZemvikConnection::proxyError, this, [this](const QString &message) {
        d->tellUser(Problem::Proxy, message, QStringLiteral("ZEMVIK"));
    });

    d->retryTimer = new QTimer(this);
    // Single-shot because retry() arms it again by itself before each attempt.
    d->retryTimer->setSingleShot(true);
    connect(d->retryTimer, &QTimer::timeout, this, [this] {
        d->retry();
    });
}

ClientSession::~ClientSession()
{
    // The connections use the account: they go before it.
    delete d->session;
    delete d->dispatch;
    // The account instance is destroyed after both connections and before the private data.
    CurrentAccount::destroyInstance();
    delete d;
}

ZemvikDPLConnection *ClientSession::dispatchConnection() const
{
    return d->dispatch;
}

ZemvikDPConnection *ClientSession::connection() const
{
    return d->session;
}

ContactModel *ClientSession::contacts() const
{
    return d->session->contactModel();
}

CurrentAccount *ClientSession::account() const
{
    return d->account;
}

SQLiteDB *ClientSession::store() const
{
    return d->store;
}

ClientSession::State ClientSession::state() const
{
    return d->state;
}

bool ClientSession::isConnected() const
{
    return d->connected;
}

bool ClientSession::isAutoRetrying() const
{
    return d->autoRetry;
}

bool ClientSession::hasSignedInOnce() const
{
    return d->signedInOnce;
}

QString ClientSession::userPath() const
{
    return d->userPath;
}

QString ClientSession::memoPath() const
{
    return d->memoPath;
}

QString ClientSession::chatPath() const
{
    return d->chatPath;
}

QList<PendingRequest> ClientSession::takePendingRequests()
{
    // Hands the list over and leaves an empty one behind.
    return std::exchange(d->pending, {});
}

const QList<PendingRequest> &ClientSession::pendingRequests() const
{
    return d->pending;
}

int ClientSession::statusNumber() const
{
    return d->status;
}

void ClientSession::setConnectionTimings(int connectMs, int retryMs, int pingMs, int pingRetryMs)
{
    // Both connections get the same timings.
    d->dispatch->setTimings(connectMs, retryMs, pingMs, pingRetryMs);
    d->session->setTimings(connectMs, retryMs, pingMs, pingRetryMs);
}

void ClientSession::setRetryInterval(int ms)
{
    d->retryMs = ms;
    d->backoff.setBase(ms);
}

int ClientSession::retryInterval() const
{
    return d->retryMs;
}

// Also true while an attempt runs, because retry() arms the timer before starting it.
bool ClientSession::isRetryScheduled() const
{
    return d->retryTimer->isActive();
}

bool ClientSession::isSafePathComponent(const QString &name)
{
    // Used on the server-given own id before it becomes a directory name: "abc" passes, while "",
    // "..", "a/b" or a name holding a NUL is refused.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && name != QLatin1String("%00") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void ClientSession::setLinkTid(int tid)
{
    d->linkTid = tid;
}

int ClientSession::linkTid() const
{
    return d->linkTid;
}

void ClientSession::setViewerCommand(const QString &command)
{
    d->viewerCommand = command;
}

QString ClientSession::viewerCommand() const
{
    return d->viewerCommand;
}

// ---- sign-in ------------------------------------------------------------------------------

void ClientSession::signIn(const QString &loginId, const QString &password)
{
    // Cleared so a drop of the new session is retried, which sessionDown skips while userLogout is
    // set.
    d->userLogout = false;
    // Kept so that retry() can start the same sign-in again through startAttempt.
    d->loginId = loginId;
    d->password = password;
    d->startAttempt();
}

void ClientSession::Private::startAttempt()
{
    Q_EMIT q->statusText(QStringLiteral("접속 및 인중 확인 중"));
    setState(State::Connecting);
    // A new attempt replaces whatever the last one left running.
    dispatchPending = false;
    // Closed while pending is already false, so this close is not taken for a failed attempt.
    dispatch->closeConnection(true);
    // A fresh Account carrying only the login id and password is copied in before the dispatch
    // server is asked.
    Account next;
    next.setLoginInfo(loginId, password);
    account->copyFrom(next);
    // Set before connecting so a close that comes right after is reported as a failure.
    dispatchPending = true;
    if (!dispatch->connectToServer()) {
        dispatchPending = false;
        attemptFailed();
    }
}

void ClientSession::Private::dispatchAnswered(Account *answer)
{
    // Cleared first so closing the dispatch connection below is not treated as a failure.
    dispatchPending = false;
    if (!answer) {
        // A null answer ends the handling here, with no failure report and no connection.
        return;
    }
    // The dispatch server has done its part.
    dispatch->closeConnection(true);
    // An older session still open is closed before the new server is tried.
    if (session->isConnected()) {
        session->closeConnection(true);
    }
    account->copyFrom(*answer);
    // Worked out before the answer is deleted; the handler deletes the pointer it was given.
    const bool haveServer = !answer->serverHost().isEmpty() && answer->serverPort() > 0;
    delete answer;
    // Short-circuit: without a host and a positive port no connection is tried, and the attempt
    // fails directly.
    if (!haveServer || !session->connectToServer()) {
        attemptFailed();
    }
}

void ClientSession::Private::dispatchClosed()
{
    qCDebug(KZEMVIK_PROTOCOL) << "DPL disconnected!";
    // Closes that happen while no answer is awaited, such as the deliberate ones above, are
    // ignored.
    if (!dispatchPending) {
        return;
    }
    // The dispatch server could not be reached: report it now instead of retrying behind a dead window.
    dispatchPending = false;
    dispatch->closeConnection(true);
    attemptFailed();
}

void ClientSession::Private::attemptFailed()
{
    if (autoRetry) {
        // Reconnecting after a lost session: the next attempt follows on its own, without a box each time.
        qCDebug(KZEMVIK_PROTOCOL) << "reconnection attempt failed; trying again";
        lost();
        return;
    }
    // Without auto-retry the failure is final: signed out, reported, and the login form offered
    // again.
    setState(State::SignedOut);
    tellUser(Problem::ConnectionFailed,
             i18n("The connection to the server failed.") + QStringLiteral("\r\n") + i18n("You may not be connected to the internet"),
             QString());
    // Auto-login is switched off so that a failing sign-in is not repeated automatically.
    if (Settings::autoLogin()) {
        Settings::setAutoLogin(false);
        Q_EMIT q->autoLoginTurnedOff();
    }
    Q_EMIT q->loginFormAvailable();
    Q_EMIT q->statusText(QStringLiteral("대기중"));
}

void ClientSession::Private::tellUser(Problem problem, const QString &text, const QString &title)
{
    Q_EMIT q->problem(problem, text, title);
}

void ClientSession::Private::setState(State s)
{
    // Repeated calls, such as lost() on every failed attempt, emit stateChanged only on a real
    // change.
    if (state == s) {
        return;
    }
    state = s;
    Q_EMIT q->stateChanged(s);
}

void ClientSession::Private::stopAutoRetry()
{
    // lostAnnounced is reset too, so the next drop is announced again.
    autoRetry = false;
    lostAnnounced = false;
    retryTimer->stop();
}

// ---- errors -------------------------------------------------------------------------------

void ClientSession::Private::serverError(const ServerError &error)
{
    // True only for a nonnegative tid equal to linkTid: with the default 99999, an error with tid
    // 99999 counts, one with tid -1 never does.
    const bool linkAnswer = error.tid >= 0 && error.tid == linkTid;
    switch (error.code) {
    case 201:
        // After a first successful sign-in this code changes nothing here; it is still forwarded
        // at the end.
        if (!signedInOnce) {
            setState(State::SignedOut);
            if (Settings::autoLogin()) {
                Settings::setAutoLogin(false);
                Q_EMIT q->autoLoginTurnedOff();
            }
            Q_EMIT q->loginFormAvailable();
        }
        break;
    case 300:
        stopAutoRetry();
        setState(State::SignedOut);
        tellUser(Problem::UnknownId,
                 account->loginID() + QStringLiteral(" 는 존재하지 않는 아이디입니다. 확인 후 다시 시도해 주십시오."),
                 QStringLiteral("ZEMVIK"));
        break;
    case 301:
        // An answer to the linked request only raises linkAuthFailed; retries and state are left
        // alone.
        if (linkAnswer) {
            Q_EMIT q->linkAuthFailed();
            break;
        }
        stopAutoRetry();
        setState(State::SignedOut);
        tellUser(Problem::WrongPassword, QStringLiteral("비밀번호가 틀렸습니다. 확인 후 다시 시도해 주십시오."), QStringLiteral("ZEMVIK"));
        break;
    case 302:
        stopAutoRetry();
        // Retries stop, but the state is left as it is.
        tellUser(Problem::AlreadySignedIn, QStringLiteral("이미 로그인 되있습니다."), QStringLiteral("ZEMVIK"));
        break;
    case 306:
        // Cleared so that a following drop is retried in sessionDown rather than treated as a
        // logout.
        userLogout = false;
        tellUser(Problem::ConnectionTrouble, QStringLiteral("접속이 원활하지 못합니다. 접속을 다시 시도 바랍니다."), QStringLiteral("접속 에러"));
        break;
    case 309:
        // For an accountType of 'N' this code is only forwarded.
        if (account->accountType != 'N') {
            Q_EMIT q->linkAuthFailed();
        }
        break;
    case 421:
        stopAutoRetry();
        if (session->isConnected()) {
            session->closeConnection(false);
        }
        tellUser(Problem::Maintenance,
                 QStringLiteral("죄송합니다. 서버 작업으로 Zemvik 접속 할 수 없습니다.\n다음에 다시 접속을 시도해 주십시요."),
                 QStringLiteral("Zemvik - 접속에러"));
        break;
    case 500:
        if (linkAnswer) {
            Q_EMIT q->linkAuthFailed();
        }
        break;
    default:
        break;
    }
    // Every code, handled above or not, is passed on to listeners.
    Q_EMIT q->serverError(error);
}

// ---- the signed-in session ----------------------------------------------------------------

void ClientSession::Private::sessionUp()
{
    Q_EMIT q->statusText(QStringLiteral("접속 됨"));
    connected = true;
    // From here on, failures and drops are retried quietly until stopAutoRetry.
    autoRetry = true;
    retryTimer->stop();
    backoff.reset();
    lostAnnounced = false;
    // The data paths must be set before rewriteUserTable, which does nothing while userPath is
    // empty.
    setUpUserData();
    rewriteUserTable();
    q->updateAwayInfo();
    signedInOnce = true;
    setState(State::SignedIn);
    Q_EMIT q->signedIn();
}

void ClientSession::Private::sessionDown()
{
    Q_EMIT q->statusText(QStringLiteral("접속 끊김"));
    // Tells the drop of a signed-in session apart from a sign-in that failed half-way.
    const bool wasConnected = connected;
    connected = false;
    if (!wasConnected) {
        // Signing in failed half-way: no retry of the connection behind the user's back.
        session->closeConnection(true);
    }
    if (userLogout) {
        stopAutoRetry();
    }
    if (wasConnected && autoRetry) {
        // Signed in again by itself, the user finds the status they had.
        statusToRestore = status;
    }
    // The contact list is emptied on every end of the session.
    session->contactModel()->clear();
    if (autoRetry && !userLogout) {
        // The service closed the session or the network failed: not the user's doing, so it
        // comes back by itself (a logout, a kill or a refused sign-in stopped the retries).
        lost();
    } else {
        setState(State::SignedOut);
    }
    // 5 is the offline number and 'F' its letter in s_statusLetters.
    status = 5;
    if (autoAway) {
        autoAway->setChosenStatus(5);
    }
    account->status = 'F';
    Q_EMIT account->changedStatus();
    Q_EMIT q->statusChanged(5, false);
    // Listeners learn both whether the user logged out and whether a session had been up.
    Q_EMIT q->signedOut(userLogout, wasConnected);
}

void ClientSession::signOut()
{
    // Only a confirmed logout counts: a refused one must not turn a later lost session into a logout.
    d->userLogout = true;
    d->stopAutoRetry();
    Q_EMIT viewerCall(QStringLiteral("dcopCommand"), s_quit);
    // When the connection reports its disconnect, sessionDown sees userLogout and signs out
    // instead of retrying.
    d->session->disconnectFromServer();
}

void ClientSession::shutDown()
{
    // Unlike signOut, userLogout is left alone; pending is cleared before the dispatch close so
    // that close is not counted as a failure.
    d->stopAutoRetry();
    d->dispatchPending = false;
    d->dispatch->closeConnection(true);
    d->session->closeConnection(true);
}

void ClientSession::Private::pingLost()
{
    // With retries on, a lost ping is handled like any other drop.
    if (autoRetry) {
        lost();
        return;
    }
    // Without auto-retry the state only turns Lost and no retry is planned.
    setState(State::Lost);
    Q_EMIT q->connectionLost();
}

void ClientSession::Private::lost()
{
    setState(State::Lost);
    // A timer already armed by retry() is kept, so failed attempts do not move the planned time.
    if (!retryTimer->isActive()) {
        scheduleRetry();
    }
    // Seconds are rounded up: 2500 ms left gives (2500 + 999) / 1000 = 3.
    Q_EMIT q->statusText(QStringLiteral("접속 끊김 - %1초 후에 다시 접속합니다").arg((retryTimer->remainingTime() + 999) / 1000));
    // Once per drop, not for every attempt that fails while it lasts.
    if (!lostAnnounced) {
        lostAnnounced = true;
        Q_EMIT q->connectionLost();
    }
}

void ClientSession::Private::scheduleRetry()
{
    // Each call takes the next delay, so the backoff advances.
    retryTimer->start(backoff.next());
}

void ClientSession::Private::retry()
{
    // A timeout that comes after sign-in succeeded or retries were stopped does nothing.
    if (connected || !autoRetry) {
        return;
    }
    // Armed again first: an attempt that hangs without failing is followed by the next one.
    retryTimer->start(backoff.next());
    startAttempt();
    // attempts() is read after the re-arm above.
    Q_EMIT q->statusText(QStringLiteral("다시 접속하는 중 (%1번째)").arg(backoff.attempts() - 1));
}

void ClientSession::Private::killed()
{
    // Signed in elsewhere: end this session like a logout, and do not fight for it.
    userLogout = true;
    stopAutoRetry();
    // The viewer is told to close, as it is on a logout.
    Q_EMIT q->viewerCall(QStringLiteral("dcopCommand"), s_quit);
    if (session->isConnected()) {
        session->disconnectFromServer();
    }
    tellUser(
        Problem::Killed,
        QStringLiteral("고객님께서는 다른 PC, 모바일기기로 접속하셨거나 Mavrelo 아이디를 Tirn닷컴 아이디로 변경 또는 회원탈퇴로 인하여 로그아웃 되었습니다. "
                       "자세한 사항은 Zemvik관리자(help@zemvik.example)에게 문의해 주십시오."),
        QStringLiteral("Zemvik - 로그아웃"));
}

// ---- status and auto-away -----------------------------------------------------------------

void ClientSession::setStatus(int number)
{
    // Only 0 to 5 are accepted, the range of s_statusLetters.
    if (number < 0 || number > 5) {
        return;
    }
    // Idle detection stays armed only for an online choice with auto-away on: choosing 2 with
    // auto-away on suppresses it.
    d->idleSuppressed = !(d->account->autoAway && number == 0);
    // A choice by the user ends any away state that idleness caused.
    d->idleAway = false;
    d->status = number;
    if (d->state == State::Lost) {
        // Chosen while the session comes back: sent once it is back.
        d->statusToRestore = number;
    }
    if (d->autoAway) {
        d->autoAway->setChosenStatus(number);
    }
    // The server hears of it only while connected; the local status below is set in every case.
    if (d->session->isConnected()) {
        switch (number) {
        case 0:
            d->session->slotChangeStatusOnline();
            break;
        case 1:
            d->session->slotChangeStatusAway();
            break;
        case 2:
            d->session->slotChangeStatusBusy();
            break;
        case 3:
            d->session->slotChangeStatusPhone();
            break;
        case 4:
            d->session->slotChangeStatusMeeting();
            break;
        default:
            d->session->slotChangeStatusOffline();
            break;
        }
    }
    d->account->status = s_statusLetters[number];
    Q_EMIT d->account->changedStatus();
    Q_EMIT statusChanged(number, false);
}

void ClientSession::userIdle()
{
    if (d->idleSuppressed) {
        return;
    }
    // Set first so repeated idle signals send away only once.
    d->idleSuppressed = true;
    d->idleAway = true;
    if (d->session->isConnected()) {
        d->session->slotChangeStatusAway();
    }
    // The true flag marks the change as caused by idleness; status and account->status keep the
    // chosen value.
    Q_EMIT statusChanged(1, true);
}

void ClientSession::userActive()
{
    // Only what auto-away changed is put back.
    if (!d->idleAway) {
        return;
    }
    // account->status still holds the chosen letter, since userIdle leaves it alone: 'O' gives
    // setStatus(0), which sends online again and resets both idle flags.
    setStatus(numberOfLetter(d->account->status));
}

int ClientSession::takeStatusToRestore()
{
    // One-shot: a second call returns -1 until sessionDown or setStatus stores another value.
    const int status = d->statusToRestore;
    d->statusToRestore = -1;
    return status;
}

void ClientSession::setIdleSource(IdleSource *source)
{
    // Any earlier AutoAway is replaced, together with its connections.
    delete d->autoAway;
    d->autoAway = new AutoAway(source, this);
    connect(d->autoAway, &AutoAway::wentAway, this, &ClientSession::userIdle);
    connect(d->autoAway, &AutoAway::cameBack, this, &ClientSession::userActive);
    d->autoAway->setSettings(d->account->autoAway, d->account->awayTime());
    // While not connected the chosen status given is 5, offline.
    d->autoAway->setChosenStatus(d->connected ? d->status : 5);
}

AutoAway *ClientSession::autoAway() const
{
    return d->autoAway;
}

void ClientSession::updateAwayInfo()
{
    // Both auto-away settings are read again from Settings.
    d->account->autoAway = Settings::useAwayTime();
    d->account->setAwayTime(Settings::awayTime());
    if (d->autoAway) {
        d->autoAway->setSettings(d->account->autoAway, d->account->awayTime());
    }
    // Turning auto-away on while online re-arms idle detection, unless the user is already away
    // through idleness.
    if (d->status == 0 && d->account->autoAway && !d->idleAway) {
        d->idleSuppressed = false;
    }
}

// ---- per-user data ------------------------------------------------------------------------

void ClientSession::Private::setUpUserData()
{
    const QString id = account->ownId();
    // All paths are cleared first, so every early return leaves them empty, and rewriteUserTable,
    // runMemoCommand and runChatCommand then refuse to work.
    memoPath.clear();
    chatPath.clear();
    userPath.clear();
    if (!isSafePathComponent(id)) {
        // The server named us with something that is not a directory name: keep no local data.
        qCWarning(KZEMVIK_PROTOCOL) << "own ID is not usable as a directory name; local data disabled:" << id;
        return;
    }
    // The layout is AppDataLocation/<id>/ with memodata/ and chatdata/ below it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + id + QLatin1Char('/');
    const QString memo = base + QStringLiteral("memodata/");
    const QString chat = base + QStringLiteral("chatdata/");
    // Memos and conversations are nobody else's business: the directories are the owner's alone.
    if (!QDir().mkpath(memo) || !QDir().mkpath(chat)) {
        qCWarning(KZEMVIK_PROTOCOL) << "cannot create the data directories under" << base;
        return;
    }
    for (const QString &directory : {base, memo, chat}) {
        // Applied to the base directory and to both data directories.
        PrivateFiles::ensureDirectory(directory);
    }
    // The paths are set only after the directories exist.
    memoPath = memo;
    chatPath = chat;
    userPath = base;
    Settings::setProfilePaths(id, memo, chat);
    // The stores are opened only after the paths and profile settings are in place.
    store->openMemoStore(memo);
    store->openChatStore(chat);
    store->openUserStore(base);
}

void ClientSession::Private::rewriteUserTable()
{
    if (userPath.isEmpty()) {
        return;
    }
    const SQLiteDB::User self{account->ownId(), account->name, account->nick};
    // A failure is only logged; the session goes on.
    if (!store->rewriteUserTable(self, *session->buddyList())) {
        qCWarning(KZEMVIK_PROTOCOL) << "the user table of the message viewer could not be rewritten:" << store->lastError();
    }
}

// ---- the message viewer -------------------------------------------------------------------

void ClientSession::viewerCommandReceived(const QString &s)
{
    // Fields are split on ':': "MEMO:INBOX:x:u1" gives INBOX as the second field, x as the third
    // and u1 as the uuid.
    const QStringList fields = s.split(QLatin1Char(':'));
    const QString &head = fields.at(0);
    if (head == QLatin1String("DB") && fields.size() > 1 && fields.at(1) == QLatin1String("PATH")) {
        QString path = d->userPath;
        // The viewer is given the directory without its trailing slash.
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        Q_EMIT viewerCall(QStringLiteral("setDBPath"), path);
    } else if (head == QLatin1String("CMD") && fields.size() > 1 && fields.at(1) == QLatin1String("GET")) {
        // A command shorter than two characters is not sent; a sent one is cleared, so it is
        // handed out only once.
        if (d->viewerCommand.size() > 1) {
            Q_EMIT viewerCall(QStringLiteral("dcopCommand"), std::exchange(d->viewerCommand, {}));
        }
    } else if (head == QLatin1String("MEMO") && fields.size() > 1) {
        const QString &what = fields.at(1);
        if (what == QLatin1String("NEW")) {
            Q_EMIT newMemoRequested();
        } else if (what == QLatin1String("COUNT") && fields.size() > 2) {
            bool ok = false;
            const int count = fields.at(2).toInt(&ok);
            // A count that does not parse, or is negative, is dropped.
            if (ok && count >= 0) {
                Q_EMIT memoCountReported(count);
            }
        } else if ((what == QLatin1String("INBOX") || what == QLatin1String("OUTBOX")) && fields.size() > 3) {
            d->runMemoCommand(fields, s);
        }
    } else if (head == QLatin1String("CHAT") && fields.size() > 1) {
        d->runChatCommand(fields.at(1), s);
    }
}

void ClientSession::Private::runMemoCommand(const QStringList &fields, const QString &command)
{
    const bool inbox = fields.at(1) == QLatin1String("INBOX");
    // The store file is chosen by the box named in the second field.
    const QString file = memoPath + (inbox ? QStringLiteral("local_inbox.db") : QStringLiteral("local_outbox.db"));
    // Before sign-in there is no store; never let a query create a database somewhere else.
    if (memoPath.isEmpty() || !QFileInfo::exists(file)) {
        qCDebug(KZEMVIK_PROTOCOL) << "[NOTICE] memo store not open, refused : [" << command << "]";
        return;
    }
    const SQLiteDB::Rows rows = inbox ? store->readInboxMemo(fields.at(3)) : store->readOutboxMemo(fields.at(3));
    // A row with fewer than three columns counts as not found.
    if (rows.isEmpty() || rows.first().size() < 3) {
        qCDebug(KZEMVIK_PROTOCOL) << "[NOTICE] Not Found UUID : [" << command << "]";
        return;
    }
    // The third field and the uuid go out with the first row found.
    Q_EMIT q->storedMemoCommand(inbox, fields.at(2), fields.at(3), rows.first());
}

void ClientSession::Private::runChatCommand(const QString &uuid, const QString &command)
{
    const QString file = chatPath + QStringLiteral("local_chat.db");
    // Same check as for memos: no chat store, no query.
    if (chatPath.isEmpty() || !QFileInfo::exists(file)) {
        qCDebug(KZEMVIK_PROTOCOL) << "[NOTICE] chat store not open, refused : [" << command << "]";
        return;
    }
    const SQLiteDB::Rows rows = store->readChatUsers(uuid);
    if (rows.isEmpty() || rows.first().isEmpty()) {
        qCDebug(KZEMVIK_PROTOCOL) << "[NOTICE] Not Found UUID : [" << command << "]";
        return;
    }
    QList<Buddy *> buddies;
    // The first column of the first row holds login ids separated by ';': "a;;b" gives a and b.
    const QStringList ids = rows.first().first().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        // Ids that are not in the contact model are skipped.
        if (Buddy *buddy = session->contactModel()->buddyByLoginId(id)) {
            buddies.append(buddy);
        }
    }
    // Nothing is emitted when no listed id matches a contact.
    if (!buddies.isEmpty()) {
        Q_EMIT q->storedChatRequested(buddies);
    }
}
