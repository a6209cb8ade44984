// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddyoperations.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "group.h"
#include "grouplist.h"
#include "localserviceprocess.h"
#include "settings.h"
#include "webcalls.h"
#include "zemvikdpconnection.h"
#include "zemvikdplconnection.h"

#include <KConfigGroup>

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// Runs BuddyOperations against a LocalServiceProcess that is started for each test with its bots
// on. It checks what is sent on the wire, what the contact list shows once the service answers,
// and what a fresh sign-in brings back. init starts the service and writes its dispatch address
// into Settings. signIn creates one ClientSession and BuddyOperations on first use and waits for
// the connection; cleanup tears everything down. The helpers map short names to login IDs, look
// buddies and groups up through the session's ContactModel, and reduce sent messages to short
// lines that can be compared.
const QString s_demo = QStringLiteral("demo@zemvik.example");
const QString s_password = QStringLiteral("demo1234");

// A name that already holds '@' is returned unchanged, so full login IDs can be passed too. A bare
// name gets the demo domain, or the sister service's domain for the one name special-cased here.
QString id(const QString &name)
{
    if (name.contains(QLatin1Char('@'))) {
        return name;
    }
    // The demo world's one member of the sister service.
    return name + (name == QLatin1String("yuna") ? QStringLiteral("@mavrelo.example") : QStringLiteral("@zemvik.example"));
}

// Keeps the part before the first '@', so "a@b" gives "a". A string without '@' comes back whole.
QString shortId(const QString &loginId)
{
    return loginId.section(QLatin1Char('@'), 0, 0);
}
}

//! Buddy and group edits of the signed-in user against the local service and its demo world:
//! what goes on the wire, what the list shows once the service answered, and what the service
//! keeps for the next sign-in.
class BuddyOperationsTest : public QObject
{
    Q_OBJECT
private:
    // Used as HOME and lives for the whole test object, so configuration written by the tests
    // lands inside it.
    QTemporaryDir m_home;
    // Recreated in init for every test and destroyed last in cleanup.
    std::unique_ptr<LocalServiceProcess> m_service;
    //! Other members' clients; signed in before the session, gone before it.
    std::vector<std::unique_ptr<ZemvikDPConnection>> m_others;
    std::unique_ptr<ClientSession> m_session;
    // Built on m_session's pointer, so cleanup resets it before the session.
    std::unique_ptr<BuddyOperations> m_ops;

    ContactModel *contacts() const
    {
        return m_session->contacts();
    }

    Buddy *buddy(const QString &name) const
    {
        // Goes through id(), so a bare demo name works. Answers null when the list has no such
        // buddy.
        return contacts()->buddyByLoginId(id(name));
    }

    QString groupId(const QString &name) const
    {
        const Group *g = contacts()->groups()->findGroupByName(name);
        // Empty when no group in the list has that name.
        return g ? g->itemId() : QString();
    }

    QString groupName(const QString &groupId) const
    {
        const Group *g = contacts()->group(groupId);
        // An unknown ID comes back as "?" plus the ID, so a stray group ID stays readable in a
        // failed comparison.
        return g ? g->itemName() : QStringLiteral("?") + groupId;
    }

    //! "haeun=가족,Alpha": the groups that hold the buddy, in list order.
    QString placement(const QString &name) const
    {
        // A missing buddy gives "name=none". A listed buddy in no group gives "name=" with nothing
        // after the sign, as the delete rows expect.
        const Buddy *b = buddy(name);
        if (!b) {
            return name + QStringLiteral("=none");
        }
        QStringList groups;
        // Groups are walked in list order and matched by the buddy's handle, not its login ID.
        for (const Group *g : *contacts()->groups()) {
            if (g->hasMember(b->handle)) {
                groups.append(g->itemName());
            }
        }
        return name + QLatin1Char('=') + groups.join(QLatin1Char(','));
    }

    QStringList placements(const QStringList &names) const
    {
        QStringList out;
        for (const QString &name : names) {
            out.append(placement(name));
        }
        return out;
    }

    // Only buddies on the forward list are counted, each tagged "(blocked)" when blocked. Names
    // with no buddy are skipped.
    QStringList listed(const QStringList &names) const
    {
        QStringList out;
        for (const QString &name : names) {
            const Buddy *b = buddy(name);
            if (b && b->onForwardList) {
                out.append(name + (b->blocked ? QStringLiteral("(blocked)") : QString()));
            }
        }
        return out;
    }

