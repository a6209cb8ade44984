// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "grouplist.h"
#include "group.h"

#include <QPointer>
#include <QTest>

// Checks Group's member list and GroupList's lookups, its refusal of duplicate IDs and which Group
// objects it deletes.
class GroupListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void members()
    {
        Group group(QStringLiteral("3"), QStringLiteral("friends"));
        QCOMPARE(group.itemId(), QStringLiteral("3"));
        QCOMPARE(group.itemName(), QStringLiteral("friends"));
        group.addBuddy(QStringLiteral("1"));
        group.addBuddy(QStringLiteral("2"));
        // Adding "1" again leaves both the count and the order unchanged: members stay unique, in
        // the order they were first added.
        group.addBuddy(QStringLiteral("1"));
        QCOMPARE(group.members(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        group.removeBuddy(QStringLiteral("1"));
        QCOMPARE(group.members(), QStringList{QStringLiteral("2")});
        QVERIFY(!group.hasMember(QStringLiteral("1")));
        // Removing a handle that is not a member does nothing.
        group.removeBuddy(QStringLiteral("nobody"));
        QCOMPARE(group.members().size(), 1);
    }

    void appendGroup()
    {
        GroupList list;
        Group *zero = list.appendGroup(QStringLiteral("0"), QStringLiteral("기본 그룹"));
        QVERIFY(zero);
        Group *work = list.appendGroup(QStringLiteral("7"), QStringLiteral("work"));
        // A second group with ID "7" is refused with nullptr; the list keeps its first entry, and
        // the name "other" is never stored, as the lookup below shows.
        QCOMPARE(list.appendGroup(QStringLiteral("7"), QStringLiteral("other")), nullptr);
        QCOMPARE(list.count(), 2);
        QCOMPARE(work->itemName(), QStringLiteral("work"));
        QCOMPARE(list.findGroupById(QStringLiteral("0")), zero);
        QCOMPARE(list.findGroupByName(QStringLiteral("work")), work);
        QCOMPARE(list.findGroupByName(QStringLiteral("other")), nullptr);
        QVERIFY(list.hasGroup(QStringLiteral("7")));
        QVERIFY(!list.hasGroup(QStringLiteral("8")));
        // deleteAll frees the groups this list handed out, as ownership() checks through a
        // QPointer.
        list.deleteAll();
    }

    void groupIdsOf()
    {
        GroupList list;
        list.appendGroup(QStringLiteral("0"), QStringLiteral("a"))->addBuddy(QStringLiteral("11"));
        list.appendGroup(QStringLiteral("4"), QStringLiteral("b"))->addBuddy(QStringLiteral("12"));
        list.appendGroup(QStringLiteral("2"), QStringLiteral("c"))->addBuddy(QStringLiteral("11"));
        // Buddy "11" belongs to groups "0" and "2" and gets both IDs; a buddy in no group, such as
        // "13", gets an empty list.
        QCOMPARE(list.groupIdsOf(QStringLiteral("11")), (QStringList{QStringLiteral("0"), QStringLiteral("2")}));
        QCOMPARE(list.groupIdsOf(QStringLiteral("12")), QStringList{QStringLiteral("4")});
        QVERIFY(list.groupIdsOf(QStringLiteral("13")).isEmpty());
        list.deleteAll();
    }

    void ownership()
    {
        GroupList list;
        // QPointer turns null when its Group is deleted, which lets the test see which calls
        // destroy a group.
        QPointer<Group> a = list.appendGroup(QStringLiteral("1"), QStringLiteral("a"));
        QPointer<Group> b = list.appendGroup(QStringLiteral("2"), QStringLiteral("b"));
        // remove() only takes the group out of the list; the object stays alive.
        QVERIFY(list.remove(a));
        QVERIFY(a);
        QVERIFY(!list.contains(a));
        delete b; // leaves the list by itself
        QVERIFY(list.isEmpty());
        // The group taken out earlier is appended again, so deleteAll must delete it and null the
        // QPointer.
        list.append(a);
        list.deleteAll();
        QVERIFY(!a);
    }
};

// GUILESS main gives a core application only; groups and lists need no widgets.
QTEST_GUILESS_MAIN(GroupListTest)
#include "grouplisttest.moc"
