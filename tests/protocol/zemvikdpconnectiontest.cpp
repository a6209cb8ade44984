// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "zemvikdpconnection.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "contactmodel.h"
#include "group.h"
#include "grouplist.h"
#include "mimemessage.h"
#include "scriptedserver.h"
#include "settings.h"
#include "ssconnection.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace
{
// The single LSIN reply used by signIn. The test expects the account number, name, nick, ticket,
// type and ids to be taken from it, with %20 decoded in the name but %00 kept as sent for mvID.
const QByteArray s_signInAnswer = "LSIN 0 7001 Kim%20Ha %00 t5 t6 TICKET8 %00 9 t10 t11 N t13 kim@zemvik.example %00 Y N\r\n";
// Version line, two groups, two memberships (the second names a group that does not exist).
const QByteArray s_groups =
    "GLST 2 5\r\n"
    "GLST 2 0 4 G 0 Default%20Group 0\r\n"
    "GLST 2 1 4 G 1 친구%20들 0\r\n"
    "GLST 2 2 4 M 1001 1\r\n"
    "GLST 2 3 4 M 1002 9\r\n";
// Three buddies: 1001 and 1002 are placed by s_groups, 1002 into a group that does not exist, and
// 1003 belongs to no group.
const QByteArray s_buddies =
    "LIST 3 0 3 1011 lee@zemvik.example 1001 Lee%20Min %00 a b 20250102 kv 5 x lee@mv 20240101 Y z\r\n"
    "LIST 3 1 3 0001 park@zemvik.example 1002 Park Pak%20Pak a b x kv 5 x %00 x N z\r\n"
    "LIST 3 2 3 1100 choi@zemvik.example 1003 Choi %00 a b x %25 5 x %00 x N z\r\n";

// Prints four characters in the order forward, allow, blocked, reverse, each a letter when set and
// a dash otherwise. For example, FA-- is on the forward and allow lists only.
QString flagsOf(const Buddy *buddy)
{
    return QString::fromLatin1(buddy->onForwardList ? "F" : "-") + QLatin1String(buddy->onAllowList ? "A" : "-") + QLatin1String(buddy->blocked ? "B" : "-")
        + QLatin1String(buddy->onReverseList ? "R" : "-");
}
}

class ZemvikDPConnectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void signInSequence();
    void digest_data();
    void digest();
    void pingAndPack();
    void listChanges_data();
    void listChanges();
    void buddyRequestAnswers();
    void answersToOwnEdits();
    void noticesChangeTheList_data();
    void noticesChangeTheList();
    void outboundCommands();
    void fileRequest_data();
    void fileRequest();
    void switchboardAndPresence();
    void shortLinesIgnored_data();
    void shortLinesIgnored();
    void newDownloadStartsClean();

private:
    //! Connects and runs the scripted sign-in up to connected().
    bool signIn();

    // Created fresh by init and deleted by cleanup, so no test sees another test's server lines or
    // lists.
    ScriptedServer *m_pServer = nullptr;
    ZemvikDPConnection *m_pConnection = nullptr;
};

void ZemvikDPConnectionTest::initTestCase()
{
    // Registering the pointer types lets QSignalSpy keep Buddy* and SSConnection* signal arguments
    // as QVariant values.
    qRegisterMetaType<Buddy *>();
    qRegisterMetaType<SSConnection *>();
    QStandardPaths::setTestModeEnabled(true);
    Settings::reset();
    Settings::setUseProxy(false);
}

void ZemvikDPConnectionTest::init()
{
    // The account singleton is destroyed, so the next instance() call starts without values stored
    // by earlier tests. The server address is set last because the port is known only once the
    // ScriptedServer exists.
    CurrentAccount::destroyInstance();
    CurrentAccount::instance()->setLoginInfo(QStringLiteral("kim@zemvik.example"), QStringLiteral("pw"));
    m_pServer = new ScriptedServer;
    m_pConnection = new ZemvikDPConnection;
    QVERIFY(m_pConnection->initialize());
    CurrentAccount::instance()->setServer(QStringLiteral("127.0.0.1"), m_pServer->port());
}

void ZemvikDPConnectionTest::cleanup()
{
    delete m_pConnection;
    m_pConnection = nullptr;
    delete m_pServer;
    m_pServer = nullptr;
}

bool ZemvikDPConnectionTest::signIn()
{
    // Answers each sign-in step with its scripted reply. The client asks in the order LSIN, CONF,
    // GLST, LIST, as signInSequence checks.
    m_pServer->onLine = [this](const QString &line) {
        if (line.startsWith(QLatin1String("LSIN"))) {
            m_pServer->send(s_signInAnswer);
        } else if (line.startsWith(QLatin1String("CONF"))) {
            m_pServer->send("CONF 1 5\r\nA=1\r\n");
        } else if (line.startsWith(QLatin1String("GLST"))) {
            m_pServer->send(s_groups);
        } else if (line.startsWith(QLatin1String("LIST"))) {
            m_pServer->send(s_buddies);
        }
    };
    QSignalSpy connected(m_pConnection, &ZemvikDPConnection::connected);
    if (!m_pConnection->connectToServer() || !connected.wait(5000)) {
        return false;
    }
    // Clearing the script keeps later lines from being answered with sign-in data. Waiting for
    // PONG 0 ensures the first keep-alive has gone out, so tests that count lines start after it.
    m_pServer->onLine = nullptr;
    return QTest::qWaitFor([this] {
        return m_pServer->lines().contains(QStringLiteral("PONG 0"));
    });
}

