// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "autoaway.h"
#include "fakeidlesource.h"
#include "status.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
// Drives AutoAway through a FakeIdleSource and checks, with signal spies, when it reports the user
// away and back. Each test builds a fresh source and AutoAway, calls setSettings and
// setChosenStatus, then feeds idle time, input, wake-ups or stray signals through the source. It
// then compares the wentAway and cameBack counts, isAway and the idle span the source was asked to
// watch. s_minute is one minute in milliseconds, the unit of watchedMsec and passIdle.
constexpr int s_minute = 60 * 1000;
}

class AutoAwayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs the minutes setting with the idle span in milliseconds the source must be
    // asked to watch. 10 minutes gives 600000. Zero and negative values both give 5000. 525600
    // minutes (a year) must be capped at a week, 604800000 msec, which still fits in an int.
    void awayAfterTheMinutesAndBackOnInput_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("watchedMsec");
        QTest::newRow("10 minutes") << 10 << 10 * s_minute;
        QTest::newRow("1 minute") << 1 << s_minute;
        QTest::newRow("0 minutes waits for the first few seconds") << 0 << 5000;
        QTest::newRow("negative as 0") << -3 << 5000;
        QTest::newRow("a year is capped at a week") << 365 * 24 * 60 << 7 * 24 * 60 * s_minute;
    }

    void awayAfterTheMinutesAndBackOnInput()
    {
        QFETCH(int, minutes);
        QFETCH(int, watchedMsec);
        FakeIdleSource source;
        AutoAway away(&source);
        QSignalSpy wentAway(&away, &AutoAway::wentAway);
        QSignalSpy cameBack(&away, &AutoAway::cameBack);
        away.setSettings(true, minutes);
        away.setChosenStatus(Status::Online);
        // The watch must already hold the mapped span after these two calls, before any idle time
        // has passed.
        QCOMPARE(source.watchedMsec(), watchedMsec);

        // One millisecond short of the span must not trigger, and the next millisecond must. Idle
        // time equal to watchedMsec therefore counts as away.
        source.passIdle(watchedMsec - 1);
        QCOMPARE(wentAway.count(), 0);
        source.passIdle(1);
        QCOMPARE(wentAway.count(), 1);
        QVERIFY(away.isAway());
        // Being shown away leaves the recorded choice at Online.
        QCOMPARE(away.chosenStatus(), int(Status::Online));
        // Idle longer changes nothing more.
        source.passIdle(watchedMsec);
        QCOMPARE(wentAway.count(), 1);

        // Input while away emits cameBack once and clears isAway.
        source.userInput();
        QCOMPARE(cameBack.count(), 1);
        QVERIFY(!away.isAway());
        // Watched again for the next time.
        QCOMPARE(source.watchedMsec(), watchedMsec);
        source.passIdle(watchedMsec);
        QCOMPARE(wentAway.count(), 2);
    }

    // Every row is a status other than Online.
    void onlyAnOnlineUserGoesAway_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("away") << int(Status::Away);
        QTest::newRow("busy") << int(Status::Busy);
        QTest::newRow("on the phone") << int(Status::OnThePhone);
        QTest::newRow("meeting") << int(Status::Meeting);
        QTest::newRow("appear offline") << int(Status::Offline);
    }

    void onlyAnOnlineUserGoesAway()
    {
        QFETCH(int, status);
        FakeIdleSource source;
        AutoAway away(&source);
        QSignalSpy wentAway(&away, &AutoAway::wentAway);
        QSignalSpy cameBack(&away, &AutoAway::cameBack);
        away.setSettings(true, 10);
        away.setChosenStatus(status);
        // -1 is how the fake reports that no idle span is watched; with a non-Online choice
        // nothing is armed.
        QCOMPARE(source.watchedMsec(), -1);
        // Whatever the desktop reports (a sleep, a clock jump), the user's choice stands.
        source.spuriousSignals();
        // An hour of idle and then input must emit neither signal and must leave the chosen status
        // as it was.
        source.passIdle(60 * s_minute);
        source.userInput();
        QCOMPARE(wentAway.count(), 0);
        QCOMPARE(cameBack.count(), 0);
        QCOMPARE(away.chosenStatus(), status);
    }

    // The user is shown away, then picks Busy. That clears isAway without emitting cameBack, and
    // later input or stray signals must not turn them Online.
    void aChoiceWhileAwayIsNotUndone()
    {
        FakeIdleSource source;
        AutoAway away(&source);
        QSignalSpy cameBack(&away, &AutoAway::cameBack);
        away.setSettings(true, 10);
        away.setChosenStatus(Status::Online);
        source.passIdle(10 * s_minute);
        QVERIFY(away.isAway());
        // Picked busy from the tray while shown away: input later must not make them online.
        away.setChosenStatus(Status::Busy);
        QVERIFY(!away.isAway());
        source.userInput();
        source.spuriousSignals();
        QCOMPARE(cameBack.count(), 0);
        QCOMPARE(away.chosenStatus(), int(Status::Busy));
    }

    void wakingUpChangesNobody()
    {
        FakeIdleSource source;
        AutoAway away(&source);
        QSignalSpy wentAway(&away, &AutoAway::wentAway);
        QSignalSpy cameBack(&away, &AutoAway::cameBack);
        away.setSettings(true, 10);
        away.setChosenStatus(Status::Online);
        // Resume after a sleep or a clock jump: activity, but nothing of ours to undo.
        source.wakeUp();
        QCOMPARE(cameBack.count(), 0);
        QCOMPARE(wentAway.count(), 0);
        QCOMPARE(source.watchedMsec(), 10 * s_minute);
    }

    // Switching off while away emits cameBack at once, drops the watch to -1 and stops catching
    // activity.
    void turningItOffShowsTheUserBack()
    {
        FakeIdleSource source;
        AutoAway away(&source);
        QSignalSpy cameBack(&away, &AutoAway::cameBack);
        away.setSettings(true, 5);
        away.setChosenStatus(Status::Online);
        source.passIdle(5 * s_minute);
        QVERIFY(away.isAway());
        away.setSettings(false, 5);
        QCOMPARE(cameBack.count(), 1);
        QCOMPARE(source.watchedMsec(), -1);
        QVERIFY(!source.isCatchingActivity());
        // Off: nothing is watched or reported.
        source.passIdle(60 * s_minute);
        QVERIFY(!away.isAway());
    }

    // A settings change rearms the watch at once: from unwatched to 600000 msec, then straight to
    // 180000 msec without waiting for the old span to run out.
    void newMinutesApplyAtOnce()
    {
        FakeIdleSource source;
        AutoAway away(&source);
        away.setChosenStatus(Status::Online);
        QCOMPARE(source.watchedMsec(), -1); // off by default
        away.setSettings(true, 10);
        QCOMPARE(source.watchedMsec(), 10 * s_minute);
        away.setSettings(true, 3);
        QCOMPARE(source.watchedMsec(), 3 * s_minute);
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(AutoAwayTest)

#include "autoawaytest.moc"
