// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "localserviceprocess.h"
#include "rawclient.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace
{
const QString s_demo = QStringLiteral("demo@zemvik.example");
const QString s_haeun = QStringLiteral("haeun@zemvik.example");
const QString s_jiho = QStringLiteral("jiho@zemvik.example");
const QString s_password = QStringLiteral("demo1234");
//! Generous: the machine may be busy; nothing here measures speed.
constexpr int Patience = 15000;

//! Small bounds, so that every refusal shows within a second or two.
const QStringList s_limits{
    QStringLiteral("signin-idle-ms=1000"),
    QStringLiteral("switchboard-entry-idle-ms=1000"),
    QStringLiteral("dispatch-idle-ms=1000"),
    QStringLiteral("dispatch-lifetime-ms=5000"),
    QStringLiteral("session-connections=12"),
    QStringLiteral("live-keys-per-member=4"),
    QStringLiteral("signin-failures=3"),
    QStringLiteral("account-free-failures=2"),
    QStringLiteral("account-delay-ms=600"),
    QStringLiteral("account-max-delay-ms=1200"),
    QStringLiteral("output-bytes=2097152"),
};
//! Memos kept for a member go out soon after the member's sign-in.
const QStringList s_options{QStringLiteral("--memo-push-delay"), QStringLiteral("100")};

enum class Attack {
    EnterUninvited,
    EnterAsSomebodyPresent,
    EnterInvitedButSignedOut,
    InvitationInAnotherName,
    KeyFlood,
    PayloadBeforeSignIn,
    ChatterBeforeSignIn,
    TrickleBeforeSignIn,
    SilentSwitchboard,
    DispatchNotReading,
    WrongPasswords,
    GuessingSlowsTheAccount,
    ConnectionFlood,
    RejectWithoutRequest,
    SwitchboardEcho,
    MemoToManySpellings,
    MemoBoxOverflow,
};

int mode(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
}
Q_DECLARE_METATYPE(Attack)

//! What a hostile peer tries against the real service, each refused or bounded, while a member
//! who behaves is still served.
class HostilePeerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refused_data();
    void refused();
    void memoryBoundedUnderNonReader();
    void storeIsPrivate();

private:
    //! (Re)starts the service with the small bounds and moreLimits, and signs the bystander in.
    void restart(const QStringList &moreLimits);
    std::unique_ptr<RawClient> connectTo(const QString &role);
    std::unique_ptr<RawClient> signedIn(const QString &id);
    //! A switchboard key for member (whose client must stay open), with host and port.
    bool requestKey(RawClient &member, int tid, RawClient::Frame *answer);
    bool enter(RawClient &client, const QString &id, const QString &key, int tid = 1);
    void invite(RawClient &inviter, const QString &inviterId, const QString &invitee, const RawClient::Frame &key, int tid);
    //! The bystander signed in before the attack still gets answers, and so does a newcomer at the dispatch.
    void checkServed();

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<RawClient> m_bystander;
    int m_pong = 100;
};

void HostilePeerTest::init()
{
    m_service = std::make_unique<LocalServiceProcess>();
    restart({});
}

void HostilePeerTest::restart(const QStringList &moreLimits)
{
    m_bystander.reset();
    QStringList args = s_options;
    for (const QString &limit : s_limits + moreLimits) {
        args << QStringLiteral("--limit") << limit;
    }
    m_service->setExtraArguments(args);
    QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
    m_bystander = signedIn(QStringLiteral("minjun@zemvik.example"));
    QVERIFY(m_bystander);
}

void HostilePeerTest::cleanup()
{
    m_bystander.reset();
    m_service.reset();
}

std::unique_ptr<RawClient> HostilePeerTest::connectTo(const QString &role)
{
    auto client = std::make_unique<RawClient>();
    if (!client->connectTo(m_service->host(role), m_service->port(role))) {
        return nullptr;
    }
    return client;
}

std::unique_ptr<RawClient> HostilePeerTest::signedIn(const QString &id)
{
    auto client = connectTo(QStringLiteral("session"));
    if (!client || !client->signInFully(id, s_password)) {
        return nullptr;
    }
    client->clear();
    return client;
}

