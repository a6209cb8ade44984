// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddytreemodel.h"
#include "buddy.h"
#include "buddylist.h"
#include "group.h"
#include "grouplist.h"
#include "settings.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

//! The buddy tree under the model checker: every change the list makes in place must be a valid
//! model change and leave the tree a fresh build of the same lists would show.
class BuddyTreeModelTest : public QObject
{
    Q_OBJECT
private:
    // The lists own the Buddy and Group objects. The model only points into them, so it must be
    // destroyed first (see cleanup).
    std::unique_ptr<BuddyList> m_buddies;
    std::unique_ptr<GroupList> m_groups;
    std::unique_ptr<BuddyTreeModel> m_model;
    // m_tree and m_search record how the live model was last built, so build() can give a fresh
    // model the same arrangement for comparison.
    int m_tree = BuddyTreeModel::GroupTree;
    QString m_search;

    // Creates a buddy, appends it to m_buddies (which frees it in cleanup) and adds its handle to
    // each listed group. Every group id must already exist, because the result of findGroupById is
    // used without a check. listed=false leaves the buddy off the forward list.
    Buddy *addBuddy(const QString &handle, const QString &name, const QString &status, const QStringList &groupIds, bool listed = true)
    {
        auto *buddy = new Buddy();
        buddy->handle = handle;
        buddy->loginId = handle + QStringLiteral("@zemvik.example");
        buddy->name = name;
        // The "~" suffix makes the nick differ from the name, so a change of naming mode changes
        // the displayed text.
        buddy->nick = name + QStringLiteral("~");
        buddy->status = status;
        buddy->onForwardList = listed;
        buddy->onAllowList = true;
        m_buddies->append(buddy);
        for (const QString &id : groupIds) {
            m_groups->findGroupById(id)->addBuddy(handle);
        }
        return buddy;
    }

    // Builds a second model over the same lists for comparison. It copies the naming mode from the
    // live model if there is one, otherwise it uses NameAndNick.
    std::unique_ptr<BuddyTreeModel> makeModel() const
    {
        auto model = std::make_unique<BuddyTreeModel>();
        model->setLists(m_buddies.get(), m_groups.get());
        model->setNamingMode(m_model ? m_model->namingMode() : int(BuddyTreeModel::NameAndNick));
        // The tester is a child of the model and is destroyed with it. It turns any invalid model
        // signal or index into a QtTest failure.
        new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, model.get());
        return model;
    }

    // Values other than the three named trees, including SearchTree, fall through to the search
    // tree, filtered by m_search.
    void build(BuddyTreeModel *model) const
    {
        switch (m_tree) {
        case BuddyTreeModel::GroupTree:
        case BuddyTreeModel::OnlineGroupTree:
            model->buildGroupTree(m_tree == BuddyTreeModel::OnlineGroupTree);
            break;
        case BuddyTreeModel::OnOffTree:
            model->buildOnOffTree();
            break;
        default:
            model->buildSearchTree(m_search);
        }
    }

    //! The whole tree as text: header lines, then one indented line per row.
    static QStringList dump(const QAbstractItemModel *model)
    {
        QStringList lines;
        for (int h = 0; h < model->rowCount(); ++h) {
            const QModelIndex header = model->index(h, 0);
            lines << header.data().toString() + (header.data(BuddyTreeModel::OpenRole).toBool() ? QStringLiteral(" +") : QStringLiteral(" -"));
            for (int r = 0; r < model->rowCount(header); ++r) {
                const QModelIndex row = model->index(r, 0, header);
                lines << QStringLiteral("  ") + row.data(BuddyTreeModel::HandleRole).toString() + QLatin1Char(' ') + row.data().toString() + QLatin1Char(' ')
                        + row.data(BuddyTreeModel::GroupIdRole).toString();
            }
        }
        return lines;
    }

    //! Runs one step of a script the way the list window drives the model.
    void step(const QString &command)
    {
        // Commands are space-separated words: presence handle status, add handle group status,
        // drop group, close headerRow, naming mode, and build tree [search].
        const QStringList f = command.split(QLatin1Char(' '));
        const QString &word = f.at(0);
        if (word == QLatin1String("presence")) {
            Buddy *buddy = m_buddies->findByHandle(f.at(1));
            // The old status is kept so updatePresence can tell where the row was before the
            // change.
            const QString old = buddy->status;
            buddy->status = f.at(2);
            m_model->updatePresence(buddy, old);
        } else if (word == QLatin1String("add")) {
            Buddy *buddy = m_buddies->findByHandle(f.at(1));
            if (!buddy) {
                // A handle not yet known becomes a new buddy with the given status. It starts in
                // no group until the next line adds it.
                buddy = addBuddy(f.at(1), QStringLiteral("새친구") + f.at(1), f.at(3), {});
            }
            // The group gets the handle before the model is asked for the row, so the row the
            // model adds agrees with the lists.
            m_groups->findGroupById(f.at(2))->addBuddy(buddy->handle);
            QVERIFY(m_model->addBuddyRow(f.at(2), buddy));
        } else if (word == QLatin1String("drop")) {
            Group *group = m_groups->findGroupById(f.at(1));
            // The model removes the header while the Group still exists. Only then is the group
            // taken out of the list and deleted.
            QVERIFY(m_model->removeGroupHeader(f.at(1)));
            m_groups->remove(group);
            delete group;
        } else if (word == QLatin1String("close")) {
            // The number is a top-level row, not a group id.
            m_model->setOpen(m_model->index(f.at(1).toInt(), 0), false);
        } else if (word == QLatin1String("naming")) {
            m_model->setNamingMode(f.at(1).toInt());
            // A change of naming mode takes effect on the shown rows only through refreshHtml.
            m_model->refreshHtml();
        } else if (word == QLatin1String("build")) {
            m_tree = f.at(1).toInt();
            // value() gives an empty string when no search word follows.
            m_search = f.value(2);
            build(m_model.get());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + command));
        }
    }