void ZemvikDPConnectionTest::signInSequence()
{
    QSignalSpy lsin(m_pConnection, &ZemvikDPConnection::receivedLSIN);
    QSignalSpy queue(m_pConnection, &ZemvikDPConnection::pendingRequestListed);
    QSignalSpy status(m_pConnection, &ZemvikDPConnection::updateStatusText);
    QVERIFY(signIn());

    // The digest is the hex MD5 of the password followed by the login id without its own domain,
    // here pw + kim.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("pwkim", QCryptographicHash::Md5).toHex());
    QCOMPARE(m_pServer->lines(),
             (QStringList{QStringLiteral("LSIN 0 kim@zemvik.example %1 MD5 3.871 UTF8").arg(digest),
                          QStringLiteral("CONF 1 0 0"),
                          QStringLiteral("GLST 2 0"),
                          QStringLiteral("LIST 3 "),
                          QStringLiteral("PONG 0")}));
    QCOMPARE(lsin.size(), 1);
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("인증 성공"));

    CurrentAccount *account = CurrentAccount::instance();
    QCOMPARE(account->cmn, QStringLiteral("7001"));
    QCOMPARE(account->name, QStringLiteral("Kim Ha"));
    QCOMPARE(account->nick, QStringLiteral("Kim Ha"));
    QCOMPARE(account->ticket, QStringLiteral("TICKET8"));
    QCOMPARE(account->accountType, 'N');
    QCOMPARE(account->tirnID, QStringLiteral("kim@zemvik.example"));
    QCOMPARE(account->mvID, QStringLiteral("%00"));
    QCOMPARE(account->loginFlag16, true);
    QCOMPARE(account->buddyList, m_pConnection->buddyList());
    QCOMPARE(account->groupList, m_pConnection->groupList());

    QCOMPARE(m_pConnection->groupListVersion(), 5);
    GroupList *groups = m_pConnection->groupList();
    QCOMPARE(groups->count(), 2);
    QCOMPARE(groups->findGroupById(QStringLiteral("1"))->itemName(), QStringLiteral("친구 들"));
    QCOMPARE(groups->findGroupById(QStringLiteral("1"))->members(), QStringList{QStringLiteral("1001")});
    // The membership of an unknown group is dropped; that buddy and the one in no group land in "0".
    QCOMPARE(groups->findGroupById(QStringLiteral("0"))->members(), (QStringList{QStringLiteral("1002"), QStringLiteral("1003")}));
    QCOMPARE(m_pConnection->ungroupedList(), (QStringList{QStringLiteral("1002"), QStringLiteral("1003")}));

    BuddyList *buddies = m_pConnection->buddyList();
    QCOMPARE(buddies->count(), 3);
    const Buddy *lee = buddies->findByHandle(QStringLiteral("1001"));
    QCOMPARE(flagsOf(lee), QStringLiteral("F-BR"));
    QCOMPARE(lee->nick, QStringLiteral("Lee Min"));
    QCOMPARE(lee->status, QStringLiteral("F"));
    const Buddy *park = buddies->findByHandle(QStringLiteral("1002"));
    // 1002 is expected to be blocked as well as on the reverse list. It is the only pending
    // request queued, carrying its number and login id.
    QCOMPARE(flagsOf(park), QStringLiteral("--BR"));
    QCOMPARE(park->nick, QStringLiteral("Pak Pak"));
    QCOMPARE(park->itemId(), QStringLiteral("0"));
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue.first().at(0).value<PendingRequest>().cmn, QStringLiteral("1002"));
    QCOMPARE(queue.first().at(0).value<PendingRequest>().id, QStringLiteral("park@zemvik.example"));
}

void ZemvikDPConnectionTest::digest_data()
{
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QByteArray>("hashKey");

    // The hash key is lower-cased, and the own domain is removed only when it is sent in lower
    // case, so the mixed-case domain row keeps it. The LSIN line itself carries the login id as
    // entered.
    QTest::newRow("own domain stripped") << QStringLiteral("kim@zemvik.example") << QByteArray("kim");
    QTest::newRow("upper case hashed in lower case") << QStringLiteral("KimHa@zemvik.example") << QByteArray("kimha");
    QTest::newRow("own domain in other case kept") << QStringLiteral("kim@Zemvik.Example") << QByteArray("kim@zemvik.example");
    QTest::newRow("other domain kept") << QStringLiteral("Kim@other.example") << QByteArray("kim@other.example");
}

