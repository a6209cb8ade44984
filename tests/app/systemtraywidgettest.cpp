// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "systemtraywidget.h"
#include "kzemvikinterface.h"

#include <KAboutData>
#include <KStatusNotifierItem>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTest>

namespace
{
//! The desktop's tray registry, with or without a tray showing the icons.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    // Claims the tray registry's bus path and service name, exporting every property so
    // IsStatusNotifierHostRegistered can be read; the constructor argument fixes the answer for
    // the object's whole life.
    explicit FakeWatcher(bool host)
        : m_host(host)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllProperties);
        bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    // Releasing the name and path lets a later watcher in the same test register them again, as
    // hostAvailability does after its inner scope ends.
    ~FakeWatcher() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    bool hostRegistered() const
    {
        return m_host;
    }

private:
    // Set once in the constructor and returned unchanged by hostRegistered.
    bool m_host;
};
}

class SystemTrayWidgetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
    }

    void hostAvailability()
    {
        // Every check here needs a session bus, so without one the test is skipped rather than
        // failed.
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
        // Offscreen there is no old-style tray either: only a registered host counts.
        QVERIFY(!SystemTrayWidget::isHostAvailable());
        {
            // The registry being present is not enough: with no host registered the tray still
            // counts as unavailable.
            FakeWatcher watcher(false);
            QVERIFY(!SystemTrayWidget::isHostAvailable());
        }
        // Only now, with a host reported, does the check pass.
        FakeWatcher watcher(true);
        QVERIFY(SystemTrayWidget::isHostAvailable());
    }

    // Each row maps a status letter to the icon name the tray should show and the Korean label its
    // tooltip subtitle should carry.
    void statusPictureAndUnreadMemos_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("label");
        QTest::newRow("online") << "O"
                                << "main_list_state_online"
                                << "온라인";
        QTest::newRow("away") << "A"
                              << "main_list_state_vacant"
                              << "자리 비움";
        QTest::newRow("busy") << "B"
                              << "main_list_state_otherbusiness"
                              << "다른 용무 중";
        QTest::newRow("phone") << "P"
                               << "main_list_state_onphone"
                               << "통화 중";
        QTest::newRow("meeting") << "M"
                                 << "main_list_state_meeting"
                                 << "회의 중";
        QTest::newRow("appear offline") << "F"
                                        << "main_list_state_offline"
                                        << "오프라인 표시";
    }

    void statusPictureAndUnreadMemos()
    {
        QFETCH(QString, letter);
        QFETCH(QString, picture);
        QFETCH(QString, label);
        // The tray is built on a plain interface object standing in as its window.
        KZemvikInterface window;
        SystemTrayWidget tray(&window);
        tray.showStatus(letter);
        QCOMPARE(tray.pictureName(), picture);
        QCOMPARE(tray.item()->toolTipSubTitle(), label);
        // A non-zero count adds a second subtitle line under the status label, with 3 shown as the
        // number; setting 0 afterwards removes that line and leaves the label alone.
        tray.setUnreadMemoCount(3);
        QCOMPARE(tray.item()->toolTipSubTitle(), label + QStringLiteral("\n읽지 않은 쪽지 3개"));
        tray.setUnreadMemoCount(0);
        QCOMPARE(tray.item()->toolTipSubTitle(), label);
    }
};

QTEST_MAIN(SystemTrayWidgetTest)

#include "systemtraywidgettest.moc"
