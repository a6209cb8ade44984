// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewerbus.h"
#include "privatehome.h"
#include "viewercommand.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#ifdef MESSAGEBOX_WITH_CLIENT
#include "kzemvikdcop.h"
#endif

//! Stands in for the client: "/kzemvikdcop" on a connection of its own, answering the viewer's
//! questions the way the client does.
class ClientStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kzemvik.KZemvikDCOP")
public:
    // Keeps the connection its replies are sent on.
    explicit ClientStandIn(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }
    // Every command received, in order, for the test to compare.
    QStringList commands;
    // Delivered on the first CMD:GET only and then cleared; the size check means an empty value is
    // never sent.
    QString pending = QStringLiteral("SEARCH:CHAT:kim@zemvik.example");

public Q_SLOTS:
    // Answers arrive as separate calls back to the viewer, not as return values: DB:PATH gets
    // setDBPath with a data path and CMD:GET gets the pending command.
    void dcopCommand(const QString &s)
    {
        commands << s;
        if (s == QLatin1String("DB:PATH")) {
            toViewer(QStringLiteral("setDBPath"), QStringLiteral("/home/u/.local/share/kzemvik/demo@zemvik.example"));
        } else if (s == QLatin1String("CMD:GET") && pending.size() > 1) {
            toViewer(QStringLiteral("dcopCommand"), pending);
            pending.clear();
        }
        Q_EMIT received();
    }

Q_SIGNALS:
    void received();

private:
    // Sends without waiting for a reply, as the real exchange does.
    void toViewer(const QString &method, const QString &argument)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(ViewerBus::serviceName(), ViewerBus::objectPath(), ViewerBus::interfaceName(), method);
        call << argument;
        m_bus.send(call);
    }
    QDBusConnection m_bus;
};