bool HostilePeerTest::requestKey(RawClient &member, int tid, RawClient::Frame *answer)
{
    member.send(QStringLiteral("RESS %1\r\n").arg(tid).toUtf8());
    return member.waitFor(QStringLiteral("RESS %1 ").arg(tid), answer, Patience) && answer->fields.size() == 5;
}

bool HostilePeerTest::enter(RawClient &client, const QString &id, const QString &key, int tid)
{
    client.send(QStringLiteral("ENTR %1 %2 nick name %3 UTF8 P\r\n").arg(tid).arg(id, key).toUtf8());
    return client.waitFor(QStringLiteral("ENTR %1 OK").arg(tid), nullptr, Patience);
}

void HostilePeerTest::invite(RawClient &inviter, const QString &inviterId, const QString &invitee, const RawClient::Frame &key, int tid)
{
    const QByteArray payload = QStringLiteral("INVT %1 %2 %3 %4").arg(inviterId, key.fields.at(2), key.fields.at(3), key.fields.at(4)).toUtf8();
    inviter.send(QStringLiteral("CTOC %1 %2 N %3\r\n").arg(tid).arg(invitee).arg(payload.size()).toUtf8() + payload);
}

void HostilePeerTest::checkServed()
{
    const QString pong = QStringLiteral("PONG %1").arg(++m_pong);
    m_bystander->send(pong.toUtf8() + "\r\n");
    QVERIFY2(m_bystander->waitFor(pong, nullptr, Patience), "a signed-in member was not answered");
    auto newcomer = connectTo(QStringLiteral("dispatch"));
    QVERIFY(newcomer);
    newcomer->send("PVER 0 3.871 3.0\r\n");
    QVERIFY2(newcomer->waitFor(QStringLiteral("PVER 0"), nullptr, Patience), "the dispatch server did not answer");
}

void HostilePeerTest::refused_data()
{
    QTest::addColumn<Attack>("attack");
    QTest::newRow("switchboard: entering with a key one was not invited to") << Attack::EnterUninvited;
    QTest::newRow("switchboard: entering as a member who is there") << Attack::EnterAsSomebodyPresent;
    QTest::newRow("switchboard: invited, but signed out since") << Attack::EnterInvitedButSignedOut;
    QTest::newRow("session: an invitation in somebody else's name") << Attack::InvitationInAnotherName;
    QTest::newRow("session: switchboard keys asked for without end") << Attack::KeyFlood;
    QTest::newRow("session: a payload before signing in") << Attack::PayloadBeforeSignIn;
    QTest::newRow("session: chatter before signing in") << Attack::ChatterBeforeSignIn;
    QTest::newRow("session: bytes trickling in before signing in") << Attack::TrickleBeforeSignIn;
    QTest::newRow("switchboard: a connection that says nothing") << Attack::SilentSwitchboard;
    QTest::newRow("dispatch: a peer that asks and never reads") << Attack::DispatchNotReading;
    QTest::newRow("session: wrong passwords on one connection") << Attack::WrongPasswords;
    QTest::newRow("session: guessing at one account from many connections") << Attack::GuessingSlowsTheAccount;
    QTest::newRow("session: more connections than the cap") << Attack::ConnectionFlood;
    QTest::newRow("session: declining a request nobody made") << Attack::RejectWithoutRequest;
    QTest::newRow("switchboard: a refusal echoes nothing") << Attack::SwitchboardEcho;
    QTest::newRow("session: one memo to a hundred spellings of one ID") << Attack::MemoToManySpellings;
    QTest::newRow("session: memos beyond what a box holds") << Attack::MemoBoxOverflow;
}