void ZemvikDPConnectionTest::digest()
{
    QFETCH(QString, loginId);
    QFETCH(QByteArray, hashKey);

    CurrentAccount::instance()->setLoginInfo(loginId, QStringLiteral("Secret1"));
    QVERIFY(m_pConnection->connectToServer());
    // Only the LSIN line is needed; the server is not scripted to answer it.
    QTRY_COMPARE(m_pServer->lines().size(), 1);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("Secret1" + hashKey, QCryptographicHash::Md5).toHex());
    QCOMPARE(m_pServer->lines().first(), QStringLiteral("LSIN 0 %1 %2 MD5 3.871 UTF8").arg(loginId, digest));
}

void ZemvikDPConnectionTest::pingAndPack()
{
    QVERIFY(m_pConnection->connectToServer());
    QTRY_COMPARE(m_pServer->lines().size(), 1);
    // Each PING is answered with PING and the next transaction number: 1, then 2, after LSIN took
    // 0. PACK 7 gets PNAK 7, and PACK x with a non-numeric argument gets nothing, so exactly three
    // lines follow LSIN.
    m_pServer->send("PING 0\r\nPACK 7\r\nPACK x\r\nPING 0\r\n");
    QTRY_COMPARE(m_pServer->lines().size(), 4);
    QCOMPARE(m_pServer->lines().mid(1), (QStringList{QStringLiteral("PING 1 "), QStringLiteral("PNAK 7"), QStringLiteral("PING 2 ")}));
}

void ZemvikDPConnectionTest::listChanges_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("confirms");

    // Transaction 0 marks a notice from the server. A non-zero number is an answer and, with no
    // matching request of ours, changes nothing. An RL add asks for confirmation unless the person
    // is already on the forward list, where only R is set.
    QTest::newRow("ADDB RL from a stranger") << QByteArray("ADDB 0 RL 9999 new@zemvik.example") << QStringLiteral("choi@zemvik.example")
                                             << QStringLiteral("FA--") << 1;
    QTest::newRow("ADDB RL from a member not on the list")
        << QByteArray("ADDB 0 RL 1002 park@zemvik.example") << QStringLiteral("park@zemvik.example") << QStringLiteral("--BR") << 1;
    QTest::newRow("ADDB RL from a buddy") << QByteArray("ADDB 0 RL 1003 choi@zemvik.example") << QStringLiteral("choi@zemvik.example") << QStringLiteral("FA-R")
                                          << 0;
    QTest::newRow("ADDB answer ignored") << QByteArray("ADDB 5 RL 1003 choi@zemvik.example") << QStringLiteral("choi@zemvik.example") << QStringLiteral("FA--")
                                         << 0;
    QTest::newRow("ADDB answer from a stranger ignored")
        << QByteArray("ADDB 5 RL 9999 new@zemvik.example") << QStringLiteral("choi@zemvik.example") << QStringLiteral("FA--") << 0;
    QTest::newRow("ADDB BL") << QByteArray("ADDB 0 BL 1003 choi@zemvik.example") << QStringLiteral("choi@zemvik.example") << QStringLiteral("F-B-") << 0;
    QTest::newRow("RMVB BL unblocks") << QByteArray("RMVB 0 BL 1001 lee@zemvik.example") << QStringLiteral("lee@zemvik.example") << QStringLiteral("FA-R") << 0;
    QTest::newRow("RMVB answer ignored") << QByteArray("RMVB 5 BL 1001 lee@zemvik.example") << QStringLiteral("lee@zemvik.example") << QStringLiteral("F-BR")
                                         << 0;
    QTest::newRow("RMVB FL") << QByteArray("RMVB 0 FL 1001 lee@zemvik.example") << QStringLiteral("lee@zemvik.example") << QStringLiteral("--BR") << 0;
    // Lines missing the login id must change nothing and ask for nothing.
    QTest::newRow("short ADDB") << QByteArray("ADDB 0 RL 9999") << QStringLiteral("choi@zemvik.example") << QStringLiteral("FA--") << 0;
    QTest::newRow("short RMVB") << QByteArray("RMVB 0 BL") << QStringLiteral("lee@zemvik.example") << QStringLiteral("F-BR") << 0;
}

void ZemvikDPConnectionTest::listChanges()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, loginId);
    QFETCH(QString, flags);
    QFETCH(int, confirms);

    QVERIFY(signIn());
    QSignalSpy confirm(m_pConnection, &ZemvikDPConnection::showAddConfirm);
    const qint64 before = m_pConnection->bytesReceived();
    m_pServer->send(line + "\r\nX 0\r\n");
    // The wait covers the line, its CRLF (2) and X 0\r\n (5). This ensures the line was fully read
    // before the checks, even when it changes nothing.
    QTRY_COMPARE(m_pConnection->bytesReceived(), before + line.size() + 7);
    QCOMPARE(confirm.size(), confirms);
    QCOMPARE(flagsOf(m_pConnection->buddyList()->findByLoginId(loginId)), flags);
}

