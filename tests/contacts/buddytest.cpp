// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddy.h"
#include "commandline.h"
#include "mybuddylist.h"

#include <QTest>

#include <memory>

// Checks how Buddy::fromListLine turns a split LIST line into a Buddy, which lines it refuses,
// what a default Buddy holds, and the order MyBuddyList::sort gives.
class BuddyTest : public QObject
{
    Q_OBJECT
private:
    //! A buddy line with 19 fields; replace single fields to build cases.
    static QStringList listLine()
    {
        // After the split, index 4 holds the flag characters, 5 the login id, 6 the handle, 7 the
        // name, 8 the nick, 11 and 16 the eight-digit dates, 12 the kivra id, 13 the number, 15
        // the mavrelo id and 17 the Y/N flag. flags() and fields() overwrite fields by these
        // indexes.
        return CommandLine::split(
            QStringLiteral("LIST 12 0 3 1101 kim@zemvik.example 1001 Kim%20Minji Minnie%20K t9 t10 19990201 kv77 42 x mv@mavrelo.example 20240315 Y z"));
    }

private Q_SLOTS:
    void fromListLine()
    {
        // The caller owns the returned Buddy, so the unique_ptr deletes it when the test ends.
        std::unique_ptr<Buddy> buddy(Buddy::fromListLine(listLine()));
        QVERIFY(buddy);
        // No field of the line holds "F". A parsed buddy is expected to start as F, while a
        // default-constructed Buddy starts as X (see defaults).
        QCOMPARE(buddy->status, QStringLiteral("F"));
        QCOMPARE(buddy->loginId, QStringLiteral("kim@zemvik.example"));
        QCOMPARE(buddy->handle, QStringLiteral("1001"));
        // The %20 escapes in fields 7 and 8 are expected to come back as spaces.
        QCOMPARE(buddy->name, QStringLiteral("Kim Minji"));
        QCOMPARE(buddy->nick, QStringLiteral("Minnie K"));
        QCOMPARE(buddy->kivraId, QStringLiteral("kv77"));
        // Both the id and the key are read from field 12.
        QCOMPARE(buddy->kivraKey, QStringLiteral("kv77"));
        QVERIFY(!buddy->kivraNew);
        QCOMPARE(buddy->profile.text9, QStringLiteral("t9"));
        QCOMPARE(buddy->profile.text10, QStringLiteral("t10"));
        QCOMPARE(buddy->profile.date11, QDate(1999, 2, 1));
        // Field 13 is read as an integer, so "42" becomes 42.
        QCOMPARE(buddy->profile.number13, 42);
        QCOMPARE(buddy->profile.mavreloId, QStringLiteral("mv@mavrelo.example"));
        QCOMPARE(buddy->profile.date16, QDate(2024, 3, 15));
        QVERIFY(buddy->profile.flag17);
        // With flags 1101 the item id is empty. In flags_data only the row with the forward list
        // off and the reverse list on expects "0".
        QVERIFY(buddy->itemId().isEmpty());
    }

    void tooShort()
    {
        QStringList fields = listLine();
        // Dropping the last field leaves 18 of the 19 fields. That is already one too few, and the
        // result must be null, not a partly filled buddy.
        fields.removeLast();
        QCOMPARE(fields.size(), 18);
        QCOMPARE(Buddy::fromListLine(fields), nullptr);
        // An empty list must also give null.
        QCOMPARE(Buddy::fromListLine({}), nullptr);
    }

