// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "instanceactivator.h"
#include "instancelock.h"
#include "kzemvikdcop.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class InstanceActivatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
    }

    void secondStartBringsTheWindowBack()
    {
        // This process plays the running client: its lock, its bus name, its hidden window.
        QTemporaryDir home;
        InstanceLock lock(home.filePath(QStringLiteral(".kzemvik.lock")));
        QVERIFY(lock.acquire());
        KZemvikDCOP dcop;
        QVERIFY(dcop.registerOnBus());
        QWidget window;
        window.showMinimized();
        window.hide();
        auto *activator = new InstanceActivator(&window);
        QVERIFY(activator->registerOnBus());
        QSignalSpy activated(activator, &InstanceActivator::activated);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        QSignalSpy finished(&second, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        second.start(QStringLiteral(KZEMVIK_BINARY), {});
        // The event loop runs meanwhile: the call of the second start is answered here.
        QVERIFY(finished.wait(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().endsWith("kzemvik is already running!\n"));
        QCOMPARE(activated.count(), 1);
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }

    void nobodyAnsweringEndsTheSecondStartAnyway()
    {
        // No running client on the bus: the call fails at once instead of hanging.
        QVERIFY(!InstanceActivator::activateRunningInstance(2000));
    }
};

QTEST_MAIN(InstanceActivatorTest)

#include "instanceactivatortest.moc"
