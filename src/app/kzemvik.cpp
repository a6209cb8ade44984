// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvik.h"

#include "account.h"
#include "app_debug.h"
#include "buddyoperations.h"
#include "buddyrouter.h"
#include "buddytreemodel.h"
#include "chatrouter.h"
#include "contactmodel.h"
#include "desktopalerts.h"
#include "desktopidlesource.h"
#include "featureset.h"
#include "group.h"
#include "kzemvikdcop.h"
#include "kzemvikmainview.h"
#include "linklabel.h"
#include "loginview.h"
#include "logoutview.h"
#include "memomanager.h"
#include "memorouter.h"
#include "messageboxes.h"
#include "networkwindow.h"
#include "personalpagelookup.h"
#include "popupstack.h"
#include "preferencerouter.h"
#include "profilelink.h"
#include "servicewebcalls.h"
#include "settings.h"
#include "shapebutton.h"
#include "systemtraywidget.h"
#include "transferrouter.h"
#include "weblinks.h"
#include "zemvikdpconnection.h"
#include "zemvikdplconnection.h"

#include <KActionCollection>
#include <KLocalizedString>
#include <KSelectAction>
#include <KToggleAction>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

// The D-Bus helper is registered first and the session and view stack are created; views, routers
// and menus wait for initialize().
KZemvik::KZemvik(QWidget *parent)
    : KZemvikInterface(parent)
{
    m_pDCOP = new KZemvikDCOP(this);
    connect(m_pDCOP, &KZemvikDCOP::commandReceived, this, &KZemvik::dcopCommand);
    m_pDCOP->registerOnBus();

    m_pSession = new ClientSession(this);
    m_pStack = new QStackedWidget(this);
    m_pStack->setObjectName(QStringLiteral("views"));
    setCentralWidget(m_pStack);
    resize(500, 700);
    // Diagnostic output only; nothing reads the located directory.
    qCDebug(KZEMVIK_APP) << "HTML DIR : ["
                         << QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kzemvik/kzemvik"), QStandardPaths::LocateDirectory)
                         << "]";
}

// The window properties are saved only when initialize() got as far as building the views.
KZemvik::~KZemvik()
{
    if (m_pLoginView) {
        saveWindowProperties();
    }
    // The windows show the session's lists: they go before it.
    delete m_pTransfers;
    m_pTransfers = nullptr;
    delete m_pBuddies;
    m_pBuddies = nullptr;
    delete m_pChats;
    m_pChats = nullptr;
    delete m_pAlerts;
    m_pAlerts = nullptr;
    delete m_pMemos;
    m_pMemos = nullptr;
    delete m_pMainView;
    m_pMainView = nullptr;
    // The session goes after every router and view that holds a pointer to it.
    delete m_pSession;
    m_pSession = nullptr;
    // Neither object has a parent, so they must be deleted by hand; both were made in initialize()
    // and may still be null.
    delete m_pIdle;
    delete m_pNetworkWindow;
}

ClientSession *KZemvik::session() const
{
    return m_pSession;
}

// Like most getters below, this is null until initialize() has built the object. The session, the
// view stack and the D-Bus helper exist from the constructor on.
PreferenceRouter *KZemvik::preferences() const
{
    return m_pPreferences;
}

ProfileLink *KZemvik::profile() const
{
    return m_pProfile;
}

ChatRouter *KZemvik::chats() const
{
    return m_pChats;
}

DesktopAlerts *KZemvik::alerts() const
{
    return m_pAlerts;
}

BuddyRouter *KZemvik::buddies() const
{
    return m_pBuddies;
}

MemoRouter *KZemvik::memos() const
{
    return m_pMemos;
}

ServiceWebCalls *KZemvik::webCalls() const
{
    return m_pWebCalls;
}

TransferRouter *KZemvik::transfers() const
{
    return m_pTransfers;
}

LoginView *KZemvik::loginView() const
{
    return m_pLoginView;
}

LogoutView *KZemvik::logoutView() const
{
    return m_pLogoutView;
}

KZemvikMainview *KZemvik::mainView() const
{
    return m_pMainView;
}

NetworkWindow *KZemvik::networkWindow() const
{
    return m_pNetworkWindow;
}

SystemTrayWidget *KZemvik::tray() const
{
    return m_pTray;
}

KZemvikDCOP *KZemvik::dbus() const
{
    return m_pDCOP;
}