void HostilePeerTest::refused()
{
    QFETCH(Attack, attack);
    RawClient::Frame frame;
    switch (attack) {
    case Attack::EnterUninvited: {
        auto demo = signedIn(s_demo);
        auto haeun = signedIn(s_haeun);
        QVERIFY(demo && haeun);
        QVERIFY(requestKey(*demo, 5, &frame));
        // Haeun learned the key somehow, but nobody invited her; nor may she pass as Jiho.
        for (const QString &claimed : {s_haeun, s_jiho, QStringLiteral("nobody@zemvik.example")}) {
            auto intruder = connectTo(QStringLiteral("switchboard"));
            QVERIFY(intruder);
            intruder->send(QStringLiteral("ENTR 1 %1 n n %2 UTF8 P\r\n").arg(claimed, frame.fields.at(4)).toUtf8());
            QVERIFY(intruder->waitFor(QStringLiteral("911 1"), nullptr, Patience));
            QVERIFY(intruder->waitForDisconnected(Patience));
        }
        // The key still works for its owner.
        auto owner = connectTo(QStringLiteral("switchboard"));
        QVERIFY(owner && enter(*owner, s_demo, frame.fields.at(4)));
        break;
    }
    case Attack::EnterAsSomebodyPresent: {
        auto demo = signedIn(s_demo);
        auto haeun = signedIn(s_haeun);
        QVERIFY(demo && haeun);
        QVERIFY(requestKey(*demo, 5, &frame));
        auto demoChat = connectTo(QStringLiteral("switchboard"));
        QVERIFY(demoChat && enter(*demoChat, s_demo, frame.fields.at(4)));
        invite(*demo, s_demo, s_haeun, frame, 6);
        QVERIFY(haeun->waitFor(QStringLiteral("CTOC 0 ") + s_demo, nullptr, Patience));
        auto haeunChat = connectTo(QStringLiteral("switchboard"));
        QVERIFY(haeunChat && enter(*haeunChat, s_haeun, frame.fields.at(4)));
        QVERIFY(demoChat->waitFor(QStringLiteral("JOIN 0 ") + s_haeun, nullptr, Patience));
        // A second entry as the inviter, or as the invited, is refused; the first ones stay.
        for (const QString &claimed : {s_demo, QStringLiteral("DEMO@zemvik.example"), s_haeun}) {
            auto twin = connectTo(QStringLiteral("switchboard"));
            QVERIFY(twin);
            twin->send(QStringLiteral("ENTR 2 %1 n n %2 UTF8 P\r\n").arg(claimed, frame.fields.at(4)).toUtf8());
            QVERIFY(twin->waitFor(QStringLiteral("911 2"), nullptr, Patience));
        }
        haeunChat->send("MESG 3 MSG hello\r\n");
        QVERIFY(demoChat->waitFor(QStringLiteral("MESG 3 ") + s_haeun + QStringLiteral(" MSG hello"), nullptr, Patience));
        QVERIFY(!demoChat->hasReceived(QStringLiteral("QUIT")));
        break;
    }
    case Attack::EnterInvitedButSignedOut: {
        auto demo = signedIn(s_demo);
        auto haeun = signedIn(s_haeun);
        QVERIFY(demo && haeun);
        QVERIFY(requestKey(*demo, 5, &frame));
        auto demoChat = connectTo(QStringLiteral("switchboard"));
        QVERIFY(demoChat && enter(*demoChat, s_demo, frame.fields.at(4)));
        invite(*demo, s_demo, s_haeun, frame, 6);
        QVERIFY(haeun->waitFor(QStringLiteral("CTOC 0 ") + s_demo, nullptr, Patience));
        haeun->send("LOUT\r\n");
        QVERIFY(haeun->waitForDisconnected(Patience));
        auto impostor = connectTo(QStringLiteral("switchboard"));
        QVERIFY(impostor);
        impostor->send(QStringLiteral("ENTR 1 %1 n n %2 UTF8 P\r\n").arg(s_haeun, frame.fields.at(4)).toUtf8());
        QVERIFY(impostor->waitFor(QStringLiteral("911 1"), nullptr, Patience));
        break;
    }
    case Attack::InvitationInAnotherName: {
        auto demo = signedIn(s_demo);
        auto haeun = signedIn(s_haeun);
        QVERIFY(demo && haeun);
        QVERIFY(requestKey(*demo, 5, &frame));
        // Demo writes Jiho as the inviter: the service knows better and passes nothing on.
        invite(*demo, s_jiho, s_haeun, frame, 6);
        QVERIFY(demo->waitFor(QStringLiteral("201 6"), nullptr, Patience));
        QVERIFY(!haeun->hasReceived(QStringLiteral("CTOC"), 300));
        break;
    }
    case Attack::KeyFlood: {
        auto demo = signedIn(s_demo);
        QVERIFY(demo);
        QByteArray requests;
        for (int i = 1; i <= 2000; ++i) {
            requests += "RESS " + QByteArray::number(i) + "\r\n";
        }
        demo->send(requests);
        QTRY_COMPARE_WITH_TIMEOUT(demo->framesOf(QStringLiteral("500")).size(), 1996, Patience);
        QCOMPARE(demo->framesOf(QStringLiteral("RESS")).size(), 4); // the keys a member may hold unused
        break;
    }
    case Attack::PayloadBeforeSignIn: {
        auto stranger = connectTo(QStringLiteral("session"));
        QVERIFY(stranger);
        // Closed on the line that announces it, long before a megabyte could arrive.
        stranger->send("CTOC 1 demo@zemvik.example N 1048576\r\n");
        QVERIFY(stranger->waitForDisconnected(Patience));
        break;
    }
    case Attack::ChatterBeforeSignIn: {
        auto stranger = connectTo(QStringLiteral("session"));
        QVERIFY(stranger);
        QByteArray lines;
        for (int i = 0; i < 100; ++i) {
            lines += "GLST " + QByteArray::number(i) + " 0\r\n";
        }
        stranger->send(lines);
        QVERIFY(stranger->waitForDisconnected(Patience));
        QVERIFY(stranger->framesOf(QStringLiteral("202")).size() < 20);
        break;
    }
    case Attack::TrickleBeforeSignIn: {
        auto stranger = connectTo(QStringLiteral("session"));
        QVERIFY(stranger);
        // A byte now and then never makes a command: the connection counts as silent.
        QVERIFY(QTest::qWaitFor(
            [&] {
                stranger->send("L");
                QTest::qWait(100);
                return !stranger->isConnected();
            },
            Patience));
        break;
    }
    case Attack::SilentSwitchboard: {
        auto silent = connectTo(QStringLiteral("switchboard"));
        QVERIFY(silent);
        QVERIFY(silent->waitForDisconnected(Patience));
        break;
    }
    case Attack::DispatchNotReading: {
        // Asks and asks and never reads: the answers it leaves unread do not keep it connected.
        QTcpSocket greedy;
        greedy.setReadBufferSize(1);
        greedy.connectToHost(m_service->host(QStringLiteral("dispatch")), m_service->port(QStringLiteral("dispatch")));
        QVERIFY(greedy.waitForConnected(Patience));
        QByteArray asks;
        for (int i = 0; i < 20000; ++i) {
            asks += "PVER " + QByteArray::number(i) + " 3.871 3.0\r\n";
        }
        greedy.write(asks);
        // A byte now and then (never a whole line) finds out when the service has let go.
        QVERIFY(QTest::qWaitFor(
            [&] {
                greedy.write("P");
                greedy.flush();
                QTest::qWait(100);
                return greedy.state() == QAbstractSocket::UnconnectedState;
            },
            Patience));
        break;
    }
    case Attack::WrongPasswords: {
        auto guesser = connectTo(QStringLiteral("session"));
        QVERIFY(guesser);
        QByteArray guesses;
        for (int i = 0; i < 50; ++i) {
            guesses += QStringLiteral("LSIN %1 %2 0123456789abcdef0123456789abcdef MD5 3.871 UTF8\r\n").arg(i).arg(s_jiho).toUtf8();
        }
        guesser->send(guesses);
        QVERIFY(guesser->waitForDisconnected(Patience));
        const int answered = guesser->framesOf(QStringLiteral("301")).size();
        QVERIFY2(answered >= 1 && answered <= 3, qPrintable(QString::number(answered)));
        break;
    }
    case Attack::GuessingSlowsTheAccount: {
        for (int i = 0; i < 3; ++i) {
            auto guesser = connectTo(QStringLiteral("session"));
            QVERIFY(guesser);
            QCOMPARE(RawClient::field(guesser->signIn(s_jiho, QStringLiteral("guess")), 0), QStringLiteral("301"));
        }
        // Now even the right password waits its turn; it is not refused.
        auto owner = connectTo(QStringLiteral("session"));
        QVERIFY(owner);
        owner->send(
            QStringLiteral("LSIN 7 %1 %2 MD5 3.871 UTF8\r\n").arg(s_jiho, SignInDigest::digest(s_password, s_jiho, QStringLiteral("zemvik.example"))).toUtf8());
        QVERIFY(!owner->hasReceived(QStringLiteral("LSIN 7"), 100));
        QVERIFY(owner->waitFor(QStringLiteral("LSIN 7"), nullptr, Patience));
        // Another account is not slowed down.
        QVERIFY(signedIn(s_haeun));
        break;
    }
    case Attack::ConnectionFlood: {
        // Connections that wait for a sign-in must outlast the counting.
        restart({QStringLiteral("signin-idle-ms=60000")});
        std::vector<std::unique_ptr<RawClient>> crowd;
        for (int i = 0; i < 20; ++i) {
            auto client = std::make_unique<RawClient>();
            if (client->connectTo(m_service->host(QStringLiteral("session")), m_service->port(QStringLiteral("session")))) {
                crowd.push_back(std::move(client));
            }
        }
        // The cap counts the bystander too: the rest of twelve are served, the others turned away.
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(crowd.begin(),
                                               crowd.end(),
                                               [](const std::unique_ptr<RawClient> &c) {
                                                   return c->isConnected();
                                               })
                                     == 11,
                                 Patience);
        crowd.clear();
        // Room again once they are gone.
        QTRY_VERIFY_WITH_TIMEOUT(signedIn(s_haeun) != nullptr, Patience);
        break;
    }
    case Attack::RejectWithoutRequest: {
        auto demo = signedIn(s_demo);
        auto haeun = signedIn(s_haeun);
        QVERIFY(demo && haeun);
        // Haeun asked nothing; declining her would take Demo off her list behind her back.
        demo->send(QStringLiteral("ADSB 5 REJCT 0 %1 0 %00 \r\n").arg(s_haeun).toUtf8());
        QVERIFY(demo->waitFor(QStringLiteral("201 5"), nullptr, Patience));
        QVERIFY(!haeun->hasReceived(QStringLiteral("ADSB 0 REJCT"), 300));
        haeun->send("LIST 9\r\n");
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<RawClient::Frame> lines = haeun->framesOf(QStringLiteral("LIST"));
                return std::any_of(lines.cbegin(), lines.cend(), [](const RawClient::Frame &f) {
                    return RawClient::field(f.fields, 5) == s_demo && RawClient::field(f.fields, 4).startsWith(QLatin1Char('1'));
                });
            },
            Patience));
        break;
    }
    case Attack::SwitchboardEcho: {
        auto prober = connectTo(QStringLiteral("switchboard"));
        QVERIFY(prober);
        prober->send("XXXX " + QByteArray(3000, 'A') + " ENTR\r\n");
        QVERIFY(prober->waitFor(QStringLiteral("911"), &frame, Patience));
        QCOMPARE(frame.line, QStringLiteral("911 0"));
        break;
    }
    case Attack::MemoToManySpellings: {
        auto demo = signedIn(s_demo);
        QVERIFY(demo);
        // Taeyang is not signed in: what is sent to him is kept, once per member however spelled.
        const QString id = QStringLiteral("taeyang@zemvik.example");
        QStringList spellings;
        for (int i = 0; i < 100; ++i) {
            QString spelling = id;
            for (int bit = 0; bit < 7; ++bit) {
                if (i & (1 << bit)) {
                    spelling[bit] = spelling.at(bit).toUpper();
                }
            }
            spellings << spelling;
        }
        const QByteArray payload = spellings.join(QLatin1Char(' ')).toUtf8() + "\r\nIMSG\r\ntitle:x\r\n\r\n" + QByteArray(60000, 'm');
        demo->send("CMSG 5 N " + QByteArray::number(payload.size()) + "\r\n" + payload);
        QVERIFY(demo->waitFor(QStringLiteral("CMSG 5 OK"), nullptr, Patience));
        auto taeyang = signedIn(id);
        QVERIFY(taeyang);
        QVERIFY(taeyang->waitFor(QStringLiteral("CTOC 0 ") + s_demo, nullptr, Patience));
        QVERIFY(!taeyang->hasReceived(QStringLiteral("CTOC"), 1000));
        break;
    }
    case Attack::MemoBoxOverflow: {
        auto demo = signedIn(s_demo);
        QVERIFY(demo);
        const QByteArray payload = "taeyang@zemvik.example\r\nIMSG\r\ntitle:x\r\n\r\n" + QByteArray(60000, 'm');
        for (int i = 0; i < 100; ++i) {
            demo->send("CMSG " + QByteArray::number(10 + i) + " N " + QByteArray::number(payload.size()) + "\r\n" + payload);
        }
        // The box fills up: the rest are refused by name, not kept without end.
        QVERIFY(demo->waitFor(QStringLiteral("218 109 taeyang@zemvik.example"), nullptr, Patience));
        QVERIFY(demo->framesOf(QStringLiteral("CMSG")).size() < 75);
        break;
    }
    }
    checkServed();
}

