// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "status.h"
#include "pics.h"

#include <QSet>
#include <QTest>

// Checks the table of six presence states: every state is found by its number and by its letter,
// with its labels, action name and pictures. Unknown letters, blocked contacts and out-of-range
// numbers are checked too.
class StatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void table_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("headerIcon");
        QTest::addColumn<QString>("listIcon");
        QTest::addColumn<QString>("trayIcon");
        // clang-format off
        QTest::newRow("online") << 0 << "O" << "온라인" << "online_status" << "bi.bmp" << "main_list_state_online.png" << "main_list_state_online";
        // Each row holds a state's number, its letter, its menu label, its action name, its
        // header, list and tray pictures.
        QTest::newRow("away") << 1 << "A" << "자리 비움" << "away_status" << "bi3.bmp" << "main_list_state_vacant.png" << "main_list_state_vacant";
        QTest::newRow("busy") << 2 << "B" << "다른 용무 중" << "busy_status" << "bi2.bmp" << "main_list_state_otherbusiness.png"
                              << "main_list_state_otherbusiness";
        QTest::newRow("phone") << 3 << "P"
                               << "통화 중"
                               << "onthephone_status"
                               << "bi5.bmp"
                               << "main_list_state_onphone.png"
                               << "main_list_state_onphone";
        QTest::newRow("meeting") << 4 << "M" << "회의 중" << "meeting_status" << "bi6.bmp" << "main_list_state_meeting.png" << "main_list_state_meeting";
        QTest::newRow("offline") << 5 << "F" << "오프라인 표시" << "offline_status" << "bi4.bmp" << "main_list_state_offline.png" << "main_list_state_offline";
        // clang-format on
    }

    // byLetter must return the same pointer as byNumber, so there is one entry per state. The
    // header label is the menu label in parentheses, for example "(온라인)". Only "F" counts as
    // offline.
    void table()
    {
        QFETCH(int, number);
        QFETCH(QString, letter);
        QFETCH(QString, label);
        const Status::Entry *entry = Status::byNumber(number);
        QVERIFY(entry);
        QCOMPARE(Status::byLetter(letter), entry);
        QCOMPARE(Status::numberOf(letter), number);
        QCOMPARE(Status::letterOf(number), letter);
        QCOMPARE(entry->menuLabel, label);
        QCOMPARE(entry->headerLabel, QLatin1Char('(') + label + QLatin1Char(')'));
        QTEST(entry->actionName, "action");
        QTEST(entry->headerIcon, "headerIcon");
        QTEST(Status::listIcon(letter), "listIcon");
        QTEST(Status::trayIcon(letter), "trayIcon");
        QCOMPARE(Status::isOnline(letter), letter != QLatin1String("F"));
    }

    // Letters are matched exactly: case matters, so "o" is unknown, and an empty string or two
    // letters match nothing.
    void unknown_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::newRow("X") << "X";
        QTest::newRow("lower o") << "o";
        QTest::newRow("empty") << "";
        QTest::newRow("two letters") << "OA";
    }

    void unknown()
    {
        QFETCH(QString, letter);
        QCOMPARE(Status::byLetter(letter), nullptr);
        QCOMPARE(Status::numberOf(letter), -1);
        // An unknown letter gets the offline pictures but still counts as online.
        QCOMPARE(Status::listIcon(letter), QStringLiteral("main_list_state_offline.png"));
        QCOMPARE(Status::trayIcon(letter), QStringLiteral("main_list_state_offline"));
        QVERIFY(Status::isOnline(letter));
    }

    void blocked_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("icon");
        QTest::newRow("F") << "F"
                           << "main_list_state_cut_offline.png";
        QTest::newRow("O") << "O"
                           << "main_list_state_cut_online.png";
        QTest::newRow("P") << "P"
                           << "main_list_state_cut_online.png";
        QTest::newRow("X") << "X"
                           << "main_list_state_cut_online.png";
    }

    // With the blocked flag, "F" gets the blocked offline picture, and every other letter, even
    // the unknown "X", gets the blocked online picture.
    void blocked()
    {
        QFETCH(QString, letter);
        QTEST(Status::listIcon(letter, true), "icon");
    }

    // No two states may share a picture, and every picture must resolve through Pics::path. Menu
    // pictures are stored without an extension, and tray pictures are found under "tray/".
    void eachStateHasOnePictureOfItsOwn()
    {
        QSet<QString> header, list, tray, menu;
        for (int i = 0; i < Status::Count; ++i) {
            const Status::Entry *entry = Status::byNumber(i);
            const QString letter = entry->letter;
            header.insert(entry->headerIcon);
            list.insert(Status::listIcon(letter));
            tray.insert(Status::trayIcon(letter));
            menu.insert(entry->menuIcon);
            // The tray draws the list's picture on its bubble, under the same name.
            QCOMPARE(Status::trayIcon(letter) + QStringLiteral(".png"), Status::listIcon(letter));
            for (const QString &picture : QStringList{entry->headerIcon,
                                                      Status::listIcon(letter),
                                                      entry->menuIcon + QStringLiteral(".png"),
                                                      QStringLiteral("tray/") + Status::trayIcon(letter) + QStringLiteral(".png")}) {
                QVERIFY2(!Pics::path(picture).isEmpty(), qPrintable(picture));
            }
        }
        // Since a set drops duplicates, sizes equal to Count prove that the pictures are distinct.
        QCOMPARE(header.size(), int(Status::Count));
        QCOMPARE(list.size(), int(Status::Count));
        QCOMPARE(tray.size(), int(Status::Count));
        QCOMPARE(menu.size(), int(Status::Count));
    }

    // Numbers are valid only from 0 to 5. An unknown number gives letter "F", the offline state,
    // while an unknown letter counts as online.
    void outOfRange()
    {
        QCOMPARE(Status::byNumber(-1), nullptr);
        QCOMPARE(Status::byNumber(6), nullptr);
        QCOMPARE(Status::letterOf(9), QStringLiteral("F"));
    }
};

// No GUI application is created; the table and Pics::path work without one.
QTEST_GUILESS_MAIN(StatusTest)
#include "statustest.moc"