QWidget *KZemvik::currentView() const
{
    return m_pStack->currentWidget();
}

bool KZemvik::isConnected() const
{
    return m_pSession->isConnected();
}

// ---- start-up ---------------------------------------------------------------------------------

bool KZemvik::initialize()
{
    // A repeated call returns true without building anything twice.
    if (m_bInitialized) {
        return true;
    }
    // On failure nothing has been built yet and m_bInitialized stays false.
    if (!initInterface()) {
        MessageBoxes::instance()->information(this, QStringLiteral("oops, KZemvikinterface initialize fail!"), QStringLiteral("caption"));
        return false;
    }
    // A top-level window of its own: a diagnostic view must not follow the main window around.
    m_pNetworkWindow = new NetworkWindow(nullptr);
    m_pNetworkWindow->setObjectName(QStringLiteral("network window"));
    m_pNetworkWindow->resize(500, 600);
    m_pNetworkWindow->move(0, 0);
    // Both the dispatch connection and the main connection feed the network log window, in both
    // directions.
    for (ZemvikConnection *connection :
         {static_cast<ZemvikConnection *>(m_pSession->dispatchConnection()), static_cast<ZemvikConnection *>(m_pSession->connection())}) {
        connect(connection, &ZemvikConnection::messageSent, m_pNetworkWindow, &NetworkWindow::addOutgoingServerMessage);
        connect(connection, &ZemvikConnection::messageReceived, m_pNetworkWindow, &NetworkWindow::addIncomingServerMessage);
    }

    // The views must exist before the routers below, which take m_pMainView.
    buildViews();

    // The login action is made before the tray, whose menu takes it.
    m_pLoginAction = new QAction(QIcon::fromTheme(QStringLiteral("online")), i18n("로그인"), this);
    actions()->addAction(QStringLiteral("login_menu"), m_pLoginAction);
    connect(m_pLoginAction, &QAction::triggered, this, &KZemvik::slotLogin);
    m_pTray = new SystemTrayWidget(this);
    m_pTray->buildMenu(m_pLoginAction);
    connect(m_pTray, &SystemTrayWidget::quitSelected, this, &KZemvik::slotCloseApp);
    connect(action(QStringLiteral("Quit")), &QAction::triggered, this, &KZemvik::slotCloseApp);

    // Popups, sounds and desktop notices; the popups sit at the tray icon once it says where it is.
    m_pAlerts = new DesktopAlerts(m_pSession, nullptr, this);
    connect(m_pTray, &SystemTrayWidget::iconPositionKnown, m_pAlerts->popups(), &PopupStack::setTrayPosition);
    connect(m_pAlerts, &DesktopAlerts::unreadMemosChanged, m_pTray, &SystemTrayWidget::setUnreadMemoCount);
    // Auto-away follows the desktop's idle time.
    m_pIdle = new DesktopIdleSource;
    m_pSession->setIdleSource(m_pIdle);

    m_pChats = new ChatRouter(m_pSession, this, m_pMainView, m_pNetworkWindow);
    m_pChats->setAlerts(m_pAlerts);
    m_pMainView->setMuteList(m_pAlerts->mutes());
    connect(m_pChats, &ChatRouter::setupRequested, this, &KZemvik::slotSetup);

    m_pProfile = new ProfileLink(m_pSession, this);
    // The preferences take the profile link, so the profile link is created first.
    m_pPreferences = new PreferenceRouter(m_pSession, m_pProfile, this, m_pMainView);
    m_pPreferences->setSounds(m_pAlerts->sounds());
    // A little after each sign-in: which personal pages lead to a main page, which have news.
    auto *pages = new PersonalPageLookup(m_pSession, this);
    connect(pages, &PersonalPageLookup::finished, m_pMainView, &KZemvikMainview::slotKivraNew);
    connect(m_pChats, &ChatRouter::chatLogSetupRequested, m_pPreferences, &PreferenceRouter::showChatLogPage);
    // Personal-page notices come up as the toast at the tray; a click opens their page.
    connect(m_pPreferences, &PreferenceRouter::notice, m_pAlerts->popups(), [this](const QString &text, const QUrl &page) {
        m_pAlerts->popups()->showNotice(text, page.toString());
    });
    connect(m_pAlerts->popups(), &PopupStack::noticeClicked, this, [](const QString &url) {
        WebLinks::open(QUrl(url));
    });
    connect(m_pPreferences, &PreferenceRouter::emoticonsChanged, this, &KZemvik::slotListEmoticon);
    connect(m_pPreferences, &PreferenceRouter::namingChanged, this, [this](int mode) {
        slotNamingSelect(mode);
        if (KSelectAction *naming = selectAction(QStringLiteral("Menu_Naming"))) {
            naming->setCurrentItem(mode);
        }
    });
    // The signal blocker keeps the toggled signal, connected in wireMenus(), from calling
    // slotMenuAlwaysTop() a second time.
    connect(m_pPreferences, &PreferenceRouter::alwaysTopChanged, this, [this](bool on) {
        slotMenuAlwaysTop(on);
        if (KToggleAction *top = toggleAction(QStringLiteral("alwaysTop"))) {
            const QSignalBlocker blocker(top);
            top->setChecked(on);
        }
    });
    connect(m_pChats, &ChatRouter::statusRequested, this, &KZemvik::applyStatus);
    connect(action(QStringLiteral("OpenChatBox")), &QAction::triggered, m_pChats, &ChatRouter::slotViewChatBox);
    // The buddy router takes the chat router, so it comes after it.
    m_pBuddies = new BuddyRouter(m_pSession, this, m_pMainView, m_pChats);
    connect(m_pBuddies, &BuddyRouter::setupRequested, this, &KZemvik::slotSetup);

    // The memo manager is created without a parent and then made a child of its router, so it is
    // deleted with the router.
    m_pMemos = new MemoRouter(new MemoManager(m_pSession), this);
    m_pMemos->memos()->setParent(m_pMemos);
    m_pMemos->setContacts(m_pSession->contacts()->buddies(), m_pSession->contacts()->groups());
    connect(m_pMainView, &KZemvikMainview::startMemoView, m_pMemos, &MemoRouter::slotViewMemo);
    connect(m_pChats, &ChatRouter::memoRequested, m_pMemos, &MemoRouter::slotViewMemo);
    // A new memo opened from the session starts with an empty recipient.
    connect(m_pSession, &ClientSession::newMemoRequested, m_pMemos, [this] {
        m_pMemos->slotViewMemo(QString());
    });
    connect(m_pSession, &ClientSession::storedMemoCommand, m_pMemos, &MemoRouter::runStoredCommand);
    connect(m_pMemos, &MemoRouter::unreadCountChanged, m_pMainView, &KZemvikMainview::setMemoCount);
    connect(m_pMemos, &MemoRouter::replyOptionsRequested, this, &KZemvik::slotSetup);
    connect(m_pMemos, &MemoRouter::memoBoxRequested, m_pChats, &ChatRouter::openViewer);
    m_pMemos->setAlerts(m_pAlerts);
    m_pWebCalls = new ServiceWebCalls(m_pSession, this);
    FeatureSet::instance()->provide(FeatureSet::Memos);
    // The service's pages (help, home, profiles, SMS) are on its web host.
    FeatureSet::instance()->provide(FeatureSet::WebPages);
    // Invitation greetings fetched from the web pages go to the buddy operations each time they
    // arrive.
    connect(m_pWebCalls, &ServiceWebCalls::inviteMessagesReceived, this, [this] {
        m_pBuddies->operations()->setInviteMessages(m_pWebCalls->inviteMessages());
    });
    m_pTransfers = new TransferRouter(m_pSession, m_pChats, m_pMainView, this, m_pNetworkWindow);
    connect(action(QStringLiteral("SendFile")), &QAction::triggered, m_pTransfers, &TransferRouter::slotMenuSendFile);
    m_pTransfers->setAlerts(m_pAlerts);

    // Both wirings connect to objects created above (main view, tray, D-Bus helper, actions), so
    // they must stay at the end.
    wireSession();
    wireMenus();

    // The log action is only added when it does not already exist among the window's actions.
    if (!action(QStringLiteral("network_log"))) {
        // For diagnosis only: the log window is otherwise never shown.
        auto *log = new QAction(i18n("서버 메시지 기록(&L)"), this);
        actions()->addAction(QStringLiteral("network_log"), log);
        connect(log, &QAction::triggered, this, &KZemvik::showNetworkWindow);
        if (auto *help = findChild<QMenu *>(QStringLiteral("helpmenu"))) {
            help->addSeparator();
            help->addAction(log);
        }
    }
    slotUpdateStatusText(QStringLiteral("대기중"));
    // The flag is set before any sign-in starts, so a nested initialize() call returns at once.
    m_bInitialized = true;

    // With automatic login the window goes straight to signing in.
    if (m_bAutoLogin) {
        // m_bAutoLogin was read from the settings in buildViews().
        m_pLoginView->connectToDPLserver();
    }
    return true;
}

