// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikmainview.h"
#include "buddy.h"
#include "buddylist.h"
#include "buddylistmenus.h"
#include "buddytreemodel.h"
#include "chatsession.h"
#include "contactmodel.h"
#include "group.h"
#include "grouplist.h"
#include "messageboxes.h"
#include "mutelist.h"
#include "settings.h"
#include "weblinks.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>
#include <QUrlQuery>

#include <memory>

namespace
{
//! Records boxes instead of blocking in a modal dialog.
class RecordingBoxes : public MessageBoxes
{
public:
    void information(QWidget *, const QString &text, const QString &title) override
    {
        // Title and text are joined with "|", so a test compares one string per box, such as "그룹
        // 쪽지|빈 그룹 입니다.".
        shown.append(title + QLatin1Char('|') + text);
    }
    void error(QWidget *, const QString &text, const QString &title) override
    {
        shown.append(title + QLatin1Char('|') + text);
    }
    // Every yes/no question is answered no without being recorded, so any path that asks for
    // confirmation is declined.
    bool questionYesNo(QWidget *, const QString &, const QString &) override
    {
        return false;
    }
    QStringList shown;
};

//! Which rows a presence change announced, as "header" or "header/buddy handle" names.
struct ModelRecorder {
    // The spies count raw signals, while the lambdas below turn the affected rows into names; the
    // lambdas use the model as context object, so they are dropped along with the model.
    explicit ModelRecorder(QAbstractItemModel *model)
        : changed(model, &QAbstractItemModel::dataChanged)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , reset(model, &QAbstractItemModel::modelReset)
        , m_pModel(model)
    {
        // Names are taken while the rows still exist.
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, [this](const QModelIndex &a, const QModelIndex &b) {
            // One name per row of the changed range, taken from column 0; a change over rows 0..1
            // under 가족 adds "가족/12" and "가족/13".
            for (int r = a.row(); r <= b.row(); ++r) {
                changedRows.append(name(a.sibling(r, 0)));
            }
        });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model, [this](const QModelIndex &parent, int first, int last) {
            for (int r = first; r <= last; ++r) {
                removedRows.append(name(m_pModel->index(r, 0, parent)));
            }
        });
        // Inserted rows can be named only after rowsInserted, because before that their indexes do
        // not exist yet.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this](const QModelIndex &parent, int first, int last) {
            for (int r = first; r <= last; ++r) {
                insertedRows.append(name(m_pModel->index(r, 0, parent)));
            }
        });
    }
    // A header yields its NameRole without counts, such as "가족"; a buddy row yields its header's
    // name, a slash and its handle, such as "가족/13".
    static QString name(const QModelIndex &index)
    {
        if (BuddyTreeModel::isHeader(index)) {
            return index.data(BuddyTreeModel::NameRole).toString();
        }
        return index.parent().data(BuddyTreeModel::NameRole).toString() + QLatin1Char('/') + index.data(BuddyTreeModel::HandleRole).toString();
    }
    QSignalSpy changed;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy reset;
    QStringList changedRows;
    QStringList insertedRows;
    QStringList removedRows;
    // Not owned; it is only used to build indexes inside the lambdas above.
    QAbstractItemModel *m_pModel;
};
}

