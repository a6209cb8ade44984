// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "sendfileinfo.h"
#include "peerlink.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class SendFileInfoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The offer constructor takes a path and a size and leaves cookie, chunk count, flags and link
    // empty. The relay constructor takes a cookie and a key and leaves path and size empty.
    void constructors()
    {
        SendFileInfo offer(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("/tmp/a.txt"), 1234);
        QCOMPARE(offer.filePath, QStringLiteral("/tmp/a.txt"));
        QCOMPARE(offer.fileSize, 1234u);
        QVERIFY(offer.cookie.isEmpty());
        QCOMPARE(offer.chunkCount, 0);
        QVERIFY(!offer.connected && !offer.cancelled && !offer.relayRequested);
        QVERIFY(!offer.link);

        SendFileInfo relay(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("cookie1"), QStringLiteral("key1"));
        QCOMPARE(relay.cookie, QStringLiteral("cookie1"));
        QCOMPARE(relay.relayKey, QStringLiteral("key1"));
        QVERIFY(relay.filePath.isEmpty());
        QCOMPARE(relay.fileSize, 0u);
    }

    // The rows cover a small file, sizes near the 32-bit limit, an empty file and bytes past the
    // end. For almost all of 4 GiB, 4294967294 × 100 / 4294967295 truncates to 99 rather than
    // rounding up to 100. An empty file reads 0 until its state is Finished and 100 after, and an
    // overshoot is clamped to 100.
    void percent_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter") << 1000u << qint64(250) << false << 25;
        // bytes × 100 does not fit 32 bits here.
        QTest::newRow("half of 3 GiB") << 3221225472u << qint64(1610612736) << false << 50;
        QTest::newRow("almost all of 4 GiB") << 4294967295u << qint64(4294967294) << false << 99;
        QTest::newRow("empty, waiting") << 0u << qint64(0) << false << 0;
        QTest::newRow("empty, finished") << 0u << qint64(0) << true << 100;
        QTest::newRow("beyond the end") << 10u << qint64(20) << false << 100;
    }

    void percent()
    {
        QFETCH(quint32, size);
        QFETCH(qint64, done);
        QFETCH(bool, finished);
        QFETCH(int, percent);
        SendFileInfo info(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f"), size);
        info.bytesDone = done;
        // Only the empty-file row sets Finished; with a size of 0, the state alone decides between
        // 0 and 100.
        if (finished) {
            info.state = SendFileInfo::State::Finished;
        }
        QCOMPARE(info.percent(), percent);
    }

    // timer() creates its QTimer lazily: no child timer exists before the first call. That call
    // makes a single-shot child named "timer" with a 5000 interval, and every later call returns
    // the same object.
    void timerCreatedOnFirstUse()
    {
        SendFileInfo info(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f"), 1);
        QVERIFY(!info.findChild<QTimer *>());
        QTimer *timer = info.timer();
        QCOMPARE(info.timer(), timer);
        QCOMPARE(timer->objectName(), QStringLiteral("timer"));
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 5000);
        QCOMPARE(info.findChild<QTimer *>(QStringLiteral("timer")), timer);
    }

    void timeoutEmitsItself()
    {
        SendFileInfo info(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f"), 1);
        QSignalSpy spy(&info, &SendFileInfo::P2PTimeout);
        info.timer()->start(10); // the real wait is 5 s; only its wiring is under test
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
        // The timeout signal carries the emitting info itself. Being single-shot, the timer is no
        // longer active once it has fired.
        QCOMPARE(spy.at(0).at(0).value<SendFileInfo *>(), &info);
        QVERIFY(!info.timer()->isActive());
    }
};

QTEST_GUILESS_MAIN(SendFileInfoTest)
#include "sendfileinfotest.moc"