void KZemvik::showNetworkWindow()
{
    if (m_pNetworkWindow) {
        m_pNetworkWindow->show();
        m_pNetworkWindow->raise();
    }
}

// The main view is added to the stack first, but the login view is the one shown.
void KZemvik::buildViews()
{
    m_pMainView = new KZemvikMainview(m_pStack);
    m_pMainView->setObjectName(QStringLiteral("m_pMainView"));
    m_pMainView->setContactModel(m_pSession->contacts());
    m_pStack->addWidget(m_pMainView);

    m_pLoginView = new LoginView(m_pStack);
    m_pLoginView->setObjectName(QStringLiteral("loginview"));
    m_pStack->addWidget(m_pLoginView);
    showLoginView();
    connect(m_pLoginView->hiddenLoginBox(), &QCheckBox::toggled, this, &KZemvik::slotHidenLogin);
    connect(m_pLoginView, &LoginView::connectWithAccount, this, &KZemvik::connectWithAccount);
    m_pLoginView->restoreStoredLogin();
    // Read after the stored login has been restored into the login view.
    m_bAutoLogin = Settings::autoLogin();
}

void KZemvik::wireSession()
{
    ClientSession *s = m_pSession;
    connect(s, &ClientSession::statusText, this, &KZemvikInterface::slotUpdateStatusText);
    connect(s, &ClientSession::problem, this, &KZemvik::showProblem);
    connect(s, &ClientSession::loginFormAvailable, this, [this] {
        m_pLoginView->setActive(true);
    });
    connect(s, &ClientSession::autoLoginTurnedOff, this, [this] {
        m_bAutoLogin = false;
        m_pLoginView->turnOffAutoLogin();
    });
    connect(s, &ClientSession::connectionLost, this, &KZemvik::connectionLost);
    connect(s, &ClientSession::signedIn, this, &KZemvik::signedIn);
    connect(s, &ClientSession::signedOut, this, &KZemvik::signedOut);
    connect(s, &ClientSession::statusChanged, this, &KZemvik::statusChanged);
    connect(s, &ClientSession::viewerCall, m_pDCOP, [this](const QString &method, const QString &argument) {
        m_pDCOP->sendToViewer(method, argument);
    });
    connect(s, &ClientSession::memoCountReported, m_pMainView, &KZemvikMainview::setMemoCount);
    connect(s, &ClientSession::memoCountReported, m_pTray, &SystemTrayWidget::setUnreadMemoCount);

    ContactModel *contacts = s->contacts();
    // The group names go to both the list view and this window's menus on every change.
    const auto groupsChanged = [this] {
        const QStringList names = m_pSession->contacts()->groupNames();
        m_pMainView->slotSetGroupList(names);
        slotSetGroupList(names);
    };
    connect(contacts, &ContactModel::reset, this, groupsChanged);
    connect(contacts, &ContactModel::groupAdded, this, groupsChanged);
    connect(contacts, &ContactModel::groupRenamed, this, groupsChanged);
    // Queued, so the names are read on a later event-loop turn, not inside the model's removal
    // signal.
    connect(contacts, &ContactModel::groupRemoved, this, groupsChanged, Qt::QueuedConnection);
}

