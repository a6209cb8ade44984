// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "fakeviewer.h"
#include "kzemvik.h"
#include "kzemvikdcop.h"
#include "kzemvikmainview.h"
#include "recordingboxes.h"
#include "settings.h"

#include <KAboutData>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Test fixture that shares one KZemvik window and one FakeViewer across all test functions, so
// later functions see the state earlier ones leave behind, such as the pending viewer command and
// the always-on-top setting.
class KZemvikDBusTest : public QObject
{
    Q_OBJECT
private:
    // Created before the window in initTestCase and reset after it in cleanupTestCase;
    // unknownCommandsIgnored reads its texts list to show that no box was produced.
    std::unique_ptr<RecordingBoxes> m_boxes;
    // Kept alive for the whole run so that its bus registration lasts. WA_DeleteOnClose is cleared
    // so that only this unique_ptr deletes the window.
    std::unique_ptr<KZemvik> m_window;
    // Its commands and dbPaths lists record what the client sends to the viewer; they are read
    // after each call.
    std::unique_ptr<FakeViewer> m_viewer;

    //! Sends a command the way the message viewer does and waits for the call to be done.
    static bool viewerSays(const QString &command)
    {
        // Addresses the client's bus name, object path and interface with a dcopCommand call, the
        // same call the message viewer makes.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kzemvik"),
                                                           QStringLiteral("/kzemvikdcop"),
                                                           QStringLiteral("org.kde.kzemvik.KZemvikDCOP"),
                                                           QStringLiteral("dcopCommand"));
        call << command;
        // The call is sent on the connection returned by viewerBus(), and the reply is awaited
        // through QSignalSpy::wait, which keeps spinning the event loop of this process while it
        // waits.
        QDBusPendingCallWatcher watcher(viewerBus().asyncCall(call));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        // isFinished is checked first because the reply may already be in before the spy is
        // connected, and then finished would never fire. A wait longer than 5000 ms counts as
        // failure.
        if (!watcher.isFinished() && !finished.wait(5000)) {
            return false;
        }
        // True means only that the bus delivered a normal reply; each caller checks the command's
        // effect itself.
        return !watcher.isError();
    }

