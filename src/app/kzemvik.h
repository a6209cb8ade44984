// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "clientsession.h"
#include "kzemvikinterface.h"

class Account;
class BuddyRouter;
class ChatRouter;
class DesktopAlerts;
class DesktopIdleSource;
class KZemvikDCOP;
class KZemvikMainview;
class LoginView;
class LogoutView;
class MemoRouter;
class NetworkWindow;
class PreferenceRouter;
class ProfileLink;
class QStackedWidget;
class ServiceWebCalls;
class SystemTrayWidget;
class TransferRouter;

//! The main window and the hub that owns the windows. The session itself (connections, lists,
//! stores, sign-in and retry policy) is the headless ClientSession; each feature has a router
//! that decides which of its windows opens. This class builds them and connects them.
class KZemvik : public KZemvikInterface
{
    Q_OBJECT
public:
    explicit KZemvik(QWidget *parent = nullptr);
    ~KZemvik() override;

    //! Builds menus, log window, views, tray and routers; false (after a box) on failure.
    virtual bool initialize();
    void showNetworkWindow();

    ClientSession *session() const;
    ChatRouter *chats() const;
    DesktopAlerts *alerts() const;
    BuddyRouter *buddies() const;
    MemoRouter *memos() const;
    ServiceWebCalls *webCalls() const;
    PreferenceRouter *preferences() const;
    ProfileLink *profile() const;
    TransferRouter *transfers() const;
    LoginView *loginView() const;
    LogoutView *logoutView() const;
    KZemvikMainview *mainView() const;
    NetworkWindow *networkWindow() const;
    SystemTrayWidget *tray() const;
    KZemvikDCOP *dbus() const;
    //! The widget the main window shows: login, logout or buddy list view.
    QWidget *currentView() const;
    bool isConnected() const;

public Q_SLOTS:
    void connectWithAccount(Account *account);
    void slotLogin();
    void slotHidenLogin(bool on);
    void slotDisconnected();
    void slotCloseApp();
    void slotRelogin();
    void slotOtherLogin();
    void slotSetup();
    void applyStatus(int status);
    void slotChangeStatusNumber(int status) override;
    void slotUserIsIdle();
    void slotUserIsNotIdle();
    void slotNamingSelect(int mode);
    void slotBuddySort(int mode);
    void slotMenuAlwaysTop(bool on);
    void slotListEmoticon(bool on);
    //! Commands of the message viewer ("DB:PATH", "CMD:GET", "MEMO:...", "CHAT:uuid").
    void dcopCommand(const QString &s);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildViews();
    void wireSession();
    void wireMenus();
    void signedIn();
    void signedOut(bool userLogout, bool wasSignedIn);
    void connectionLost();
    void showProblem(ClientSession::Problem problem, const QString &text, const QString &title);
    void statusChanged(int number, bool idle);
    //! Shows an information box unless one of ours is open already.
    void information(const QString &text, const QString &title);
    void showLoginView();
    void showLogoutView();
    void showMainView();
    //! With KZEMVIK_BENCH_READY_FILE set, writes "HEADERS ROWS" of the shown list once it is drawn.
    void writeBenchReadyFile();

    ClientSession *m_pSession = nullptr;
    ChatRouter *m_pChats = nullptr;
    DesktopAlerts *m_pAlerts = nullptr;
    DesktopIdleSource *m_pIdle = nullptr;
    BuddyRouter *m_pBuddies = nullptr;
    MemoRouter *m_pMemos = nullptr;
    ServiceWebCalls *m_pWebCalls = nullptr;
    ProfileLink *m_pProfile = nullptr;
    PreferenceRouter *m_pPreferences = nullptr;
    TransferRouter *m_pTransfers = nullptr;
    QStackedWidget *m_pStack = nullptr;
    LoginView *m_pLoginView = nullptr;
    LogoutView *m_pLogoutView = nullptr;
    KZemvikMainview *m_pMainView = nullptr;
    NetworkWindow *m_pNetworkWindow = nullptr;
    SystemTrayWidget *m_pTray = nullptr;
    KZemvikDCOP *m_pDCOP = nullptr;
    QAction *m_pLoginAction = nullptr;
    int m_nOpenBoxes = 0;
    bool m_bQuit = false;
    bool m_bAutoLogin = false;
    bool m_bInitialized = false;
};