    //! What the session wrote for buddy edits: "CPBG 0 haeun 가족 Alpha", "RMVB FL dohyun", "ADDB BL x".
    QStringList edits(const QSignalSpy &sent) const
    {
        QStringList out;
        for (const QList<QVariant> &args : sent) {
            // Each spy entry is one sent message, split on CRLF; its first line is the command
            // head.
            const QStringList lines = args.first().toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            const QStringList head = lines.value(0).split(QLatin1Char(' '));
            const QString word = head.value(0);
            // Membership commands carry one body line per buddy. Field 0 is kept as is and is a
            // running number in the expected rows; field 2 is shortened to the name before '@'.
            // Field 3 is the group, and field 4, when present, the target group; both are shown by
            // group name.
            if (word == QLatin1String("CPBG") || word == QLatin1String("MVBG") || word == QLatin1String("RMBG")) {
                for (const QString &line : lines.mid(1)) {
                    const QStringList f = line.split(QLatin1Char(' '));
                    QString text = word + QLatin1Char(' ') + f.value(0) + QLatin1Char(' ') + shortId(f.value(2)) + QLatin1Char(' ') + groupName(f.value(3));
                    if (f.size() > 4) {
                        text += QLatin1Char(' ') + groupName(f.value(4));
                    }
                    out.append(text);
                }
            } else if (word == QLatin1String("ADDB") || word == QLatin1String("RMVB")) {
                // List edits keep head field 2, the list such as FL or BL, and the short ID from
                // head field 4.
                out.append(word + QLatin1Char(' ') + head.value(2) + QLatin1Char(' ') + shortId(head.value(4)));
            } else if (word == QLatin1String("ADSB")) {
                // Formatted like ADDB; in the expected rows its field 2 reads REQST.
                out.append(word + QLatin1Char(' ') + head.value(2) + QLatin1Char(' ') + shortId(head.value(4)));
            } else if (word == QLatin1String("ADDG") || word == QLatin1String("RENG") || word == QLatin1String("RMVG")) {
                // Group commands are reduced to their word alone. Any command not matched here is
                // left out of the result.
                out.append(word);
            }
        }
        return out;
    }

    void pointAtService()
    {
        // Writes the dispatch host and port and syncs them, so the next sign-in reaches this local
        // service.
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.sync();
    }

    //! Another member's client, signed in ahead of the session (they share the current account).
    ZemvikDPConnection *signInOther(const QString &name)
    {
        auto other = std::make_unique<ZemvikDPConnection>();
        other->initialize();
        // The account singleton is overwritten with this member's login, which is why other
        // members sign in before the session does.
        CurrentAccount *account = CurrentAccount::instance();
        account->setLoginInfo(id(name), s_password);
        ZemvikDPLConnection dispatch;
        dispatch.initialize();
        QSignalSpy answer(&dispatch, &ZemvikDPLConnection::connectDPWithAccount);
        // A failed connect, or no answer from dispatch within 5 seconds, returns null, which
        // callers check with QVERIFY.
        if (!dispatch.connectToServer() || !answer.wait(5000)) {
            return nullptr;
        }
        // The answered Account is taken into a unique_ptr, so it is freed once its data is copied
        // into the current account.
        std::unique_ptr<Account> address(answer.first().first().value<Account *>());
        if (!address) {
            return nullptr;
        }
        account->copyFrom(*address);
        dispatch.closeConnection(true);
        QSignalSpy connected(other.get(), &ZemvikDPConnection::connected);
        if (!other->connectToServer() || !connected.wait(5000)) {
            return nullptr;
        }
        other->slotChangeStatusOnline();
        // Kept in m_others so the connection lives until cleanup clears it.
        m_others.push_back(std::move(other));
        return m_others.back().get();
    }

    bool signIn()
    {
        // Session and operations are made once per test and reused by signInAgain. Spies on m_ops
        // therefore survive a second sign-in.
        if (!m_session) {
            m_session = std::make_unique<ClientSession>();
            m_ops = std::make_unique<BuddyOperations>(m_session.get());
        }
        m_session->signIn(s_demo, s_password);
        // Waits up to 10 seconds for isConnected before setting the status.
        if (!QTest::qWaitFor(
                [this] {
                    return m_session->isConnected();
                },
                10000)) {
            return false;
        }
        m_session->setStatus(0);
        return true;
    }

    bool signInAgain()
    {
        // The spy exists before signOut, so a signedOut emitted during the call is caught too;
        // otherwise it waits up to 5 seconds. The same session then signs in again and reloads
        // what the service kept.
        QSignalSpy out(m_session.get(), &ClientSession::signedOut);
        m_session->signOut();
        return (!out.isEmpty() || out.wait(5000)) && signIn();
    }