void KZemvik::wireMenus()
{
    KZemvikMainview *view = m_pMainView;
    connect(action(QStringLiteral("setup_menu")), &QAction::triggered, this, &KZemvik::slotSetup);
    // Usable before the first sign-in too, as the menu offers it.
    connect(toggleAction(QStringLiteral("alwaysTop")), &KToggleAction::toggled, this, &KZemvik::slotMenuAlwaysTop);
    connect(action(QStringLiteral("logout_menu")), &QAction::triggered, this, &KZemvik::slotDisconnected);
    connect(view, &KZemvikMainview::changeStatusNumber, this, &KZemvik::slotChangeStatusNumber);
    connect(action(QStringLiteral("GoChat")), &QAction::triggered, view, &KZemvikMainview::slotGoChat);
    connect(action(QStringLiteral("SendMemo")), &QAction::triggered, view, &KZemvikMainview::slotViewMemo);
    connect(selectAction(QStringLiteral("Menu_Naming")), &KSelectAction::indexTriggered, this, &KZemvik::slotNamingSelect);
    connect(selectAction(QStringLiteral("Menu_Sorting")), &KSelectAction::indexTriggered, this, &KZemvik::slotBuddySort);
    // The view's own naming and arrangement entries move the menu bar's current item along.
    const struct {
        const char *name;
        const char *menu;
        int item;
    } viewEntries[] = {
        {"view_name", "Menu_Naming", 0},
        {"view_nick", "Menu_Naming", 1},
        {"view_name_id", "Menu_Naming", 2},
        {"view_name_nick", "Menu_Naming", 3},
        {"view_all", "Menu_Sorting", 0},
        {"view_online", "Menu_Sorting", 1},
        {"view_online_offline", "Menu_Sorting", 2},
    };
    for (const auto &entry : viewEntries) {
        // A view action that does not exist is skipped.
        if (QAction *a = view->action(QString::fromLatin1(entry.name))) {
            const QString menu = QString::fromLatin1(entry.menu);
            const int item = entry.item;
            connect(a, &QAction::triggered, this, [this, menu, item] {
                selectAction(menu)->setCurrentItem(item);
            });
        }
    }
}