void ZemvikDPConnectionTest::buddyRequestAnswers()
{
    QVERIFY(signIn());
    ContactModel *contacts = m_pConnection->contactModel();
    // Requests in flight: provisional buddies named after the request's transaction number.
    auto *pending = new Buddy;
    pending->handle = QStringLiteral("TID:9");
    pending->loginId = QStringLiteral("new@zemvik.example");
    contacts->addBuddy(pending);
    auto *asked = new Buddy;
    asked->handle = QStringLiteral("TID:4");
    asked->loginId = QStringLiteral("han@zemvik.example");
    contacts->addBuddy(asked);

    // Notices (transaction 0) are mixed with answers. An ACCPT whose login id matches a
    // provisional buddy gives it the sent number, ACCPT with trid 6 renames 1001, REQST with trid
    // 4 fills in the TID:4 buddy, and the final ACCPT has too few fields.
    QSignalSpy outcomes(m_pConnection, &ZemvikDPConnection::buddyRequestOutcome);
    QSignalSpy confirmed(m_pConnection, &ZemvikDPConnection::acceptanceConfirmed);
    QSignalSpy answers(m_pConnection, &ZemvikDPConnection::receivedREQST);
    m_pServer->send(
        "ADSB 0 ACCPT 2001 new@zemvik.example\r\n"
        "ADSB 6 ACCPT 1001 Lee%20Two\r\n"
        "ADSB 0 REJCT 1003 choi@zemvik.example\r\n"
        "ADSB 6 REJCT 1001 lee@zemvik.example\r\n"
        "ADSB 4 REQST 2002 Han%20Na han@zemvik.example\r\n"
        "ADSB 0 ACCPT\r\n");
    // REQST is the last complete line, so once its answer is seen the lines before it have been
    // handled.
    QTRY_COMPARE(answers.size(), 1);
    // Three outcomes are expected: the first is an acceptance, and the second is the rejection
    // carrying 1003's login id.
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(outcomes.at(0).at(0).value<BuddyRequestOutcome>().accepted, true);
    QCOMPARE(outcomes.at(1).at(0).value<BuddyRequestOutcome>().accepted, false);
    QCOMPARE(outcomes.at(1).at(0).value<BuddyRequestOutcome>().id, QStringLiteral("choi@zemvik.example"));
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(pending->handle, QStringLiteral("2001"));
    QCOMPARE(m_pConnection->buddyList()->findByHandle(QStringLiteral("2001")), pending);
    QCOMPARE(m_pConnection->buddyList()->findByHandle(QStringLiteral("1001"))->name, QStringLiteral("Lee Two"));
    QCOMPARE(m_pConnection->buddyList()->findByHandle(QStringLiteral("1003"))->loginId, QStringLiteral("choi@zemvik.example"));
    // The answer to our own request gives the provisional buddy its number and name.
    const BuddyRequestAnswer answer = answers.first().at(0).value<BuddyRequestAnswer>();
    QCOMPARE(answer.tid, 4);
    QCOMPARE(answer.name, QStringLiteral("Han Na"));
    QCOMPARE(asked->handle, QStringLiteral("2002"));
    QCOMPARE(asked->name, QStringLiteral("Han Na"));
    // Group membership follows the handle change from TID:4 to 2002.
    QVERIFY(m_pConnection->groupList()->findGroupById(QStringLiteral("0"))->hasMember(QStringLiteral("2002")));
    QVERIFY(!m_pConnection->groupList()->findGroupById(QStringLiteral("0"))->hasMember(QStringLiteral("TID:4")));
}