    // Each row gives a flags field and the list memberships it should produce. From the rows,
    // character 0 sets the forward list, character 1 the allow list and character 3 the reverse
    // list. Character 2 is ignored, and characters past the end count as off.
    void flags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("itemId");
        // In "1011", character 1 is 0, so the buddy is not on the allow list and therefore
        // blocked. Characters 0 and 3 are 1, so it is on the forward and reverse lists.
        QTest::newRow("1011 blocked") << QStringLiteral("1011") << true << false << true << QString();
        QTest::newRow("0001 request") << QStringLiteral("0001") << false << false << true << QStringLiteral("0");
        QTest::newRow("1100") << QStringLiteral("1100") << true << true << false << QString();
        QTest::newRow("char 2 unread") << QStringLiteral("0110") << false << true << false << QString();
        // With the single character "1", only the forward list is set. The missing characters 1 to
        // 3 read as off and cause no rejection.
        QTest::newRow("short flags") << QStringLiteral("1") << true << false << false << QString();
    }

    void flags()
    {
        QFETCH(QString, flags);
        QStringList fields = listLine();
        fields[4] = flags;
        std::unique_ptr<Buddy> buddy(Buddy::fromListLine(fields));
        QVERIFY(buddy);
        QTEST(buddy->onForwardList, "forward");
        QFETCH(bool, allow);
        QCOMPARE(buddy->onAllowList, allow);
        // blocked must always be the negation of onAllowList.
        QCOMPARE(buddy->blocked, !allow);
        QFETCH(bool, reverse);
        QCOMPARE(buddy->onReverseList, reverse);
        QFETCH(QString, itemId);
        QCOMPARE(buddy->itemId(), itemId);
    }

    // Each row overwrites one field, given by position, and states the nick, both dates and flag17
    // that should result. The columns not under test keep the values from listLine.
    void fields_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QDate>("date11");
        QTest::addColumn<QDate>("date16");
        QTest::addColumn<bool>("flag17");
        const QString n = QStringLiteral("Minnie K");
        const QDate d11(1999, 2, 1);
        const QDate d16(2024, 3, 15);
        // A nick of "%00" falls back to the name from field 7.
        QTest::newRow("nick %00 is the name") << 8 << QStringLiteral("%00") << QStringLiteral("Kim Minji") << d11 << d16 << true;
        QTest::newRow("nick with CR LF") << 8 << QStringLiteral("a%0Db%0Ac") << QStringLiteral("a\rb\nc") << d11 << d16 << true;
        // A date is expected only from exactly eight characters forming a real yyyyMMdd date.
        // Otherwise it is an invalid QDate, as for a month of 13 or for letters.
        QTest::newRow("date 7 chars") << 11 << QStringLiteral("1999020") << n << QDate() << d16 << true;
        QTest::newRow("date 9 chars") << 16 << QStringLiteral("202403150") << n << d11 << QDate() << true;
        QTest::newRow("date not a date") << 11 << QStringLiteral("19991340") << n << QDate() << d16 << true;
        QTest::newRow("date letters") << 16 << QStringLiteral("abcdefgh") << n << d11 << QDate() << true;
        // Only "N" is tested as false. The baseline "Y" gives true.
        QTest::newRow("flag N") << 17 << QStringLiteral("N") << n << d11 << d16 << false;
    }

    void fields()
    {
        QFETCH(int, position);
        QFETCH(QString, value);
        QStringList line = listLine();
        line[position] = value;
        std::unique_ptr<Buddy> buddy(Buddy::fromListLine(line));
        QVERIFY(buddy);
        QTEST(buddy->nick, "nick");
        QTEST(buddy->profile.date11, "date11");
        QTEST(buddy->profile.date16, "date16");
        QTEST(buddy->profile.flag17, "flag17");
    }

    // A default buddy has status "X", and that counts as online. Setting "F" makes it offline.
    void defaults()
    {
        Buddy buddy;
        QCOMPARE(buddy.status, QStringLiteral("X"));
        QVERIFY(buddy.isOnline());
        buddy.status = QStringLiteral("F");
        QVERIFY(!buddy.isOnline());
        QVERIFY(!buddy.mainPageState);
        QVERIFY(buddy.mainPageParam.isEmpty());
    }

    // The sort is descending by name. "beta" lands above "Charlie", which a case-insensitive
    // compare would reverse, so the expected order matches comparing the raw strings with capitals
    // before lowercase. The Hangul name sorts first.
    void sortsByNameDescending()
    {
        Buddy a, b, c, d;
        a.name = QStringLiteral("Alpha");
        b.name = QStringLiteral("beta");
        c.name = QStringLiteral("Charlie");
        d.name = QStringLiteral("가나");
        MyBuddyList list{&a, &c, &d, &b};
        list.sort();
        QCOMPARE(list, (MyBuddyList{&d, &b, &c, &a}));
        // "beta" sorts ahead of "Alpha" in the descending order, so compareItems gives a negative
        // value when its first argument belongs first.
        QVERIFY(MyBuddyList::compareItems(&b, &a) < 0);
        QCOMPARE(MyBuddyList::compareItems(&a, &a), 0);
    }
};

// Runs with a core application only, since nothing here needs widgets.
QTEST_GUILESS_MAIN(BuddyTest)
#include "buddytest.moc"