void HostilePeerTest::memoryBoundedUnderNonReader()
{
    // Under AddressSanitizer every freed block stays resident for a while in its quarantine; kept
    // small, what is measured is the service's own holding.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=1");
    restart({});
    auto demo = signedIn(s_demo);
    QVERIFY(demo);
    // Haeun signs in and then never reads another byte.
    QTcpSocket sleeper;
    sleeper.connectToHost(m_service->host(QStringLiteral("session")), m_service->port(QStringLiteral("session")));
    QVERIFY(sleeper.waitForConnected(Patience));
    sleeper.write(
        QStringLiteral("LSIN 0 %1 %2 MD5 3.871 UTF8\r\n").arg(s_haeun, SignInDigest::digest(s_password, s_haeun, QStringLiteral("zemvik.example"))).toUtf8());
    QVERIFY(sleeper.waitForReadyRead(Patience));
    sleeper.setReadBufferSize(1);
    sleeper.read(1);

    const long before = TestUtil::residentKiB(m_service->processId());
    QVERIFY(before > 0);
    const QByteArray payload(1024 * 1024, 'x');
    const QByteArray message = QStringLiteral("CTOC 1 %1 N %2\r\n").arg(s_haeun).arg(payload.size()).toUtf8() + payload;
    long peak = before;
    for (int i = 0; i < 100; ++i) {
        demo->send(message);
        peak = qMax(peak, TestUtil::residentKiB(m_service->processId()));
    }
    // The member who does not read is dropped once a few MiB wait for her; what was sent after
    // that is refused as for anybody who is not signed in.
    QVERIFY(QTest::qWaitFor(
        [&] {
            peak = qMax(peak, TestUtil::residentKiB(m_service->processId()));
            return demo->hasReceived(QStringLiteral("217 1"), 50);
        },
        Patience));
    // 100 MiB went out to her; the service held a small part of it at any time.
    QVERIFY2(peak - before < 48 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
    checkServed();
}

void HostilePeerTest::storeIsPrivate()
{
    // An installation of an older version: the directory and the store readable by everybody.
    const QString directory = m_service->dataDirectory();
    const QString store = QDir(directory).filePath(QStringLiteral("service.db"));
    QCOMPARE(mode(directory), 0700);
    QCOMPARE(mode(store), 0600);
    QVERIFY(m_service->stop());
    QVERIFY(QFile::setPermissions(directory,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(mode(store), 0644);
    QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
    QCOMPARE(mode(directory), 0700);
    QCOMPARE(mode(store), 0600);
    const QStringList journals = QDir(directory).entryList({QStringLiteral("service.db-*")}, QDir::Files);
    for (const QString &journal : journals) {
        QCOMPARE(mode(QDir(directory).filePath(journal)), 0600);
    }
    // The commands that change the store leave it private too.
    QVERIFY(m_service->addAccount(QStringLiteral("new@zemvik.example"), QStringLiteral("pw"), QStringLiteral("새 사람")));
    QCOMPARE(mode(store), 0600);
}

QTEST_GUILESS_MAIN(HostilePeerTest)
#include "hostilepeertest.moc"