void ZemvikDPConnectionTest::answersToOwnEdits()
{
    QVERIFY(signIn());
    ZemvikDPConnection *c = m_pConnection;
    QSignalSpy lists(c, &ZemvikDPConnection::listEdited);
    QSignalSpy members(c, &ZemvikDPConnection::membershipsEdited);
    QSignalSpy nick(c, &ZemvikDPConnection::ownNickChanged);
    const int first = m_pServer->lines().size();
    const int block = c->sendListEdit(true, QStringLiteral("BL"), QStringLiteral("1003"), QStringLiteral("choi@zemvik.example"));
    const int refused = c->sendListEdit(true, QStringLiteral("AL"), QStringLiteral("1001"), QStringLiteral("lee@zemvik.example"));
    const int move =
        c->sendMembershipEdit(MembershipEdit::Move,
                              {MembershipEntry{QStringLiteral("1001"), QStringLiteral("lee@zemvik.example"), QStringLiteral("1"), QStringLiteral("0")}});
    // An empty copy request sends nothing and returns -1, which is why only four lines follow.
    QCOMPARE(c->sendMembershipEdit(MembershipEdit::Copy, {}), -1);
    // MVBG carries the group list version (5) and the byte length of the body line after it. '0
    // 1001 ' is 7 characters, the login id 18 and ' 1 0' 4, 29 in all, and the CRLF makes 31.
    QTRY_COMPARE(m_pServer->lines().size(), first + 4);
    QCOMPARE(m_pServer->lines().mid(first),
             (QStringList{QStringLiteral("ADDB %1 BL 1003 choi@zemvik.example").arg(block),
                          QStringLiteral("ADDB %1 AL 1001 lee@zemvik.example").arg(refused),
                          QStringLiteral("MVBG %1 5 31").arg(move),
                          QStringLiteral("0 1001 lee@zemvik.example 1 0")}));
    // Nothing changes before the answers.
    QCOMPARE(flagsOf(c->buddyList()->findByHandle(QStringLiteral("1003"))), QStringLiteral("FA--"));
    QVERIFY(c->groupList()->findGroupById(QStringLiteral("1"))->hasMember(QStringLiteral("1001")));

    // Only answers to what we sent count; a refused edit stays refused when a late answer comes.
    m_pServer->send(QStringLiteral("ADDB %1 BL 1003 choi@zemvik.example\r\n"
                                   "201 %2\r\n"
                                   "ADDB %2 AL 1001 lee@zemvik.example\r\n"
                                   "ADDB 99 AL 1003 choi@zemvik.example\r\n"
                                   "MVBG %3 9\r\n"
                                   "MVBG %3 10\r\n"
                                   "CNIK 40 %EC%83%88%20별명\r\n")
                        .arg(block)
                        .arg(refused)
                        .arg(move)
                        .toUtf8());
    // The script answers the BL edit, refuses the AL edit with 201, and then sends a late ADDB for
    // the refused number plus an ADDB 99 that matches nothing. It also answers the move twice.
    // CNIK comes last, so its signal means everything before it has been handled.
    QTRY_COMPARE(nick.size(), 1);
    // Only the first answer to the move counts, and its 9 becomes the new group list version.
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().first().value<ListEdit>().list, QStringLiteral("BL"));
    QCOMPARE(flagsOf(c->buddyList()->findByHandle(QStringLiteral("1003"))), QStringLiteral("F-B-"));
    QCOMPARE(flagsOf(c->buddyList()->findByHandle(QStringLiteral("1001"))), QStringLiteral("F-BR"));
    QCOMPARE(members.size(), 1);
    QVERIFY(!c->groupList()->findGroupById(QStringLiteral("1"))->hasMember(QStringLiteral("1001")));
    QVERIFY(c->groupList()->findGroupById(QStringLiteral("0"))->hasMember(QStringLiteral("1001")));
    QCOMPARE(c->groupListVersion(), 9);
    // Only %20 is expected to become a space; the other escapes stay as received.
    QCOMPARE(CurrentAccount::instance()->nick, QStringLiteral("%EC%83%88 별명"));
    QCOMPARE(nick.first().first().toString(), CurrentAccount::instance()->nick);
}

void ZemvikDPConnectionTest::noticesChangeTheList_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("kivraId");
    // NPRF changes kivraId only when its flag field is 001; 010 leaves it alone. A notice for an
    // unknown login id leaves the existing buddy untouched.
    QTest::newRow("nickname") << QByteArray("NNIK 0 lee@zemvik.example Lee%20New%20<b>") << QStringLiteral("Lee New <b>") << QStringLiteral("kv");
    QTest::newRow("personal page") << QByteArray("NPRF 0 lee@zemvik.example 001 a b kv2") << QStringLiteral("Lee Min") << QStringLiteral("kv2");
    QTest::newRow("profile notice without a page change")
        << QByteArray("NPRF 0 lee@zemvik.example 010 a b kv3") << QStringLiteral("Lee Min") << QStringLiteral("kv");
    QTest::newRow("somebody else") << QByteArray("NNIK 0 nobody@zemvik.example X") << QStringLiteral("Lee Min") << QStringLiteral("kv");
}

void ZemvikDPConnectionTest::noticesChangeTheList()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, nick);
    QFETCH(QString, kivraId);
    QVERIFY(signIn());
    const qint64 before = m_pConnection->bytesReceived();
    m_pServer->send(line + "\r\n");
    // The wait covers the line plus its CRLF.
    QTRY_COMPARE(m_pConnection->bytesReceived(), before + line.size() + 2);
    const Buddy *lee = m_pConnection->buddyList()->findByLoginId(QStringLiteral("lee@zemvik.example"));
    QCOMPARE(lee->nick, nick);
    QCOMPARE(lee->kivraId, kivraId);
}

