// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "retrybackoff.h"

#include <QSet>
#include <QTest>

class RetryBackoffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a zero-based attempt and the wait expected for it: 3000 doubled per attempt
    // and capped at 60000. For example, attempt 4 gives 3000 × 2⁴ = 48000, while attempt 5 would
    // give 96000 and is held at 60000.
    void growsToAMinute_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("nominal");
        QTest::newRow("first") << 0 << 3000;
        QTest::newRow("second") << 1 << 6000;
        QTest::newRow("third") << 2 << 12000;
        QTest::newRow("fifth") << 4 << 48000;
        QTest::newRow("sixth is capped") << 5 << 60000;
        QTest::newRow("much later") << 40 << 60000;
    }

    void growsToAMinute()
    {
        QFETCH(int, attempt);
        QFETCH(int, nominal);
        // Many rounds: the random part stays within its bounds every time.
        for (int round = 0; round < 50; ++round) {
            RetryBackoff backoff;
            int wait = 0;
            // The attempt number is zero-based, so next() is called attempt + 1 times and only the
            // last result is checked; attempts() must count every one of those calls.
            for (int i = 0; i <= attempt; ++i) {
                wait = backoff.next();
            }
            QVERIFY2(wait <= nominal, qPrintable(QString::number(wait)));
            // The first wait must equal the nominal value exactly. Later waits may fall up to
            // JitterPercent below nominal but never above it, e.g. 12000 × (100 − JitterPercent) /
            // 100 for the third.
            QVERIFY2(wait >= (attempt == 0 ? nominal : nominal * (100 - RetryBackoff::JitterPercent) / 100), qPrintable(QString::number(wait)));
            QCOMPARE(backoff.attempts(), attempt + 1);
        }
    }

    // The first wait is skipped because it carries no jitter. Twenty fresh objects each take their
    // second wait, and at least two different values must turn up among them.
    void clientsDroppedTogetherSpreadOut()
    {
        QSet<int> waits;
        for (int i = 0; i < 20; ++i) {
            RetryBackoff backoff;
            backoff.next();
            waits.insert(backoff.next());
        }
        QVERIFY(waits.size() > 1);
    }

    void resetStartsAgain()
    {
        // The base is 50 and the cap is 400. After reset() the first wait is exactly the base
        // again, and ten more calls never pass the cap.
        RetryBackoff backoff(50, 400);
        backoff.next();
        backoff.next();
        backoff.next();
        backoff.reset();
        QCOMPARE(backoff.attempts(), 0);
        QCOMPARE(backoff.next(), 50);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(backoff.next() <= 400);
        }
    }
};

QTEST_GUILESS_MAIN(RetryBackoffTest)

#include "retrybackofftest.moc"
