// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Privacy and the link to the other account type, against the local service; the service's
// notices and the profile page's answer from canned values.
#include "profilelink.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "localserviceprocess.h"
#include "mimemessage.h"
#include "rawclient.h"
#include "settings.h"
#include "zemvikdpconnection.h"

#include <KConfigGroup>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace
{
const QString s_kim = QStringLiteral("kim@zemvik.example");
const QString s_dool = QStringLiteral("dool@zemvik.example");
const QString s_fan = QStringLiteral("fan@zemvik.example");
const QString s_kimMavrelo = QStringLiteral("kim@mavrelo.example");
const QString s_password = QStringLiteral("pw-1234");
// The Mavrelo password contains non-ASCII characters, so the link request must carry them intact
// for the right password to be accepted.
const QString s_mavreloPassword = QStringLiteral("mv-비밀");

// Reads one fully decoded query item from a page URL; a missing key gives an empty string.
QString query(const QUrl &url, const char *key)
{
    return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}
}

// The service is started once for the whole test case, while the session and the profile link are
// rebuilt for each test function in init and destroyed in cleanup.
class ProfileLinkTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<ProfileLink> m_profile;
    // HOME is pointed at this directory, so the privacy settings the test writes stay inside it.
    QTemporaryDir m_home;

    // Starts the sign-in and waits up to 10 s for the session to report itself connected; it
    // returns false on timeout.
    bool signIn()
    {
        m_session->signIn(s_kim, s_password);
        return QTest::qWaitFor(
            [this] {
                return m_session->isConnected();
            },
            10000);
    }

    //! A second member on a bare connection of its own.
    std::unique_ptr<RawClient> member(const QString &id)
    {
        // Connects straight to the service's session port, with no ClientSession involved. It
        // returns nullptr when either connecting or signing in fails, and the callers turn that
        // into a failed QVERIFY.
        auto client = std::make_unique<RawClient>();
        if (!client->connectTo(m_service->host(QStringLiteral("session")), m_service->port(QStringLiteral("session")))
            || !client->signInFully(id, s_password)) {
            return nullptr;
        }
        return client;
    }

    //! Sends a privacy change and waits for the service to take it.
    bool sendPrivacy(int tid)
    {
        // The spy is created after the request has gone out, because the argument is evaluated
        // first; it relies on the answer reaching the connection only once qWaitFor runs the event
        // loop.
        QSignalSpy answers(m_session->connection(), &ZemvikDPConnection::receivedCPRF);
        // A negative tid counts as failure without any wait; otherwise this waits for qWaitFor's
        // default 5 s until a CPRF answer carries the same tid.
        return tid >= 0 && QTest::qWaitFor([&answers, tid] {
                   for (const QVariantList &args : std::as_const(answers)) {
                       if (args.first().value<ProfileAnswer>().tid == tid) {
                           return true;
                       }
                   }
                   return false;
               });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A configuration of our own: the privacy written here is nobody else's.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik-profilelinktest"));
        // The configuration file is removed between two resets, so Settings starts again from the
        // test-mode location with no file left there.
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        m_service = std::make_unique<LocalServiceProcess>();
        m_service->setBots(false);
        // kim is the only account created with a second name argument.
        QVERIFY(m_service->addAccount(s_kim, s_password, QStringLiteral("김"), QStringLiteral("킴")));
        QVERIFY(m_service->addAccount(s_dool, s_password, QStringLiteral("둘")));
        QVERIFY(m_service->addAccount(s_fan, s_password, QStringLiteral("팬")));
        // The Mavrelo account has a password of its own, which linkMavrelo both gets wrong and
        // gets right.
        QVERIFY(m_service->addAccount(s_kimMavrelo, s_mavreloPassword, QStringLiteral("김")));
        // Only dool and kim are buddies; fan stays outside kim's list and plays the stranger in
        // the privacy rows.
        QVERIFY(m_service->addBuddy(s_kim, s_dool));
        QVERIFY(m_service->addBuddy(s_dool, s_kim));
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        // Only the dispatch host and port are written; sync puts them on disk before any session
        // reads them.
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.sync();
    }

    void init()
    {
        m_session = std::make_unique<ClientSession>();
        m_profile = std::make_unique<ProfileLink>(m_session.get());
    }

    void cleanup()
    {
        // Teardown runs in the reverse order of init: the profile link goes first because it was
        // built on this session.
        m_profile.reset();
        if (m_session->isConnected()) {
            m_session->signOut();
        }
        m_session.reset();
    }

    // "Allow only buddies": a stranger's invitation or memo is refused, a buddy's still arrives.
    void privacy_data()
    {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<bool>("buddiesOnly");

        QTest::newRow("chat from everybody") << false << false;
        QTest::newRow("chat only from buddies") << false << true;
        QTest::newRow("memos from everybody") << true << false;
        QTest::newRow("memos only from buddies") << true << true;
    }

    void privacy()
    {
        QFETCH(bool, memo);
        QFETCH(bool, buddiesOnly);

        QVERIFY(signIn());
        // Only the setting under test is changed, and sendPrivacy waits until the service has
        // answered it, so the messages below meet the new setting.
        QVERIFY(sendPrivacy(memo ? m_profile->setOnlyBuddyMemos(buddiesOnly) : m_profile->setOnlyPermittedChat(buddiesOnly)));

        // fan is not kim's buddy, while dool is.
        auto fan = member(s_fan);
        QVERIFY(fan);
        auto dool = member(s_dool);
        QVERIFY(dool);
        QSignalSpy invitations(m_session->connection(), &ZemvikDPConnection::receivedINVT);
        QSignalSpy memos(m_session->connection(), &ZemvikDPConnection::receivedMemoCTOC);
        // Sends one message to kim from a raw client with the given transaction ID: a memo as a
        // CMSG carrying an IMSG body, or a chat invitation wrapped in CTOC. The length in each
        // header is the payload's byte count, taken from the QByteArray.
        auto send = [&](RawClient *from, const QString &id, int tid) {
            if (memo) {
                const QByteArray payload = s_kim.toUtf8() + "\r\nIMSG\r\ntitle:hi\r\n\r\nhi\r\n";
                from->send(QStringLiteral("CMSG %1 N %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload);
            } else {
                const QByteArray payload = "INVT " + id.toUtf8() + " 127.0.0.1 5005 key\r\n";
                from->send(QStringLiteral("CTOC %1 %2 N %3\r\n").arg(tid).arg(s_kim).arg(payload.size()).toUtf8() + payload);
            }
        };
        send(fan.get(), s_fan, 5);
        // When chat is refused, fan waits for the service's 217 reply with its tid 5, so the
        // refusal is settled before dool sends. Memos get no such wait, and the final count
        // catches any that arrive late.
        if (buddiesOnly && !memo) {
            QVERIFY(fan->waitFor(QStringLiteral("217 5")));
        }
        send(dool.get(), s_dool, 6);
        // Chooses the spy for the kind of message this row sends.
        QSignalSpy &arrived = memo ? memos : invitations;
        QTRY_COMPARE(arrived.count(), buddiesOnly ? 1 : 2);
        QStringList senders;
        for (const QVariantList &args : std::as_const(arrived)) {
            // For a memo the sender is the first signal argument as a string; for an invitation it
            // is the sender field of the ChatInvitation.
            senders << (memo ? args.first().toString() : args.first().value<ChatInvitation>().sender);
        }
        // With everyone allowed, both messages arrive in the order they were sent, fan before
        // dool.
        QCOMPARE(senders, buddiesOnly ? QStringList{s_dool} : (QStringList{s_fan, s_dool}));
        QCOMPARE(arrived.count(), buddiesOnly ? 1 : 2); // nothing late from the stranger
    }

    // Blocking from the lists: the model says so at once, and the service refuses the buddy.
    void blockBuddy()
    {
        QVERIFY(signIn());
        Buddy *dool = m_session->contacts()->buddyByLoginId(s_dool);
        QVERIFY(dool);
        QVERIFY(!dool->blocked);
        QSignalSpy changed(m_session->contacts(), &ContactModel::buddyChanged);
        // Blocking changes the model at once, with no round trip to the service: the flags are
        // checked straight after the call, and exactly one buddyChanged has been sent.
        m_profile->lockBuddy(s_dool);
        QVERIFY(dool->blocked);
        QVERIFY(!dool->onAllowList);
        QCOMPARE(changed.count(), 1);

        auto client = member(s_dool);
        QVERIFY(client);
        const QByteArray payload = "INVT dool@zemvik.example 127.0.0.1 5005 key\r\n";
        // The block may reach the service later than it reaches the model, so dool keeps sending
        // the invitation, waiting 300 ms after each try, until the service answers 217 with tid 7.
        QVERIFY(QTest::qWaitFor([&] {
            client->send(QStringLiteral("CTOC 7 %1 N %2\r\n").arg(s_kim).arg(payload.size()).toUtf8() + payload);
            return client->waitFor(QStringLiteral("217 7"), nullptr, 300);
        }));
        // Unblocking also clears the flag in the model straight away.
        m_profile->unlockBuddy(s_dool);
        QVERIFY(!dool->blocked);
    }

    // Linking the Mavrelo account: a wrong password is refused, the right one links, and unlinking undoes it.
    void linkMavrelo()
    {
        QVERIFY(signIn());
        // A fresh sign-in starts with account type 'N' and no link.
        QCOMPARE(m_profile->accountType(), 'N');
        QVERIFY(!m_profile->isMavreloLinked());
        QSignalSpy answered(m_profile.get(), &ProfileLink::linkAnswered);
        QSignalSpy canceled(m_profile.get(), &ProfileLink::linkCanceled);
        // Counts session problems, since a failed link must not raise one.
        QSignalSpy problems(m_session.get(), &ClientSession::problem);

        // A non-negative return means the link request went out.
        QVERIFY(m_profile->link(s_kimMavrelo, QStringLiteral("wrong")) >= 0);
        QVERIFY(answered.wait());
        // linkAnswered carries true for the refused password here and false for the accepted one
        // below.
        QCOMPARE(answered.takeFirst().first().toBool(), true);
        QVERIFY(!m_profile->isMavreloLinked());
        QVERIFY(m_session->isConnected()); // a link failure is no sign-in failure
        QCOMPARE(problems.count(), 0);

        QVERIFY(m_profile->link(s_kimMavrelo, s_mavreloPassword) >= 0);
        QVERIFY(answered.wait());
        QCOMPARE(answered.takeFirst().first().toBool(), false);
        QVERIFY(m_profile->isMavreloLinked());
        // After a successful link the ID shows both on the profile link and on the account, and
        // the mini page URL carries code D023 with the linked account's mvCmn as its param.
        QCOMPARE(m_profile->mavreloId(), s_kimMavrelo);
        QCOMPARE(m_session->account()->mvID, s_kimMavrelo);
        QVERIFY(m_session->account()->hasMavreloLink());
        QCOMPARE(query(m_profile->myMiniKivraPage(), "code"), QStringLiteral("D023"));
        QCOMPARE(query(m_profile->myMiniKivraPage(), "param"), m_session->account()->mvCmn);

        // A privacy answer is no link answer.
        QVERIFY(sendPrivacy(m_profile->setOnlyBuddyMemos(false)));
        QCOMPARE(answered.count() + canceled.count(), 0);

        // An empty ID and password remove the link: linkCanceled is sent instead of linkAnswered,
        // mvCmn becomes "%00" and the mini page URL turns invalid.
        QVERIFY(m_profile->link(QString(), QString()) >= 0);
        QVERIFY(canceled.wait());
        QVERIFY(!m_profile->isMavreloLinked());
        QCOMPARE(m_session->account()->mvCmn, QStringLiteral("%00"));
        QVERIFY(!m_profile->myMiniKivraPage().isValid());
        QCOMPARE(answered.count(), 0);
    }

    // Every own page URL holds its code, the session ticket as t, and the account's cmn as param,
    // except the Mavrelo main page, whose param is empty.
    void ownPages()
    {
        QVERIFY(signIn());
        const CurrentAccount *account = m_session->account();
        const struct {
            QUrl url;
            const char *code;
            QString param;
        } pages[] = {
            {m_profile->ownProfilePage(), "F009", account->cmn},
            {m_profile->editProfilePage(), "F010", account->cmn},
            {m_profile->mavreloMainPage(), "D007", QString()},
        };
        for (const auto &page : pages) {
            QCOMPARE(query(page.url, "code"), QLatin1String(page.code));
            QCOMPARE(query(page.url, "t"), account->ticket);
            QCOMPARE(query(page.url, "param"), page.param);
        }
        // After sign-out the own profile page has no valid URL to give.
        m_session->signOut();
        QTRY_VERIFY(!m_session->isConnected());
        QVERIFY(!m_profile->ownProfilePage().isValid());
    }

    // The profile page's answer: what the service keeps becomes the local privacy settings.
    void profileAnswer_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("onlyFriendMemo");
        QTest::addColumn<bool>("allowOther");
        QTest::addColumn<bool>("onlyPermitChat");

        // Y and N are read in either case, with the blanks around key and value trimmed. In every
        // row allowOther and onlyPermitChat are each other's opposite, and both follow
        // allow_nonbuddy_chat.
        QTest::newRow("both open") << QStringList{QStringLiteral("allow_buddy_only=N"), QStringLiteral("allow_nonbuddy_chat=Y")} << false << true << false;
        QTest::newRow("both closed, lower case, blanks")
            << QStringList{QStringLiteral(" allow_buddy_only = y "), QStringLiteral("allow_nonbuddy_chat= n")} << true << false << true;
        // Only the first '=' splits the line, so the value is "Y=N", which is not Y; the memo
        // setting therefore reads as false.
        QTest::newRow("split at the first equals sign") << QStringList{QStringLiteral("allow_buddy_only=Y=N")} << false << true << false;
        // Unknown keys, a line without '=' and a line with an empty key are all ignored, which
        // leaves the values every row starts from.
        QTest::newRow("unknown keys and garbage") << QStringList{QStringLiteral("nick=김"), QStringLiteral("no equals"), QStringLiteral("=Y")} << false << true
                                                  << false;
    }

    void profileAnswer()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, onlyFriendMemo);
        QFETCH(bool, allowOther);
        QFETCH(bool, onlyPermitChat);
        // Every row starts from the same privacy settings, so each row shows only what its own
        // lines change.
        Settings::setPrivacy(false, false, true);
        // The canned lines are applied directly, with no sign-in needed.
        m_profile->applyProfileAnswer(lines);
        QCOMPARE(Settings::allowOnlyFriendMemo(), onlyFriendMemo);
        QCOMPARE(Settings::allowOther(), allowOther);
        QCOMPARE(Settings::allowOnlyPermitChat(), onlyPermitChat);
    }

    // Personal-page notices: which become a notice, with which page.
    void sisterNotices_data()
    {
        QTest::addColumn<bool>("mainPage");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pageId");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<QString>("code"); // empty: no notice
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("isNew");

        // A B003 reply and a D017 main-page guest book both mark the account as new; a G032 club
        // notice gives a notice but leaves the mark unset.
        QTest::newRow("reply") << false << QStringLiteral("MVRP") << QString() << 8 << QStringLiteral("B003") << QStringLiteral("1") << true;
        QTest::newRow("club notice") << false << QStringLiteral("CLSC") << QString() << 8 << QStringLiteral("G032") << QStringLiteral("1") << false;
        // A C2HP notice gives a notice only when the account has a main page and the notice's page
        // ID is that page (page-7); a different page ID or a missing main page gives nothing.
        QTest::newRow("main page kind without a main page") << false << QStringLiteral("C2HP") << QString() << 8 << QString() << QString() << false;
        QTest::newRow("main page guest book") << true << QStringLiteral("C2HP") << QStringLiteral("page-7") << 8 << QStringLiteral("D017")
                                              << QStringLiteral("2") << true;
        QTest::newRow("someone else's main page") << true << QStringLiteral("C2HP") << QStringLiteral("page-8") << 8 << QString() << QString() << false;
        QTest::newRow("ID change is not shown") << false << QStringLiteral("C2ID") << QString() << 8 << QString() << QString() << false;
        // With fewer than 8 fields there is no notice, even for a kind that would otherwise give
        // one.
        QTest::newRow("short line") << false << QStringLiteral("MVRP") << QString() << 5 << QString() << QString() << false;
        QTest::newRow("unknown kind") << false << QStringLiteral("ZZZZ") << QString() << 8 << QString() << QString() << false;
    }

    void sisterNotices()
    {
        QFETCH(bool, mainPage);
        QFETCH(QString, kind);
        QFETCH(QString, pageId);
        QFETCH(int, fieldCount);
        QFETCH(QString, code);
        QFETCH(QString, flag);
        QFETCH(bool, isNew);

        // No sign-in happens here: the account's fields are set by hand. The ticket holds '+' and
        // '/', so the t check shows that both come back unchanged.
        CurrentAccount *account = m_session->account();
        account->ticket = QStringLiteral("T+1/2");
        account->mainPageState = mainPage;
        account->mainPageID = QStringLiteral("page-7");
        account->kivraNew = false;
        // An MVLD notice links the account before each row, so every row runs in the linked state.
        SisterNotice linkData;
        linkData.kind = QStringLiteral("MVLD");
        linkData.mavreloId = s_kimMavrelo;
        linkData.linkValue = QStringLiteral("1234");
        linkData.publicity = QStringLiteral("B");
        m_profile->handleSisterNotice(linkData);
        QVERIFY(m_profile->isMavreloLinked());

        QSignalSpy notices(m_profile.get(), &ProfileLink::notice);
        SisterNotice notice;
        notice.kind = kind;
        notice.pageId = pageId;
        notice.text = QStringLiteral("새 댓글이\n있습니다");
        // Encoded twice on the wire: "http://mv.example/a?b=1&c=2".
        notice.returnAddress = QStringLiteral("http%253A%252F%252Fmv.example%252Fa%253Fb%253D1%2526c%253D2");
        notice.fieldCount = fieldCount;
        m_profile->handleSisterNotice(notice);
        // An empty code means the row expects neither a notice nor any change to kivraNew.
        if (code.isEmpty()) {
            QCOMPARE(notices.count(), 0);
            QVERIFY(!account->kivraNew);
            return;
        }
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), notice.text);
        // The second argument of the notice signal is the page URL to open.
        const QUrl page = notices.first().at(1).toUrl();
        QCOMPARE(query(page, "code"), code);
        QCOMPARE(query(page, "h_flag"), flag);
        // query() removes one layer of encoding, so getting the plain address here means the URL
        // holds it encoded once: the handler has removed one of the two layers it arrived with.
        QCOMPARE(query(page, "r_url"), QStringLiteral("http://mv.example/a?b=1&c=2"));
        QCOMPARE(query(page, "t"), QStringLiteral("T+1/2"));
        QCOMPARE(account->kivraNew, isNew);
    }

    // An MVLD notice whose link value is "%00", the value that unlinking leaves in mvCmn, cancels
    // the link exactly once; with useNew false it also turns off the mini page's new setting.
    void unlinkedByNotice()
    {
        QSignalSpy canceled(m_profile.get(), &ProfileLink::linkCanceled);
        SisterNotice linkData;
        linkData.kind = QStringLiteral("MVLD");
        linkData.linkValue = QStringLiteral("%00");
        linkData.useNew = false;
        m_profile->handleSisterNotice(linkData);
        QCOMPARE(canceled.count(), 1);
        QVERIFY(!m_profile->isMavreloLinked());
        QVERIFY(!Settings::useMiniKivraNew());
    }

    // A buddy's personal-page notice marks the buddy the key names, and only that one.
    void buddyNotices()
    {
        // The buddy is added by hand with no sign-in; only its handle, login ID and key are set.
        ContactModel *contacts = m_session->contacts();
        auto *dool = new Buddy;
        dool->handle = QStringLiteral("2");
        dool->loginId = s_dool;
        dool->kivraKey = QStringLiteral("k-dool");
        contacts->addBuddy(dool);
        // A notice whose key matches no buddy marks nobody.
        m_profile->handleBuddyNotice(BuddyNotice{QStringLiteral("C2HP"), QStringLiteral("k-other"), QString()});
        QVERIFY(!dool->kivraNew);
        m_profile->handleBuddyNotice(BuddyNotice{QStringLiteral("MVHP"), QStringLiteral("k-dool"), QString()});
        QVERIFY(dool->kivraNew);
        // The third field of a C2ID notice is the new key, and it replaces the old one.
        m_profile->handleBuddyNotice(BuddyNotice{QStringLiteral("C2ID"), QStringLiteral("k-dool"), QStringLiteral("k-new")});
        QCOMPARE(dool->kivraKey, QStringLiteral("k-new"));
    }
};

QTEST_GUILESS_MAIN(ProfileLinkTest)
#include "profilelinktest.moc"
