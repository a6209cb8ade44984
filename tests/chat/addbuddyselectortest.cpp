// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "addbuddyselector.h"
#include "buddy.h"
#include "buddylist.h"
#include "chatsession.h"
#include "group.h"
#include "grouplist.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

// Drives AddBuddySelector through its slots and named child widgets, using one shared buddy list
// and group list built in initTestCase.
class AddBuddySelectorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void okTextNamesOnlyTheIds_data();
    void okTextNamesOnlyTheIds();
    void leftOutByHandleOrId();
    void groupShowsItsMembers();
    void search_data();
    void search();
    void preselectAndMove();

private:
    // Each buddy is parented to the test object, so it is freed with it, and is appended to
    // m_buddies in call order; the expected candidate lists below rely on that order.
    Buddy *add(const QString &handle, const QString &id, const QString &name);
    // Selects the candidate rows whose column 1 text is one of the given IDs, then calls
    // slotSelectBuddies to move them into the selected list.
    void pick(AddBuddySelector &selector, const QStringList &ids);
    // Shared by all tests; no test adds to or removes from it after initTestCase.
    BuddyList m_buddies;
    // Owns the groups until cleanupTestCase deletes them.
    GroupList m_groups;
};

Buddy *AddBuddySelectorTest::add(const QString &handle, const QString &id, const QString &name)
{
    auto *b = new Buddy(this);
    b->handle = handle;
    b->loginId = id;
    b->name = name;
    m_buddies.append(b);
    return b;
}

void AddBuddySelectorTest::initTestCase()
{
    // Handles 1 to 4 in this order give the candidate order haeun, jiho, seoyeon, minjun that the
    // tests expect.
    add(QStringLiteral("1"), QStringLiteral("haeun@zemvik.example"), QStringLiteral("박하은"));
    add(QStringLiteral("2"), QStringLiteral("jiho@zemvik.example"), QStringLiteral("김지호"));
    add(QStringLiteral("3"), QStringLiteral("seoyeon@zemvik.example"), QStringLiteral("이서연"));
    add(QStringLiteral("4"), QStringLiteral("minjun@zemvik.example"), QStringLiteral("최민준"));
    // This group holds handles 1 and 2 plus an unknown one; groupShowsItsMembers expects only the
    // two known IDs, so unknown handles must be skipped.
    Group *family = m_groups.appendGroup(QStringLiteral("1"), QStringLiteral("가족"));
    family->addBuddy(QStringLiteral("1"));
    family->addBuddy(QStringLiteral("2"));
    family->addBuddy(QStringLiteral("77")); // a member the list does not know
    Group *school = m_groups.appendGroup(QStringLiteral("2"), QStringLiteral("동창"));
    school->addBuddy(QStringLiteral("3"));
}

void AddBuddySelectorTest::cleanupTestCase()
{
    // Only the groups are deleted here; the buddies go with their parent, the test object.
    m_groups.deleteAll();
}

void AddBuddySelectorTest::pick(AddBuddySelector &selector, const QStringList &ids)
{
    auto *candidates = selector.findChild<QTreeWidget *>(QStringLiteral("candidateList"));
    // Clearing first keeps a selection from an earlier call from being moved again.
    candidates->clearSelection();
    for (int i = 0; i < candidates->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = candidates->topLevelItem(i);
        // Column 1 of a candidate row holds the login ID, which is what the IDs are compared with.
        item->setSelected(ids.contains(item->text(1)));
    }
    selector.slotSelectBuddies();
}

void AddBuddySelectorTest::okTextNamesOnlyTheIds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("김지호");
    QTest::newRow("name with @") << QStringLiteral("jiho@home.example");
    // Names holding quotes, angle brackets or an @ check that the OK text still yields only the
    // real login IDs when parsed back.
    QTest::newRow("name that looks like an entry") << QStringLiteral("x\" <evil@attacker.example>");
    QTest::newRow("brackets") << QStringLiteral("<evil@attacker.example>");
}

void AddBuddySelectorTest::okTextNamesOnlyTheIds()
{
    QFETCH(QString, name);
    BuddyList list;
    // This buddy shares jiho's login ID but has handle 9 and the row's name, so what gets tested
    // is how that name is written into the OK text.
    Buddy named(this);
    named.handle = QStringLiteral("9");
    named.loginId = QStringLiteral("jiho@zemvik.example");
    named.name = name;
    list.append(&named);
    // The second entry is the shared list's third buddy, 이서연.
    list.append(m_buddies.at(2));

    AddBuddySelector selector;
    selector.setBuddies(&list);
    selector.fillAllBuddies();
    pick(selector, {QStringLiteral("jiho@zemvik.example"), QStringLiteral("seoyeon@zemvik.example")});
    // The spy is made after pick so it only sees what slotSelectedOK emits.
    QSignalSpy picked(&selector, &AddBuddySelector::selectedBuddies);
    selector.slotSelectedOK();
    QCOMPARE(picked.count(), 1);
    const QString text = picked.first().first().toString();
    // Entries are joined with ';', each written as "name" <id>, so the text ends with the second
    // picked buddy's entry whatever the first one's name holds.
    QVERIFY(text.endsWith(QStringLiteral(";\"이서연\" <seoyeon@zemvik.example>")));
    // However the first name is built, parsing the text gives back exactly the two IDs in picked
    // order.
    QCOMPARE(ChatSession::idsFromPickedText(text), (QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("seoyeon@zemvik.example")}));
}