void ZemvikDPConnectionTest::outboundCommands()
{
    QVERIFY(signIn());
    const int first = m_pServer->lines().size();
    ZemvikDPConnection *c = m_pConnection;
    // Transaction numbers continue from 4 after the four sign-in commands. An empty or blank group
    // name returns -1 without using a number, as ADDG 5 is followed by RENG 6.
    c->slotChangeNick(QStringLiteral("a b\r\nc"));
    QCOMPARE(c->sendAddGroup(QStringLiteral("My Group\n")), 5);
    QCOMPARE(c->sendAddGroup(QString()), -1);
    QCOMPARE(c->sendAddGroup(QStringLiteral(" ")), -1);
    QCOMPARE(c->sendRenameGroup(QStringLiteral("1"), QStringLiteral("a\rb")), 6);
    QCOMPARE(c->sendRenameGroup(QStringLiteral("1"), QString()), -1);
    c->sendRemoveGroup(QStringLiteral("1"));
    // A lock for a login id not on the list sends nothing, so the listed buddy's lock gets 8.
    c->slotSendLock(QStringLiteral("nobody@zemvik.example"));
    c->slotSendLock(QStringLiteral("lee@zemvik.example"));
    c->slotSendUnlock(QStringLiteral("lee@zemvik.example"));
    // Each entry is split into number and login id and sent as its own BL add, numbered 10 to 12.
    c->slotPutLockList({QStringLiteral("1 a@x"), QStringLiteral("2 b@x"), QStringLiteral("3 c@x")});
    c->slotAddAccept(QStringLiteral("2002"), QStringLiteral("d@x"));
    c->slotAddReject(QStringLiteral("2003"), QStringLiteral("e@x"));
    c->slotChangeStatusOffline();
    c->slotChangeStatusAway();
    c->sendBuddyRequest(QStringLiteral("f@x"), QStringLiteral("hi there\nme"));
    QCOMPARE(c->requestSwitchboard(), 18);
    // RMVB sends %00 in place of the number and also removes the buddy from the local list, as
    // checked below.
    c->slotRealDelete(QStringLiteral("choi@zemvik.example"));
    // Percent-encoding covers spaces, CR and LF. The nick's CRLF stays %0D%0A and the group name's
    // lone LF stays %0A, while the request message's LF is sent as %0D%0A.
    const QStringList expected{
        QStringLiteral("CNIK 4 a%20b%0D%0Ac"),
        QStringLiteral("ADDG 5 5 My%20Group%0A"),
        QStringLiteral("RENG 6 5 1 a%0Db"),
        QStringLiteral("RMVG 7 5 1"),
        QStringLiteral("ADDB 8 BL 1001 lee@zemvik.example"),
        QStringLiteral("ADDB 9 AL 1001 lee@zemvik.example"),
        QStringLiteral("ADDB 10 BL 1 a@x"),
        QStringLiteral("ADDB 11 BL 2 b@x"),
        QStringLiteral("ADDB 12 BL 3 c@x"),
        QStringLiteral("ADSB 13 ACCPT 2002 d@x 0 %00 "),
        QStringLiteral("ADSB 14 REJCT 2003 e@x 0 %00 "),
        QStringLiteral("ONST 15 F 0 %00 1"),
        QStringLiteral("ONST 16 A 0 %00 1"),
        QStringLiteral("ADSB 17 REQST %00 f@x 0 hi%20there%0D%0Ame"),
        QStringLiteral("RESS 18 "),
        QStringLiteral("RMVB 19 BL %00 choi@zemvik.example"),
    };
    QTRY_COMPARE(m_pServer->lines().size(), first + expected.size());
    QCOMPARE(m_pServer->lines().mid(first), expected);
    QVERIFY(c->isConnected());
    QVERIFY(!c->buddyList()->findByLoginId(QStringLiteral("choi@zemvik.example")));
    // Accepting 2002 also places that handle in group 0.
    QVERIFY(c->groupList()->findGroupById(QStringLiteral("0"))->members().contains(QStringLiteral("2002")));
}

void ZemvikDPConnectionTest::fileRequest_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("kind"); // empty: no request
    QTest::addColumn<QStringList>("args");

    // Kind and arguments are split on any run of whitespace, as the FR row with a double space and
    // a tab shows. REQC alone yields no request.
    QTest::newRow("NEW") << QByteArray("REQC NEW 10.0.0.9:5004 cookie77\r\n") << QStringLiteral("NEW")
                         << QStringList{QStringLiteral("10.0.0.9:5004"), QStringLiteral("cookie77")};
    QTest::newRow("RES") << QByteArray("REQC RES 10.0.0.9:5004 cookie77\r\n") << QStringLiteral("RES")
                         << QStringList{QStringLiteral("10.0.0.9:5004"), QStringLiteral("cookie77")};
    QTest::newRow("FR") << QByteArray("REQC  FR\t10.0.0.9:5004 cookie77\r\n") << QStringLiteral("FR")
                        << QStringList{QStringLiteral("10.0.0.9:5004"), QStringLiteral("cookie77")};
    QTest::newRow("no kind") << QByteArray("REQC\r\n") << QString() << QStringList();
}

