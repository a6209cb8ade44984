// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "localserviceprocess.h"
#include "wirescript.h"

#include <QTest>

//! The local service checked line by line against recorded exchanges (tests/data/wire/), read
//! off plain sockets: the service shares its line code with the client, these tests share nothing.
class WireFixtureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exchanges_data()
    {
        // Each row names one recorded exchange file in the wire data directory.
        QTest::addColumn<QString>("fixture");
        QTest::newRow("sign-in, group and buddy lists") << QStringLiteral("signin.wire");
        QTest::newRow("presence changes") << QStringLiteral("presence.wire");
        QTest::newRow("client-to-client routing") << QStringLiteral("ctoc.wire");
        QTest::newRow("switchboard conversation") << QStringLiteral("switchboard.wire");
    }

    void exchanges()
    {
        QFETCH(QString, fixture);
        LocalServiceProcess service;
        // Accounts and the buddy link are set up before start(). The last argument of Alice's
        // account and of addBuddy are extra texts the recordings expect.
        QVERIFY(service.addAccount(QStringLiteral("alice@zemvik.example"), QStringLiteral("pw"), QStringLiteral("앨리스"), QStringLiteral("앨리")));
        QVERIFY(service.addAccount(QStringLiteral("bob@zemvik.example"), QStringLiteral("pw"), QStringLiteral("밥")));
        QVERIFY(service.addBuddy(QStringLiteral("alice@zemvik.example"), QStringLiteral("bob@zemvik.example"), QStringLiteral("친구")));
        // If start fails, the process's error output is shown.
        QVERIFY2(service.start(), qPrintable(service.errorOutput()));

        WireScript script;
        // These variables let the fixtures refer to the running service's addresses and ports
        // instead of fixed values.
        script.setVariable(QStringLiteral("dispatch"), service.dispatch());
        script.setVariable(QStringLiteral("session"), service.session());
        script.setVariable(QStringLiteral("session_host"), service.host(QStringLiteral("session")).toString());
        script.setVariable(QStringLiteral("session_port"), QString::number(service.port(QStringLiteral("session"))));
        // run() reads the fixture file and replays it, and error() tells which exchange went
        // wrong.
        QVERIFY2(script.run(QStringLiteral(KZEMVIK_TEST_DATA_DIR "/wire/") + fixture), qPrintable(script.error()));
    }
};

QTEST_GUILESS_MAIN(WireFixtureTest)
#include "wirefixturetest.moc"
