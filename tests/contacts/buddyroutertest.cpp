// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddyrouter.h"
#include "account.h"
#include "addfriendview.h"
#include "allowaddfriend.h"
#include "buddy.h"
#include "buddylist.h"
#include "buddylistmenus.h"
#include "buddytreemodel.h"
#include "chatlist.h"
#include "chatrouter.h"
#include "chatview.h"
#include "contactmodel.h"
#include "deleteform.h"
#include "featureset.h"
#include "group.h"
#include "grouplist.h"
#include "inputbox.h"
#include "kzemvik.h"
#include "kzemvikmainview.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "mypasswordedit.h"
#include "rawclient.h"
#include "recordingboxes.h"
#include "settings.h"
#include "shapebutton.h"

#include <KAboutData>
#include <KConfigGroup>
#include <KSelectAction>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <memory>

namespace
{
const QString s_password = QStringLiteral("demo1234");

// Turns a bare login name into a full login ID by appending the service's domain. Lookups and
// requests all go through it, so the tests can name buddies bare everywhere else.
QString id(const QString &name)
{
    return name + QStringLiteral("@zemvik.example");
}
}

//! The buddy and group entries of the windows, tried as a user would: the demo account on the
//! local service with its scripted buddies.
class BuddyRouterTest : public QObject
{
    Q_OBJECT
private:
    // Serves as HOME for the whole run, so settings and application data land in a directory that
    // is deleted along with the test object.
    QTemporaryDir m_home;
    // Started with its bots in initTestCase and stopped last in cleanupTestCase, after the window,
    // so the window is gone before its server is.
    std::unique_ptr<LocalServiceProcess> m_service;
    // Collects the text and title of each message box the window raises, and gives the answer they
    // receive. Checks read the newest box through texts.last(). cleanup() empties it and sets the
    // answer back to yes after every test function.
    std::unique_ptr<RecordingBoxes> m_boxes;
    // One window serves all test functions, which QtTest runs in declaration order. Each function
    // starts from the groups, blocks and nicknames the previous ones left, so reordering or
    // removing a function can break later ones.
    std::unique_ptr<KZemvik> m_window;