// ---- sign-in ------------------------------------------------------------------------------

void KZemvik::connectWithAccount(Account *account)
{
    // A null account is ignored. Otherwise this method owns the account and deletes it once
    // signIn() has read the id and password.
    if (!account) {
        return;
    }
    m_pSession->signIn(account->loginID(), account->password());
    delete account;
}

void KZemvik::slotLogin()
{
    m_pLoginView->connectToDPLserver();
}

void KZemvik::slotHidenLogin(bool on)
{
    Settings::setHiddenLogin(on);
}

// One box at a time: while another box is open, the text is only logged and dropped.
void KZemvik::information(const QString &text, const QString &title)
{
    if (m_nOpenBoxes > 0) {
        qCDebug(KZEMVIK_APP) << "box not shown, another is open:" << text;
        return;
    }
    ++m_nOpenBoxes;
    MessageBoxes::instance()->information(this, text, title);
    --m_nOpenBoxes;
}

void KZemvik::showProblem(ClientSession::Problem problem, const QString &text, const QString &title)
{
    switch (problem) {
    case ClientSession::Problem::ConnectionFailed:
        // An error box is always shown, and it counts as open, so information() boxes that come
        // meanwhile are dropped.
        ++m_nOpenBoxes;
        MessageBoxes::instance()->error(this, text, title);
        --m_nOpenBoxes;
        return;
    case ClientSession::Problem::Proxy:
        information(text, title);
        m_pLoginView->setActive(true);
        return;
    case ClientSession::Problem::UnknownId:
        information(text, title);
        showLoginView();
        return;
    case ClientSession::Problem::WrongPassword:
        information(text, title);
        showLoginView();
        m_pLoginView->clearPassword();
        return;
    case ClientSession::Problem::ConnectionTrouble:
        m_pLoginView->focusPassword();
        information(text, title);
        return;
    case ClientSession::Problem::Killed:
        information(text, title);
        slotOtherLogin();
        return;
    case ClientSession::Problem::AlreadySignedIn:
    case ClientSession::Problem::Maintenance:
        information(text, title);
        return;
    }
}

// ---- signed-in session ----------------------------------------------------------------------

