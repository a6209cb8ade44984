// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "networkwindow.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QTest>

// Each test builds its own window; every log line starts with a timestamp in parentheses, and
// arrows mark the direction: --> outgoing, <-- incoming.
class NetworkWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outgoingLineWithoutLineEnd()
    {
        NetworkWindow window;
        // The trailing CRLF is not kept in the log entry.
        window.addOutgoingServerMessage(QStringLiteral("PING 3 <x>\r\n"));
        const QStringList lines = window.logText().split(QLatin1Char('\n'));
        // Two lines: the entry written at startup, then this message.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QLatin1String(") kzemvik started.")));
        // The timestamp has the form (yyyy-MM-dd hh:mm:ss), followed by the arrow and the message.
        const QRegularExpression entry(QStringLiteral("^\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) --> PING 3 <x>$"));
        QVERIFY2(entry.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    }

    void uncheckingIncomingStopsNewEntries()
    {
        NetworkWindow window;
        window.addIncomingServerMessage(QStringLiteral("INFY 0 a O\r\n"));
        // Unchecking showIncoming stops new incoming entries only; the earlier incoming line
        // stays, and outgoing lines are still logged.
        window.findChild<QCheckBox *>(QStringLiteral("showIncoming"))->setChecked(false);
        window.addIncomingServerMessage(QStringLiteral("INFY 0 b O\r\n"));
        window.addOutgoingServerMessage(QStringLiteral("ONST 4 O 0 %00 1\r\n"));
        const QString log = window.logText();
        QVERIFY(log.contains(QLatin1String("<-- INFY 0 a O")));
        QVERIFY(!log.contains(QLatin1String("INFY 0 b O")));
        QVERIFY(log.contains(QLatin1String("--> ONST 4 O 0 %00 1")));
    }

    // Each row pairs a line with its expected output: the secret token is replaced by eight
    // asterisks and everything else, the CRLF included, stays. The token's position differs by
    // command: field 3 of an LSIN request, field 7 of an LSIN answer, the key after an LF inside
    // CTOC, or inside braces in chat entries. Rows without a key (RESS and REFR requests, REQC
    // NEW, ENTR OK) come back unchanged.
    void secretsMasked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("masked");
        QTest::newRow("sign-in digest") << QStringLiteral("LSIN 3 kim@zemvik.example 0123456789abcdef0123456789abcdef MD5 3.871 UTF8\r\n")
                                        << QStringLiteral("LSIN 3 kim@zemvik.example ******** MD5 3.871 UTF8\r\n");
        QTest::newRow("sign-in answer ticket") << QStringLiteral("LSIN 3 100 Kim %00 a b TICKET123 %00 0 c d N e kim mv Y N\r\n")
                                               << QStringLiteral("LSIN 3 100 Kim %00 a b ******** %00 0 c d N e kim mv Y N\r\n");
        QTest::newRow("new ticket") << QStringLiteral("TICK 0 T2\r\n") << QStringLiteral("TICK 0 ********\r\n");
        QTest::newRow("proxy password") << QStringLiteral("AUTH user proxypw\r\n") << QStringLiteral("AUTH user ********\r\n");
        QTest::newRow("plain") << QStringLiteral("GLST 5 0\r\n") << QStringLiteral("GLST 5 0\r\n");
        QTest::newRow("switchboard answer") << QStringLiteral("RESS 7 127.0.0.1 5005 9f8e7d6c\r\n") << QStringLiteral("RESS 7 127.0.0.1 5005 ********\r\n");
        QTest::newRow("switchboard request") << QStringLiteral("RESS 7\r\n") << QStringLiteral("RESS 7\r\n");
        QTest::newRow("entry in a chat window") << QStringLiteral("[ Chat ] {ENTR 1 kim@zemvik.example 별명 김 9f8e7d6c UTF8 P}")
                                                << QStringLiteral("[ Chat ] {ENTR 1 kim@zemvik.example 별명 김 ******** UTF8 P}");
        QTest::newRow("entry answered") << QStringLiteral("[ Chat ] {ENTR 1 OK}") << QStringLiteral("[ Chat ] {ENTR 1 OK}");
        QTest::newRow("invitation received") << QStringLiteral("CTOC 0 lee@zemvik.example 41\nINVT lee@zemvik.example 127.0.0.1 5005 9f8e7d6c")
                                             << QStringLiteral("CTOC 0 lee@zemvik.example 41\nINVT lee@zemvik.example 127.0.0.1 5005 ********");
        QTest::newRow("invitation sent") << QStringLiteral("CTOC 9 lee@zemvik.example N 41\r\nINVT kim@zemvik.example 127.0.0.1 5005 9f8e7d6c")
                                         << QStringLiteral("CTOC 9 lee@zemvik.example N 41\r\nINVT kim@zemvik.example 127.0.0.1 5005 ********");
        QTest::newRow("invitation refused") << QStringLiteral("CTOC 9 lee@zemvik.example N 29\r\nINCK kim@zemvik.example 9f8e7d6c")
                                            << QStringLiteral("CTOC 9 lee@zemvik.example N 29\r\nINCK kim@zemvik.example ********");
        QTest::newRow("relay answer") << QStringLiteral("REFR 8 127.0.0.1 40123 5a4b3c2d1e\r\n") << QStringLiteral("REFR 8 127.0.0.1 40123 ********\r\n");
        QTest::newRow("relay request") << QStringLiteral("REFR 8 lee@zemvik.example\r\n") << QStringLiteral("REFR 8 lee@zemvik.example\r\n");
        QTest::newRow("relay named to the peer") << QStringLiteral("CTOC 10 lee@zemvik.example N 44\r\nREQC FR 127.0.0.1:40123 77aa 5a4b3c2d1e")
                                                 << QStringLiteral("CTOC 10 lee@zemvik.example N 44\r\nREQC FR 127.0.0.1:40123 77aa ********");
        QTest::newRow("direct offer") << QStringLiteral("CTOC 10 lee@zemvik.example N 30\r\nREQC NEW 127.0.0.1:5004 77aa")
                                      << QStringLiteral("CTOC 10 lee@zemvik.example N 30\r\nREQC NEW 127.0.0.1:5004 77aa");
    }

    void secretsMasked()
    {
        QFETCH(QString, line);
        QFETCH(QString, masked);
        // The second argument is the proxy password, masked wherever it appears, as in the AUTH
        // row.
        QCOMPARE(NetworkWindow::maskSecrets(line, QStringLiteral("proxypw")), masked);
    }

    void capacityDropsOldLines()
    {
        NetworkWindow window;
        // Capacity is 3; the startup line plus five entries makes six, so only "2", "3" and "4"
        // remain.
        window.setLogCapacity(3);
        for (int i = 0; i < 5; ++i) {
            window.addLogEntry(0, QString::number(i));
        }
        const QStringList lines = window.logText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QLatin1String(") 4")));
    }
};

// Runs each test slot, once per _data row where there is one.
QTEST_MAIN(NetworkWindowTest)

#include "networkwindowtest.moc"
