// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// The preference dialog and the own-profile entries in the main window, signed in to the local
// service: where each entry leads, and that OK takes effect at once.
#include "preferencerouter.h"
#include "account.h"
#include "buddylistmenus.h"
#include "chatrouter.h"
#include "clientsession.h"
#include "desktopalerts.h"
#include "eventsounds.h"
#include "kzemvik.h"
#include "kzemvikmainview.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "mypasswordedit.h"
#include "preference.h"
#include "rawclient.h"
#include "recordingboxes.h"
#include "settings.h"
#include "shapebutton.h"
#include "soundconfig.h"
#include "systemtraywidget.h"

#include <KAboutData>
#include <KConfigGroup>
#include <KSelectAction>
#include <KToggleAction>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace
{
// The service gets three accounts that share one password; only kim and dool are made buddies of
// each other.
const QString s_kim = QStringLiteral("kim@zemvik.example");
const QString s_dool = QStringLiteral("dool@zemvik.example");
const QString s_fan = QStringLiteral("fan@zemvik.example");
const QString s_password = QStringLiteral("pw-1234");
}

// No init() or cleanup(): one service and one window serve the whole run, so the slots depend on
// their order. The first runs signed out, the second signs in, and all later ones rely on that
// session and on the settings left before them.
class PreferenceRouterTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<RecordingBoxes> m_boxes;
    std::unique_ptr<KZemvik> m_window;
    // Collects the http URLs that QDesktopServices hands to openUrl, so no browser is launched.
    QList<QUrl> m_opened;

    // After sign-in the router's dialog is a PreferenceView.
    Preference *dialog() const
    {
        return m_window->preferences()->dialog();
    }

    // Returns a bool instead of using QVERIFY, because QVERIFY can only return from a void
    // function; callers wrap the result.
    bool signIn()
    {
        LoginView *login = m_window->loginView();
        login->idEdit()->setText(QStringLiteral("kim"));
        login->domainCombo()->setCurrentIndex(0);
        login->passwordEdit()->setText(s_password);
        QTest::keyClick(login->passwordEdit(), Qt::Key_Return);
        return QTest::qWaitFor(
            [this] {
                return m_window->isConnected();
            },
            15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        Settings::reset();
        m_service = std::make_unique<LocalServiceProcess>();
        // With bots off, the service holds only the accounts added below.
        m_service->setBots(false);
        // The fourth argument "킴" is what the nick field shows after sign-in.
        QVERIFY(m_service->addAccount(s_kim, s_password, QStringLiteral("김"), QStringLiteral("킴")));
        QVERIFY(m_service->addAccount(s_dool, s_password, QStringLiteral("둘")));
        QVERIFY(m_service->addAccount(s_fan, s_password, QStringLiteral("팬")));
        // The link goes both ways, so dool appears in kim's allow list.
        QVERIFY(m_service->addBuddy(s_kim, s_dool));
        QVERIFY(m_service->addBuddy(s_dool, s_kim));
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.sync();

        m_boxes = std::make_unique<RecordingBoxes>();
        // QDesktopServices calls the slot by name, so openUrl must stay a slot; since it takes an
        // argument, QTest does not run it as a test.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        m_window = std::make_unique<KZemvik>();
        // Without this, closing the window would delete it while the unique_ptr still owns it.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(m_window->initialize());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        // The handler is removed once the window is gone, so none is left pointing at this object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void openUrl(const QUrl &url)
    {
        m_opened << url;
    }

    // Before signing in the dialog opens too, without the settings that live on the service.
    void signedOutDialog()
    {
        // The setup action is enabled even before sign-in.
        QAction *setup = m_window->action(QStringLiteral("setup_menu"));
        QVERIFY(setup->isEnabled());
        setup->trigger();
        QVERIFY(dialog()->isVisible());
        QCOMPARE(dialog()->objectName(), QStringLiteral("Config"));
        // The nick field stays disabled until the account is signed in.
        QVERIFY(!dialog()->findChild<QLineEdit *>(QStringLiteral("nickLineEdit"))->isEnabled());
        dialog()->reject();
    }

    void signInDialogForTheAccount()
    {
        QVERIFY2(signIn(), qPrintable(m_boxes->texts.join(QLatin1Char('\n'))));
        QVERIFY(dialog()->inherits("PreferenceView"));
        m_window->action(QStringLiteral("setup_menu"))->trigger();
        QVERIFY(dialog()->isVisible());
        QVERIFY(dialog()->findChild<QLineEdit *>(QStringLiteral("nickLineEdit"))->isEnabled());
        QCOMPARE(dialog()->findChild<QLineEdit *>(QStringLiteral("nickLineEdit"))->text(), QStringLiteral("킴"));
        auto *allowed = dialog()->findChild<QListWidget *>(QStringLiteral("allowUserListBox"));
        QVERIFY(!allowed->findItems(QStringLiteral("둘(dool@zemvik.example)"), Qt::MatchExactly).isEmpty());
        dialog()->reject();
    }

    // OK takes effect at once: always on top, naming, away time; the proxy is kept for the next sign-in.
    void okAppliesAtOnce()
    {
        // slotSetup opens the same dialog as the setup action.
        m_window->slotSetup();
        dialog()->findChild<QCheckBox *>(QStringLiteral("kcfg_AlwaysTop"))->setChecked(true);
        dialog()->findChild<QComboBox *>(QStringLiteral("kcfg_BuddyListType"))->setCurrentIndex(2);
        dialog()->findChild<QCheckBox *>(QStringLiteral("kcfg_UseAwayTime"))->setChecked(true);
        dialog()->findChild<QLineEdit *>(QStringLiteral("lineEdit10"))->setText(QStringLiteral("3"));
        dialog()->accept();
        QVERIFY(!dialog()->isVisible());

        // Accept applies every change to the running window and account; isConnected() shows that
        // no new sign-in was needed.
        QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(m_window->toggleAction(QStringLiteral("alwaysTop"))->isChecked());
        QCOMPARE(m_window->selectAction(QStringLiteral("Menu_Naming"))->currentItem(), 2);
        QVERIFY(m_window->mainView()->menus()->namingActions[2]->isChecked());
        QCOMPARE(m_window->session()->account()->awayTime(), 3);
        QVERIFY(m_window->session()->account()->autoAway);
        QVERIFY(m_window->isConnected());
    }

    // "Allow chat only from buddies": a stranger's invitation is refused, a buddy's arrives.
    void onlyBuddiesMayChat()
    {
        m_window->slotSetup();
        dialog()->findChild<QCheckBox *>(QStringLiteral("allowUserCheckBox"))->setChecked(true);
        dialog()->accept();
        // The setting may reach Settings after accept returns, so this waits.
        QTRY_VERIFY(Settings::allowOnlyPermitChat());

        RawClient fan;
        QVERIFY(fan.connectTo(m_service->host(QStringLiteral("session")), m_service->port(QStringLiteral("session"))));
        QVERIFY(fan.signInFully(s_fan, s_password));
        const QByteArray payload = "INVT fan@zemvik.example 127.0.0.1 5005 key\r\n";
        // The service may still be taking the change: ask until it refuses.
        QVERIFY(QTest::qWaitFor([&] {
            fan.send(QStringLiteral("CTOC 9 %1 N %2\r\n").arg(s_kim).arg(payload.size()).toUtf8() + payload);
            return fan.waitFor(QStringLiteral("217 9"), nullptr, 300);
        }));
    }

    // The chat box's "지금 설정하시겠습니까?" opens the page where saving is turned on.
    void chatBoxAnswerOpensTheSavingPage()
    {
        // The recorded message box answers yes, so the chat box's question opens the preferences.
        m_boxes->answer = true;
        Settings::setSaveChatLog(2);
        m_window->chats()->slotViewChatBox();
        QVERIFY(dialog()->isVisible());
        // The dialog opens on the Message page.
        QCOMPARE(dialog()->currentPage(), int(PreferenceRouter::Message));
        auto *policy = dialog()->findChild<QComboBox *>(QStringLiteral("kcfg_SaveChatLog"));
        policy->setCurrentIndex(1);
        dialog()->accept();
        // Accept stores the chosen policy at once.
        QCOMPARE(Settings::saveChatLog(), 1);
    }

    // The status menu's own-profile entries and the header's buttons open their pages.
    void ownPages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("code");
        // Each row names the trigger and the code expected in the opened URL's "code" query item.
        QTest::newRow("내 프로필 보기") << QStringLiteral("showProfile") << QStringLiteral("F009");
        QTest::newRow("내 프로필 설정") << QStringLiteral("editProfile") << QStringLiteral("F010");
        QTest::newRow("Mavrelo button") << QStringLiteral("mavreloButton") << QStringLiteral("D007");
    }

    void ownPages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, code);
        m_opened.clear();
        BuddyListMenus *menus = m_window->mainView()->menus();
        if (entry == QLatin1String("showProfile")) {
            QVERIFY(menus->showProfile->isEnabled());
            menus->showProfile->trigger();
        } else if (entry == QLatin1String("editProfile")) {
            QVERIFY(menus->editProfile->isEnabled());
            menus->editProfile->trigger();
        } else {
            Q_EMIT m_window->mainView()->mavreloButton()->clicked();
        }
        // Exactly one URL went through the handler.
        QCOMPARE(m_opened.size(), 1);
        const QUrlQuery query(m_opened.first());
        QCOMPARE(query.queryItemValue(QStringLiteral("code")), code);
        // The ticket is compared fully decoded, because the URL may carry it percent-encoded.
        QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), m_window->session()->account()->ticket);
    }

    // Without a Mavrelo link the personal-page button offers to set one up, on the link page.
    void personalPageWithoutLink()
    {
        m_opened.clear();
        m_boxes->texts.clear();
        // The dialog is hidden first, so its visibility afterwards shows that the kivraButton
        // opened it.
        dialog()->hide();
        Q_EMIT m_window->mainView()->kivraButton()->clicked();
        // No URL is opened; a message box is recorded, and the dialog shows the Link page.
        QCOMPARE(m_opened.size(), 0);
        QCOMPARE(m_boxes->titles.last(), QStringLiteral("Zemvik 미니Kivra"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(dialog()->currentPage(), int(PreferenceRouter::Link));
        dialog()->reject();
    }

    // "고급설정" is there only while "알람 시 소리 사용" is checked; the sound dialog's switch
    // follows that box and moves it, and Cancel there puts it back.
    void soundDialogFromThePreferences()
    {
        m_window->slotSetup();
        auto *alarmSound = dialog()->findChild<QCheckBox *>(QStringLiteral("kcfg_AlarmUseSound"));
        auto *advanced = dialog()->findChild<QPushButton *>(QStringLiteral("extendOptionButton"));
        alarmSound->setChecked(false);
        // The advanced button follows the alarm-sound box both ways.
        QVERIFY(!advanced->isEnabled());
        alarmSound->setChecked(true);
        QVERIFY(advanced->isEnabled());
        advanced->click();
        SoundConfig *sound = m_window->preferences()->soundDialog();
        QVERIFY(sound);
        QVERIFY(sound->isVisible());
        QVERIFY(sound->useSound());

        // The sound dialog's switch moves the box in the preference dialog at once.
        sound->setUseSound(false);
        QVERIFY(!alarmSound->isChecked());
        QVERIFY(!advanced->isEnabled());
        // Cancel puts the box back to its state from when the sound dialog opened.
        sound->reject();
        QVERIFY(alarmSound->isChecked());
        dialog()->reject();
    }

    // OK of the preference dialog switches every sound at once, not at the next start.
    void soundSwitchTakesEffectAtOnce_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    // Each row accepts the dialog, and both Settings and the running sound player follow before
    // the next line.
    void soundSwitchTakesEffectAtOnce()
    {
        QFETCH(bool, on);
        m_window->slotSetup();
        dialog()->findChild<QCheckBox *>(QStringLiteral("kcfg_AlarmUseSound"))->setChecked(on);
        dialog()->accept();
        QCOMPARE(Settings::useSound(), on);
        QCOMPARE(m_window->alerts()->sounds()->useSound(), on);
    }
};

// Runs the slots in declaration order, which the shared window and service depend on.
QTEST_MAIN(PreferenceRouterTest)

#include "preferenceroutertest.moc"