void ZemvikDPConnectionTest::fileRequest()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, kind);
    QFETCH(QStringList, args);

    QVERIFY(m_pConnection->connectToServer());
    QTRY_COMPARE(m_pServer->lines().size(), 1);
    QSignalSpy requests(m_pConnection, &ZemvikDPConnection::fileRequest);
    // The CTOC length is the payload's byte count. The X 0 line after it marks where the payload
    // ended, and its bytes are part of the total waited for.
    const QByteArray message = "CTOC 0 peer@zemvik.example " + QByteArray::number(payload.size()) + "\r\n" + payload + "X 0\r\n";
    const qint64 before = m_pConnection->bytesReceived();
    m_pServer->send(message);
    QTRY_COMPARE(m_pConnection->bytesReceived(), before + message.size());
    QCOMPARE(requests.size(), kind.isEmpty() ? 0 : 1);
    if (!kind.isEmpty()) {
        const FileRequest request = requests.first().at(0).value<FileRequest>();
        QCOMPARE(request.sender, QStringLiteral("peer@zemvik.example"));
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.args, args);
    }
    // Nothing is answered for the user: only the transfer the user accepted may answer.
    QVERIFY(!QTest::qWaitFor(
        [this] {
            return m_pServer->lines().size() > 1;
        },
        200));
}

