// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddylist.h"
#include "buddy.h"

#include <QPointer>
#include <QTest>

// Exercises BuddyList as an ordered, non-owning collection of Buddy pointers that can be looked up
// by handle, login ID, kivraId and kivraKey. makeBuddy builds heap buddies that the tests append.
// The list keeps them in append order and answers each lookup with the first match. It frees them
// only through deleteAll; remove and clear leave them alive, which QPointer observes. The tests
// also show that editing a buddy's key fields needs reindex before lookups see the new value, and
// that deleting a buddy elsewhere drops every entry of it from the list.
class BuddyListTest : public QObject
{
    Q_OBJECT
private:
    // Sets kivraId and kivraKey to the same string, so one value matches both lookups. The caller
    // owns the result until a list's deleteAll frees it.
    static Buddy *makeBuddy(const QString &loginId, const QString &handle, const QString &kivra = QString())
    {
        auto *buddy = new Buddy();
        buddy->loginId = loginId;
        buddy->handle = handle;
        buddy->kivraId = kivra;
        buddy->kivraKey = kivra;
        return buddy;
    }

private Q_SLOTS:
    // A copy of a's keys is appended last, so each lookup for those keys must answer a, the
    // earliest entry. Lookups are exact, so the capitalized login ID finds nothing.
    void findsFirstMatch()
    {
        BuddyList list;
        Buddy *a = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"), QStringLiteral("ka"));
        Buddy *b = makeBuddy(QStringLiteral("b@x"), QStringLiteral("2"), QStringLiteral("kb"));
        Buddy *dupe = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"), QStringLiteral("ka"));
        list.append(a);
        list.append(b);
        list.append(dupe);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.findByHandle(QStringLiteral("1")), a);
        QCOMPARE(list.findByLoginId(QStringLiteral("b@x")), b);
        QCOMPARE(list.findByKivraId(QStringLiteral("ka")), a);
        QCOMPARE(list.findByKivraKey(QStringLiteral("kb")), b);
        QCOMPARE(list.findByHandle(QStringLiteral("9")), nullptr);
        QCOMPARE(list.findByLoginId(QStringLiteral("A@X")), nullptr);

        // Removing the first match exposes the next one.
        QVERIFY(list.remove(a));
        // A second remove of the same pointer reports false, since no entry of it is left.
        QVERIFY(!list.remove(a));
        QCOMPARE(list.findByHandle(QStringLiteral("1")), dupe);
        QCOMPARE(list.findByLoginId(QStringLiteral("a@x")), dupe);
        QVERIFY(!list.contains(a));
        // a was removed from the list, so deleteAll will not free it, and it is deleted here by
        // hand.
        delete a;
        list.deleteAll();
    }

    void changedKeysNeedReindex()
    {
        BuddyList list;
        Buddy *a = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"));
        list.append(a);
        // The list is not told about this edit.
        a->loginId = QStringLiteral("new@x");
        // A stale entry is never answered ...
        QCOMPARE(list.findByLoginId(QStringLiteral("a@x")), nullptr);
        // ... and reindex() finds the new key.
        list.reindex();
        QCOMPARE(list.findByLoginId(QStringLiteral("new@x")), a);
        list.deleteAll();
    }

    // A single remove drops both entries of a buddy appended twice. clear empties the list and its
    // lookups, but the QPointer shows the object is still alive.
    void removeAndClearDoNotDelete()
    {
        BuddyList list;
        QPointer<Buddy> a = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"));
        list.append(a);
        list.append(a);
        QVERIFY(list.remove(a));
        QVERIFY(list.isEmpty());
        QVERIFY(a);
        list.append(a);
        list.clear();
        QVERIFY(a);
        QCOMPARE(list.findByHandle(QStringLiteral("1")), nullptr);
        delete a;
    }

    // a is in the list twice, yet deleteAll must free it only once; both QPointers going null
    // shows each object was destroyed.
    void deleteAllFreesEachOnce()
    {
        BuddyList list;
        QPointer<Buddy> a = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"));
        QPointer<Buddy> b = makeBuddy(QStringLiteral("b@x"), QStringLiteral("2"));
        list.append(a);
        list.append(b);
        list.append(a);
        list.deleteAll();
        QVERIFY(!a);
        QVERIFY(!b);
        QVERIFY(list.isEmpty());
    }

    // Deleting a outside the list removes both of its entries and leaves b alone at index 0. at(1)
    // then answers nullptr.
    void deletedBuddyLeavesTheList()
    {
        BuddyList list;
        Buddy *a = makeBuddy(QStringLiteral("a@x"), QStringLiteral("1"));
        Buddy *b = makeBuddy(QStringLiteral("b@x"), QStringLiteral("2"));
        list.append(a);
        list.append(b);
        list.append(a);
        delete a;
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0), b);
        QCOMPARE(list.at(1), nullptr);
        QCOMPARE(list.findByHandle(QStringLiteral("1")), nullptr);
        list.deleteAll();
    }

    // Range-for over the list must yield the pointers in the order they were appended.
    void iteratesInAppendOrder()
    {
        BuddyList list;
        QList<Buddy *> made;
        for (int i = 0; i < 5; ++i) {
            made.append(makeBuddy(QString::number(i), QString::number(i)));
            list.append(made.last());
        }
        QList<Buddy *> seen;
        for (Buddy *buddy : list) {
            seen.append(buddy);
        }
        QCOMPARE(seen, made);
        list.deleteAll();
    }

    void manyLookups()
    {
        // A presence burst: 5,000 buddies, 5,000 lookups by login ID.
        BuddyList list;
        for (int i = 0; i < 5000; ++i) {
            list.append(makeBuddy(QStringLiteral("u%1@x").arg(i), QString::number(i)));
        }
        // Each login ID and handle must resolve to the same object across all 5000 entries, so the
        // two lookups agree.
        for (int i = 0; i < 5000; ++i) {
            Buddy *buddy = list.findByLoginId(QStringLiteral("u%1@x").arg(i));
            QVERIFY(buddy);
            QCOMPARE(list.findByHandle(QString::number(i)), buddy);
        }
        list.deleteAll();
    }
};

QTEST_GUILESS_MAIN(BuddyListTest)
#include "buddylisttest.moc"