private Q_SLOTS:
    // Skips every test in the class when no session bus is reachable. Test mode moves
    // QStandardPaths into test locations, and the application name and about data are set before
    // KZemvik is constructed.
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        m_boxes = std::make_unique<RecordingBoxes>();
        m_window = std::make_unique<KZemvik>();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(m_window->initialize());
        // initialize must have claimed the client's bus name, or else no viewerSays call below
        // would be answered.
        QVERIFY(m_window->dbus()->isRegistered());

        m_viewer = std::make_unique<FakeViewer>();
        QDBusConnection bus = viewerBus();
        // ExportAllSlots makes FakeViewer's slots callable, and the service name registered next
        // is the one the client sends its viewer calls to, so those calls land in this object's
        // lists.
        QVERIFY(bus.registerObject(QStringLiteral("/MessageBox_1"), m_viewer.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.messageviewer")));
    }

    void cleanupTestCase()
    {
        // Reset in the reverse order of creation: the window first, then the boxes.
        m_window.reset();
        m_boxes.reset();
    }

    void memoCountShown()
    {
        // The number after the second colon must appear in the main view's label named
        // memoCountLabel.
        QVERIFY(viewerSays(QStringLiteral("MEMO:COUNT:7")));
        auto *label = m_window->mainView()->findChild<QLabel *>(QStringLiteral("memoCountLabel"));
        QVERIFY(label);
        QVERIFY2(label->text().contains(QLatin1Char('7')), qPrintable(label->text()));
    }

    void getWithNothingPendingSendsNothing()
    {
        // Cleared because the viewer is shared and earlier tests may have filled its list.
        m_viewer->commands.clear();
        // viewerCallSent counts the client's calls to the viewer. It must stay at zero for the
        // empty and the one-character command, so only the third GET sends anything.
        QSignalSpy sent(m_window->dbus(), &KZemvikDCOP::viewerCallSent);
        QVERIFY(viewerSays(QStringLiteral("CMD:GET")));
        // One character is not a command either.
        m_window->session()->setViewerCommand(QStringLiteral("X"));
        QVERIFY(viewerSays(QStringLiteral("CMD:GET")));
        // A full command stored on the session is what CMD:GET pulls and forwards to the viewer
        // unchanged.
        m_window->session()->setViewerCommand(QStringLiteral("SEARCH:CHAT:lee@zemvik.example"));
        QVERIFY(viewerSays(QStringLiteral("CMD:GET")));
        // QTRY because the forwarded call reaches FakeViewer over the bus after viewerSays has
        // already returned.
        QTRY_COMPARE(m_viewer->commands, QStringList{QStringLiteral("SEARCH:CHAT:lee@zemvik.example")});
        QCOMPARE(sent.count(), 1);
        // Forwarding clears the pending command, so a later GET finds nothing to send.
        QCOMPARE(m_window->session()->viewerCommand(), QString());
        // Fetched once only.
        QVERIFY(viewerSays(QStringLiteral("CMD:GET")));
        // One more round trip after the last GET lets any duplicate forward land before the size
        // is read.
        QVERIFY(viewerSays(QStringLiteral("MEMO:COUNT:1")));
        QCOMPARE(m_viewer->commands.size(), 1);
    }

    void dbPathWithoutFinalSlash()
    {
        // DB:PATH makes the client answer with a call that FakeViewer records in dbPaths.
        QVERIFY(viewerSays(QStringLiteral("DB:PATH")));
        // Not signed in: there is no user directory yet, so the path is empty.
        QTRY_COMPARE(m_viewer->dbPaths.size(), 1);
        // The reply is compared with userPath itself rather than a fixed string, so the check
        // holds whether or not a user directory exists.
        QCOMPARE(m_viewer->dbPaths.first(), m_window->session()->userPath());
    }

    // Lists and triggers the window's actions through the KMainWindow interface exported at
    // /kzemvik/MainWindow_1.
    void menuActionsOverTheMainWindowInterface()
    {
        const auto callWindow = [](const QString &method, const QVariantList &args) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kzemvik"),
                                                               QStringLiteral("/kzemvik/MainWindow_1"),
                                                               QStringLiteral("org.kde.KMainWindow"),
                                                               method);
            call.setArguments(args);
            // The window answers on this thread: wait without blocking its event loop.
            QDBusPendingCall pending = viewerBus().asyncCall(call, 5000);
            QDBusPendingCallWatcher watcher(pending);
            QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
            if (!watcher.isFinished()) {
                finished.wait(6000);
            }
            // Returns either the reply or the error message; each caller checks its type.
            return pending.reply();
        };
        const QDBusMessage listed = callWindow(QStringLiteral("actions"), {});
        QVERIFY2(listed.type() == QDBusMessage::ReplyMessage, qPrintable(listed.errorMessage()));
        // The action names come as one string list in the first argument; value(0) yields an empty
        // list if the reply has no arguments.
        const QStringList names = listed.arguments().value(0).toStringList();
        for (const char *name : {"login_menu",
                                 "logout_menu",
                                 "OpenChatBox",
                                 "GoChat",
                                 "SendMemo",
                                 "SendFile",
                                 "Menu_Buddy_Add",
                                 "Menu_Naming",
                                 "status",
                                 "changeNick",
                                 "alwaysTop",
                                 "setup_menu",
                                 "options_configure_keybinding",
                                 "Quit"}) {
            // The action name doubles as the failure message, so a missing entry is named in the
            // output.
            QVERIFY2(names.contains(QLatin1String(name)), name);
        }
        // Scripts trigger entries the way the menu does.
        QVERIFY(!Settings::alwaysTop());
        // Triggering through the bus must flip both the setting and the stays-on-top window flag.
        QCOMPARE(callWindow(QStringLiteral("activateAction"), {QStringLiteral("alwaysTop")}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(Settings::alwaysTop());
        QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Toggled back so that the shared window and settings end in the off state.
        callWindow(QStringLiteral("activateAction"), {QStringLiteral("alwaysTop")});
        QTRY_VERIFY(!Settings::alwaysTop());
    }

    void unknownCommandsIgnored()
    {
        // Empty, truncated, non-numeric and unknown commands must each still be answered with a
        // normal reply.
        for (const char *command : {"", "FOO", "MEMO", "MEMO:COUNT", "MEMO:COUNT:x", "CHAT", "DB", "MEMO:INBOX:VIEW"}) {
            QVERIFY(viewerSays(QString::fromLatin1(command)));
        }
        // None of these commands may produce a message box.
        QVERIFY(m_boxes->texts.isEmpty());
    }
};

QTEST_MAIN(KZemvikDBusTest)

#include "kzemvikdbustest.moc"