    QList<BuddyOperations::Row> rows(const QStringList &picked) const
    {
        QList<BuddyOperations::Row> out;
        for (const QString &entry : picked) {
            // "name/group" becomes a Row. The handle is taken from the list, or is a handle no
            // buddy has when the name is unknown. The group ID is left empty when nothing follows
            // the slash or the group name is unknown.
            const Buddy *b = buddy(entry.section(QLatin1Char('/'), 0, 0));
            const QString group = entry.section(QLatin1Char('/'), 1);
            out.append(BuddyOperations::Row{b ? b->handle : QStringLiteral("no-such-handle"), group.isEmpty() ? QString() : groupId(group)});
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // HOME and the QStandardPaths test mode send configuration into the temporary directory.
        // The metatypes let QSignalSpy hold Request and Account* arguments.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
        qRegisterMetaType<BuddyOperations::Request>();
        qRegisterMetaType<Account *>();
    }

    void init()
    {
        // Settings are reset on both sides of removing the config file. The service then starts
        // with its bots, and its error output is shown if it fails.
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        m_service = std::make_unique<LocalServiceProcess>();
        m_service->setBots(true);
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        pointAtService();
    }

    void cleanup()
    {
        // Other members' clients and the operations go first, then the session, and the service
        // last.
        m_others.clear();
        m_ops.reset();
        m_session.reset();
        m_service.reset();
    }

    void membershipEdits_data()
    {
        // Columns, in order: links made on the service before sign-in, the operation, the rows
        // picked, the target group name, and the reduced lines expected on the wire. Last come the
        // expected placements of each buddy concerned and the buddies still on the forward list
        // afterwards.
        QTest::addColumn<QStringList>("prepare"); //!< "buddy:group" links made before sign-in
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("selected"); //!< "buddy/group shown under"
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("after"); //!< placements of the buddies concerned
        QTest::addColumn<QStringList>("listedAfter");

        const QStringList none;
        // A buddy already in the target is skipped, so only two CPBG lines go out, numbered 0 and
        // 1.
        QTest::newRow("copy three, one in the target already")
            << none << QStringLiteral("copy") << QStringList{QStringLiteral("haeun/가족"), QStringLiteral("seoyeon/Zeta"), QStringLiteral("yuna/Alpha")}
            << QStringLiteral("Alpha") << QStringList{QStringLiteral("CPBG 0 haeun 가족 Alpha"), QStringLiteral("CPBG 1 seoyeon Zeta Alpha")}
            << QStringList{QStringLiteral("haeun=가족,Alpha"), QStringLiteral("seoyeon=Zeta,Alpha"), QStringLiteral("yuna=Alpha")}
            << QStringList{QStringLiteral("haeun"), QStringLiteral("seoyeon"), QStringLiteral("yuna")};
        QTest::newRow("move two") << none << QStringLiteral("move") << QStringList{QStringLiteral("dohyun/동창"), QStringLiteral("sora/동창")}
                                  << QStringLiteral("Zeta") << QStringList{QStringLiteral("MVBG 0 dohyun 동창 Zeta"), QStringLiteral("MVBG 1 sora 동창 Zeta")}
                                  << QStringList{QStringLiteral("dohyun=Zeta"), QStringLiteral("sora=Zeta")}
                                  << QStringList{QStringLiteral("dohyun"), QStringLiteral("sora")};
        QTest::newRow("move out of the last group into 기타")
            << none << QStringLiteral("move") << QStringList{QStringLiteral("haeun/가족")} << QStringLiteral("기타")
            << QStringList{QStringLiteral("MVBG 0 haeun 가족 기타")} << QStringList{QStringLiteral("haeun=기타")} << QStringList{QStringLiteral("haeun")};
        // Delete sends one RMBG per row, then one RMVB from FL per buddy, so both leave every
        // group and the forward list.
        QTest::newRow("delete two of one group") << none << QStringLiteral("delete") << QStringList{QStringLiteral("dohyun/동창"), QStringLiteral("sora/동창")}
                                                 << QString()
                                                 << QStringList{QStringLiteral("RMBG 0 dohyun 동창"),
                                                                QStringLiteral("RMBG 1 sora 동창"),
                                                                QStringLiteral("RMVB FL dohyun"),
                                                                QStringLiteral("RMVB FL sora")}
                                                 << QStringList{QStringLiteral("dohyun="), QStringLiteral("sora=")} << QStringList();
        // A buddy in two groups loses only the selected membership; no RMVB follows, and it stays
        // listed.
        QTest::newRow("delete from one of two groups")
            << QStringList{QStringLiteral("haeun:Zeta")} << QStringLiteral("delete") << QStringList{QStringLiteral("haeun/Zeta")} << QString()
            << QStringList{QStringLiteral("RMBG 0 haeun Zeta")} << QStringList{QStringLiteral("haeun=가족")} << QStringList{QStringLiteral("haeun")};
        // Blocking adds an ADDB to BL after the removal lines.
        QTest::newRow("delete and block") << none << QStringLiteral("delete+block") << QStringList{QStringLiteral("taeyang/Alpha")} << QString()
                                          << QStringList{QStringLiteral("RMBG 0 taeyang Alpha"),
                                                         QStringLiteral("RMVB FL taeyang"),
                                                         QStringLiteral("ADDB BL taeyang")}
                                          << QStringList{QStringLiteral("taeyang=")} << QStringList();
        // A row with no group removes the buddy from each group it is in, two here, and then from
        // FL.
        QTest::newRow("delete a row of the online/offline arrangement")
            << QStringList{QStringLiteral("yuna:Zeta")} << QStringLiteral("delete") << QStringList{QStringLiteral("yuna/")} << QString()
            << QStringList{QStringLiteral("RMBG 0 yuna Zeta"), QStringLiteral("RMBG 1 yuna Alpha"), QStringLiteral("RMVB FL yuna")}
            << QStringList{QStringLiteral("yuna=")} << QStringList();
        // The unknown name maps to a handle no buddy has and sends nothing, so the returned count
        // matches the one line sent.
        QTest::newRow("a buddy missing from the list is skipped")
            << none << QStringLiteral("move") << QStringList{QStringLiteral("nobody/가족"), QStringLiteral("jiho/가족")} << QStringLiteral("Zeta")
            << QStringList{QStringLiteral("MVBG 0 jiho 가족 Zeta")} << QStringList{QStringLiteral("jiho=Zeta")} << QStringList{QStringLiteral("jiho")};
    }

    void membershipEdits()
    {
        QFETCH(QStringList, prepare);
        QFETCH(QString, operation);
        QFETCH(QStringList, selected);
        QFETCH(QString, target);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, after);
        QFETCH(QStringList, listedAfter);
        for (const QString &link : prepare) {
            // Links are made directly on the service, so they appear in the list at sign-in.
            QVERIFY(m_service->addBuddy(s_demo, id(link.section(QLatin1Char(':'), 0, 0)), link.section(QLatin1Char(':'), 1)));
        }
        QVERIFY(signIn());
        QStringList concerned;
        for (const QString &p : after) {
            // The buddies concerned are the names in front of '=' in the expected placements.
            concerned.append(p.section(QLatin1Char('='), 0, 0));
        }
        const QStringList before = placements(concerned);
        QSignalSpy wire(m_session->connection(), &ZemvikConnection::messageSent);

        if (operation == QLatin1String("copy")) {
            // copy and move must return how many lines they sent. For removal, only a positive
            // count is required.
            QCOMPARE(m_ops->copyBuddies(rows(selected), groupId(target)), sent.size());
        } else if (operation == QLatin1String("move")) {
            QCOMPARE(m_ops->moveBuddies(rows(selected), groupId(target)), sent.size());
        } else {
            // The "delete+block" row asks removeBuddies to block as well, chosen by its suffix.
            QVERIFY(m_ops->removeBuddies(rows(selected), operation.endsWith(QLatin1String("block"))) > 0);
        }
        // Nothing shows before the service has answered.
        QCOMPARE(placements(concerned), before);
        // The QTRY_ macros poll with the event loop running, which gives the session time to send
        // and the service time to answer.
        QTRY_COMPARE(edits(wire), sent);
        QTRY_COMPARE(placements(concerned), after);
        QCOMPARE(listed(concerned).size(), listedAfter.size());
        // The service keeps what the list shows.
        QVERIFY(signInAgain());
        // After a new sign-in, each buddy still listed must be placed as before. filter picks the
        // expected entry that contains "name=".
        QCOMPARE(listed(concerned).size(), listedAfter.size());
        for (const QString &name : listedAfter) {
            QCOMPARE(placement(name), after.filter(name + QLatin1Char('=')).value(0));
        }
    }

