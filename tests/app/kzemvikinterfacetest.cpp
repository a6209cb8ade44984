// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikinterface.h"
#include "featureset.h"

#include <KAboutData>
#include <KSelectAction>
#include <KToggleAction>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTest>

// Builds a bare KZemvikInterface in each test, with no session, to check the menu bar, action
// states, group lists and the status label.
class KZemvikInterfaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps files written through QStandardPaths out of the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
    }

    void menuBarOrder()
    {
        KZemvikInterface window;
        QVERIFY(window.initInterface());
        QStringList names;
        const auto menus = window.menuBar()->actions();
        for (QAction *a : menus) {
            // Each top-level action on the menu bar carries a QMenu whose objectName identifies
            // it.
            names << a->menu()->objectName();
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("filemenu"),
                              QStringLiteral("actionmenu"),
                              QStringLiteral("friendmenu"),
                              QStringLiteral("setupmenu"),
                              QStringLiteral("helpmenu")}));
        QCOMPARE(window.minimumSize(), QSize(350, 600));
        // The initial items: Menu_Naming starts on 3, Menu_Sorting on 0, and status offers 6
        // entries.
        QCOMPARE(window.selectAction(QStringLiteral("Menu_Naming"))->currentItem(), 3);
        QCOMPARE(window.selectAction(QStringLiteral("Menu_Sorting"))->currentItem(), 0);
        QCOMPARE(window.selectAction(QStringLiteral("status"))->items().size(), 6);
        QVERIFY(window.toggleAction(QStringLiteral("alwaysTop")));
    }

    // Each row pairs an action name with whether it is enabled while signed out: every name from
    // sessionActionNames starts off, and the listed ones stay on.
    void menuStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signedOut");
        const QStringList off = KZemvikInterface::sessionActionNames();
        for (const QString &name : off) {
            QTest::newRow(qPrintable(name)) << name << false;
        }
        for (const char *name : {"OpenFileBox", "Hide", "Quit", "alwaysTop", "setup_menu", "GoTirnHome", "FAQ", "ZemvikUsage"}) {
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        }
    }

    void menuStates()
    {
        QFETCH(QString, name);
        QFETCH(bool, signedOut);
        // Every feature wired: the states are those of the menus alone.
        for (int f = FeatureSet::Memos; f <= FeatureSet::WebPages; ++f) {
            FeatureSet::instance()->provide(FeatureSet::Feature(f));
        }
        KZemvikInterface window;
        QVERIFY(window.initInterface());
        QAction *a = window.action(name);
        QVERIFY2(a, qPrintable(name));
        // Signed out, the action has the row's state; setSignedInMenus(true) turns it on, and
        // switching back restores the signed-out state.
        QCOMPARE(a->isEnabled(), signedOut);
        window.setSignedInMenus(true);
        QVERIFY(a->isEnabled());
        window.setSignedInMenus(false);
        QCOMPARE(a->isEnabled(), signedOut);

        // An entry of a feature that is not wired stays off in both states.
        FeatureSet::instance()->reset();
        window.setSignedInMenus(true);
        const auto features = KZemvikInterface::actionFeatures();
        // With no features provided, an entry mapped in actionFeatures stays off even when signed
        // in, while unmapped entries come on.
        QCOMPARE(a->isEnabled(), !features.contains(name));
    }

    void groupNamesFillCopyAndMove()
    {
        KZemvikInterface window;
        QVERIFY(window.initInterface());
        const QStringList groups{QStringLiteral("가족"), QStringLiteral("Zeta"), QStringLiteral("기타")};
        // One list fills both the copy and the move submenus in the given order, unsorted: Zeta
        // stays between the two Hangul names.
        window.slotSetGroupList(groups);
        QCOMPARE(window.selectAction(QStringLiteral("Menu_Buddy_Copy"))->items(), groups);
        QCOMPARE(window.selectAction(QStringLiteral("Menu_Buddy_Move"))->items(), groups);
    }

    void statusLabel()
    {
        KZemvikInterface window;
        QVERIFY(window.initInterface());
        // slotUpdateStatusText puts the text unchanged into statusLabel.
        window.slotUpdateStatusText(QStringLiteral("접속 됨"));
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("접속 됨"));
    }
};

QTEST_MAIN(KZemvikInterfaceTest)

#include "kzemvikinterfacetest.moc"
