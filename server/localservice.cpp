// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "localservice.h"
#include "bot.h"
#include "dispatchserver.h"
#include "memopostbox.h"
#include "relayserver.h"
#include "server_debug.h"
#include "sessionserver.h"
#include "switchboardserver.h"
#include "webserver.h"

#include <QDir>
#include <QStandardPaths>

LocalService::LocalService(QObject *parent)
    : QObject(parent)
{
}

LocalService::~LocalService()
{
    // Bots go first, while the session server they are signed in to still exists.
    qDeleteAll(m_bots);
    m_bots.clear();
    // Open web answers give their memos back to the postbox, which the session server owns.
    delete m_pWeb;
    // The session server's clients sign out into the store while it is still open.
    delete m_pSession;
    // The relay server has no delete of its own: it is a child of the session server and went with
    // it.
    delete m_pSwitchboard;
    delete m_pDispatch;
}

QString LocalService::defaultDataDirectory()
{
    // The location depends on the application name set on QCoreApplication.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString LocalService::demoDataPath()
{
    // The directory is fixed when the program is built; the macro and the literal are joined into
    // one string.
    return QStringLiteral(ZEMVIK_SERVICE_DATA_DIR "/demo.json");
}

bool LocalService::openStore(ServiceStore &store, const QString &directory, QString *error)
{
    // error is written unchecked, so callers must pass a valid pointer.
    if (!store.open(directory)) {
        *error = store.errorString();
        return false;
    }
    // Demo data is imported only into a store without accounts; a store that has any is left as it
    // is.
    if (!store.hasAccounts() && !store.importFile(demoDataPath())) {
        *error = QStringLiteral("cannot load the demo data: %1").arg(store.errorString());
        return false;
    }
    return true;
}

bool LocalService::start(const Options &options)
{
    // The copy is what gets the filled-in defaults and fitted limits; options() returns it, not
    // the caller's value.
    m_options = options;
    if (m_options.dataDirectory.isEmpty()) {
        m_options.dataDirectory = defaultDataDirectory();
    }
    if (!openStore(m_store, m_options.dataDirectory, &m_error)) {
        return false;
    }
    // Limits are fitted before any server receives them, so all listeners share the same adjusted
    // caps.
    m_options.limits.fitToDescriptorLimit();
    m_pSession = new SessionServer(&m_store);
    m_pSession->setLimits(m_options.limits);
    m_pSession->setKeepAliveInterval(m_options.keepAliveMs);
    m_pSession->memoPostbox()->setPushDelay(m_options.memoPushDelayMs);
    // Port 0 lets the system pick one; clients learn it from the dispatch server's "REQS" answer.
    if (!m_pSession->listen(m_options.address, 0)) {
        m_error = QStringLiteral("session server: %1").arg(m_pSession->errorString());
        // On an early return, servers already created stay in their members and are deleted by the
        // destructor.
        return false;
    }
    m_pSwitchboard = new SwitchboardServer;
    m_pSwitchboard->setLimits(m_options.limits);
    if (!m_pSwitchboard->listen(m_options.address, 0)) {
        m_error = QStringLiteral("switchboard: %1").arg(m_pSwitchboard->errorString());
        return false;
    }
    // When a member asks for a chat, the session server obtains the key from the switchboard.
    m_pSession->setSwitchboardProvider([this](const QString &userId) {
        return m_pSwitchboard->issue(userId);
    });
    // A switchboard key lets in its owner and whom they invited, and only while signed in.
    m_pSwitchboard->setMemberDirectory([this](const QString &loginId) {
        const StoredAccount account = m_store.account(loginId);
        // An empty string refuses entry: unknown accounts and members who are not online both get
        // it.
        return account.isValid() && m_pSession->isOnline(account.cmn) ? account.loginId : QString();
    });
    // With the switchboard as context, the connection ends if the switchboard is deleted.
    connect(m_pSession, &SessionServer::chatInvitationRelayed, m_pSwitchboard, [this](const QString &inviter, const QString &invitee, const QString &key) {
        m_pSwitchboard->recordInvitation(key, inviter, invitee);
    });
    // The relay lives beside the session server, which hands out its keys.
    auto *relay = new RelayServer(m_pSession);
    if (!relay->listen(m_options.address, 0)) {
        m_error = QStringLiteral("relay: %1").arg(relay->errorString());
        return false;
    }
    m_pDispatch = new DispatchServer;
    m_pDispatch->setLimits(m_options.limits);
    // An empty host makes each "REQS" answer carry the address the client reached the dispatch
    // server on.
    m_pDispatch->setSessionServer(QString(), m_pSession->port());
    // Only the dispatch and web ports come from the options; the other listeners take whatever
    // port the system hands out.
    if (!m_pDispatch->listen(m_options.address, m_options.dispatchPort)) {
        m_error = QStringLiteral("dispatch server on port %1: %2").arg(m_options.dispatchPort).arg(m_pDispatch->errorString());
        return false;
    }
    m_pWeb = new WebServer(&m_store, m_pSession);
    if (!m_pWeb->listen(m_options.address, m_options.webPort)) {
        m_error = QStringLiteral("web server: %1").arg(m_pWeb->errorString());
        return false;
    }
    // Listeners are announced only once all of them listen, so a failed start emits no listening
    // signal.
    announceListener(QStringLiteral("dispatch"), m_pDispatch->address(), m_pDispatch->port());
    announceListener(QStringLiteral("session"), m_pSession->address(), m_pSession->port());
    announceListener(QStringLiteral("switchboard"), m_pSwitchboard->address(), m_pSwitchboard->port());
    announceListener(QStringLiteral("web"), m_pWeb->address(), m_pWeb->port());
    announceListener(QStringLiteral("relay"), relay->address(), relay->port());

    if (m_options.bots) {
        const QList<StoredAccount> accounts = m_store.botAccounts();
        for (const StoredAccount &account : accounts) {
            auto *bot = new Bot(account, m_pSession);
            // Each bot gets its own directory under the data directory, for example "files/alice"
            // for the login id "alice".
            bot->setFileDirectory(QDir(m_options.dataDirectory).filePath(QStringLiteral("files/") + account.loginId));
            m_bots.append(bot);
            // Bots are started last, after every listener is up.
            bot->start();
        }
    }
    return true;
}

void LocalService::announceListener(const QString &role, const QHostAddress &address, quint16 port)
{
    Q_EMIT listening(role, QStringLiteral("%1:%2").arg(address.toString()).arg(port));
}

QString LocalService::errorString() const
{
    return m_error;
}

ServiceStore *LocalService::store()
{
    return &m_store;
}

DispatchServer *LocalService::dispatchServer() const
{
    return m_pDispatch;
}

SessionServer *LocalService::sessionServer() const
{
    return m_pSession;
}

SwitchboardServer *LocalService::switchboardServer() const
{
    return m_pSwitchboard;
}

WebServer *LocalService::webServer() const
{
    return m_pWeb;
}

const LocalService::Options &LocalService::options() const
{
    return m_options;
}

QList<Bot *> LocalService::bots() const
{
    return m_bots;
}