private Q_SLOTS:
    // Groups 0 to 3 are created in an order that is not alphabetical. Buddies 12 and 13 sit in two
    // groups each, group 3 starts empty, and buddy 32 is off the forward list.
    void init()
    {
        Settings::reset();
        m_buddies = std::make_unique<BuddyList>();
        m_groups = std::make_unique<GroupList>();
        m_groups->appendGroup(QStringLiteral("0"), QStringLiteral("기타"));
        m_groups->appendGroup(QStringLiteral("1"), QStringLiteral("가족"));
        m_groups->appendGroup(QStringLiteral("2"), QStringLiteral("Zeta"));
        m_groups->appendGroup(QStringLiteral("3"), QStringLiteral("Alpha"));
        addBuddy(QStringLiteral("11"), QStringLiteral("홍길동"), QStringLiteral("O"), {QStringLiteral("1")});
        addBuddy(QStringLiteral("12"), QStringLiteral("김영희"), QStringLiteral("F"), {QStringLiteral("1"), QStringLiteral("0")});
        addBuddy(QStringLiteral("13"), QStringLiteral("이철수"), QStringLiteral("A"), {QStringLiteral("1"), QStringLiteral("0")});
        addBuddy(QStringLiteral("31"), QStringLiteral("Zed"), QStringLiteral("F"), {QStringLiteral("2")});
        addBuddy(QStringLiteral("32"), QStringLiteral("Removed"), QStringLiteral("O"), {QStringLiteral("2")}, false);
        // Dropping the old model first makes makeModel fall back to NameAndNick instead of copying
        // the previous test's naming mode.
        m_model.reset();
        m_model = makeModel();
    }

    void cleanup()
    {
        // The model goes first because it still points at buddies and groups that deleteAll frees.
        m_model.reset();
        m_buddies->deleteAll();
        m_groups->deleteAll();
    }

    void changesInPlaceMatchARebuild_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("script");
        // Takes every buddy through a status change, including the unlisted 32, and returns 12 to
        // offline at the end.
        const QStringList presence{QStringLiteral("presence 12 O"),
                                   QStringLiteral("presence 11 F"),
                                   QStringLiteral("presence 13 O"),
                                   QStringLiteral("presence 31 B"),
                                   QStringLiteral("presence 32 F"),
                                   QStringLiteral("presence 12 F")};
        // Adds an existing buddy to a second group, adds two new buddies, closes a header and then
        // drops groups, including the once-empty group 3.
        const QStringList groups{QStringLiteral("add 31 1 F"),
                                 QStringLiteral("add 14 0 O"),
                                 QStringLiteral("add 15 3 F"),
                                 QStringLiteral("presence 15 O"),
                                 QStringLiteral("close 0"),
                                 QStringLiteral("drop 1"),
                                 QStringLiteral("drop 3"),
                                 QStringLiteral("presence 14 F")};
        QTest::newRow("groups: presence") << int(BuddyTreeModel::GroupTree) << QString() << presence;
        QTest::newRow("groups: add, close, drop") << int(BuddyTreeModel::GroupTree) << QString() << groups;
        QTest::newRow("online only: presence") << int(BuddyTreeModel::OnlineGroupTree) << QString() << presence;
        QTest::newRow("online only: add, close, drop") << int(BuddyTreeModel::OnlineGroupTree) << QString() << groups;
        QTest::newRow("online/offline: presence") << int(BuddyTreeModel::OnOffTree) << QString() << presence + QStringList{QStringLiteral("close 1")};
        // "영" matches only buddy 12's name, so the search tree starts with a single match.
        QTest::newRow("search: presence, drop") << int(BuddyTreeModel::SearchTree) << QStringLiteral("영") << presence + QStringList{QStringLiteral("drop 1")};
        QTest::newRow("search with no match") << int(BuddyTreeModel::SearchTree) << QStringLiteral("없음") << presence;
        // The live model is rebuilt mid-script in other arrangements and naming modes. Each later
        // step runs against whatever arrangement was built last.
        QTest::newRow("arrangement switches") << int(BuddyTreeModel::GroupTree) << QString()
                                              << QStringList{QStringLiteral("build 4 길"),
                                                             QStringLiteral("presence 11 F"),
                                                             QStringLiteral("build 3"),
                                                             QStringLiteral("presence 11 O"),
                                                             QStringLiteral("build 2"),
                                                             QStringLiteral("naming 2"),
                                                             QStringLiteral("presence 12 O"),
                                                             QStringLiteral("build 1")};
    }

    // After every step, the live model, changed in place, must dump the same text as a model
    // freshly built from the current lists.
    void changesInPlaceMatchARebuild()
    {
        QFETCH(int, tree);
        QFETCH(QString, search);
        QFETCH(QStringList, script);
        m_tree = tree;
        m_search = search;
        build(m_model.get());
        for (const QString &command : qAsConst(script)) {
            step(command);
            // A QVERIFY or QFAIL inside step() returns only from step(). This check stops the loop
            // and names the command that failed.
            if (QTest::currentTestFailed()) {
                QFAIL(qPrintable(QStringLiteral("after ") + command));
            }
            auto fresh = makeModel();
            // The fresh build uses m_tree and m_search, so it follows any build step the script
            // ran.
            build(fresh.get());
            QCOMPARE(dump(m_model.get()), dump(fresh.get()));
        }
    }

    void clearEmptiesTheTree()
    {
        m_model->buildGroupTree(false);
        // The plain group tree keeps empty groups, so all four groups appear, including group 3,
        // which has no buddies.
        QCOMPARE(m_model->rowCount(), 4);
        m_model->clear();
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(m_model->tree(), BuddyTreeModel::NoTree);
        // After clear() there is no tree to put a row into, so addBuddyRow refuses.
        QVERIFY(!m_model->addBuddyRow(QStringLiteral("0"), m_buddies->findByHandle(QStringLiteral("11"))));
    }
};

// Needs a full application because the popups and models in the wider program use the GUI.
QTEST_MAIN(BuddyTreeModelTest)

#include "buddytreemodeltest.moc"