    BuddyRouter *router() const
    {
        return m_window->buddies();
    }
    ContactModel *contacts() const
    {
        return m_window->session()->contacts();
    }
    KZemvikMainview *view() const
    {
        return m_window->mainView();
    }
    BuddyTreeModel *model() const
    {
        return view()->model();
    }
    // Null when the contact model has no buddy with that login. Several checks rely on this to
    // assert that someone was never added.
    Buddy *buddy(const QString &name) const
    {
        return contacts()->buddyByLoginId(id(name));
    }
    // Empty when no group has that name. The tests treat an empty result as proof that a group is
    // gone.
    QString groupId(const QString &name) const
    {
        const Group *g = contacts()->groups()->findGroupByName(name);
        return g ? g->itemId() : QString();
    }
    //! Names of the buddies shown under a group's header.
    QStringList shownIn(const QString &groupName) const
    {
        QStringList names;
        // An unknown group gives an invalid header. The isValid() guard in the loop then yields an
        // empty list; without it, rowCount(invalid) would count the top-level rows.
        const QModelIndex header = model()->groupIndex(groupId(groupName));
        for (int i = 0; header.isValid() && i < model()->rowCount(header); ++i) {
            // Keeps the part before '@', so a row whose login is "bora@domain" contributes "bora"
            // and can be compared with the bare names used in the tests.
            names.append(model()->index(i, 0, header).data(BuddyTreeModel::LoginIdRole).toString().section(QLatin1Char('@'), 0, 0));
        }
        // Sorted so that comparisons against QStringList literals do not depend on the model's row
        // order.
        names.sort();
        return names;
    }
    // A buddy can sit in more than one group, so buddyIndexes returns several rows. The group's ID
    // chooses among them, and the result is invalid when the buddy is not in that group.
    QModelIndex rowOf(const QString &name, const QString &groupName) const
    {
        const Buddy *b = buddy(name);
        // An unknown buddy passes an empty handle, which leaves no row to match, so the function
        // falls through to the invalid index.
        for (const QModelIndex &row : model()->buddyIndexes(b ? b->handle : QString())) {
            if (row.data(BuddyTreeModel::GroupIdRole).toString() == groupId(groupName)) {
                return row;
            }
        }
        return QModelIndex();
    }
    //! Selects rows the way clicks do; the first becomes the current row.
    void select(const QList<QModelIndex> &rows)
    {
        QItemSelectionModel *selection = view()->listView()->selectionModel();
        // Cleared first so a selection left by an earlier test or step cannot mix into this one.
        selection->clearSelection();
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY(rows.at(i).isValid());
            // ClearAndSelect on the first row replaces any selection, Select on the rest adds to
            // it, and Rows makes each entry cover its whole row, as a click would.
            selection->setCurrentIndex(rows.at(i), (i == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) | QItemSelectionModel::Rows);
        }
    }
    //! KZEMVIK_DIALOG_GRAB=DIR saves a picture of each dialog there, for a look by eye.
    static void look(QWidget *dialog, const char *name)
    {
        const QString dir = qEnvironmentVariable("KZEMVIK_DIALOG_GRAB");
        if (!dir.isEmpty() && dialog) {
            // Lets the event loop lay out and paint the dialog before it is grabbed. The wait only
            // happens when a grab directory is set.
            QTest::qWait(200);
            // The picture is named after the caller's label. For example, look(form, "deleteform")
            // writes DIR/deleteform.png.
            dialog->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        }
    }
    void trigger(const char *name)
    {
        QAction *a = m_window->action(QString::fromLatin1(name));
        // Fails with the action's name when it is missing or disabled, so a disabled entry fails
        // the test instead of triggering nothing.
        QVERIFY2(a && a->isEnabled(), name);
        a->trigger();
    }
    //! A member of the service on a bare connection, asking the demo user to be a buddy.
    std::unique_ptr<RawClient> asker(const QString &name, const QString &message)
    {
        // Creates the asking account on the service with the shared password. A null return on any
        // failure leaves the caller's QVERIFY to stop the test.
        if (!m_service->addAccount(id(name), s_password, name)) {
            return nullptr;
        }
        auto client = std::make_unique<RawClient>();
        // Connects to the session endpoint directly, not through dispatch, then signs in as the
        // new account.
        if (!client->connectTo(m_service->host(QStringLiteral("session")), m_service->port(QStringLiteral("session")))
            || !client->signInFully(id(name), s_password)) {
            return nullptr;
        }
        // The user's message passes through CommandLine::escape before being placed on the raw
        // request line, which ends in CRLF as the protocol's lines do.
        client->send(QByteArrayLiteral("ADSB 9 REQST %00 demo@zemvik.example 0 ") + CommandLine::escape(message).toUtf8() + "\r\n");
        // Hands the client back only once a reply with the same command prefix arrives. The caller
        // keeps it open so the request stays pending and later replies can still be read from it.
        return client->waitFor(QStringLiteral("ADSB 9 REQST")) ? std::move(client) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME is pointed at the temporary directory before anything reads settings, so
        // configuration paths resolve inside it.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        Settings::reset();
        // Test mode makes QStandardPaths return test-only locations, which the removals below then
        // empty.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
        // Leftover configuration and data from earlier runs are deleted so every run signs in from
        // the same blank state.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // Reset again after the old files are gone, so settings used from here on are set up only
        // after the cleanup.
        Settings::reset();

        m_service = std::make_unique<LocalServiceProcess>();
        // Bots supply the scripted buddies that later tests depend on: a request already waiting
        // at sign-in, and a buddy that accepts requests.
        m_service->setBots(true);
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        // Points the client's dispatch host and port at the local service. sync() writes them out
        // before the window is created and reads them.
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.sync();

        m_boxes = std::make_unique<RecordingBoxes>();
        m_window = std::make_unique<KZemvik>();
        // Without this, closing the window would delete it while the unique_ptr still owns it.
        // Turning it off keeps the pointer the only owner.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(m_window->initialize());
        m_window->show();
        m_window->loginView()->idEdit()->setText(QStringLiteral("demo"));
        m_window->loginView()->domainCombo()->setCurrentIndex(0);
        m_window->loginView()->passwordEdit()->setText(s_password);
        // Pressing Return in the password field submits the login as a user would, instead of
        // calling the login code directly.
        QTest::keyClick(m_window->loginView()->passwordEdit(), Qt::Key_Return);
        // Sign-in gets 15 seconds. A failure reports every recorded box text plus the service's
        // error output to show why the connection did not come up.
        QTRY_VERIFY2_WITH_TIMEOUT(m_window->isConnected(), qPrintable(m_boxes->texts.join(QLatin1Char('\n')) + m_service->errorOutput()), 15000);
    }

    void cleanupTestCase()
    {
        // The window is destroyed before the boxes and the service, so it shuts down while both
        // still exist.
        m_window.reset();
        m_boxes.reset();
        m_service.reset();
    }

    void cleanup()
    {
        // Runs after every test function and every data row. A test that sets the answer to no
        // therefore cannot leak that answer into the next one.
        m_boxes->texts.clear();
        m_boxes->titles.clear();
        m_boxes->answer = true;
    }

    void everyEntryWorksWhenSignedIn()
    {
        QVERIFY(FeatureSet::available(FeatureSet::BuddyEdits));
        // Every window action mapped to the buddy-editing feature must be enabled once signed in;
        // actions mapped to other features are not checked here.
        const auto features = KZemvikInterface::actionFeatures();
        for (auto it = features.cbegin(); it != features.cend(); ++it) {
            if (it.value() == FeatureSet::BuddyEdits) {
                QVERIFY2(m_window->action(it.key())->isEnabled(), qPrintable(it.key()));
            }
        }
        BuddyListMenus *m = view()->menus();
        // copyBuddy and moveBuddy are cast because the brace list needs a single element type, and
        // those two members are of a different action type.
        for (QAction *a : {static_cast<QAction *>(m->copyBuddy),
                           static_cast<QAction *>(m->moveBuddy),
                           m->blockBuddy,
                           m->deleteBuddy,
                           m->addGroup,
                           m->renameGroup,
                           m->blockGroup,
                           m->unblockGroup,
                           m->deleteGroup,
                           m->changeNick}) {
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        }
        QVERIFY(view()->addBuddyButton()->isEnabled());
        QVERIFY(view()->addGroupButton()->isEnabled());
        // Web pages come with the service's web role; until then their buttons stay off.
        QCOMPARE(view()->smsButton()->isEnabled(), FeatureSet::available(FeatureSet::WebPages));
        QCOMPARE(view()->mavreloButton()->isEnabled(), FeatureSet::available(FeatureSet::WebPages));
    }

    // Relies on the bots having left a request for the demo account before sign-in. No asker
    // connection is opened here.
    void waitingRequestIsAskedAndAccepted()
    {
        // The demo's request that waited at sign-in is put to the user at once.
        QTRY_VERIFY(router()->requestDialog() && router()->requestDialog()->isVisible());
        AllowAddFriend *dialog = router()->requestDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("친구 추가 요청"));
        QCOMPARE(dialog->requestLabel()->text(), QStringLiteral("nari@zemvik.example 님이 온라인 친구 요청을 하셨습니다. 수락하시겠습니까?"));
        QCOMPARE(dialog->messageLabel()->text(), BuddyOperations::defaultInviteMessage());
        QVERIFY(dialog->addToListBox()->isChecked());
        look(dialog, "allowaddfriend");
        // Checked before accepting, so the later appearance in the group proves that the accept,
        // with its add-to-list box checked, put the buddy on the list.
        QVERIFY(!shownIn(QStringLiteral("기타")).contains(QStringLiteral("nari")));
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
        // The dialog hides as soon as the button is clicked, before the service answers; only the
        // list update is awaited.
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(shownIn(QStringLiteral("기타")).contains(QStringLiteral("nari")));
    }

    void requestsComeOneAfterAnother()
    {
        // Mixes a tag, an entity and a newline to prove the message is shown literally rather than
        // interpreted as rich text.
        const QString hostile = QStringLiteral("<b>굵게</b> &amp; 안녕\n둘째 줄");
        auto mina = asker(QStringLiteral("mina"), hostile);
        QVERIFY(mina);
        // The first request is already on screen before the second is sent, which fixes the order
        // in which they are asked.
        QTRY_VERIFY(router()->requestDialog()->isVisible());
        auto hoon = asker(QStringLiteral("hoon"), QStringLiteral("훈입니다"));
        QVERIFY(hoon);
        // Both requests are queued at once even though only one dialog exists.
        QTRY_COMPARE(router()->operations()->requests().size(), 2);
        // One box at a time, the first asker first; their text is shown as written.
        QCOMPARE(m_window->findChildren<AllowAddFriend *>().size(), 1);
        AllowAddFriend *dialog = router()->requestDialog();
        QCOMPARE(dialog->requester(), id(QStringLiteral("mina")));
        QCOMPARE(dialog->messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("<b>굵게</b> &amp; 안녕\n둘째 줄"));
        QCOMPARE(dialog->requestLabel()->textFormat(), Qt::PlainText);
        look(dialog, "allowaddfriend-hostile");

        // Rejecting sends a reply back to the asker's own connection, which the first asker's
        // client reads directly.
        dialog->findChild<QPushButton *>(QStringLiteral("rejectButton"))->click();
        QVERIFY(mina->waitFor(QStringLiteral("ADSB 0 REJCT")));
        // The same dialog object is reused and refilled for the next queued request, instead of a
        // new one being created.
        QTRY_COMPARE(dialog->requester(), id(QStringLiteral("hoon")));
        QTRY_VERIFY(dialog->isVisible());
        // Accepted with the box cleared: hoon may see the user, but is not on the list.
        dialog->addToListBox()->setChecked(false);
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
        QTRY_VERIFY(!dialog->isVisible());
        // The fixed pause lets any late service message arrive before the test asserts that the
        // queue is empty and no entries were added.
        QTest::qWait(300);
        QVERIFY(router()->operations()->requests().isEmpty());
        QVERIFY(!buddy(QStringLiteral("mina")));
        // The second asker may exist as a contact once accepted, but with the box cleared it must
        // not be on the forward list.
        QVERIFY(!buddy(QStringLiteral("hoon")) || !buddy(QStringLiteral("hoon"))->onForwardList);
    }

    void addBuddyById()
    {
        trigger("Menu_Buddy_Add");
        AddFriendView *dialog = router()->addFriendView();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("add_friend"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("친구추가"));
        // The last domain entry is the choice for typing a domain by hand.
        QCOMPARE(dialog->domainCombo()->itemText(dialog->domainCombo()->count() - 1), QStringLiteral("직접입력"));
        // An ID without a message cannot be sent; blanks are no message.
        dialog->idEdit()->setText(QStringLiteral("nobody"));
        QVERIFY(!dialog->requireButton()->isEnabled());
        dialog->messageEdit()->setPlainText(QStringLiteral("  \n "));
        QVERIFY(!dialog->requireButton()->isEnabled());

        // Nobody with that ID: said so, and the request comes back to be corrected.
        dialog->messageEdit()->setPlainText(QStringLiteral("안녕하세요"));
        look(dialog, "addfriendview");
        dialog->requireButton()->click();
        // The failure arrives as a message box. The dialog stays open, the ID is expanded to its
        // full login form and the message is kept, so only the ID needs correcting.
        QTRY_VERIFY(m_boxes->texts.contains(QStringLiteral("아이디를 찾을 수 없습니다.")));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->requestedId(), QStringLiteral("nobody@zemvik.example"));
        QCOMPARE(dialog->message(), QStringLiteral("안녕하세요"));

        // A scripted buddy says yes.
        dialog->idEdit()->setText(QStringLiteral("bora"));
        dialog->requireButton()->click();
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(shownIn(QStringLiteral("기타")).contains(QStringLiteral("bora")));
        // Up to ten seconds for the bot to accept, which shows up as the buddy's reverse-list
        // flag.
        QTRY_VERIFY_WITH_TIMEOUT(buddy(QStringLiteral("bora"))->onReverseList, 10000);
    }

    void groupFromStartToEnd()
    {
        trigger("add_group_menu");
        InputBox *box = router()->addGroupBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("그룹 추가"));
        // OK stays disabled while the name field is empty.
        QVERIFY(!box->findChild<QPushButton *>(QStringLiteral("buttonOk"))->isEnabled());
        box->lineEdit()->setText(QStringLiteral("동료"));
        look(box, "inputbox-addgroup");
        box->findChild<QPushButton *>(QStringLiteral("buttonOk"))->click();
        QTRY_VERIFY(model()->groupIndex(groupId(QStringLiteral("동료"))).isValid());
        // A new group must also show up as a target in the menu bar's move entry.
        QVERIFY(m_window->selectAction(QStringLiteral("Menu_Buddy_Move"))->items().contains(QStringLiteral("동료")));

        // Two buddies into it, through the buddy menu's move entry.
        select({rowOf(QStringLiteral("haeun"), QStringLiteral("가족")), rowOf(QStringLiteral("jiho"), QStringLiteral("가족"))});
        QVERIFY(view()->menus()->moveBuddy->action(QStringLiteral("동료")));
        view()->menus()->moveBuddy->action(QStringLiteral("동료"))->trigger();
        QTRY_COMPARE(shownIn(QStringLiteral("동료")), (QStringList{QStringLiteral("haeun"), QStringLiteral("jiho")}));
        QCOMPARE(shownIn(QStringLiteral("가족")), QStringList());

        // Renamed to a name with markup and an ampersand: shown as typed everywhere.
        select({model()->groupIndex(groupId(QStringLiteral("동료")))});
        trigger("rename_group_menu");
        InputBox *rename = router()->renameGroupBox();
        QVERIFY(rename && rename->isVisible());
        QCOMPARE(rename->windowTitle(), QStringLiteral("그룹명 변경"));
        // The rename box opens prefilled with the selected group's current name.
        QCOMPARE(rename->text(), QStringLiteral("동료"));
        rename->lineEdit()->setText(QStringLiteral("팀 & <b>"));
        look(rename, "inputbox-rename");
        rename->findChild<QPushButton *>(QStringLiteral("buttonOk"))->click();
        QTRY_VERIFY(!groupId(QStringLiteral("팀 & <b>")).isEmpty());
        KSelectAction *copy = m_window->selectAction(QStringLiteral("Menu_Buddy_Copy"));
        // The action is looked up by the raw name, while its visible text doubles the '&' so Qt
        // does not treat it as a mnemonic marker.
        QVERIFY(copy->action(QStringLiteral("팀 & <b>")));
        QCOMPARE(copy->action(QStringLiteral("팀 & <b>"))->text(), QStringLiteral("팀 && <b>")); // the menu shows the "&"

        // The menu bar's copy entry finds it by the name as shown.
        select({rowOf(QStringLiteral("seoyeon"), QStringLiteral("Zeta"))});
        // A copy leaves the buddy in its source group, which the next check confirms by counting
        // it exactly once there.
        copy->action(QStringLiteral("팀 & <b>"))->trigger();
        QTRY_COMPARE(shownIn(QStringLiteral("팀 & <b>")), (QStringList{QStringLiteral("haeun"), QStringLiteral("jiho"), QStringLiteral("seoyeon")}));
        QCOMPARE(shownIn(QStringLiteral("Zeta")).count(QStringLiteral("seoyeon")), 1);

        // Not deleted while buddies are in it.
        select({model()->groupIndex(groupId(QStringLiteral("팀 & <b>")))});
        // Deleting a group that still holds buddies only raises the refusal box; the group
        // remains.
        trigger("delete_group_menu");
        QCOMPARE(m_boxes->texts.last(),
                 QStringLiteral("그룹 내에 친구가 있어 그룹을 삭제할 수 없습니다. 그룹을 삭제하려면 친구를 다른 그룹으로 이동해야 합니다."));
        QVERIFY(model()->groupIndex(groupId(QStringLiteral("팀 & <b>"))).isValid());

        // Moved out through the menu bar into "기타", then the group goes after a yes.
        select({rowOf(QStringLiteral("haeun"), QStringLiteral("팀 & <b>")),
                rowOf(QStringLiteral("jiho"), QStringLiteral("팀 & <b>")),
                rowOf(QStringLiteral("seoyeon"), QStringLiteral("팀 & <b>"))});
        // Uses the menu bar's move entry rather than the context menu, so both paths are
        // exercised.
        m_window->selectAction(QStringLiteral("Menu_Buddy_Move"))->action(QStringLiteral("기타"))->trigger();
        QTRY_COMPARE(shownIn(QStringLiteral("팀 & <b>")), QStringList());
        QVERIFY(shownIn(QStringLiteral("기타")).contains(QStringLiteral("haeun")));
        select({model()->groupIndex(groupId(QStringLiteral("팀 & <b>")))});
        // This time a yes/no question appears. The answer set in cleanup() is yes, so the group is
        // deleted.
        trigger("delete_group_menu");
        QCOMPARE(m_boxes->texts.last(), QStringLiteral("그룹을 삭제 하시겠습니까?"));
        QTRY_VERIFY(groupId(QStringLiteral("팀 & <b>")).isEmpty());
        // The deleted group must also leave the menu bar's copy entry.
        QVERIFY(!copy->items().contains(QStringLiteral("팀 & <b>")));
    }

    void sectionsAreNotGroups()
    {
        // Sorting by online state puts section headers at the top level instead of groups, so row
        // 0 is a section that rename and delete must refuse.
        view()->slotSortOnOffline();
        select({model()->index(0, 0)});
        trigger("rename_group_menu");
        QCOMPARE(m_boxes->texts.last(), QStringLiteral("이름을 바꿀 그룹을 선택하지 않으셨습니다.\n확인하시고 다시 실행해 주십시오."));
        trigger("delete_group_menu");
        QCOMPARE(m_boxes->texts.last(), QStringLiteral("삭제할 그룹을 선택하지 않으셨습니다.\n확인하시고 다시 실행해 주십시오."));
        QVERIFY(!router()->renameGroupBox() || !router()->renameGroupBox()->isVisible());
        // Normal sort is restored so later tests find group headers again.
        view()->slotSortNormal();
    }

    void blockAndUnblock()
    {
        select({rowOf(QStringLiteral("seoyeon"), QStringLiteral("Zeta"))});
        view()->menus()->blockBuddy->trigger();
        // Blocking first shows an explanation box. Triggering the same entry again toggles back to
        // unblocked without any box.
        QVERIFY(m_boxes->texts.last().startsWith(QStringLiteral("차단을 하시면 차단된 사람은")));
        QTRY_VERIFY(buddy(QStringLiteral("seoyeon"))->blocked);
        m_boxes->texts.clear();
        view()->menus()->blockBuddy->trigger();
        QTRY_VERIFY(!buddy(QStringLiteral("seoyeon"))->blocked);
        QVERIFY(m_boxes->texts.isEmpty()); // no explanation for unblocking

        // A whole group after a yes, and back without a question.
        select({model()->groupIndex(groupId(QStringLiteral("Zeta")))});
        // Blocking a group affects every buddy in it, checked here for both of the group's
        // members.
        view()->menus()->blockGroup->trigger();
        QTRY_VERIFY(buddy(QStringLiteral("seoyeon"))->blocked && buddy(QStringLiteral("minjun"))->blocked);
        m_boxes->texts.clear();
        view()->menus()->unblockGroup->trigger();
        QTRY_VERIFY(!buddy(QStringLiteral("seoyeon"))->blocked && !buddy(QStringLiteral("minjun"))->blocked);
        QVERIFY(m_boxes->texts.isEmpty());
    }

    void searchFindsAnyPartInAnyCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // The rows cover a lowercase part of a nickname, an uppercase part of an ID, a Hangul
        // name, and a text that matches no one.
        QTest::newRow("nickname") << QStringLiteral("sun") << QStringList{QStringLiteral("taeyang")};
        QTest::newRow("ID") << QStringLiteral("SEOYEON@") << QStringList{QStringLiteral("seoyeon")};
        QTest::newRow("name") << QStringLiteral("하은") << QStringList{QStringLiteral("haeun")};
        QTest::newRow("nobody") << QStringLiteral("zzz") << QStringList();
    }

    void searchFindsAnyPartInAnyCase()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        view()->searchBox()->setText(text);
        QStringList shown;
        // Walks each top-level header and its children. A buddy listed under several groups is
        // counted once, so the list names each match in order of first appearance.
        for (int h = 0; h < model()->rowCount(); ++h) {
            const QModelIndex header = model()->index(h, 0);
            for (int r = 0; r < model()->rowCount(header); ++r) {
                const QString who = model()->index(r, 0, header).data(BuddyTreeModel::LoginIdRole).toString().section(QLatin1Char('@'), 0, 0);
                if (!shown.contains(who)) {
                    shown.append(who);
                }
            }
        }
        QCOMPARE(shown, found);
        // The empty-result label shows only when nothing matched.
        QCOMPARE(view()->searchEmptyLabel()->isVisible(), found.isEmpty());
        if (found.isEmpty()) {
            look(m_window.get(), "search-nobody");
        }
        // Clearing the box must hide the label and remove the filter before later tests look at
        // the tree.
        view()->searchBox()->clear();
        QVERIFY(!view()->searchEmptyLabel()->isVisible());
    }

    void deleteFormCanBlock()
    {
        // A name with markup is shown as written in the question.
        contacts()->setName(buddy(QStringLiteral("taeyang")), QStringLiteral("<i>강태양</i>&"));
        select({rowOf(QStringLiteral("taeyang"), QStringLiteral("Alpha"))});
        trigger("Menu_Buddy_Delete");
        DeleteForm *form = router()->deleteForm();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->objectName(), QStringLiteral("Delete Buddy"));
        QCOMPARE(form->questionLabel()->textFormat(), Qt::PlainText);
        // The question shows the display name followed by the login ID in parentheses, as plain
        // text, so the tag and the '&' appear unchanged.
        QCOMPARE(form->questionLabel()->text(), QStringLiteral("<i>강태양</i>&(taeyang@zemvik.example)님을 삭제 하시겠습니까?"));
        // The block checkbox is offered and starts unchecked. Checking it makes the deletion also
        // block the buddy.
        QVERIFY(form->lockCheckBox()->isEnabled());
        QVERIFY(!form->lockCheckBox()->isChecked());
        form->lockCheckBox()->setChecked(true);
        look(form, "deleteform");
        form->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QTRY_VERIFY(!buddy(QStringLiteral("taeyang"))->onForwardList);
        QTRY_VERIFY(buddy(QStringLiteral("taeyang"))->blocked);
        QVERIFY(!shownIn(QStringLiteral("Alpha")).contains(QStringLiteral("taeyang")));

        // Several at once: one question, and they go.
        select({rowOf(QStringLiteral("dohyun"), QStringLiteral("동창")), rowOf(QStringLiteral("sora"), QStringLiteral("동창"))});
        // With two rows selected, a single counted question box replaces the per-buddy delete
        // form.
        trigger("Menu_Buddy_Delete");
        QCOMPARE(m_boxes->texts.last(), QStringLiteral("2명의 친구를 삭제 하시겠습니까?"));
        QTRY_COMPARE(shownIn(QStringLiteral("동창")), QStringList());
    }

    void ownNickname()
    {
        trigger("changeNick");
        InputBox *box = router()->nickBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("내 대화명 설정"));
        // The box opens prefilled with the account's current nickname.
        QCOMPARE(box->text(), m_window->session()->account()->nick);
        box->lineEdit()->setText(QStringLiteral("<u>새 대화명</u>"));
        look(box, "inputbox-nick");
        box->findChild<QPushButton *>(QStringLiteral("buttonOk"))->click();
        QLabel *header = view()->findChild<QLabel *>(QStringLiteral("TL_NickName"));
        // The header holds the nickname with '<' and '>' escaped, so the markup is displayed
        // literally instead of underlining the text.
        QTRY_COMPARE(header->text(), QStringLiteral("&lt;u&gt;새 대화명&lt;/u&gt;"));
        look(m_window.get(), "mainwindow");
    }

    void chatWindowEntries()
    {
        Buddy *jiho = buddy(QStringLiteral("jiho"));
        m_window->chats()->startChat(jiho);
        ChatView *chat = m_window->chats()->chatList()->views().value(0);
        QVERIFY(chat);
        // The chat window's lock entry toggles blocking and swaps its own text to match the new
        // state.
        QAction *lock = chat->findChild<QAction *>(QStringLiteral("actionLock"));
        QVERIFY(lock->isEnabled());
        lock->trigger();
        QTRY_VERIFY(jiho->blocked);
        QTRY_COMPARE(lock->text(), QStringLiteral("친구 차단 해제"));
        lock->trigger();
        QTRY_VERIFY(!jiho->blocked);
        QTRY_COMPARE(lock->text(), QStringLiteral("친구 차단"));

        chat->findChild<QAction *>(QStringLiteral("actionChangeNick"))->trigger();
        QVERIFY(router()->nickBox()->isVisible());
        // Both boxes are closed again so later tests do not start with them open.
        router()->nickBox()->reject();
        chat->findChild<QAction *>(QStringLiteral("actionAddBuddy"))->trigger();
        QVERIFY(router()->addFriendView()->isVisible());
        router()->addFriendView()->reject();
        m_window->chats()->slotChatRemove(chat, false);
    }

    void boxTextNeverTurnsIntoMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("그룹을 삭제 하시겠습니까?") << QStringLiteral("그룹을 삭제 하시겠습니까?");
        // Text is escaped, newlines become <br>, and the whole is wrapped in <qt>...</qt>. The
        // plain row has no markup or newline and comes back unchanged.
        QTest::newRow("markup in a name") << QStringLiteral("<b>x</b> 님이\n거절") << QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt; 님이<br>거절</qt>");
    }

    void boxTextNeverTurnsIntoMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // boxText is static, so it can be checked on strings alone without the window.
        QCOMPARE(BuddyRouter::boxText(text), shown);
    }
};

// Creates the application object and runs the private slots in declaration order, on which the
// shared window state depends.
QTEST_MAIN(BuddyRouterTest)

#include "buddyroutertest.moc"