void KZemvik::signedIn()
{
    // Auto-login is re-read from the login view at each sign-in, so a change made there takes
    // effect.
    m_bAutoLogin = m_pLoginView->isAutoLogin();
    // The logout view is created on the first sign-in only. Until then showLogoutView() falls back
    // to the login view.
    if (!m_pLogoutView) {
        m_pLogoutView = new LogoutView(m_pStack);
        m_pLogoutView->setObjectName(QStringLiteral("logoutview"));
        m_pStack->addWidget(m_pLogoutView);
        connect(m_pLogoutView->reloginButton(), qOverload<>(&ShapeButton::clicked), this, &KZemvik::slotRelogin);
        connect(m_pLogoutView->otherLoginLabel(), &LinkLabel::clicked, this, &KZemvik::slotOtherLogin);
        connect(m_pLoginView, &LoginView::changeLoginID, m_pLogoutView, &LogoutView::slotChangeLoginID);
    }
    m_pLogoutView->slotChangeLoginID(m_pSession->account()->ownId());

    showMainView();
    m_pMainView->refreshList();
    m_pMainView->slotChangeNickName(m_pSession->account()->nick);

    // Naming and sorting menus are set back to the stored choices.
    if (KSelectAction *naming = selectAction(QStringLiteral("Menu_Naming"))) {
        naming->setCurrentItem(Settings::buddyListType());
    }
    if (KSelectAction *sorting = selectAction(QStringLiteral("Menu_Sorting"))) {
        sorting->setCurrentItem(Settings::buddySortType());
    }
    setSignedInMenus(true);
    const bool top = Settings::alwaysTop();
    slotMenuAlwaysTop(top);
    if (KToggleAction *topAction = toggleAction(QStringLiteral("alwaysTop"))) {
        const QSignalBlocker blocker(topAction);
        topAction->setChecked(top);
    }
    // With hidden login the window goes out of sight after signing in.
    if (Settings::hiddenLogin()) {
        hide();
    }
    m_pMainView->slotEmoticonList(Settings::useEmoticonBuddyList());
    m_pLoginAction->setEnabled(false);
    // Back by itself after a drop: the status the user had (or chose meanwhile).
    const int restore = m_pSession->takeStatusToRestore();
    // The restored status is used when it is 0 or more. Otherwise the status is 5 when the login
    // view's hidden-login choice is on, and 0 when it is off.
    applyStatus(restore >= 0 ? restore : (m_pLoginView->isHiddenLogin() ? 5 : 0));
    writeBenchReadyFile();
}

void KZemvik::writeBenchReadyFile()
{
    // --- start-up benchmark hook (bench/desktopbench.sh) ---
    // With KZEMVIK_BENCH_READY_FILE set, that file gets "HEADERS ROWS" of the shown list on the event
    // loop's next turn after the list was filled (pending paints go first). Nothing happens without it.
    const QString readyFile = qEnvironmentVariable("KZEMVIK_BENCH_READY_FILE");
    if (readyFile.isEmpty()) {
        return;
    }
    QTimer::singleShot(0, this, [this, readyFile] {
        const BuddyTreeModel *model = m_pMainView->model();
        int rows = 0;
        // rows counts the children of every top-level row. Two headers with 3 and 4 buddies write
        // "2 7\n".
        for (int header = 0; header < model->rowCount(); ++header) {
            rows += model->rowCount(model->index(header, 0));
        }
        // QSaveFile writes the whole file on commit() or leaves the old one in place.
        QSaveFile file(readyFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::number(model->rowCount()) + ' ' + QByteArray::number(rows) + '\n');
            file.commit();
        }
    });
}

void KZemvik::signedOut(bool userLogout, bool wasSignedIn)
{
    Q_UNUSED(wasSignedIn)
    saveWindowProperties();
    m_pMainView->clearList();
    // The logout view shows for a user's own logout and while the session is retrying. Otherwise
    // the login view, when visible, gets focus in its password field.
    if (userLogout || m_pSession->isAutoRetrying()) {
        // A drop that comes back by itself shows the signed-out window and the countdown.
        showLogoutView();
    } else if (!m_pLoginView->isHidden()) {
        m_pLoginView->focusPassword();
    }
    if (!m_pLoginView->isHidden()) {
        m_pLoginView->setActive(true);
    }
    setSignedInMenus(false);
    m_pLoginAction->setEnabled(true);
    // All chat windows close on every sign-out.
    m_pChats->closeAllChats();
}

void KZemvik::connectionLost()
{
    showLogoutView();
}

void KZemvik::slotDisconnected()
{
    // The question is asked only while chats are open; answering no keeps the session signed in.
    if (m_pChats->openChatCount() > 0
        && !MessageBoxes::instance()->questionYesNo(this, QStringLiteral("Zemvik을 로그아웃합니다. 열려 있는 모든 창이 닫힙니다."), QStringLiteral("Zemvik"))) {
        return;
    }
    m_pSession->signOut();
}

void KZemvik::slotCloseApp()
{
    // m_pChats is checked because it is null until initialize() has run.
    if (m_pChats && m_pChats->openChatCount() > 0
        && !MessageBoxes::instance()->questionYesNo(this, QStringLiteral("Zemvik을 로그아웃합니다. 열려 있는 모든 창이 닫힙니다."), QStringLiteral("Zemvik"))) {
        return;
    }
    // m_bQuit tells closeEvent() to really close instead of hiding.
    m_bQuit = true;
    close();
}

