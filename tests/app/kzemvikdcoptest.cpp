// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikdcop.h"
#include "fakeviewer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

// Each test function builds its own KZemvikDCOP, so the client's bus name is claimed and released
// inside every test.
class KZemvikDCOPTest : public QObject
{
    Q_OBJECT
private:
    //! Calls the client's object from the viewer's connection and waits for the answer.
    static QDBusMessage callClient(const QList<QVariant> &arguments)
    {
        // The service name and object path come from KZemvikDCOP itself, so the test follows any
        // change to them.
        QDBusMessage call = QDBusMessage::createMethodCall(KZemvikDCOP::serviceName(),
                                                           KZemvikDCOP::objectPath(),
                                                           QStringLiteral("org.kde.kzemvik.KZemvikDCOP"),
                                                           QStringLiteral("dcopCommand"));
        call.setArguments(arguments);
        // An asynchronous call waited on with QSignalSpy keeps the event loop running, because the
        // object that answers lives in this same process.
        QDBusPendingCallWatcher watcher(viewerBus().asyncCall(call));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isFinished()) {
            finished.wait(5000);
        }
        // If no answer comes within 5000 ms, the function returns whatever the watcher holds; the
        // callers check its type.
        return watcher.reply();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
    }

    void ownsNameAndTakesCommands()
    {
        KZemvikDCOP dcop;
        // registerOnBus must claim org.kde.kzemvik, which is checked next through the bus daemon's
        // interface.
        QVERIFY(dcop.registerOnBus());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.kzemvik")));
        QSignalSpy commands(&dcop, &KZemvikDCOP::commandReceived);

        const QDBusMessage reply = callClient({QStringLiteral("MEMO:COUNT:7")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // commandReceived fires once for each accepted call, with the command string as its first
        // argument.
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("MEMO:COUNT:7"));

        // Without its string the call is refused and nothing runs.
        const QDBusMessage refused = callClient({});
        // The empty argument list does not match the dcopCommand signature, so QtDBus answers with
        // an error and the count stays at 1.
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(commands.count(), 1);
    }

    void nameIsReleasedWithTheObject()
    {
        {
            KZemvikDCOP dcop;
            QVERIFY(dcop.registerOnBus());
        }
        // QTRY because the bus daemon sees the name released only after the object's destructor
        // has run.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.kzemvik")));
    }

    void sendWithoutViewerFails()
    {
        KZemvikDCOP dcop;
        // No object owns the viewer's service here, so sendToViewer must report failure.
        QVERIFY(!dcop.sendToViewer(QStringLiteral("dcopCommand"), QStringLiteral("QUIT")));
    }

    // Three objects are registered on the viewer connection, and only the two under MessageBox
    // paths should receive the send.
    void sendReachesEveryMessageBoxObject()
    {
        QDBusConnection bus = viewerBus();
        FakeViewer first;
        FakeViewer second;
        FakeViewer other;
        QVERIFY(bus.registerObject(QStringLiteral("/MessageBox1"), &first, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerObject(QStringLiteral("/MessageBox2"), &second, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerObject(QStringLiteral("/Other"), &other, QDBusConnection::ExportAllSlots));
        // sendToViewer targets viewerService(), so this name must be owned for the send to
        // succeed.
        QVERIFY(bus.registerService(KZemvikDCOP::viewerService()));

        KZemvikDCOP dcop;
        QSignalSpy sent(&dcop, &KZemvikDCOP::viewerCallSent);
        QVERIFY(dcop.sendToViewer(QStringLiteral("dcopCommand"), QStringLiteral("QUIT")));
        QVERIFY(sent.wait(5000));
        // The third argument of viewerCallSent is the number of objects reached: 2, because /Other
        // is skipped.
        QCOMPARE(sent.at(0).at(2).toInt(), 2);
        QTRY_COMPARE(first.commands, QStringList{QStringLiteral("QUIT")});
        QTRY_COMPARE(second.commands, QStringList{QStringLiteral("QUIT")});
        // The first argument names the method called on each viewer object; setDBPath is recorded
        // in dbPaths.
        QVERIFY(dcop.sendToViewer(QStringLiteral("setDBPath"), QStringLiteral("/data/kim")));
        QTRY_COMPARE(first.dbPaths, QStringList{QStringLiteral("/data/kim")});
        // /Other received neither the QUIT nor the setDBPath call.
        QVERIFY(other.commands.isEmpty());

        // Unregistered so that later tests start with no viewer on the bus.
        bus.unregisterService(KZemvikDCOP::viewerService());
        bus.unregisterObject(QStringLiteral("/MessageBox1"));
        bus.unregisterObject(QStringLiteral("/MessageBox2"));
        bus.unregisterObject(QStringLiteral("/Other"));
    }
};

QTEST_GUILESS_MAIN(KZemvikDCOPTest)

#include "kzemvikdcoptest.moc"