class ViewerBusTest : public QObject
{
    Q_OBJECT
private:
    static QDBusConnection clientBus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client-stand-in"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs before any check so the viewer's name and data lookups use the private home.
        usePrivateHome();
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
    }

    void parse_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("argument");
        using Kind = ViewerCommand::Incoming::Kind;
        QTest::newRow("quit") << QStringLiteral("QUIT") << int(Kind::Quit) << QString();
        // Only the exact upper-case form is known; a SEARCH:CHAT: without an id falls back to
        // Unknown.
        QTest::newRow("buddy's conversations") << QStringLiteral("SEARCH:CHAT:kim@zemvik.example") << int(Kind::SearchChat)
                                               << QStringLiteral("kim@zemvik.example");
        QTest::newRow("no id") << QStringLiteral("SEARCH:CHAT:") << int(Kind::Unknown) << QString();
        QTest::newRow("lower case") << QStringLiteral("quit") << int(Kind::Unknown) << QString();
        QTest::newRow("other") << QStringLiteral("MEMO:COUNT:3") << int(Kind::Unknown) << QString();
    }

    void parse()
    {
        QFETCH(QString, command);
        QFETCH(int, kind);
        QFETCH(QString, argument);
        const ViewerCommand::Incoming parsed = ViewerCommand::parse(command);
        QCOMPARE(int(parsed.kind), kind);
        QCOMPARE(parsed.argument, argument);
    }

    void commandsForTheClient()
    {
        QCOMPARE(ViewerCommand::memoCount(7), QStringLiteral("MEMO:COUNT:7"));
        // Commands are colon-separated fields: kind, box, action, uuid.
        QCOMPARE(ViewerCommand::memo(MessageSource::Inbox, ViewerCommand::MemoAction::ReplyAll, QStringLiteral("u-1")),
                 QStringLiteral("MEMO:INBOX:REPLYALL:u-1"));
        QCOMPARE(ViewerCommand::memo(MessageSource::Outbox, ViewerCommand::MemoAction::Forward, QStringLiteral("u-2")),
                 QStringLiteral("MEMO:OUTBOX:FORWARD:u-2"));
        QCOMPARE(ViewerCommand::memo(MessageSource::Inbox, ViewerCommand::MemoAction::View, QStringLiteral("u-3")), QStringLiteral("MEMO:INBOX:VIEW:u-3"));
        // The client has no view of a sent memo, and a uuid cannot carry a field separator.
        QCOMPARE(ViewerCommand::memo(MessageSource::Outbox, ViewerCommand::MemoAction::View, QStringLiteral("u-4")), QString());
        QCOMPARE(ViewerCommand::memo(MessageSource::Inbox, ViewerCommand::MemoAction::Reply, QStringLiteral("a:b")), QString());
        QCOMPARE(ViewerCommand::chat(QStringLiteral("c-1")), QStringLiteral("CHAT:c-1"));
    }

    void exchangeWithTheClient()
    {
        QDBusConnection client = clientBus();
        ClientStandIn standIn(client);
        QVERIFY(client.registerObject(QStringLiteral("/kzemvikdcop"), &standIn, QDBusConnection::ExportAllSlots));
        QVERIFY(client.registerService(QStringLiteral("org.kde.kzemvik")));

        ViewerBus viewer;
        QCOMPARE(viewer.registerOnBus(), ViewerBus::Registration::Registered);
        QVERIFY(viewer.clientAvailable());
        QSignalSpy path(&viewer, &ViewerBus::dataDirectoryReceived);
        QSignalSpy chat(&viewer, &ViewerBus::searchChatRequested);
        QSignalSpy quit(&viewer, &ViewerBus::quitRequested);

        // askClient() sends DB:PATH then CMD:GET; the replies come back over the bus, so each
        // check waits with QTRY for the event loop to deliver them.
        viewer.askClient();
        QTRY_COMPARE(standIn.commands, (QStringList{QStringLiteral("DB:PATH"), QStringLiteral("CMD:GET")}));
        QTRY_COMPARE(path.count(), 1);
        QCOMPARE(path.at(0).at(0).toString(), QStringLiteral("/home/u/.local/share/kzemvik/demo@zemvik.example"));
        QTRY_COMPARE(chat.count(), 1);
        QCOMPARE(chat.at(0).at(0).toString(), QStringLiteral("kim@zemvik.example"));

        QVERIFY(viewer.sendToClient(ViewerCommand::memoCount(2)));
        QTRY_COMPARE(standIn.commands.last(), QStringLiteral("MEMO:COUNT:2"));

        // The client side calls the viewer's dcopCommand with QUIT, as a real client would.
        QDBusMessage call =
            QDBusMessage::createMethodCall(ViewerBus::serviceName(), ViewerBus::objectPath(), ViewerBus::interfaceName(), QStringLiteral("dcopCommand"));
        call << QStringLiteral("QUIT");
        QVERIFY(client.send(call));
        QTRY_COMPARE(quit.count(), 1);

        // The client going away disables what needs it.
        QSignalSpy available(&viewer, &ViewerBus::clientAvailableChanged);
        // Dropping the client's service name must flip clientAvailable() to false and emit the
        // change exactly once.
        QVERIFY(client.unregisterService(QStringLiteral("org.kde.kzemvik")));
        QTRY_COMPARE(available.count(), 1);
        QVERIFY(!viewer.clientAvailable());
        // Unregistered so the object path is free for later tests using this connection.
        client.unregisterObject(QStringLiteral("/kzemvikdcop"));
    }

    void secondStartRaisesTheFirst()
    {
        ViewerBus first;
        QCOMPARE(first.registerOnBus(), ViewerBus::Registration::Registered);
        QSignalSpy activated(&first, &ViewerBus::activateRequested);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-viewer"));
        ViewerBus second(nullptr, other);
        // A second viewer on its own connection finds the service name taken and reports
        // AlreadyRunning.
        QCOMPARE(second.registerOnBus(), ViewerBus::Registration::AlreadyRunning);
        // Its activateRunning() call reaches the first viewer, which emits activateRequested once.
        QVERIFY(ViewerBus::activateRunning(other));
        QTRY_COMPARE(activated.count(), 1);
    }

#ifdef MESSAGEBOX_WITH_CLIENT
    void theClientFindsTheViewer()
    {
        // The client's own code: it looks for "/MessageBox*" objects under the viewer's name.
        QDBusConnection viewerConnection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("viewer-for-client"));
        ViewerBus viewer(nullptr, viewerConnection);
        QCOMPARE(viewer.registerOnBus(), ViewerBus::Registration::Registered);
        QSignalSpy quit(&viewer, &ViewerBus::quitRequested);
        QSignalSpy path(&viewer, &ViewerBus::dataDirectoryReceived);
        KZemvikDCOP client;
        QSignalSpy sent(&client, &KZemvikDCOP::viewerCallSent);
        // setDBPath and QUIT sent through the client's own code, which must reach the viewer and
        // fire the matching signals.
        QVERIFY(client.sendToViewer(QStringLiteral("setDBPath"), QStringLiteral("/data/demo")));
        QVERIFY(client.sendToViewer(QStringLiteral("dcopCommand"), QStringLiteral("QUIT")));
        QTRY_COMPARE(sent.count(), 2);
        QCOMPARE(sent.at(0).at(2).toInt(), 1);
        QTRY_COMPARE(quit.count(), 1);
        QTRY_COMPARE(path.count(), 1);
        QCOMPARE(path.at(0).at(0).toString(), QStringLiteral("/data/demo"));
    }
#endif
};

QTEST_GUILESS_MAIN(ViewerBusTest)
#include "viewerbustest.moc"
