// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvik.h"
#include "account.h"
#include "buddylist.h"
#include "featureset.h"
#include "kzemvikmainview.h"
#include "loginview.h"
#include "logoutview.h"
#include "mypasswordedit.h"
#include "recordingboxes.h"
#include "scriptedservice.h"
#include "settings.h"
#include "systemtraywidget.h"
#include "zemvikdpconnection.h"

#include <KAboutData>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KSelectAction>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives a full KZemvik against a local ScriptedService. Each test builds its own service and
// window, and init clears the settings and data first so that no test depends on another.
class KZemvikTest : public QObject
{
    Q_OBJECT
private:
    // Made fresh in init, so texts.size() counts only the boxes raised by the current test.
    std::unique_ptr<RecordingBoxes> m_boxes;

    // The application's data directory under test mode; per-user directories such as userPath are
    // created beneath it.
    static QString dataRoot()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }

    // Writes the dispatch host and port into the Config_Service group and syncs it, so a KZemvik
    // built afterwards connects to the local test server.
    static void pointAt(quint16 dispatchPort)
    {
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", QStringLiteral("127.0.0.1"));
        g.writeEntry("Dispatch_Port", int(dispatchPort));
        g.sync();
    }

    // Returns null when initialize fails, and callers turn that into a QVERIFY failure.
    // WA_DeleteOnClose is cleared so that close() never deletes the object the unique_ptr owns,
    // and the 50 ms retry interval keeps the reconnect tests short.
    static std::unique_ptr<KZemvik> client()
    {
        auto window = std::make_unique<KZemvik>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!window->initialize()) {
            return nullptr;
        }
        window->session()->setRetryInterval(50);
        return window;
    }

    // Only fills the ID and password fields of the login form; no connection is started.
    static void typeLogin(KZemvik &window)
    {
        window.loginView()->idEdit()->setText(QStringLiteral("kim"));
        window.loginView()->passwordEdit()->setText(QStringLiteral("pw"));
    }

    // Starts the connection the way the login view does and polls isConnected for up to 10000 ms;
    // false means sign-in did not finish in time.
    static bool signIn(KZemvik &window)
    {
        typeLogin(window);
        window.loginView()->connectToDPLserver();
        return QTest::qWaitFor(
            [&window] {
                return window.isConnected();
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain("kzemvik");
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        // Registered so that an Account pointer can be stored in a QVariant.
        qRegisterMetaType<Account *>();
    }

    void init()
    {
        // Settings is reset on both sides of removing kzemvikrc, so values cached from the deleted
        // file are dropped and rebuilt from the now missing file.
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        // Removes the user directories that earlier tests created.
        QDir(dataRoot()).removeRecursively();
        m_boxes = std::make_unique<RecordingBoxes>();
    }

    void cleanup()
    {
        m_boxes.reset();
    }

    void signInShowsBuddyList()
    {
        ScriptedService service;
        // The port is written before client() so that the new window reads it.
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        QCOMPARE(window->currentView(), window->loginView());
        // The status text reads 대기중 before sign-in and 접속 됨 after it.
        QCOMPARE(window->statusLabel()->text(), QStringLiteral("대기중"));
        QVERIFY(signIn(*window));

        QCOMPARE(window->currentView(), static_cast<QWidget *>(window->mainView()));
        QCOMPARE(window->statusLabel()->text(), QStringLiteral("접속 됨"));
        QVERIFY(window->action(QStringLiteral("logout_menu"))->isEnabled());
        QVERIFY(window->action(QStringLiteral("GoChat"))->isEnabled());
        // The buddy-add entry follows the BuddyEdits feature instead of being forced on.
        QCOMPARE(window->action(QStringLiteral("Menu_Buddy_Add"))->isEnabled(), FeatureSet::available(FeatureSet::BuddyEdits));
        QVERIFY(!window->action(QStringLiteral("login_menu"))->isEnabled());
        QCOMPARE(CurrentAccount::instance()->buddyList->count(), 1);
        QCOMPARE(window->logoutView()->shownId(), QStringLiteral("kim@zemvik.example"));
        QVERIFY(m_boxes->texts.isEmpty());
        // Online after an ordinary sign-in.
        QTRY_COMPARE(service.sessionLines(QStringLiteral("ONST")).size(), 1);
        QVERIFY(service.sessionLines(QStringLiteral("ONST")).first().contains(QLatin1String(" O ")));
        QCOMPARE(CurrentAccount::instance()->status, 'O');
        QCOMPARE(window->tray()->pictureName(), QStringLiteral("main_list_state_online"));

        // The user path is the data root, then the full ID, then a trailing slash.
        QCOMPARE(window->session()->userPath(), dataRoot() + QStringLiteral("/kim@zemvik.example/"));
    }

    void wrongPasswordAsksAgain()
    {
        ScriptedService service;
        // The 301 answer is the case this test treats as a wrong password: one box appears, and
        // the login form stays.
        service.signInAnswer = "301 TID\r\n";
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        typeLogin(*window);
        window->loginView()->connectToDPLserver();
        QTRY_COMPARE(m_boxes->texts.size(), 1);
        QCOMPARE(m_boxes->texts.first(), QStringLiteral("비밀번호가 틀렸습니다. 확인 후 다시 시도해 주십시오."));
        QCOMPARE(m_boxes->titles.first(), QStringLiteral("ZEMVIK"));
        QCOMPARE(window->currentView(), window->loginView());
        // The password is cleared so it must be typed again, and the form stays enabled for the
        // retry.
        QCOMPARE(window->loginView()->passwordEdit()->text(), QString());
        QVERIFY(window->loginView()->isEnabled());
    }

    void unreachableDispatchTurnsOffAutoLogin()
    {
        // A server is opened only to learn a port and then destroyed, so nothing listens on that
        // port when the client connects.
        quint16 closedPort = 0;
        {
            ScriptedServer gone;
            closedPort = gone.port();
        }
        pointAt(closedPort);
        // A saved login together with autoLogin makes the window start connecting during
        // initialize, without typeLogin.
        Settings::setLogin(QStringLiteral("kim"), Settings::serviceDomain(), QStringLiteral("pw"));
        Settings::setAutoLogin(true);
        // Automatic login starts right away and fails.
        auto window = client();
        QVERIFY(window);
        QTRY_COMPARE(m_boxes->texts.size(), 1);
        QCOMPARE(m_boxes->texts.first(), QStringLiteral("The connection to the server failed.\r\nYou may not be connected to the internet"));
        // The failure unticks the auto-login box, and the config reread from disk has autoLogin
        // off and the stored password cleared.
        QVERIFY(!window->loginView()->autoLoginBox()->isChecked());
        QVERIFY(window->loginView()->isEnabled());
        // reparseConfiguration rereads the file, so the checks below see what was written to disk
        // rather than cached values.
        Settings::config()->reparseConfiguration();
        QCOMPARE(Settings::autoLogin(), false);
        QCOMPARE(Settings::loginPassword(), QString());
    }

    void reconnectsAfterMissedPings()
    {
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        // Short connection timings, so unanswered pings drop the connection within the 5000 ms
        // wait below.
        window->session()->setConnectionTimings(2000, 3000, 100, 50);
        QVERIFY(signIn(*window));
        QCOMPARE(service.dispatch.connections(), 1);

        // With pings unanswered, the client drops the session, shows the logout view and keeps
        // retrying; once answers resume it reconnects by itself, with no box shown and a second
        // dispatch connection.
        service.answerPings = false;
        QTRY_VERIFY_WITH_TIMEOUT(!window->isConnected(), 5000);
        QCOMPARE(window->currentView(), static_cast<QWidget *>(window->logoutView()));
        QVERIFY(window->session()->isAutoRetrying());
        service.answerPings = true;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), 10000);
        QVERIFY(service.dispatch.connections() >= 2);
        QCOMPARE(window->currentView(), static_cast<QWidget *>(window->mainView()));
        // After the reconnect, no further retry may still be pending.
        QVERIFY(!window->session()->isRetryScheduled());
        QVERIFY(m_boxes->texts.isEmpty());
    }

    void killEndsSessionWithoutRetry()
    {
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        window->session()->setConnectionTimings(2000, 3000, 100, 50);
        QVERIFY(signIn(*window));
        // A KILL line from the session server ends the session: one box appears, there is no
        // automatic retry, the login view comes back with the ID cleared, and no second dispatch
        // connection is made.
        service.session.send("KILL 0\r\n");
        QTRY_COMPARE(m_boxes->texts.size(), 1);
        QVERIFY2(m_boxes->texts.first().startsWith(QStringLiteral("고객님께서는 다른 PC")), qPrintable(m_boxes->texts.join(QLatin1Char('\n'))));
        QCOMPARE(m_boxes->titles.first(), QStringLiteral("Zemvik - 로그아웃"));
        QTRY_VERIFY(!window->isConnected());
        QVERIFY(!window->session()->isAutoRetrying());
        QVERIFY(!window->session()->isRetryScheduled());
        QCOMPARE(window->currentView(), window->loginView());
        QCOMPARE(window->loginView()->idEdit()->text(), QString());
        QCOMPARE(service.dispatch.connections(), 1);
    }

    void logoutShowsLogoutWindow()
    {
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        QVERIFY(signIn(*window));
        // A user logout shows the logout view without retrying, swaps which of the login and
        // logout entries is enabled, empties the buddy list and sets the status to 'F'.
        window->action(QStringLiteral("logout_menu"))->trigger();
        QTRY_VERIFY(!window->isConnected());
        QCOMPARE(window->currentView(), static_cast<QWidget *>(window->logoutView()));
        QVERIFY(!window->session()->isAutoRetrying());
        QVERIFY(!window->action(QStringLiteral("logout_menu"))->isEnabled());
        QVERIFY(window->action(QStringLiteral("login_menu"))->isEnabled());
        QCOMPARE(CurrentAccount::instance()->buddyList->count(), 0);
        QCOMPARE(CurrentAccount::instance()->status, 'F');
    }

    void secondSignInDuplicatesNothing()
    {
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        QVERIFY(signIn(*window));
        window->action(QStringLiteral("logout_menu"))->trigger();
        QTRY_VERIFY(!window->isConnected());
        // The second sign-in reuses the ID and password still in the form, since typeLogin is not
        // called again.
        window->loginView()->connectToDPLserver();
        QTRY_VERIFY(window->isConnected());
        // One status line per sign-in, not one per connection made.
        QTRY_COMPARE(service.sessionLines(QStringLiteral("ONST")).size(), 2);
        // The third space-separated field of the last ONST line is the status letter.
        QCOMPARE(service.sessionLines(QStringLiteral("ONST")).last().split(QLatin1Char(' ')).at(2), QStringLiteral("O"));
    }

    void statusChanges_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("picture");
        // Each row gives the status index, the letter expected in the ONST line and the expected
        // tray picture.
        QTest::newRow("busy") << 2 << QStringLiteral("B") << QStringLiteral("main_list_state_otherbusiness");
        QTest::newRow("phone") << 3 << QStringLiteral("P") << QStringLiteral("main_list_state_onphone");
        QTest::newRow("appear offline") << 5 << QStringLiteral("F") << QStringLiteral("main_list_state_offline");
    }

    void statusChanges()
    {
        QFETCH(int, status);
        QFETCH(QString, letter);
        QFETCH(QString, picture);
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        QVERIFY(signIn(*window));
        // The menu item and the slot are both set, as a menu choice would do.
        window->selectAction(QStringLiteral("status"))->setCurrentItem(status);
        window->slotChangeStatusNumber(status);
        // One ONST line comes from sign-in and one from the change, and the second carries the new
        // letter.
        QTRY_COMPARE(service.sessionLines(QStringLiteral("ONST")).size(), 2);
        QCOMPARE(service.sessionLines(QStringLiteral("ONST")).last().split(QLatin1Char(' ')).at(2), letter);
        QCOMPARE(QString(QLatin1Char(CurrentAccount::instance()->status)), letter);
        QCOMPARE(window->tray()->pictureName(), picture);
        // The connection stays up.
        QVERIFY(window->isConnected());
    }

    void namingMenuAndViewStayInStep()
    {
        auto window = client();
        QVERIFY(window);
        // slotNamingSelect(2) is the menu bar's path into the view: it sets the naming mode to 2
        // and checks the matching view_name_id entry.
        window->slotNamingSelect(2);
        QCOMPARE(window->mainView()->namingMode(), 2);
        QVERIFY(window->mainView()->action(QStringLiteral("view_name_id"))->isChecked());
        // The view's own entry switches the view and moves the menu bar's item along.
        window->mainView()->action(QStringLiteral("view_name"))->trigger();
        QCOMPARE(window->selectAction(QStringLiteral("Menu_Naming"))->currentItem(), 0);
        QCOMPARE(window->mainView()->namingMode(), 0);
    }

    void entriesOfMissingFeaturesStayOff()
    {
        ScriptedService service;
        pointAt(service.dispatch.port());
        auto window = client();
        QVERIFY(window);
        QVERIFY(signIn(*window));
        // The window wires its features itself; each entry is on exactly when its feature is there.
        QVERIFY(FeatureSet::available(FeatureSet::BuddyEdits));
        QVERIFY(FeatureSet::available(FeatureSet::Memos));
        const auto features = KZemvikInterface::actionFeatures();
        // While signed in, each entry in actionFeatures is enabled exactly when its feature is
        // available.
        for (auto it = features.cbegin(); it != features.cend(); ++it) {
            QVERIFY2(window->action(it.key())->isEnabled() == FeatureSet::available(it.value()), qPrintable(it.key()));
        }
        // After reset, every mapped entry is off immediately, without a call to setSignedInMenus.
        FeatureSet::instance()->reset();
        for (auto it = features.cbegin(); it != features.cend(); ++it) {
            QVERIFY2(!window->action(it.key())->isEnabled(), qPrintable(it.key()));
        }
        // A feature that gets wired turns its entries on, in the state the session allows.
        FeatureSet::instance()->provide(FeatureSet::Memos);
        QVERIFY(window->action(QStringLiteral("SendMemo"))->isEnabled());
        // Logging out turns SendMemo off again even though Memos is still provided.
        window->action(QStringLiteral("logout_menu"))->trigger();
        QTRY_VERIFY(!window->isConnected());
        QVERIFY(!window->action(QStringLiteral("SendMemo"))->isEnabled());
        // Reset so that the shared FeatureSet starts empty for later tests.
        FeatureSet::instance()->reset();
    }

    void closingOnlyHides()
    {
        auto window = client();
        QVERIFY(window);
        window->show();
        // close() returns false because the close is refused; the window is only hidden or
        // minimised.
        QVERIFY(!window->close());
        // Hidden only while a tray can bring it back; otherwise it waits in the task bar.
        const bool tray = SystemTrayWidget::isHostAvailable();
        QCOMPARE(window->isHidden(), tray);
        QCOMPARE(window->isMinimized(), !tray);
        // Esc (숨기기) does the same.
        window->showNormal();
        window->action(QStringLiteral("Hide"))->trigger();
        QCOMPARE(window->isHidden(), tray);
        QCOMPARE(window->isMinimized(), !tray);
    }
};

QTEST_MAIN(KZemvikTest)

#include "kzemviktest.moc"
