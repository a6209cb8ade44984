// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "localserviceprocess.h"
#include "rawclient.h"

#include <QFile>
#include <QTest>

//! The service as the client and the end-to-end tests meet it: a separate program.
class LocalServiceProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsChangeTheStoredState();
    void commandErrors_data();
    void commandErrors();
    void groupSurvivesRestart();
    void botsAreOnline();
};

void LocalServiceProcessTest::commandsChangeTheStoredState()
{
    // Account and buddy commands run before start, so they change the stored data that the started
    // service then loads; on a failed start the service's error output becomes the test message.
    LocalServiceProcess service;
    QVERIFY(service.addAccount(QStringLiteral("dana@zemvik.example"), QStringLiteral("s3cret"), QStringLiteral("다나"), QStringLiteral("다나 짱")));
    QVERIFY(service.addBuddy(QStringLiteral("dana@zemvik.example"), QStringLiteral("demo@zemvik.example"), QStringLiteral("회사")));
    QVERIFY2(service.start(), qPrintable(service.errorOutput()));
    // Dispatch and relay must both have been given ports, while session is the one the clients
    // below connect to.
    QVERIFY(service.port(QStringLiteral("dispatch")) != 0);
    QVERIFY(service.port(QStringLiteral("relay")) != 0);

    RawClient dana;
    QVERIFY(dana.connectTo(service.host(QStringLiteral("session")), service.port(QStringLiteral("session"))));
    QVERIFY(dana.signInFully(QStringLiteral("dana@zemvik.example"), QStringLiteral("s3cret"), QString()));
    // Dana's only buddy is the demo user added above, so exactly one LIST frame is expected.
    const QList<RawClient::Frame> list = dana.framesOf(QStringLiteral("LIST"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().fields.at(4), QStringLiteral("1101"));
    QCOMPARE(list.first().fields.at(5), QStringLiteral("demo@zemvik.example"));
    bool inGroup = false;
    QString groupId;
    // GLST frames of eight fields name a group, with its ID in field 5 and its name in field 6,
    // and frames of seven fields carry a group ID in field 6. The ID comes from the first kind, so
    // a membership counts only if its group frame came earlier in the list.
    for (const RawClient::Frame &f : dana.framesOf(QStringLiteral("GLST"))) {
        if (f.fields.size() == 8 && f.fields.at(6) == QStringLiteral("회사")) {
            groupId = f.fields.at(5);
        }
        // The isEmpty check keeps a seven-field frame with an empty field 6 from matching before
        // any group has been seen.
        inGroup = inGroup || (f.fields.size() == 7 && f.fields.at(6) == groupId && !groupId.isEmpty());
    }
    QVERIFY(inGroup);

    // The demo user, loaded with the demo data, got Dana as well.
    RawClient demo;
    QVERIFY(demo.connectTo(service.host(QStringLiteral("session")), service.port(QStringLiteral("session"))));
    QVERIFY(demo.signInFully(QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234"), QString()));
    bool hasDana = false;
    for (const RawClient::Frame &f : demo.framesOf(QStringLiteral("LIST"))) {
        // value() instead of at(): a LIST frame with fewer than six fields gives an empty string
        // rather than failing.
        hasDana = hasDana || f.fields.value(5) == QLatin1String("dana@zemvik.example");
    }
    QVERIFY(hasDana);

    // Only digests are kept.
    QFile db(service.dataDirectory() + QStringLiteral("/service.db"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    const QByteArray bytes = db.readAll();
    QVERIFY(!bytes.contains("s3cret"));
    QVERIFY(!bytes.contains("demo1234"));
}

void LocalServiceProcessTest::commandErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row must make the command fail: the demo account already exists, "nodomain" has no @,
    // the name argument is left off, the buddy has no account, or the command name is unknown.
    QTest::newRow("duplicate ID") << QStringList{QStringLiteral("add-account"),
                                                 QStringLiteral("demo@zemvik.example"),
                                                 QStringLiteral("x"),
                                                 QStringLiteral("이름")};
    QTest::newRow("not an ID") << QStringList{QStringLiteral("add-account"), QStringLiteral("nodomain"), QStringLiteral("x"), QStringLiteral("이름")};
    QTest::newRow("missing name") << QStringList{QStringLiteral("add-account"), QStringLiteral("e@zemvik.example"), QStringLiteral("x")};
    QTest::newRow("unknown buddy") << QStringList{QStringLiteral("add-buddy"), QStringLiteral("demo@zemvik.example"), QStringLiteral("ghost@zemvik.example")};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("remove-everything")};
}

void LocalServiceProcessTest::commandErrors()
{
    QFETCH(QStringList, arguments);
    LocalServiceProcess service;
    QString output;
    // runCommand returns false and writes the diagnostic into output, which must carry the
    // zemvik-localservice: prefix.
    QVERIFY(!service.runCommand(arguments, &output));
    QVERIFY2(output.contains(QLatin1String("zemvik-localservice:")), qPrintable(output));
}

void LocalServiceProcessTest::groupSurvivesRestart()
{
    LocalServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorOutput()));
    {
        RawClient demo;
        QVERIFY(demo.connectTo(service.host(QStringLiteral("session")), service.port(QStringLiteral("session"))));
        QVERIFY(demo.signInFully(QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
        demo.send("ADDG 5 1 Beta\r\n");
        // An ADDG answer with the same transaction number 5 means the service accepted the group.
        QVERIFY(demo.waitFor(QStringLiteral("ADDG 5 ")));
    }
    QVERIFY2(service.restart(), qPrintable(service.errorOutput()));
    RawClient demo;
    QVERIFY(demo.connectTo(service.host(QStringLiteral("session")), service.port(QStringLiteral("session"))));
    QVERIFY(demo.signInFully(QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
    bool found = false;
    for (const RawClient::Frame &f : demo.framesOf(QStringLiteral("GLST"))) {
        // An eight-field GLST frame named Beta is the group added before the restart.
        found = found || (f.fields.size() == 8 && f.fields.at(6) == QLatin1String("Beta"));
    }
    QVERIFY(found);
}

void LocalServiceProcessTest::botsAreOnline()
{
    LocalServiceProcess service;
    service.setBots(true);
    QVERIFY2(service.start(), qPrintable(service.errorOutput()));
    RawClient demo;
    QVERIFY(demo.connectTo(service.host(QStringLiteral("session")), service.port(QStringLiteral("session"))));
    QVERIFY(demo.signInFully(QStringLiteral("demo@zemvik.example"), QStringLiteral("demo1234")));
    QStringList online;
    // Field 2 of each INFY frame is collected, and value() yields an empty string for a shorter
    // frame.
    for (const RawClient::Frame &f : demo.framesOf(QStringLiteral("INFY"))) {
        online << f.fields.value(2);
    }
    // On failure the message lists every ID that was seen online.
    QVERIFY2(online.contains(QLatin1String("haeun@zemvik.example")), qPrintable(online.join(QLatin1Char(' '))));
    // The members of "동창" are never scripted: that group has nobody online.
    QVERIFY(!online.contains(QLatin1String("dohyun@zemvik.example")));
    QVERIFY(!online.contains(QLatin1String("sora@zemvik.example")));
}

// The tests run under a QCoreApplication without a GUI, and the moc output for the Q_OBJECT class
// is included below.
QTEST_GUILESS_MAIN(LocalServiceProcessTest)
#include "localserviceprocesstest.moc"