// Before every test, fills a ContactModel with fixed groups and buddies, builds a main view on it
// and checks the tree model, actions, menus, stored open states and built links.
class KZemvikMainviewTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<ContactModel> m_contacts;
    // Point into lists owned by m_contacts; they are valid only until newLists() replaces that
    // model.
    BuddyList *m_buddies = nullptr;
    GroupList *m_groups = nullptr;
    std::unique_ptr<KZemvikMainview> m_view;
    // Made the global MessageBoxes instance in initTestCase; it is a member so it outlives every
    // view built here.
    RecordingBoxes m_boxes;

    // The login ID is always the handle plus "@zemvik.example", which presence() and the searches
    // by ID rely on; "%00" as page ID counts as having no page, as the "none" row of
    // pageIconOnlyWithAPage shows.
    Buddy *addBuddy(const QString &handle, const QString &name, const QString &nick, const QString &status, const QStringList &groupIds)
    {
        auto *buddy = new Buddy();
        buddy->handle = handle;
        buddy->loginId = handle + QStringLiteral("@zemvik.example");
        buddy->name = name;
        buddy->nick = nick;
        buddy->status = status;
        buddy->onForwardList = true;
        buddy->onAllowList = true;
        buddy->kivraId = QStringLiteral("%00");
        m_buddies->append(buddy);
        for (const QString &id : groupIds) {
            // Every group ID passed must already exist in m_groups, otherwise findGroupById gives
            // no group to add to.
            m_groups->findGroupById(id)->addBuddy(handle);
        }
        return buddy;
    }

    //! Groups as the server sends them; 가족 and 기타 share two buddies, Alpha is empty.
    void fill()
    {
        // Appended in an order that is neither by ID nor by name, so the header order checked
        // later comes from the view's own sorting.
        m_groups->appendGroup(QStringLiteral("0"), QStringLiteral("기타"));
        m_groups->appendGroup(QStringLiteral("3"), QStringLiteral("Zeta"));
        m_groups->appendGroup(QStringLiteral("1"), QStringLiteral("가족"));
        m_groups->appendGroup(QStringLiteral("2"), QStringLiteral("Alpha"));
        addBuddy(QStringLiteral("11"), QStringLiteral("홍길동"), QStringLiteral("길동이"), QStringLiteral("O"), {QStringLiteral("1")});
        addBuddy(QStringLiteral("12"), QStringLiteral("김영희"), QStringLiteral("영희"), QStringLiteral("F"), {QStringLiteral("1"), QStringLiteral("0")});
        addBuddy(QStringLiteral("13"), QStringLiteral("이철수"), QStringLiteral("<b>"), QStringLiteral("A"), {QStringLiteral("1"), QStringLiteral("0")});
        addBuddy(QStringLiteral("31"), QStringLiteral("Zed"), QStringLiteral("zz"), QStringLiteral("F"), {QStringLiteral("3")});
        Buddy *gone = addBuddy(QStringLiteral("32"), QStringLiteral("Removed"), QStringLiteral("rr"), QStringLiteral("O"), {QStringLiteral("3")});
        // 32 is taken off the forward list after it is added: Zeta counts only 31 (0/1), and
        // searching "Removed" finds no one.
        gone->onForwardList = false;
    }

    //! A new main view whose model is checked for consistency through every change it makes.
    void makeView()
    {
        m_view = std::make_unique<KZemvikMainview>();
        // The tester is parented to the model and so dies with it; in QtTest mode any
        // inconsistency during a later change fails the running test.
        new QAbstractItemModelTester(m_view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_view->model());
    }

    BuddyTreeModel *model() const
    {
        return m_view->model();
    }

    QStringList headers() const
    {
        QStringList list;
        for (int i = 0; i < model()->rowCount(); ++i) {
            // The display role includes the counts, such as "가족(2/3)", unlike NameRole.
            list.append(model()->index(i, 0).data().toString());
        }
        return list;
    }

    // The argument is a top-level row number; handles come in displayed order.
    QStringList handlesUnder(int header) const
    {
        QStringList list;
        const QModelIndex parent = model()->index(header, 0);
        for (int i = 0; i < model()->rowCount(parent); ++i) {
            list.append(model()->index(i, 0, parent).data(BuddyTreeModel::HandleRole).toString());
        }
        return list;
    }

    // Matches NameRole, the name without counts; returns an invalid index when no header matches,
    // as for a group whose row was removed.
    QModelIndex headerNamed(const QString &name) const
    {
        for (int i = 0; i < model()->rowCount(); ++i) {
            const QModelIndex idx = model()->index(i, 0);
            if (idx.data(BuddyTreeModel::NameRole).toString() == name) {
                return idx;
            }
        }
        return QModelIndex();
    }

    void presence(const QString &handle, const QString &letter)
    {
        m_contacts->setPresence(handle + QStringLiteral("@zemvik.example"), letter, false);
    }

    //! Fresh, empty lists; the view follows their model.
    void newLists()
    {
        // The list pointers are taken from the new model, so the old ones must not be used after
        // this.
        m_contacts = std::make_unique<ContactModel>();
        m_buddies = m_contacts->buddies();
        m_groups = m_contacts->groups();
    }

    // Gives what a reader sees: images leave object replacement characters in the plain text, and
    // those are dropped, so only the text is compared.
    static QString rendered(const QString &html)
    {
        QTextDocument doc;
        doc.setHtml(html);
        return doc.toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        // From here on, every box the view would show is only appended to m_boxes.shown.
        MessageBoxes::setInstance(&m_boxes);
        // Registered so QSignalSpy can keep startChat's list argument in a QVariant.
        qRegisterMetaType<QList<Buddy *>>();
    }

    void init()
    {
        Settings::reset();
        // GenericConfigLocation follows XDG_CONFIG_HOME, so this removes the kzemvikrc written
        // under the temporary home.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        m_boxes.shown.clear();
        newLists();
        fill();
        // The view and its tester exist before setContactModel, so the tester also checks the
        // model while it first takes in the filled lists.
        makeView();
        m_view->setContactModel(m_contacts.get());
        // A fixed size keeps the viewport smaller than the 60-odd rows of refreshKeepsThePlace, so
        // that test can scroll.
        m_view->resize(280, 480);
    }

    void cleanup()
    {
        // The view goes first, since it was given the contact model that is reset next.
        m_view.reset();
        m_contacts.reset();
    }

    void readsSettingsAtConstruction()
    {
        // Drops the view built in init, so the next one is constructed after the settings below
        // are written.
        m_view.reset();
        Settings::setBuddyListType(1);
        Settings::setBuddySortType(2);
        makeView();
        QCOMPARE(m_view->namingMode(), 1);
        QCOMPARE(m_view->arrangement(), 2);
        // List type 1 checks the nickname action and sort type 2 the online/offline one; the
        // emoticon action is checked with no setting written for it.
        QVERIFY(m_view->action(QStringLiteral("view_nick"))->isChecked());
        QVERIFY(m_view->action(QStringLiteral("view_online_offline"))->isChecked());
        QVERIFY(m_view->action(QStringLiteral("view_emoticons"))->isChecked());
    }

    void arrangements_data()
    {
        // Header counts are online/total: 가족 holds 11 (O), 12 (F) and 13 (A), so 2/3; Zeta counts
        // only 31 because 32 is off the forward list, so 0/1; 기타 holds 12 and 13, so 1/2.
        QTest::addColumn<int>("arrangement");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("firstHeaderRows");
        QTest::addColumn<QStringList>("lastHeaderRows");
        // Caseless names, then cased ones (each descending), "기타" last; rows by name ascending.
        QTest::newRow("all by group")
            << 0 << QStringList{QStringLiteral("가족(2/3)"), QStringLiteral("Zeta(0/1)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(1/2)")}
            << QStringList{QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("11")} << QStringList{QStringLiteral("12"), QStringLiteral("13")};
        // Headers and counts stay as in "all by group", but offline 12 leaves the rows: 가족 lists
        // 13 and 11, 기타 only 13.
        QTest::newRow("online only")
            << 1 << QStringList{QStringLiteral("가족(2/3)"), QStringLiteral("Zeta(0/1)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(1/2)")}
            << QStringList{QStringLiteral("13"), QStringLiteral("11")} << QStringList{QStringLiteral("13")};
        // Each buddy appears once here though 12 and 13 are in two groups: 온라인 has 13 and 11, 오프라인
        // has 31 and 12, and 32 is in neither.
        QTest::newRow("online/offline") << 2 << QStringList{QStringLiteral("온라인(2)"), QStringLiteral("오프라인(2)")}
                                        << QStringList{QStringLiteral("13"), QStringLiteral("11")} << QStringList{QStringLiteral("31"), QStringLiteral("12")};
    }

    void arrangements()
    {
        QFETCH(int, arrangement);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, firstHeaderRows);
        QFETCH(QStringList, lastHeaderRows);
        // The index of each action name equals its arrangement number, so the data column picks
        // the action, and the trigger must store that number.
        const QStringList sortSlots{QStringLiteral("view_all"), QStringLiteral("view_online"), QStringLiteral("view_online_offline")};
        m_view->action(sortSlots.at(arrangement))->trigger();
        QCOMPARE(Settings::buddySortType(), arrangement);
        QCOMPARE(this->headers(), headers);
        QCOMPARE(handlesUnder(0), firstHeaderRows);
        // The last header is 기타 in the grouped arrangements and 오프라인 in the online/offline one.
        QCOMPARE(handlesUnder(model()->rowCount() - 1), lastHeaderRows);
    }

    void groupOrderDoesNotDependOnServerOrder()
    {
        // Drops the lists built by init, so these groups come in another server order, with other
        // IDs and no buddies.
        cleanup();
        newLists();
        for (const auto &g : {qMakePair(QStringLiteral("5"), QStringLiteral("가족")),
                              qMakePair(QStringLiteral("6"), QStringLiteral("Zeta")),
                              qMakePair(QStringLiteral("7"), QStringLiteral("Alpha")),
                              qMakePair(QStringLiteral("0"), QStringLiteral("기타"))}) {
            m_groups->appendGroup(g.first, g.second);
        }
        makeView();
        m_view->setContactModel(m_contacts.get());
        m_view->slotSortNormal();
        // The same order fill() gives, so the header order depends on the names only, not on IDs
        // or arrival order.
        QCOMPARE(headers(), (QStringList{QStringLiteral("가족(0/0)"), QStringLiteral("Zeta(0/0)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(0/0)")}));
    }

    void namingModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << 0 << QStringLiteral("view_name") << QStringLiteral("<i>A&B");
        QTest::newRow("nickname") << 1 << QStringLiteral("view_nick") << QStringLiteral("<b>");
        QTest::newRow("name and ID") << 2 << QStringLiteral("view_name_id") << QStringLiteral("<i>A&B(<x>@zemvik.example)");
        QTest::newRow("name and nickname") << 3 << QStringLiteral("view_name_nick") << QStringLiteral("<i>A&B(<b>)");
    }

    void namingModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, action);
        QFETCH(QString, shown);
        // Every text of the peer is shown literally: no markup of theirs reaches the renderer.
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("13"));
        buddy->name = QStringLiteral("<i>A&B");
        buddy->loginId = QStringLiteral("<x>@zemvik.example");
        m_buddies->reindex();
        m_view->action(action)->trigger();
        QCOMPARE(Settings::buddyListType(), mode);
        // Buddy 13 is in two groups and so has two rows; checking the first is enough.
        const QModelIndex row = model()->buddyIndexes(QStringLiteral("13")).first();
        // The display role keeps the peer's text as it is, markup characters included.
        QCOMPARE(row.data().toString(), shown);
        const QString html = row.data(BuddyTreeModel::HtmlRole).toString();
        QVERIFY2(!html.contains(QLatin1String("<i>")) && !html.contains(QLatin1String("<b>(")) && !html.contains(QLatin1String("<x>")), qPrintable(html));
        // Rendering the escaped HTML gives back exactly the display text, and the tooltip does the
        // same.
        QCOMPARE(rendered(html), shown);
        QCOMPARE(rendered(row.data(Qt::ToolTipRole).toString()), shown);
    }

    void pageIconOnlyWithAPage_data()
    {
        QTest::addColumn<QString>("kivraId");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("icon");
        QTest::newRow("none") << QStringLiteral("%00") << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        // Both "%00" and an empty ID count as no page and give no page icon; only a real ID adds
        // one, and kivraNew picks the "_new" image.
        QTest::newRow("page") << QStringLiteral("k1") << false << QStringLiteral("main_list_kivra.png");
        QTest::newRow("new content") << QStringLiteral("k1") << true << QStringLiteral("main_list_kivra_new.png");
    }

    void pageIconOnlyWithAPage()
    {
        QFETCH(QString, kivraId);
        QFETCH(bool, isNew);
        QFETCH(QString, icon);
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("11"));
        buddy->kivraId = kivraId;
        buddy->kivraNew = isNew;
        // Blocked and online, since 11 is "O", so the leading state image must be the cut online
        // one.
        buddy->blocked = true;
        // The return type is spelled out: with QStringBuilder an "a + b" return would hand the
        // std::function a builder that still points at this lambda's dead temporaries.
        const auto path = [](const QString &name) -> QString {
            return QStringLiteral("/pics/") + name;
        };
        const QString html = BuddyTreeModel::buddyHtml(*buddy, BuddyTreeModel::NameOnly, {}, path);
        QVERIFY2(html.startsWith(QLatin1String("<img src=\"/pics/main_list_state_cut_online.png\">")), qPrintable(html));
        // In this HTML "kivra" comes only from the page icon, so its presence must match whether
        // an icon is expected.
        QCOMPARE(html.contains(QLatin1String("kivra")), !icon.isEmpty());
        if (!icon.isEmpty()) {
            QVERIFY2(html.endsWith(QStringLiteral("<img src=\"/pics/") + icon + QStringLiteral("\" width=18 height=18 />")), qPrintable(html));
        }
    }

    void emoticonHookGetsEscapedText()
    {
        QStringList seen;
        // The filter gets text that is already escaped, so a smiley it puts in cannot bring the
        // peer's own markup back.
        m_view->setEmoticonFilter([&seen](const QString &escaped) {
            seen.append(escaped);
            return QString(escaped).replace(QStringLiteral(":)"), QStringLiteral("<img src=\"smile.png\">"));
        });
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("11"));
        buddy->nick = QStringLiteral("<s>:)");
        // Switches the list to nicknames, so the nickname is what goes through the filter.
        m_view->slotListOnlyNick();
        const QString html = model()->buddyIndexes(QStringLiteral("11")).first().data(BuddyTreeModel::HtmlRole).toString();
        // "<s>" reached the filter as "&lt;s&gt;", and the filter's image tag is kept as real
        // markup.
        QVERIFY(seen.contains(QStringLiteral("&lt;s&gt;:)")));
        QVERIFY2(html.contains(QLatin1String("&lt;s&gt;<img src=\"smile.png\">")), qPrintable(html));

        // Switched off in the list, the hook is left out; the user's own nickname always uses it.
        m_view->slotEmoticonList(false);
        QVERIFY(!model()->buddyIndexes(QStringLiteral("11")).first().data(BuddyTreeModel::HtmlRole).toString().contains(QLatin1String("smile")));
        m_view->slotChangeNickName(QStringLiteral("<u>me:)"));
        // The own nickname label is escaped and goes through the filter even while the list has
        // emoticons off.
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("TL_NickName"))->text(), QStringLiteral("&lt;u&gt;me<img src=\"smile.png\">"));
    }

    void presenceTouchesOnlyItsRows_data()
    {
        QTest::addColumn<int>("arrangement");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("headers");
        // Buddy 13 (A) and buddy 12 (F) are both in 가족 and 기타.
        const QString a = QStringLiteral("13");
        // 12 is offline; it is used for the one row that brings a buddy online.
        const QString f = QStringLiteral("12");
        const QStringList allHeaders{QStringLiteral("가족(2/3)"), QStringLiteral("Zeta(0/1)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(1/2)")};
        const QStringList offHeaders{QStringLiteral("가족(1/3)"), QStringLiteral("Zeta(0/1)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(0/2)")};
        const QStringList onHeaders{QStringLiteral("가족(3/3)"), QStringLiteral("Zeta(0/1)"), QStringLiteral("Alpha(0/0)"), QStringLiteral("기타(2/2)")};
        const QStringList groupHeaders{QStringLiteral("가족"), QStringLiteral("기타")};
        const QStringList rows{QStringLiteral("가족/13"), QStringLiteral("기타/13")};
        const QStringList rows12{QStringLiteral("가족/12"), QStringLiteral("기타/12")};
        // Away to busy keeps 13 online, so only its two rows change; header counts stay as they
        // were.
        QTest::newRow("all, away to busy") << 0 << a << QStringLiteral("B") << rows << QStringList() << QStringList() << allHeaders;
        // Going offline in "all" keeps both rows but changes both headers' counts: 가족 2/3 to 1/3,
        // 기타 1/2 to 0/2.
        QTest::newRow("all, away to offline") << 0 << a << QStringLiteral("F") << (groupHeaders + rows) << QStringList() << QStringList() << offHeaders;
        QTest::newRow("online only, away to busy") << 1 << a << QStringLiteral("B") << rows << QStringList() << QStringList() << allHeaders;
        // Online only: 13's two rows are removed instead of changed, and only the two headers are
        // redrawn.
        QTest::newRow("online only, away to offline") << 1 << a << QStringLiteral("F") << groupHeaders << QStringList() << rows << offHeaders;
        // 12 coming online inserts a row under each of its groups: 가족 becomes 3/3 and 기타 2/2.
        QTest::newRow("online only, offline to online") << 1 << f << QStringLiteral("O") << groupHeaders << rows12 << QStringList() << onHeaders;
        QTest::newRow("on/off, away to busy") << 2 << a << QStringLiteral("B") << QStringList{QStringLiteral("온라인/13")} << QStringList() << QStringList()
                                              << QStringList{QStringLiteral("온라인(2)"), QStringLiteral("오프라인(2)")};
        // On/off: 13 moves from 온라인 to 오프라인 as one removal and one insertion, and both section
        // headers change, to 1 and 3.
        QTest::newRow("on/off, away to offline") << 2 << a << QStringLiteral("F") << QStringList{QStringLiteral("온라인"), QStringLiteral("오프라인")}
                                                 << QStringList{QStringLiteral("오프라인/13")} << QStringList{QStringLiteral("온라인/13")}
                                                 << QStringList{QStringLiteral("온라인(1)"), QStringLiteral("오프라인(3)")};
        // While searching only the row is redrawn; the search result stays.
        QTest::newRow("search, away to offline") << 3 << a << QStringLiteral("F") << rows << QStringList() << QStringList() << groupHeaders;
    }

    void presenceTouchesOnlyItsRows()
    {
        QFETCH(int, arrangement);
        QFETCH(QString, handle);
        QFETCH(QString, letter);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, inserted);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, headers);
        m_view->show();
        const QStringList sortSlots{QStringLiteral("view_all"), QStringLiteral("view_online"), QStringLiteral("view_online_offline")};
        // Arrangement 3 has no action; typing "철" into the search box instead gives the search
        // result, 13 under 가족 and 기타.
        if (arrangement < sortSlots.size()) {
            m_view->action(sortSlots.at(arrangement))->trigger();
        } else {
            m_view->searchBox()->setText(QStringLiteral("철"));
        }
        // Kept to restore the original status after the checks.
        const QString original = m_buddies->findByHandle(handle)->status;

        ModelRecorder rec(model());
        presence(handle, letter);
        QCOMPARE(m_buddies->findByHandle(handle)->status, letter);
        // No reset at all: the update must be made row by row.
        QCOMPARE(rec.reset.count(), 0);
        // The order of dataChanged signals is not part of the check, so both lists are sorted;
        // insertions and removals are compared in emitted order.
        std::sort(rec.changedRows.begin(), rec.changedRows.end());
        std::sort(changed.begin(), changed.end());
        QCOMPARE(rec.changedRows, changed);
        QCOMPARE(rec.insertedRows, inserted);
        QCOMPARE(rec.removedRows, removed);
        QCOMPARE(this->headers(), headers);

        // Coming back restores the tree as a fresh build would draw it.
        presence(handle, original);
        // The tree after the way back, updated step by step, is recorded so refreshList, which
        // builds it anew, can be compared with it.
        const QStringList before = this->headers();
        QStringList rowsBefore;
        for (int i = 0; i < model()->rowCount(); ++i) {
            rowsBefore += handlesUnder(i);
        }
        m_view->refreshList();
        QCOMPARE(this->headers(), before);
        QStringList rowsAfter;
        for (int i = 0; i < model()->rowCount(); ++i) {
            rowsAfter += handlesUnder(i);
        }
        QCOMPARE(rowsAfter, rowsBefore);
    }

    void refreshKeepsThePlace()
    {
        // 60 more online buddies in group 0 give enough rows to scroll; zero padded names, 친구00 to
        // 친구59, sort in the same order as their numbers.
        for (int i = 0; i < 60; ++i) {
            addBuddy(QString::number(500 + i),
                     QStringLiteral("친구%1").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("n"),
                     QStringLiteral("O"),
                     {QStringLiteral("0")});
        }
        m_view->slotSortNormal();
        m_view->show();
        // Until the window is exposed the scroll bar may have no range, and the check on the
        // scroll position would mean nothing.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTreeView *list = m_view->listView();
        const QModelIndex row = model()->buddyIndexes(QStringLiteral("540")).first();
        list->setCurrentIndex(row);
        list->scrollTo(row, QAbstractItemView::PositionAtTop);
        const int scroll = list->verticalScrollBar()->value();
        // A positive value shows that 540 lies below the first screenful, so keeping the position
        // is a real check.
        QVERIFY(scroll > 0);

        m_view->refreshList();
        // After the rebuild the current row is found again by handle, and the scroll bar value
        // must come back the same.
        QCOMPARE(list->currentIndex().data(BuddyTreeModel::HandleRole).toString(), QStringLiteral("540"));
        QCOMPARE(list->verticalScrollBar()->value(), scroll);
    }

    void presenceOfUnknownOrShortLine()
    {
        m_view->slotSortNormal();
        ModelRecorder rec(model());
        // An unknown login ID and an empty status letter are both refused with false and announce
        // nothing; 12 keeps "F".
        QVERIFY(!m_contacts->setPresence(QStringLiteral("nobody@zemvik.example"), QStringLiteral("O"), false));
        QVERIFY(!m_contacts->setPresence(QStringLiteral("12@zemvik.example"), QString(), false));
        QCOMPARE(rec.changed.count() + rec.inserted.count() + rec.removed.count() + rec.reset.count(), 0);
        QCOMPARE(m_buddies->findByHandle(QStringLiteral("12"))->status, QStringLiteral("F"));
    }

    void openStateStoredAndRestored()
    {
        m_view->slotSortNormal();
        QTreeView *list = m_view->listView();
        const QModelIndex family = headerNamed(QStringLiteral("가족"));
        // Groups start open.
        QVERIFY(list->isExpanded(family));
        m_view->slotViewChat(family); // double click on a header toggles it
        QVERIFY(!list->isExpanded(family));
        // Open state is stored per group ID: 가족 is "1" and Zeta "3".
        QCOMPARE(Settings::groupOpen(QStringLiteral("1")), false);
        QCOMPARE(Settings::groupOpen(QStringLiteral("3")), true);

        m_view->refreshList();
        // A rebuild reads the stored state back: 가족 closed, Zeta still open.
        QVERIFY(!list->isExpanded(headerNamed(QStringLiteral("가족"))));
        QVERIFY(list->isExpanded(headerNamed(QStringLiteral("Zeta"))));
        list->expand(headerNamed(QStringLiteral("가족"))); // the keyboard or the arrow stores it too
        QCOMPARE(Settings::groupOpen(QStringLiteral("1")), true);

        // Sections keep their own keys.
        m_view->slotSortOnOffline();
        list->collapse(headerNamed(QStringLiteral("오프라인")));
        // The offline section is stored under "offline", apart from group "1", whose state stays
        // true.
        QCOMPARE(Settings::groupOpen(QStringLiteral("offline")), false);
        QCOMPARE(Settings::groupOpen(QStringLiteral("1")), true);

        m_view->slotSortNormal();
        // Closing all writes false for every group ID, 0 to 3, and opening all writes true again.
        m_view->slotCloseAllGroup();
        for (const QString &id : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
            QCOMPARE(Settings::groupOpen(id), false);
        }
        QVERIFY(!list->isExpanded(headerNamed(QStringLiteral("기타"))));
        m_view->slotOpenAllGroup();
        QVERIFY(list->isExpanded(headerNamed(QStringLiteral("기타"))));
        QCOMPARE(Settings::groupOpen(QStringLiteral("0")), true);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("rows");
        // "이철" matches 13's name, and 13 is in two groups, so both headers show with one row each.
        QTest::newRow("name, two groups") << QStringLiteral("이철") << QStringList{QStringLiteral("가족"), QStringLiteral("기타")} << 2;
        QTest::newRow("nickname") << QStringLiteral("길동이") << QStringList{QStringLiteral("가족")} << 1;
        QTest::newRow("offline included") << QStringLiteral("Zed") << QStringList{QStringLiteral("Zeta")} << 1;
        QTest::newRow("any letter case") << QStringLiteral("zED") << QStringList{QStringLiteral("Zeta")} << 1;
        // Matches the login ID whatever the letter case, as the upper-case "31@ZEMVIK" shows.
        QTest::newRow("ID") << QStringLiteral("31@ZEMVIK") << QStringList{QStringLiteral("Zeta")} << 1;
        QTest::newRow("not on the list") << QStringLiteral("Removed") << QStringList() << 0;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, headers);
        QFETCH(int, rows);
        // Online-only arrangement and all groups closed, to show that a search ignores both:
        // offline Zed is found, and result headers come out open.
        m_view->slotSortOnlyOnline();
        m_view->slotCloseAllGroup();
        m_view->searchBox()->setText(text);
        QCOMPARE(this->headers(), headers);
        int count = 0;
        for (int i = 0; i < model()->rowCount(); ++i) {
            count += model()->rowCount(model()->index(i, 0));
            QVERIFY(m_view->listView()->isExpanded(model()->index(i, 0)));
        }
        QCOMPARE(count, rows);
        // Nobody found is said, not shown as an empty list.
        QCOMPARE(m_view->searchEmptyLabel()->isVisibleTo(m_view.get()), rows == 0);

        // Clearing the box brings the chosen arrangement back, closed headers and all.
        m_view->searchBox()->clear();
        QVERIFY(!m_view->searchEmptyLabel()->isVisibleTo(m_view.get()));
        // The tree, the arrangement and the closed headers are those from before the search.
        QCOMPARE(model()->tree(), BuddyTreeModel::OnlineGroupTree);
        QCOMPARE(m_view->arrangement(), 1);
        QVERIFY(!m_view->listView()->isExpanded(model()->index(0, 0)));
    }

    void sectionsAreNotGroups()
    {
        QSignalSpy renamed(m_view.get(), &KZemvikMainview::renameGroup);
        QSignalSpy deleted(m_view.get(), &KZemvikMainview::deleteGroup);
        QSignalSpy blocked(m_view.get(), &KZemvikMainview::blockGroup);
        m_view->slotSortOnOffline();
        // "온라인" carries ID "0" and "오프라인" ID "1", the IDs of real groups.
        for (const QString &section : {QStringLiteral("온라인"), QStringLiteral("오프라인")}) {
            // Section headers are not groups: no group ID comes out, and hasGroupRow("0") is false
            // although 온라인 carries that ID.
            m_view->listView()->setCurrentIndex(headerNamed(section));
            QCOMPARE(m_view->currentGroupId(), QString());
            QCOMPARE(m_view->currentRowGroupId(), QString());
            QVERIFY(!m_view->hasGroupRow(QStringLiteral("0")));
            m_view->action(QStringLiteral("rename_group_rightclick"))->trigger();
            m_view->action(QStringLiteral("delete_group_rightclick"))->trigger();
            m_view->action(QStringLiteral("block_group_rightclick"))->trigger();
        }
        // None of the group actions emitted anything for a section.
        QCOMPARE(renamed.count() + deleted.count() + blocked.count(), 0);

        m_view->slotSortNormal();
        m_view->listView()->setCurrentIndex(headerNamed(QStringLiteral("기타")));
        // The real group 기타 gives its ID "0", and each group action then fires once.
        QCOMPARE(m_view->currentGroupId(), QStringLiteral("0"));
        m_view->action(QStringLiteral("rename_group_rightclick"))->trigger();
        m_view->action(QStringLiteral("delete_group_rightclick"))->trigger();
        m_view->action(QStringLiteral("block_group_rightclick"))->trigger();
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(deleted.count(), 1);
        // blockGroup carries the group's ID.
        QCOMPARE(blocked.takeFirst().at(0).toString(), QStringLiteral("0"));
    }

    void doubleClick()
    {
        m_view->slotSortNormal();
        QSignalSpy chat(m_view.get(), qOverload<Buddy *>(&KZemvikMainview::startChat));
        QSignalSpy memo(m_view.get(), &KZemvikMainview::startMemoView);
        // 13 is online ("A"), so a double click starts a chat with that Buddy.
        m_view->slotViewChat(model()->buddyIndexes(QStringLiteral("13")).first());
        QCOMPARE(chat.count(), 1);
        QCOMPARE(chat.first().at(0).value<Buddy *>(), m_buddies->findByHandle(QStringLiteral("13")));
        // 12 is offline, so no chat starts; a memo opens instead, addressed as the quoted name
        // plus the login ID in angle brackets.
        m_view->slotViewChat(model()->buddyIndexes(QStringLiteral("12")).first());
        QCOMPARE(chat.count(), 1);
        QCOMPARE(memo.count(), 1);
        QCOMPARE(memo.first().at(0).toString(), QStringLiteral("\"김영희\" <12@zemvik.example>"));
    }

    void selectionNeverMixesBuddiesAndGroups()
    {
        m_view->slotSortNormal();
        QItemSelectionModel *sel = m_view->listView()->selectionModel();
        const QModelIndex buddy = model()->buddyIndexes(QStringLiteral("11")).first();
        const QModelIndex group = headerNamed(QStringLiteral("Zeta"));
        // Starts with a buddy row selected, so no group counts as selected.
        sel->setCurrentIndex(buddy, QItemSelectionModel::ClearAndSelect);
        QVERIFY(!m_view->groupSelected());
        // Selecting a header drops the buddy row, leaving the group as the only selection.
        sel->setCurrentIndex(group, QItemSelectionModel::Select);
        QCOMPARE(sel->selectedRows(), QModelIndexList{group});
        QVERIFY(m_view->groupSelected());
        // Another header replaces the first, so at most one group is selected at a time.
        sel->setCurrentIndex(headerNamed(QStringLiteral("기타")), QItemSelectionModel::Select);
        QCOMPARE(sel->selectedRows(), QModelIndexList{headerNamed(QStringLiteral("기타"))});
    }

    void chatWithSelectedOnlineBuddies()
    {
        m_view->slotSortNormal();
        QItemSelectionModel *sel = m_view->listView()->selectionModel();
        for (const QString &h : {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")}) {
            sel->setCurrentIndex(model()->buddyIndexes(h).first(), QItemSelectionModel::Select);
        }
        QCOMPARE(m_view->selectedBuddyCount(), 3);
        QSignalSpy chat(m_view.get(), qOverload<const QList<Buddy *> &>(&KZemvikMainview::startChat));
        QSignalSpy memo(m_view.get(), &KZemvikMainview::startMemoView);
        // Only online buddies go into the chat: 11 (O) and 13 (A) are kept, 12 (F) is left out, so
        // two.
        m_view->slotGoChat();
        QCOMPARE(chat.count(), 1);
        const auto buddies = chat.first().at(0).value<QList<Buddy *>>();
        QCOMPARE(buddies.size(), 2);
        QVERIFY(!buddies.contains(m_buddies->findByHandle(QStringLiteral("12"))));

        m_view->slotViewMemo();
        // The memo takes offline buddies too; recipients come sorted by name, 김영희, 이철수, 홍길동,
        // joined with ";".
        QCOMPARE(memo.first().at(0).toString(), QStringLiteral("\"김영희\" <12@zemvik.example>;\"이철수\" <13@zemvik.example>;\"홍길동\" <11@zemvik.example>"));
    }

    void groupMemo()
    {
        m_view->slotSortNormal();
        QSignalSpy memo(m_view.get(), &KZemvikMainview::startMemoView);
        m_view->listView()->setCurrentIndex(headerNamed(QStringLiteral("Alpha")));
        // Alpha has no members, so no memo starts and a box titled "그룹 쪽지" is shown instead.
        m_view->slotViewGroupMemo();
        QCOMPARE(memo.count(), 0);
        QCOMPARE(m_boxes.shown, QStringList{QStringLiteral("그룹 쪽지|빈 그룹 입니다.")});
        m_view->listView()->setCurrentIndex(headerNamed(QStringLiteral("기타")));
        m_view->slotViewGroupMemo();
        // 기타's members 12 and 13, in name order.
        QCOMPARE(memo.first().at(0).toString(), QStringLiteral("\"김영희\" <12@zemvik.example>;\"이철수\" <13@zemvik.example>"));
    }

    void memoCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << QStringLiteral("(0)");
        // A negative count is shown as 0.
        QTest::newRow("negative") << -3 << QStringLiteral("(0)");
        QTest::newRow("seven") << 7 << QStringLiteral("(7)");
    }

    void memoCount()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        m_view->setMemoCount(count);
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("memoCountLabel"))->text(), shown);
    }

    void statusMenuAndHeader()
    {
        QSignalSpy status(m_view.get(), &KZemvikMainview::changeStatusNumber);
        const QStringList names{QStringLiteral("online_status"),
                                QStringLiteral("away_status"),
                                QStringLiteral("busy_status"),
                                QStringLiteral("onthephone_status"),
                                QStringLiteral("meeting_status"),
                                QStringLiteral("offline_status")};
        for (const QString &name : names) {
            // Triggered in this order, the actions send status numbers 0 to 5, one each.
            m_view->action(name)->trigger();
        }
        QCOMPARE(status.count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(status.at(i).at(0).toInt(), i);
        }
        // Status 4 shows the meeting text in the header label.
        m_view->showStatus(4);
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("TL_Status"))->text(), QStringLiteral("(회의 중)"));
    }

    void confirmedRequestKeepsItsBuddyInEveryArrangement()
    {
        // "TID:7" stands for a buddy whose request is still pending, placed in group 0.
        Buddy *pending = addBuddy(QStringLiteral("TID:7"), QStringLiteral("pending"), QStringLiteral("pending"), QStringLiteral("F"), {QStringLiteral("0")});
        m_view->slotSortOnOffline();
        // Confirming swaps the handle everywhere it is used: the buddy list lookup, group
        // membership and the model, which keeps exactly one row for it in the online/offline
        // arrangement.
        QVERIFY(m_contacts->confirmBuddy(pending, QStringLiteral("77"), QString(), QStringLiteral("새 친구")));
        QCOMPARE(pending->handle, QStringLiteral("77"));
        QCOMPARE(pending->name, QStringLiteral("새 친구"));
        QCOMPARE(m_buddies->findByHandle(QStringLiteral("77")), pending);
        QVERIFY(m_groups->findGroupById(QStringLiteral("0"))->hasMember(QStringLiteral("77")));
        QVERIFY(!m_groups->findGroupById(QStringLiteral("0"))->hasMember(QStringLiteral("TID:7")));
        QCOMPARE(model()->buddyIndexes(QStringLiteral("77")).size(), 1);
    }

    void addedRowAndDeletedGroup()
    {
        m_view->slotSortNormal();
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("11"));
        // 11 joins the empty Alpha, which becomes 1/1; its new row comes last among 11's rows and
        // carries group ID "2".
        QVERIFY(m_contacts->addMember(QStringLiteral("2"), buddy->handle));
        QCOMPARE(headerNamed(QStringLiteral("Alpha")).data().toString(), QStringLiteral("Alpha(1/1)"));
        const QModelIndex row = model()->buddyIndexes(QStringLiteral("11")).last();
        QCOMPARE(row.data(BuddyTreeModel::GroupIdRole).toString(), QStringLiteral("2"));
        // Removing the header row leaves three headers, and 11 keeps only its 가족 row.
        QVERIFY(m_view->removeGroupRow(QStringLiteral("2")));
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(model()->buddyIndexes(QStringLiteral("11")).size(), 1);
        // A later presence change must only touch what is left: 가족 goes to 1/3.
        presence(QStringLiteral("11"), QStringLiteral("F")); // nothing left points at the removed header
        QCOMPARE(headerNamed(QStringLiteral("가족")).data().toString(), QStringLiteral("가족(1/3)"));
    }

    void buddyMenuFollowsTheRow()
    {
        m_view->slotSortNormal();
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        Buddy *offline = m_buddies->findByHandle(QStringLiteral("12"));
        // Blocked and offline, so the menu disables chat, file sending and the mini page, and the
        // block entry reads as unblocking.
        offline->blocked = true;
        const QModelIndex row = model()->buddyIndexes(QStringLiteral("12")).first();
        m_view->listView()->setCurrentIndex(row);
        // A point inside the row's rectangle makes the menu the buddy menu for that row, titled
        // with its login ID.
        m_view->slotRightClickMenu(m_view->listView()->visualRect(row).center());
        BuddyListMenus *menus = m_view->menus();
        // QTRY waits for the menu to become visible, letting events be processed meanwhile.
        QTRY_VERIFY(menus->buddyMenu->isVisible());
        QCOMPARE(menus->buddyTitle->text(), QStringLiteral("12@zemvik.example"));
        QVERIFY(!menus->goChat->isEnabled());
        QVERIFY(!menus->sendFile->isEnabled());
        QVERIFY(!menus->viewMiniKivra->isEnabled());
        QCOMPARE(menus->blockBuddy->text(), QStringLiteral("친구 차단 해제"));
        // No mute list given: the entry is there but off.
        QVERIFY(!menus->muteBuddy->isEnabled());
        menus->buddyMenu->hide();

        // With one, muting from the menu is kept, and the menu shows it the next time.
        MuteList mutes;
        m_view->setMuteList(&mutes);
        m_view->slotRightClickMenu(m_view->listView()->visualRect(row).center());
        QTRY_VERIFY(menus->buddyMenu->isVisible());
        QVERIFY(menus->muteBuddy->isEnabled());
        QVERIFY(!menus->muteBuddy->isChecked());
        // Triggering the entry mutes the buddy both in the MuteList and in the stored settings.
        menus->muteBuddy->trigger();
        QVERIFY(mutes.isBuddyMuted(QStringLiteral("12@zemvik.example")));
        QVERIFY(Settings::mutedBuddies().contains(QStringLiteral("12@zemvik.example")));
        menus->buddyMenu->hide();
        m_view->slotRightClickMenu(m_view->listView()->visualRect(row).center());
        // The next menu reads the state back and shows the entry checked; triggering it again
        // unmutes.
        QTRY_VERIFY(menus->muteBuddy->isChecked());
        menus->muteBuddy->trigger();
        QVERIFY(!mutes.isBuddyMuted(QStringLiteral("12@zemvik.example")));
        menus->buddyMenu->hide();
        // The view is given null again, so it does not keep the local MuteList past this test.
        m_view->setMuteList(nullptr);

        // Empty space: no menu.
        m_view->slotRightClickMenu(QPoint(5, m_view->listView()->viewport()->height() - 2));
        // Neither the buddy menu nor the group menu appears.
        QVERIFY(!menus->buddyMenu->isVisible() && !menus->groupMenu->isVisible());
    }

    void webPages()
    {
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("11"));
        buddy->kivraId = QStringLiteral("k11");
        // Fully decoded, the ticket stays the literal "T&1" as t, and param is the handle; the
        // path is "/index.php".
        QCOMPARE(WebLinks::buddyProfile(*buddy, QStringLiteral("T&1")).query(QUrl::FullyDecoded), QStringLiteral("code=F009&t=T&1&param=11"));
        QCOMPARE(WebLinks::buddyProfile(*buddy, QStringLiteral("T&1")).path(), QStringLiteral("/index.php"));
        // Without a main page the param is the page ID with code D024; only the start is compared
        // because more items follow.
        QVERIFY(WebLinks::buddyMiniKivra(*buddy, QStringLiteral("t")).query().startsWith(QLatin1String("code=D024&t=t&param=k11")));
        buddy->mainPageState = true;
        buddy->mainPageParam = QStringLiteral("mp");
        // With mainPageState set, code D012 is used and the param is mainPageParam.
        QCOMPARE(WebLinks::buddyMiniKivra(*buddy, QStringLiteral("t")).query(), QStringLiteral("code=D012&t=t&param=mp"));
    }

    void webValuesStayValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("k11");
        // Values hold an "&param=" part, a fragment sign, a plus, a percent escape and Korean
        // text, each of which must come back unchanged as one value.
        QTest::newRow("another key") << QStringLiteral("a&param=evil");
        QTest::newRow("fragment and plus") << QStringLiteral("x#y+z %41");
        QTest::newRow("Korean") << QStringLiteral("미니 홈");
    }

    void webValuesStayValues()
    {
        // A value from another member never adds a key of its own or ends the query.
        QFETCH(QString, value);
        Buddy *buddy = m_buddies->findByHandle(QStringLiteral("11"));
        buddy->kivraId = value;
        const QUrl page = WebLinks::buddyMiniKivra(*buddy, QStringLiteral("t"));
        QVERIFY(page.isValid());
        // Exactly one param item, equal to the value as given, and no fragment.
        QCOMPARE(QUrlQuery(page).allQueryItemValues(QStringLiteral("param"), QUrl::FullyDecoded), QStringList{value});
        QCOMPARE(page.fragment(), QString());
        const QUrl sms = WebLinks::freeSms(QStringLiteral("T1"), value, QStringLiteral("010"), QStringLiteral("1234"));
        // The SMS link has only two items; ticket, ID and phone number all sit inside param, with
        // the number's two parts joined by "|".
        QCOMPARE(QUrlQuery(sms).queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(QUrlQuery(sms).queryItemValue(QStringLiteral("param"), QUrl::FullyDecoded),
                 QStringLiteral("TICKET=T1&ID=") + value + QStringLiteral("&mobile=010|1234"));
    }

    void memoRecipientCarriesOnlyTheId()
    {
        const QString text = WebLinks::memoRecipient(QStringLiteral("Bad \"x\" <evil@zemvik.example>; y"), QStringLiteral("11@zemvik.example"));
        // Quotes, angle brackets and the semicolon are removed from the display name, so the text
        // names only the real login ID.
        QCOMPARE(text, QStringLiteral("\"Bad x evil@zemvik.example y\" <11@zemvik.example>"));
        QCOMPARE(ChatSession::idsFromPickedText(text), QStringList{QStringLiteral("11@zemvik.example")});
    }

    void looksFinished()
    {
        // KZEMVIK_VIEW_GRAB=/tmp/view.png saves a picture of the view for a look by eye.
        m_view->slotChangeNickName(QStringLiteral("행복한 하루"));
        m_view->showStatus(0);
        m_view->setMemoCount(3);
        Buddy *paged = m_buddies->findByHandle(QStringLiteral("11"));
        paged->kivraId = QStringLiteral("k11");
        paged->kivraNew = true;
        m_buddies->findByHandle(QStringLiteral("31"))->blocked = true;
        // Two more buddies with status letters "M" and "P" put more states into the picture.
        addBuddy(QStringLiteral("14"), QStringLiteral("박지민"), QStringLiteral("회의 중이에요"), QStringLiteral("M"), {QStringLiteral("1")});
        addBuddy(QStringLiteral("15"), QStringLiteral("최수아"), QStringLiteral("통화중"), QStringLiteral("P"), {QStringLiteral("0")});
        m_view->slotSortNormal();
        m_view->listView()->collapse(headerNamed(QStringLiteral("Alpha")));
        m_view->listView()->setCurrentIndex(model()->buddyIndexes(QStringLiteral("14")).first());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QPixmap shot = m_view->grab();
        QVERIFY(!shot.isNull());
        // The picture is saved only when the variable is set; otherwise the test checks just that
        // the grab is not null.
        const QString target = qEnvironmentVariable("KZEMVIK_VIEW_GRAB");
        if (!target.isEmpty()) {
            QVERIFY(shot.save(target));
        }
    }
};

// QTEST_MAIN gives a full application, which the view and its menus need.
QTEST_MAIN(KZemvikMainviewTest)
#include "kzemvikmainviewtest.moc"