void AddBuddySelectorTest::leftOutByHandleOrId()
{
    AddBuddySelector selector;
    selector.setBuddies(&m_buddies);
    // Participants come by ID, offline or blocked buddies by handle.
    selector.setExcluded({QStringLiteral("haeun@zemvik.example"), QStringLiteral("4")});
    selector.fillAllBuddies();
    // Handle 4 removes minjun and haeun's ID removes haeun, leaving the middle two in list order.
    QCOMPARE(selector.candidateIds(), (QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("seoyeon@zemvik.example")}));
}

void AddBuddySelectorTest::groupShowsItsMembers()
{
    AddBuddySelector selector;
    selector.setGroups(&m_groups);
    selector.setBuddies(&m_buddies);
    auto *combo = selector.findChild<QComboBox *>(QStringLiteral("groupCombo"));
    // Two groups give three entries; the tests below use indexes 1 and 2 for the groups.
    QCOMPARE(combo->count(), 3);
    selector.fillAllBuddies();
    // Before any group is chosen, all four buddies are candidates.
    QCOMPARE(selector.candidateIds().size(), 4);

    // The combo index and the slot call are both set, since the slot is called directly with the
    // group's name.
    combo->setCurrentIndex(1);
    selector.slotSelectGroup(QStringLiteral("가족"));
    QCOMPARE(selector.candidateIds(), (QStringList{QStringLiteral("haeun@zemvik.example"), QStringLiteral("jiho@zemvik.example")}));
    combo->setCurrentIndex(2);
    selector.slotSelectGroup(QStringLiteral("동창"));
    QCOMPARE(selector.candidateIds(), QStringList{QStringLiteral("seoyeon@zemvik.example")});
    selector.slotSelectGroup(QStringLiteral("없는 그룹")); // only a debug line
    // An unknown group name leaves the previous group's candidates in place.
    QCOMPARE(selector.candidateIds(), QStringList{QStringLiteral("seoyeon@zemvik.example")});
}

void AddBuddySelectorTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // Search text is matched against names and login IDs and is read as a pattern: "^(박|최)"
    // matches names starting with either syllable, "[" is not a valid pattern and is matched as
    // text, finding nobody, and empty text lists everyone in list order.
    QTest::newRow("name fragment") << QStringLiteral("김") << QStringList{QStringLiteral("jiho@zemvik.example")};
    QTest::newRow("id fragment") << QStringLiteral("seo") << QStringList{QStringLiteral("seoyeon@zemvik.example")};
    QTest::newRow("pattern") << QStringLiteral("^(박|최)") << QStringList{QStringLiteral("haeun@zemvik.example"), QStringLiteral("minjun@zemvik.example")};
    QTest::newRow("broken pattern is text") << QStringLiteral("[") << QStringList{};
    QTest::newRow("empty finds all") << QString()
                                     << QStringList{QStringLiteral("haeun@zemvik.example"),
                                                    QStringLiteral("jiho@zemvik.example"),
                                                    QStringLiteral("seoyeon@zemvik.example"),
                                                    QStringLiteral("minjun@zemvik.example")};
}

void AddBuddySelectorTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    AddBuddySelector selector;
    selector.setBuddies(&m_buddies);
    // The search reads the text from the line edit named searchEdit, so it is set there before
    // slotSearchBuddies runs.
    selector.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText(text);
    selector.slotSearchBuddies();
    QCOMPARE(selector.candidateIds(), found);
}

void AddBuddySelectorTest::preselectAndMove()
{
    AddBuddySelector selector;
    selector.setBuddies(&m_buddies);
    // preselect takes the same ';'-separated form the OK text uses and accepts both "name" <id>
    // and a bare ID; an ID no buddy has is dropped.
    selector.preselect(QStringLiteral("\"김지호\" <jiho@zemvik.example>;minjun@zemvik.example;nobody@zemvik.example"));
    selector.fillAllBuddies();
    QCOMPARE(selector.selectedIds(), (QStringList{QStringLiteral("jiho@zemvik.example"), QStringLiteral("minjun@zemvik.example")}));
    // Preselected buddies are kept out of the candidates, leaving haeun and seoyeon.
    QCOMPARE(selector.candidateIds(), (QStringList{QStringLiteral("haeun@zemvik.example"), QStringLiteral("seoyeon@zemvik.example")}));

    auto *selected = selector.findChild<QTreeWidget *>(QStringLiteral("selectedList"));
    // Row 0 is jiho; removing it sends him back to the candidates and leaves only minjun selected.
    selected->topLevelItem(0)->setSelected(true);
    selector.slotRemoveBuddies();
    QCOMPARE(selector.selectedIds(), QStringList{QStringLiteral("minjun@zemvik.example")});
    QVERIFY(selector.candidateIds().contains(QStringLiteral("jiho@zemvik.example")));

    QSignalSpy picked(&selector, &AddBuddySelector::selectedBuddies);
    selector.slotSelectedOK();
    // With a single entry the OK text has no ';' separator.
    QCOMPARE(picked.first().first().toString(), QStringLiteral("\"최민준\" <minjun@zemvik.example>"));
}

QTEST_MAIN(AddBuddySelectorTest)
#include "addbuddyselectortest.moc"