void ZemvikDPConnectionTest::switchboardAndPresence()
{
    QVERIFY(signIn());
    QSignalSpy ress(m_pConnection, &ZemvikDPConnection::ReceiveRESS);
    QSignalSpy infy(m_pConnection->contactModel(), &ContactModel::presenceChanged);
    QSignalSpy invt(m_pConnection, &ZemvikDPConnection::receivedINVT);
    QSignalSpy kill(m_pConnection, &ZemvikDPConnection::kill);
    QStringList memo;
    // Collects the sender and the memo's from, title and body through the parsed MimeMessage. The
    // body keeps its final CRLF.
    connect(m_pConnection, &ZemvikDPConnection::receivedMemoCTOC, this, [&memo](const QString &sender, const MimeMessage &message) {
        memo << sender << message.getValue(QStringLiteral("from")) << message.getValue(QStringLiteral("title")) << message.getBody();
    });
    // The length is taken from the UTF-8 bytes, which for this Hangul text are more than its
    // characters.
    const QByteArray memoPayload = QString::fromUtf8("IMSG\r\ntitle:안녕\r\nfrom:lee@zemvik.example\r\n\r\n안녕 하세요\r\n").toUtf8();
    m_pServer->send("CTOC 0 lee@zemvik.example " + QByteArray::number(memoPayload.size()) + "\r\n" + memoPayload);
    const QByteArray invitation = "INVT lee@zemvik.example 127.0.0.1 5010 k\r\n";
    m_pServer->send(
        "RESS 12 127.0.0.1 5010 key%20k\r\nNTFY 0 lee@zemvik.example O\r\nTICK 0 T2\r\n"
        "CTOC 0 lee@zemvik.example "
        + QByteArray::number(invitation.size()) + "\r\n" + invitation + "KILL 0\r\n");
    // KILL is sent last, so once it is seen every earlier line has been handled.
    QTRY_COMPARE(kill.size(), 1);
    QCOMPARE(ress.size(), 1);
    // The test takes the SSConnection carried by ReceiveRESS into a unique_ptr, which deletes it
    // when the test ends.
    std::unique_ptr<SSConnection> switchboard(ress.first().at(0).value<SSConnection *>());
    QCOMPARE(switchboard->tid, 12);
    QCOMPARE(switchboard->serverHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(switchboard->serverPort, 5010);
    // The key stays as sent, with %20 not decoded.
    QCOMPARE(switchboard->key, QStringLiteral("key%20k"));
    QCOMPARE(infy.size(), 1);
    const Buddy *lee = m_pConnection->buddyList()->findByLoginId(QStringLiteral("lee@zemvik.example"));
    // presenceChanged carries the buddy, its previous status F and true, while the buddy's status
    // becomes O.
    QCOMPARE(infy.first().at(0).value<Buddy *>(), lee);
    QCOMPARE(infy.first().at(1).toString(), QStringLiteral("F"));
    QCOMPARE(infy.first().at(2).toBool(), true);
    QCOMPARE(lee->status, QStringLiteral("O"));
    QCOMPARE(CurrentAccount::instance()->ticket, QStringLiteral("T2"));
    QCOMPARE(memo,
             (QStringList{QStringLiteral("lee@zemvik.example"),
                          QStringLiteral("lee@zemvik.example"),
                          QString::fromUtf8("안녕"),
                          QString::fromUtf8("안녕 하세요\r\n")}));
    QCOMPARE(invt.size(), 1);
    // INVT inside a CTOC payload yields a ChatInvitation whose port is a quint16.
    const ChatInvitation invited = invt.first().at(0).value<ChatInvitation>();
    QCOMPARE(invited.sender, QStringLiteral("lee@zemvik.example"));
    QCOMPARE(invited.inviter, QStringLiteral("lee@zemvik.example"));
    QCOMPARE(invited.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(invited.port, quint16(5010));
    QCOMPARE(invited.key, QStringLiteral("k"));
}

void ZemvikDPConnectionTest::shortLinesIgnored_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("LSIN") << QStringLiteral("LSIN 0 7001 name");
    QTest::newRow("RESS") << QStringLiteral("RESS 3 127.0.0.1 5010");
    // Port 0 is rejected, so this line is ignored just like a short one.
    QTest::newRow("RESS bad port") << QStringLiteral("RESS 3 127.0.0.1 0 key");
    QTest::newRow("INFY") << QStringLiteral("INFY 0 lee@zemvik.example");
    QTest::newRow("NNIK") << QStringLiteral("NNIK 0 lee@zemvik.example");
    QTest::newRow("ADSB") << QStringLiteral("ADSB 0");
    QTest::newRow("ADSB answer") << QStringLiteral("ADSB 5 ACCPT 1001");
    QTest::newRow("ADDG") << QStringLiteral("ADDG 0");
    QTest::newRow("TICK") << QStringLiteral("TICK 0");
    QTest::newRow("PACK") << QStringLiteral("PACK");
    QTest::newRow("GLST") << QStringLiteral("GLST 1");
    QTest::newRow("LIST") << QStringLiteral("LIST 3 0");
    QTest::newRow("word only") << QStringLiteral("RMVB");
}

void ZemvikDPConnectionTest::shortLinesIgnored()
{
    QFETCH(QString, line);
    CurrentAccount *account = CurrentAccount::instance();
    account->ticket = QStringLiteral("T1");
    QSignalSpy ress(m_pConnection, &ZemvikDPConnection::ReceiveRESS);
    QSignalSpy infy(m_pConnection->contactModel(), &ContactModel::presenceChanged);
    QSignalSpy nnik(m_pConnection->contactModel(), &ContactModel::nicknameChanged);
    QSignalSpy lsin(m_pConnection, &ZemvikDPConnection::receivedLSIN);
    QSignalSpy connected(m_pConnection, &ZemvikDPConnection::connected);
    QSignalSpy refresh(m_pConnection->contactModel(), &ContactModel::buddyChanged);
    // Frames go straight to handleFrame without connecting or signing in, with fields split on
    // single spaces.
    LineFramer::Frame frame;
    frame.line = line;
    frame.fields = line.split(QLatin1Char(' '));
    m_pConnection->handleFrame(frame);
    // No row may emit any of these signals or change the account or lists: the ticket stays T1,
    // cmn stays empty, the version stays 0 and there are no buddies.
    QCOMPARE(ress.size() + infy.size() + nnik.size() + lsin.size() + connected.size() + refresh.size(), 0);
    QCOMPARE(account->ticket, QStringLiteral("T1"));
    QCOMPARE(account->cmn, QString());
    QCOMPARE(m_pConnection->groupListVersion(), 0);
    QCOMPARE(m_pConnection->buddyList()->count(), 0);
}

void ZemvikDPConnectionTest::newDownloadStartsClean()
{
    QVERIFY(signIn());
    // The next download places 1001 and 1003 in a group; only 1002 stays ungrouped.
    m_pServer->onLine = [this](const QString &line) {
        if (line.startsWith(QLatin1String("GLST"))) {
            m_pServer->send("GLST 9 7\r\nGLST 9 0 4 G 0 Default 0\r\nGLST 9 1 4 G 1 Friends 0\r\nGLST 9 2 4 M 1003 1\r\nGLST 9 3 4 M 1001 1\r\n");
        } else if (line.startsWith(QLatin1String("LIST"))) {
            m_pServer->send(s_buddies);
        }
    };
    QSignalSpy connected(m_pConnection, &ZemvikDPConnection::connected);
    // A CONF from the server starts a new download, and the scripted replies to GLST and LIST
    // supply new lists. connected fires again once the download is done.
    m_pServer->send("CONF 9 0\r\n");
    QVERIFY(connected.wait());
    QCOMPARE(m_pConnection->groupListVersion(), 7);
    QCOMPARE(m_pConnection->buddyList()->count(), 3);
    QCOMPARE(m_pConnection->groupList()->count(), 2);
    // The lists are replaced rather than merged: 3 buddies, not 6, 2 groups and version 7. 1003,
    // ungrouped before, is no longer in the ungrouped list, so only 1002 remains.
    QCOMPARE(m_pConnection->ungroupedList(), QStringList{QStringLiteral("1002")});
    QCOMPARE(m_pConnection->groupList()->findGroupById(QStringLiteral("0"))->members(), QStringList{QStringLiteral("1002")});
}

QTEST_GUILESS_MAIN(ZemvikDPConnectionTest)
#include "zemvikdpconnectiontest.moc"