    void copyOrMoveOfNothingSaysSo_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("told");
        // Both picked buddies already sit in the target group, so there is nothing to copy.
        QTest::newRow("copy into the group that has them")
            << true << QStringList{QStringLiteral("haeun/가족"), QStringLiteral("jiho/가족")}
            << QStringLiteral("이미 등록된 친구를 복사하거나, 친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오.");
        QTest::newRow("copy nobody") << true << QStringList()
                                     << QStringLiteral("이미 등록된 친구를 복사하거나, 친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오.");
        QTest::newRow("move nobody") << false << QStringList() << QStringLiteral("친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오.");
    }

    void copyOrMoveOfNothingSaysSo()
    {
        QFETCH(bool, copy);
        QFETCH(QStringList, selected);
        QFETCH(QString, told);
        QVERIFY(signIn());
        QSignalSpy notices(m_ops.get(), &BuddyOperations::notice);
        QSignalSpy wire(m_session->connection(), &ZemvikConnection::messageSent);
        QCOMPARE(copy ? m_ops->copyBuddies(rows(selected), groupId(QStringLiteral("가족")))
                      : m_ops->moveBuddies(rows(selected), groupId(QStringLiteral("가족"))),
                 0);
        // Exactly one notice is raised, carrying the given text, and the call returns 0.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), told);
        // A short wait lets anything queued reach the wire before checking that nothing went out.
        QTest::qWait(100);
        QCOMPARE(edits(wire), QStringList());
    }

    void groups()
    {
        QVERIFY(signIn());
        QSignalSpy notices(m_ops.get(), &BuddyOperations::notice);
        QSignalSpy wire(m_session->connection(), &ZemvikConnection::messageSent);

        // The name is given with spaces around it and must be found afterwards without them.
        QVERIFY(m_ops->addGroup(QStringLiteral(" 동료 ")));
        QVERIFY(groupId(QStringLiteral("동료")).isEmpty()); // not before the answer
        QTRY_VERIFY(!groupId(QStringLiteral("동료")).isEmpty());
        const QString colleagues = groupId(QStringLiteral("동료"));

        // A name that is taken already: a box, and nothing sent.
        QVERIFY(!m_ops->addGroup(QStringLiteral("가족")));
        QVERIFY(!m_ops->renameGroup(colleagues, QStringLiteral("Alpha")));
        // Both refusals raise a notice; each carries its text at index 0 and its title at index 1.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("지정한 이름을 가진 그룹이 이미 있습니다.\n다른 그룹 이름을 지정하십시오."));
        QCOMPARE(notices.at(0).at(1).toString(), QStringLiteral("그룹 추가 오류"));

        // The new name is stored verbatim, markup included, and shows only after the answer.
        QVERIFY(m_ops->renameGroup(colleagues, QStringLiteral("팀 & <b>co</b>")));
        QCOMPARE(groupName(colleagues), QStringLiteral("동료"));
        QTRY_COMPARE(groupName(colleagues), QStringLiteral("팀 & <b>co</b>"));

        // groupDeletion classifies without sending anything. It answers HasMembers for a group
        // with members, DefaultGroup for ID 0, NoGroup for an unknown ID and Allowed for an empty
        // group.
        QCOMPARE(m_ops->groupDeletion(groupId(QStringLiteral("가족"))), BuddyOperations::GroupDeletion::HasMembers);
        QCOMPARE(m_ops->groupDeletion(QStringLiteral("0")), BuddyOperations::GroupDeletion::DefaultGroup);
        QCOMPARE(m_ops->groupDeletion(QStringLiteral("999")), BuddyOperations::GroupDeletion::NoGroup);
        // A group with members is refused without a notice, as the count of two below confirms.
        QVERIFY(!m_ops->deleteGroup(groupId(QStringLiteral("가족"))));
        QCOMPARE(m_ops->groupDeletion(colleagues), BuddyOperations::GroupDeletion::Allowed);
        QVERIFY(m_ops->deleteGroup(colleagues));
        QVERIFY(contacts()->group(colleagues));
        QTRY_VERIFY(!contacts()->group(colleagues));
        // Only the three accepted group edits reached the wire.
        QCOMPARE(edits(wire), (QStringList{QStringLiteral("ADDG"), QStringLiteral("RENG"), QStringLiteral("RMVG")}));
        QCOMPARE(notices.size(), 2);

        QVERIFY(signInAgain());
        // A fresh sign-in shows that the deleted group stayed gone on the service while the
        // existing group remains.
        QVERIFY(!contacts()->group(colleagues));
        QVERIFY(contacts()->group(groupId(QStringLiteral("가족"))));
    }

    void refusedEditLeavesTheList_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Each row triggers an edit that the service refuses with error 201. The notice must carry
        // the given title and text.
        QTest::newRow("group name too long") << QStringLiteral("add group") << QStringLiteral("그룹 추가 오류")
                                             << QStringLiteral("그룹을 추가하지 못했습니다. (오류 201)");
        QTest::newRow("new name too long") << QStringLiteral("rename group") << QStringLiteral("그룹명 변경")
                                           << QStringLiteral("그룹 이름을 바꾸지 못했습니다. (오류 201)");
        QTest::newRow("copy into a group the service does not have")
            << QStringLiteral("copy") << QStringLiteral("친구 복사 알림") << QStringLiteral("친구를 복사하지 못했습니다. (오류 201)");
    }

    void refusedEditLeavesTheList()
    {
        QFETCH(QString, edit);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QVERIFY(signIn());
        QSignalSpy notices(m_ops.get(), &BuddyOperations::notice);
        const QStringList groupsBefore = contacts()->groupNames();
        const QString family = groupId(QStringLiteral("가족"));
        // A 100-character name, which the rows expect the service to refuse.
        const QString tooLong(100, QLatin1Char('x'));
        if (edit == QLatin1String("add group")) {
            QVERIFY(m_ops->addGroup(tooLong));
        } else if (edit == QLatin1String("rename group")) {
            QVERIFY(m_ops->renameGroup(family, tooLong));
        } else {
            // The list knows a group that the service has dropped meanwhile.
            contacts()->addGroup(QStringLiteral("4242"), QStringLiteral("유령"));
            // The copy still goes out and returns 1, because the group is known locally.
            QCOMPARE(m_ops->copyBuddies(rows({QStringLiteral("haeun/가족")}), QStringLiteral("4242")), 1);
        }
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), title);
        QCOMPARE(notices.first().at(0).toString(), text);
        // The local list keeps its groups plus the one added by hand for the copy row. The refused
        // copy leaves that group without the buddy, and the buddy only in its own group.
        QStringList expectedGroups = groupsBefore;
        if (edit == QLatin1String("copy")) {
            expectedGroups.append(QStringLiteral("유령"));
            QVERIFY(!contacts()->group(QStringLiteral("4242"))->hasMember(buddy(QStringLiteral("haeun"))->handle));
        }
        QCOMPARE(contacts()->groupNames(), expectedGroups);
        QCOMPARE(placement(QStringLiteral("haeun")), QStringLiteral("haeun=가족"));
    }

    void requestsByTheUser_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("told"); //!< empty: the request goes out
        // Oneself is refused whatever the case of the login ID, and so is a buddy already listed.
        // Only the last row sends a request.
        QTest::newRow("oneself") << s_demo << QStringLiteral("본인은 친구로 추가 할 수 없습니다.");
        QTest::newRow("oneself in capitals") << QStringLiteral("DEMO@zemvik.example") << QStringLiteral("본인은 친구로 추가 할 수 없습니다.");
        QTest::newRow("a buddy already") << QStringLiteral("haeun@zemvik.example") << QStringLiteral("이미 등록된 버디 입니다.");
        QTest::newRow("a scripted buddy accepts") << QStringLiteral("bora@zemvik.example") << QString();
    }

    void requestsByTheUser()
    {
        QFETCH(QString, who);
        QFETCH(QString, told);
        QVERIFY(signIn());
        QSignalSpy notices(m_ops.get(), &BuddyOperations::notice);
        QSignalSpy wire(m_session->connection(), &ZemvikConnection::messageSent);
        const int buddies = contacts()->buddies()->count();
        // requestBuddy returns true exactly when no notice is expected.
        QCOMPARE(m_ops->requestBuddy(who, QStringLiteral("안녕하세요")), told.isEmpty());
        if (!told.isEmpty()) {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().at(0).toString(), told);
            QCOMPARE(notices.first().at(1).toString(), QStringLiteral("친구 추가 에러"));
            QTest::qWait(100);
            QCOMPARE(edits(wire), QStringList());
            QCOMPARE(contacts()->buddies()->count(), buddies);
            return;
        }
        // Asking twice while the answer is on its way sends one request and makes one buddy.
        QVERIFY(m_ops->requestBuddy(who, QStringLiteral("안녕하세요")));
        // Right after asking, the buddy is absent or not yet on the forward list.
        QVERIFY(!buddy(who) || !buddy(who)->onForwardList);
        QTRY_VERIFY(buddy(who) && buddy(who)->onForwardList);
        QCOMPARE(contacts()->buddies()->count(), buddies + 1);
        // The new buddy lands in 기타 and takes its name from the service.
        QCOMPARE(placement(who), who + QStringLiteral("=기타"));
        QCOMPARE(buddy(who)->name, QStringLiteral("정보라"));
        // Her presence came ahead of the answer and stays.
        QTRY_VERIFY(buddy(who)->isOnline());
        // The scripted buddy says yes after a moment: the user is on their list now.
        QTRY_VERIFY_WITH_TIMEOUT(buddy(who)->onReverseList, 10000);
        // Only one ADSB went out despite the two calls.
        QCOMPARE(edits(wire), QStringList{QStringLiteral("ADSB REQST bora")});
        QVERIFY(notices.isEmpty());
        QVERIFY(signInAgain());
        QVERIFY(buddy(who)->onForwardList && buddy(who)->onReverseList);
    }

    void askingSomebodyWhoAskedMakesOneBuddy()
    {
        // Signing in already brings one waiting request. Asking that same member, with the ID in
        // capitals, lists the existing buddy instead of adding one and withdraws her request.
        QVERIFY(signIn());
        QSignalSpy withdrawn(m_ops.get(), &BuddyOperations::requestWithdrawn);
        const int buddies = contacts()->buddies()->count();
        QCOMPARE(m_ops->requests().size(), 1);
        QVERIFY(m_ops->requestBuddy(QStringLiteral("NARI@zemvik.example"), QStringLiteral("반가워요")));
        QTRY_VERIFY(buddy(QStringLiteral("nari"))->onForwardList);
        QCOMPARE(contacts()->buddies()->count(), buddies);
        // Her own request is settled by it: nobody asks the user about her any more.
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(m_ops->requests().isEmpty());
        // A fresh sign-in confirms that the request is settled on the service too.
        QVERIFY(signInAgain());
        QVERIFY(m_ops->requests().isEmpty());
        QCOMPARE(placement(QStringLiteral("nari")), QStringLiteral("nari=기타"));
    }

    void unknownIdComesBackToTheUser()
    {
        // An ID the service does not know comes back through memberNotFound with the ID and the
        // original message, newline kept. No buddy is left in the list.
        QVERIFY(signIn());
        QSignalSpy missing(m_ops.get(), &BuddyOperations::memberNotFound);
        const int buddies = contacts()->buddies()->count();
        QVERIFY(m_ops->requestBuddy(QStringLiteral("nobody@zemvik.example"), QStringLiteral("두 줄\n메시지")));
        QVERIFY(missing.wait());
        QCOMPARE(missing.first().at(0).toString(), QStringLiteral("nobody@zemvik.example"));
        QCOMPARE(missing.first().at(1).toString(), QStringLiteral("두 줄\n메시지"));
        QTRY_COMPARE(contacts()->buddies()->count(), buddies);
        QVERIFY(!contacts()->buddyByLoginId(QStringLiteral("nobody@zemvik.example")));
    }

    void waitingRequestAcceptedAppearsOnBothSides()
    {
        ZemvikDPConnection *nari = signInOther(QStringLiteral("nari"));
        QVERIFY(nari);
        // The other member signs in first and does not yet have the demo user on its reverse list.
        QVERIFY(!nari->contactModel()->buddyByLoginId(s_demo)->onReverseList);
        QVERIFY(signIn());
        // The demo's waiting request, with the default greeting until the web role tells more.
        QCOMPARE(m_ops->requests().size(), 1);
        const BuddyOperations::Request request = m_ops->requests().first();
        QCOMPARE(request.id, id(QStringLiteral("nari")));
        QCOMPARE(request.message, BuddyOperations::defaultInviteMessage());
        // inviteMessages parses a reply whose line after the status line gives a request's cmn and
        // its percent-encoded text. %20 becomes a space and %0D%0A a CRLF, and the result replaces
        // the default greeting.
        m_ops->setInviteMessages(
            WebCalls::inviteMessages({QStringLiteral("100 OK"), request.cmn + QStringLiteral(" 동아리%20나리예요.%0D%0A추가%20부탁해요")}));
        QCOMPARE(m_ops->requests().first().message, QStringLiteral("동아리 나리예요.\r\n추가 부탁해요"));
        QVERIFY(!buddy(QStringLiteral("nari"))->onForwardList);

        // Accepting with true drops the request at once. Once the service answers, the member
        // shows on the forward list, in 기타 and unblocked.
        QVERIFY(m_ops->acceptRequest(request.cmn, true));
        QVERIFY(m_ops->requests().isEmpty());
        QTRY_VERIFY(buddy(QStringLiteral("nari"))->onForwardList);
        QCOMPARE(placement(QStringLiteral("nari")), QStringLiteral("nari=기타"));
        QVERIFY(!buddy(QStringLiteral("nari"))->blocked);
        // The other client hears it at once.
        QTRY_VERIFY(nari->contactModel()->buddyByLoginId(s_demo)->onReverseList);
        QTRY_COMPARE(nari->contactModel()->buddyByLoginId(s_demo)->status, QStringLiteral("O"));

        // Answered for good: the next sign-in asks nothing.
        QVERIFY(signInAgain());
        QVERIFY(m_ops->requests().isEmpty());
        QVERIFY(buddy(QStringLiteral("nari"))->onForwardList);
    }

    void liveRequestsWaitTheirTurn()
    {
        // Two accounts exist on the service for this test only and sign in ahead of the session.
        QVERIFY(m_service->addAccount(id(QStringLiteral("mina")), s_password, QStringLiteral("미나")));
        QVERIFY(m_service->addAccount(id(QStringLiteral("hoon")), s_password, QStringLiteral("훈")));
        ZemvikDPConnection *mina = signInOther(QStringLiteral("mina"));
        ZemvikDPConnection *hoon = signInOther(QStringLiteral("hoon"));
        QVERIFY(mina && hoon);
        QVERIFY(signIn());
        QSignalSpy queued(m_ops.get(), &BuddyOperations::requestQueued);
        // requestQueued fires once for each distinct member.
        mina->sendBuddyRequest(s_demo, QStringLiteral("안녕 데모\n미나야"));
        QVERIFY(queued.wait());
        hoon->sendBuddyRequest(s_demo, QStringLiteral("훈입니다"));
        QTRY_COMPARE(queued.size(), 2);
        // A second request of the same member is the same request.
        mina->sendBuddyRequest(s_demo, QStringLiteral("또 미나"));
        QTest::qWait(200);
        // The one that waited at sign-in first, then the others in their order.
        const QList<BuddyOperations::Request> waiting = m_ops->requests();
        QStringList ids;
        for (const BuddyOperations::Request &r : waiting) {
            ids.append(shortId(r.id));
        }
        QCOMPARE(ids, (QStringList{QStringLiteral("nari"), QStringLiteral("mina"), QStringLiteral("hoon")}));
        // The newline in the live message arrives as CRLF.
        QCOMPARE(waiting.at(1).message, QStringLiteral("안녕 데모\r\n미나야"));

        // Rejected: nobody new in the list. Only allowed: seen, but not listed. Put aside: asked
        // again at the next sign-in.
        QVERIFY(m_ops->rejectRequest(waiting.at(1).cmn));
        QVERIFY(m_ops->acceptRequest(waiting.at(2).cmn, false));
        m_ops->deferRequest(waiting.at(0).cmn);
        QVERIFY(m_ops->requests().isEmpty());
        // The wait lets the answers reach the service before the list is checked.
        QTest::qWait(300);
        QVERIFY(!buddy(QStringLiteral("mina")));
        QVERIFY(!buddy(QStringLiteral("hoon")) || !buddy(QStringLiteral("hoon"))->onForwardList);
        QVERIFY(signInAgain());
        // Only the deferred request comes back at the next sign-in.
        QCOMPARE(m_ops->requests().size(), 1);
        QCOMPARE(m_ops->requests().first().id, id(QStringLiteral("nari")));
        QVERIFY(!buddy(QStringLiteral("mina")) || !buddy(QStringLiteral("mina"))->onForwardList);
        QVERIFY(!buddy(QStringLiteral("hoon")) || !buddy(QStringLiteral("hoon"))->onForwardList);
    }

    void blocking()
    {
        QVERIFY(signIn());
        Buddy *haeun = buddy(QStringLiteral("haeun"));
        // The flag changes only once the service answers, not right after the call.
        QVERIFY(m_ops->toggleBlocked(haeun->loginId));
        QVERIFY(!haeun->blocked);
        QTRY_VERIFY(haeun->blocked);
        QVERIFY(m_ops->toggleBlocked(haeun->loginId));
        QTRY_VERIFY(!haeun->blocked);

        // A whole group: every member, one line each; back again the same way.
        QSignalSpy wire(m_session->connection(), &ZemvikConnection::messageSent);
        // blockGroup returns the number of members, and one ADDB line goes out for each.
        QCOMPARE(m_ops->blockGroup(groupId(QStringLiteral("가족")), true), 2);
        QTRY_COMPARE(listed({QStringLiteral("haeun"), QStringLiteral("jiho")}),
                     (QStringList{QStringLiteral("haeun(blocked)"), QStringLiteral("jiho(blocked)")}));
        QCOMPARE(edits(wire), (QStringList{QStringLiteral("ADDB BL haeun"), QStringLiteral("ADDB BL jiho")}));
        QVERIFY(signInAgain());
        QCOMPARE(listed({QStringLiteral("haeun"), QStringLiteral("jiho")}), (QStringList{QStringLiteral("haeun(blocked)"), QStringLiteral("jiho(blocked)")}));
        // Unblocking the group after a new sign-in also reports both members.
        QCOMPARE(m_ops->blockGroup(groupId(QStringLiteral("가족")), false), 2);
        QTRY_COMPARE(listed({QStringLiteral("haeun"), QStringLiteral("jiho")}), (QStringList{QStringLiteral("haeun"), QStringLiteral("jiho")}));

        QSignalSpy notices(m_ops.get(), &BuddyOperations::notice);
        // A login ID not in the list is refused with a notice.
        QVERIFY(!m_ops->toggleBlocked(QStringLiteral("stranger@zemvik.example")));
        QCOMPARE(notices.size(), 1);
    }

    void nicknamesTravelLive()
    {
        ZemvikDPConnection *haeun = signInOther(QStringLiteral("haeun"));
        QVERIFY(haeun);
        QVERIFY(signIn());
        // The user's own nick change comes back through ownNickChanged and updates the session's
        // account. It also reaches the other client live, and that client's change reaches this
        // list the same way.
        QSignalSpy own(m_ops.get(), &BuddyOperations::ownNickChanged);
        QVERIFY(m_ops->changeOwnNick(QStringLiteral("새 대화명 <b>")));
        QVERIFY(own.wait());
        QCOMPARE(own.first().first().toString(), QStringLiteral("새 대화명 <b>"));
        QCOMPARE(m_session->account()->nick, QStringLiteral("새 대화명 <b>"));
        // The buddy's client shows it without a new sign-in.
        QTRY_COMPARE(haeun->contactModel()->buddyByLoginId(s_demo)->nick, QStringLiteral("새 대화명 <b>"));

        haeun->slotChangeNick(QStringLiteral("엄마 둘"));
        QTRY_COMPARE(buddy(QStringLiteral("haeun"))->nick, QStringLiteral("엄마 둘"));
    }
};

QTEST_GUILESS_MAIN(BuddyOperationsTest)

#include "buddyoperationstest.moc"