void KZemvik::closeEvent(QCloseEvent *event)
{
    if (!m_bQuit) {
        // Closing the window only hides it; the program lives on behind the tray icon (or, with
        // no tray to bring it back, in the task bar).
        slotMenuHide();
        event->ignore();
        return;
    }
    hide();
    // The viewer is told to quit before the close is accepted.
    m_pDCOP->sendToViewer(QStringLiteral("dcopCommand"), QStringLiteral("QUIT"), true);
    event->accept();
}

void KZemvik::slotRelogin()
{
    // With auto-login on, the relogin button reconnects at once; otherwise the user retypes the
    // password.
    if (m_bAutoLogin) {
        m_pLoginView->connectToDPLserver();
        return;
    }
    showLoginView();
    m_pLoginView->clearPassword();
}

void KZemvik::slotOtherLogin()
{
    showLoginView();
    m_pLoginView->resetForOtherID();
}

void KZemvik::slotSetup()
{
    m_pPreferences->showDialog();
}

void KZemvik::showLoginView()
{
    m_pStack->setCurrentWidget(m_pLoginView);
    m_pLoginView->setActive(true);
}

void KZemvik::showLogoutView()
{
    // Falls back to the login view before the first sign-in has created the logout view.
    if (m_pLogoutView) {
        m_pStack->setCurrentWidget(m_pLogoutView);
    } else {
        showLoginView();
    }
}

void KZemvik::showMainView()
{
    m_pStack->setCurrentWidget(m_pMainView);
}

// ---- status -------------------------------------------------------------------------------

void KZemvik::slotChangeStatusNumber(int status)
{
    applyStatus(status);
}

void KZemvik::applyStatus(int status)
{
    m_pSession->setStatus(status);
}

void KZemvik::statusChanged(int number, bool idle)
{
    m_pMainView->showStatus(number);
    // While idle, the tray shows "A" and the status menu keeps the user's own choice.
    if (idle) {
        // Auto-away leaves the account's letter alone: the picture says away all the same.
        m_pTray->showStatus(QStringLiteral("A"));
        return;
    }
    if (KSelectAction *menu = selectAction(QStringLiteral("status"))) {
        // The menu item is only set when it differs from the new status.
        if (menu->currentItem() != number) {
            menu->setCurrentItem(number);
        }
    }
}

void KZemvik::slotUserIsIdle()
{
    m_pSession->userIdle();
}

void KZemvik::slotUserIsNotIdle()
{
    m_pSession->userActive();
}

// ---- menu bar and view --------------------------------------------------------------------

void KZemvik::slotNamingSelect(int mode)
{
    // The mode numbers follow the items of "Menu_Naming"; any other number is ignored.
    switch (mode) {
    case 0:
        m_pMainView->slotListOnlyName();
        break;
    case 1:
        m_pMainView->slotListOnlyNick();
        break;
    case 2:
        m_pMainView->slotListNameID();
        break;
    case 3:
        m_pMainView->slotListNameNick();
        break;
    default:
        break;
    }
}

void KZemvik::slotBuddySort(int mode)
{
    // The mode numbers follow the items of "Menu_Sorting"; any other number is ignored.
    switch (mode) {
    case 0:
        m_pMainView->slotSortNormal();
        break;
    case 1:
        m_pMainView->slotSortOnlyOnline();
        break;
    case 2:
        m_pMainView->slotSortOnOffline();
        break;
    default:
        break;
    }
}

void KZemvik::slotMenuAlwaysTop(bool on)
{
    Settings::setAlwaysTop(on);
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // The setting is saved even when the flag already matches, and the window is then left alone.
    if (on == onTop) {
        return;
    }
    const bool visible = isVisible();
    // Changing a window flag hides a visible window, so it is shown again after.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        show();
    }
}

void KZemvik::slotListEmoticon(bool on)
{
    Settings::setUseEmoticonBuddyList(on);
    m_pMainView->slotEmoticonList(on);
    // The list is re-sorted in normal order after the emoticon choice changes.
    m_pMainView->slotSortNormal();
}

// ---- message viewer -------------------------------------------------------------------------

void KZemvik::dcopCommand(const QString &s)
{
    // Text from the viewer goes unchanged to the session.
    m_pSession->viewerCommandReceived(s);
}
