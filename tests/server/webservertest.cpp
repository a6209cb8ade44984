// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webserver.h"
#include "localservice.h"
#include "memopostbox.h"
#include "mimemessage.h"
#include "rawclient.h"
#include "sessionserver.h"
#include "webpages.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

namespace
{
const QString s_alice = QStringLiteral("alice@zemvik.example");
const QString s_bob = QStringLiteral("bob@zemvik.example");

// What get() read back from one request. When no reply finishes within the wait, status stays 0
// and body and contentType stay empty, so a timeout fails any status comparison.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

//! The "key=value&..." pairs of an answer line, values percent-decoded.
QHash<QString, QString> pairsOf(const QString &line)
{
    QHash<QString, QString> pairs;
    // Splitting on '&' before decoding keeps a value whose '&' and '=' were percent-encoded in one
    // piece. For example, "seq=1&subject=a%26b" gives seq "1" and subject "a&b".
    for (const QString &pair : line.split(QLatin1Char('&'))) {
        // A pair without '=' gives -1 here, and then both left(-1) and mid(0) return the whole
        // pair, so it becomes both key and value.
        const int eq = pair.indexOf(QLatin1Char('='));
        // Only values are decoded. Decoding to bytes first and reading them as UTF-8 lets the
        // multi-byte escapes of Korean text rebuild whole characters.
        pairs.insert(pair.left(eq), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8())));
    }
    return pairs;
}
}

//! The service's web role, as the client and a browser meet it.
class WebServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void listensAndAnnounces();
    void wrongTicketGetsNoData_data();
    void wrongTicketGetsNoData();
    void memoCountAndDownload();
    void headCarriesNoMemo();
    void profileAndInvitations();
    void repairPutsUngroupedBuddiesInTheDefaultGroup();
    void plainPages_data();
    void plainPages();
    void onlyGet();

private:
    Answer get(const QString &pathAndQuery, const QByteArray &method = "GET");
    //! Signs in over the session and returns the ticket.
    QString ticketOf(const QString &id);
    QString memberQuery(const QString &id, const QString &ticket) const;
    int cmn(const QString &id) const;

    // Holds the service's data directory; cleanup() removes it only after the service is gone.
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<LocalService> m_pService;
    // Keeps every signed-in client alive so its session stays open. The "ticket of a closed
    // session" case clears this list to end Alice's session.
    std::vector<std::unique_ptr<RawClient>> m_clients;
    QNetworkAccessManager m_network;
};

void WebServerTest::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    m_pService = std::make_unique<LocalService>();
    LocalService::Options options;
    options.dataDirectory = m_pDir->path();
    // Port 0 lets the system pick free ports, which the tests read back through
    // webServer()->port() and sessionServer()->port().
    options.dispatchPort = 0;
    options.webPort = 0;
    options.bots = false;
    // A 60000 ms push delay is far longer than any wait in these tests, which are at most 5000 ms.
    options.memoPushDelayMs = 60000;
    QVERIFY2(m_pService->start(options), qPrintable(m_pService->errorString()));
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(s_alice, QStringLiteral("pw"), QStringLiteral("앨리스"), QString()));
    // Bob's nick contains "<b>" so plainPages can check that it comes back HTML-escaped.
    QVERIFY(store->addAccount(s_bob, QStringLiteral("pw"), QStringLiteral("밥 <b>"), QString()));
    // Only Alice and Bob are linked. Carol and Dave, added later, stay strangers, which gives the
    // refused-stranger cases.
    QVERIFY(store->linkBuddies(s_alice, s_bob, QString()));
    m_network.setProxy(QNetworkProxy::NoProxy);
}

void WebServerTest::cleanup()
{
    // The teardown order matters: clients close before the service stops, and the service stops
    // before its data directory is deleted.
    m_clients.clear();
    m_pService.reset();
    m_pDir.reset();
}

Answer WebServerTest::get(const QString &pathAndQuery, const QByteArray &method)
{
    // pathAndQuery is appended right after the port, so it must start with '/'.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(m_pService->webServer()->port()).arg(pathAndQuery));
    // HEAD goes through head(); every other verb, including GET and POST, goes out as given
    // through sendCustomRequest.
    QNetworkReply *reply = method == "HEAD" ? m_network.head(QNetworkRequest(url)) : m_network.sendCustomRequest(QNetworkRequest(url), method);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Answer answer;
    // Waits up to 5000 ms. On timeout the reply is not read and the default Answer is returned.
    if (finished.wait(5000)) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    reply->deleteLater();
    return answer;
}

QString WebServerTest::ticketOf(const QString &id)
{
    auto client = std::make_unique<RawClient>();
    // If the session port can't be reached, the result is an empty ticket, which callers then send
    // as is.
    if (!client->connectTo(QHostAddress::LocalHost, m_pService->sessionServer()->port())) {
        return QString();
    }
    // The ticket is field 7 of the sign-in answer. The client is kept in m_clients afterwards so
    // the ticket stays tied to an open session.
    const QString ticket = RawClient::field(client->signIn(id, QStringLiteral("pw")), 7);
    m_clients.push_back(std::move(client));
    return ticket;
}

int WebServerTest::cmn(const QString &id) const
{
    // The member number comes from the store. It is used both in query strings and for counting
    // pending memos.
    return m_pService->store()->account(id).cmn;
}

QString WebServerTest::memberQuery(const QString &id, const QString &ticket) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cmn"), QString::number(cmn(id)));
    query.addQueryItem(QStringLiteral("ticket"), ticket);
    query.addQueryItem(QStringLiteral("id"), id);
    // FullyEncoded percent-encodes whatever URL syntax needs, so IDs and tickets reach the server
    // intact.
    return query.toString(QUrl::FullyEncoded);
}

void WebServerTest::listensAndAnnounces()
{
    QVERIFY(m_pService->webServer()->port() != 0);
    // A second service on the same port is refused with a clear error.
    QTemporaryDir other;
    LocalService second;
    LocalService::Options options;
    options.dataDirectory = other.path();
    options.dispatchPort = 0;
    // Reusing the first service's bound web port forces the second start to fail. The "web
    // server:" prefix shows which part failed.
    options.webPort = m_pService->webServer()->port();
    options.bots = false;
    QVERIFY(!second.start(options));
    QVERIFY2(second.errorString().startsWith(QLatin1String("web server:")), qPrintable(second.errorString()));
}

void WebServerTest::wrongTicketGetsNoData_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("how");
    // Five pages times five ways gives 25 rows, named "page, how". Pages with '?' already carry a
    // query part ending in '&'.
    for (const char *page : {"memoCnt.jsp", "memo.jsp?cmd=query&", "get_profile.jsp?type=service&", "get_invite_msg.jsp", "buddy_error_fix.jsp"}) {
        for (const char *how : {"no ticket", "made-up ticket", "another member's number", "another member's ID", "ticket of a closed session"}) {
            QTest::addRow("%s, %s", page, how) << QString::fromLatin1(page) << QString::fromLatin1(how);
        }
    }
}

void WebServerTest::wrongTicketGetsNoData()
{
    QFETCH(QString, page);
    QFETCH(QString, how);
    ServiceStore *store = m_pService->store();
    // One memo from Bob is stored for Alice, so there is data that must not leak. The block is the
    // UTF-8 memo minus its first s_alice.size() + 2 bytes, and a positive result means it was
    // stored.
    QVERIFY(
        store->storeMemo(
            cmn(s_alice),
            s_bob,
            MimeMessage::buildMemo(s_bob, s_alice, QStringLiteral("비밀"), QDateTime::currentDateTime(), QUuid::createUuid()).toUtf8().mid(s_alice.size() + 2))
        > 0);
    QString ticket = ticketOf(s_alice);
    QString id = s_alice;
    int number = cmn(s_alice);
    // Each case spoils exactly one part of otherwise valid credentials.
    if (how == QLatin1String("no ticket")) {
        ticket.clear();
    } else if (how == QLatin1String("made-up ticket")) {
        ticket = QString(32, QLatin1Char('0'));
    } else if (how == QLatin1String("another member's number")) {
        number = cmn(s_bob);
    } else if (how == QLatin1String("another member's ID")) {
        id = s_bob;
    } else {
        // Destroying the client ends Alice's session. QTRY_VERIFY polls until the session server
        // no longer lists her, so the request goes out only after the service has seen the close.
        m_clients.clear();
        QTRY_VERIFY(!m_pService->sessionServer()->isOnline(cmn(s_alice)));
    }
    QString path = QStringLiteral("/exipml35/") + page;
    // A '?' is added only when the page has no query yet, so "memoCnt.jsp" gets "?cmn=…" while
    // "memo.jsp?cmd=query&" continues directly.
    path += path.contains(QLatin1Char('?')) ? QString() : QStringLiteral("?");
    // arg(ticket, id) fills %2 and %3 in one call. The last arg fills %4 with Bob's number for the
    // repair page.
    path += QStringLiteral("cmn=%1&ticket=%2&id=%3&buddycmn=%4&gid=0").arg(number).arg(ticket, id).arg(cmn(s_bob));
    const Answer answer = get(path);
    QCOMPARE(answer.status, 403);
    QVERIFY(answer.contentType.startsWith("text/html"));
    // Each of these markers belongs to one data page's successful answer, so none may appear in a
    // refusal.
    QVERIFY(!answer.body.contains("cnt="));
    QVERIFY(!answer.body.contains("seq="));
    QVERIFY(!answer.body.contains("100 OK"));
    QVERIFY(!answer.body.contains("allow_"));
    // The refused request must not count as a download: Alice's memo is still pending.
    QCOMPARE(store->pendingMemoCount(cmn(s_alice)), 1);
}

void WebServerTest::memoCountAndDownload()
{
    ServiceStore *store = m_pService->store();
    // Text that a naive answer line would break: separators, escapes, line breaks, Korean.
    const QString hostile = QStringLiteral("a&b=c %20 100%\r\n둘째 줄\n'); DROP TABLE x;--");
    const QString uuid = QStringLiteral("x&uuid=evil' OR '1'='1");
    QString payload = MimeMessage::buildMemo(s_bob, s_alice, hostile, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QUuid::createUuid());
    // "[^\r]*" stops at the carriage return, so only the header's value is swapped for a UUID
    // holding '&', '=' and quotes.
    payload.replace(QRegularExpression(QStringLiteral("uuid:[^\r]*")), QStringLiteral("uuid:") + uuid);
    const QByteArray block = payload.toUtf8().mid(s_alice.size() + 2);
    QVERIFY(store->storeMemo(cmn(s_alice), s_bob, block) > 0);
    // The same block is stored twice, so the count is 2 and the query answers with two lines.
    QVERIFY(store->storeMemo(cmn(s_alice), s_bob, block) > 0);

    const QString ticket = ticketOf(s_alice);
    Answer answer = get(QStringLiteral("/exipml35/memoCnt.jsp?") + memberQuery(s_alice, ticket));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray("[newmsg]\ncnt=2\n"));

    answer = get(QStringLiteral("/exipml35/memo.jsp?cmd=query&") + memberQuery(s_alice, ticket));
    QCOMPARE(answer.status, 200);
    // SkipEmptyParts drops the empty piece after the last '\n'. Two lines means the line breaks
    // inside the content were encoded rather than sent raw.
    const QStringList lines = QString::fromUtf8(answer.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QHash<QString, QString> memo = pairsOf(lines.first());
    QCOMPARE(memo.value(QStringLiteral("seq")), QStringLiteral("1"));
    QCOMPARE(memo.value(QStringLiteral("uuid")), uuid);
    QCOMPARE(memo.value(QStringLiteral("from_cmn")), QString::number(cmn(s_bob)));
    QCOMPARE(memo.value(QStringLiteral("from_id")), s_bob);
    QCOMPARE(memo.value(QStringLiteral("to_ids")), s_alice);
    QCOMPARE(memo.value(QStringLiteral("subject")), QStringLiteral("a&b=c %20 100%"));
    // The memo's time comes back as fourteen digits, year through second, with no separators.
    QCOMPARE(memo.value(QStringLiteral("recv_date")), QStringLiteral("20260304050607"));
    QCOMPARE(memo.value(QStringLiteral("content")), hostile);

    // The whole answer went out: delivered, and gone from the service.
    QTRY_COMPARE(store->pendingMemoCount(cmn(s_alice)), 0);
    answer = get(QStringLiteral("/exipml35/memoCnt.jsp?") + memberQuery(s_alice, ticket));
    QCOMPARE(answer.body, QByteArray("[newmsg]\ncnt=0\n"));
    QCOMPARE(get(QStringLiteral("/exipml35/memo.jsp?cmd=query&") + memberQuery(s_alice, ticket)).body, QByteArray());
    // Only cmd=query is served on this page; cmd=delete gets 400.
    QCOMPARE(get(QStringLiteral("/exipml35/memo.jsp?cmd=delete&") + memberQuery(s_alice, ticket)).status, 400);
}

void WebServerTest::headCarriesNoMemo()
{
    ServiceStore *store = m_pService->store();
    // A minimal raw memo block, stored directly without buildMemo.
    QVERIFY(store->storeMemo(cmn(s_alice), s_bob, "IMSG\r\nuuid:1\r\n\r\nhi\r\n") > 0);
    const QString ticket = ticketOf(s_alice);
    // The HEAD request is answered with 200, yet the memo stays both in the store and in the
    // postbox, so it was not delivered.
    const Answer answer = get(QStringLiteral("/exipml35/memo.jsp?cmd=query&") + memberQuery(s_alice, ticket), "HEAD");
    QCOMPARE(answer.status, 200);
    QCOMPARE(store->pendingMemoCount(cmn(s_alice)), 1);
    QCOMPARE(m_pService->sessionServer()->memoPostbox()->waitingCount(cmn(s_alice)), 1);
}

void WebServerTest::profileAndInvitations()
{
    ServiceStore *store = m_pService->store();
    QVERIFY(store->addAccount(QStringLiteral("carol@zemvik.example"), QStringLiteral("pw"), QStringLiteral("캐롤"), QString()));
    // The entry is fetched for the Alice–Carol pair and then given Carol's number, rl and a
    // message containing '&', a line break and '%'.
    StoredEntry request = store->entry(cmn(s_alice), cmn(QStringLiteral("carol@zemvik.example")));
    request.buddyCmn = cmn(QStringLiteral("carol@zemvik.example"));
    request.rl = true;
    request.message = QStringLiteral("안녕 & 반가워요\n100%");
    QVERIFY(store->setEntry(cmn(s_alice), request));
    QVERIFY(store->setProfileValue(cmn(s_alice), QStringLiteral("allow_buddy_only"), QStringLiteral("Y")));

    const QString ticket = ticketOf(s_alice);
    Answer answer = get(QStringLiteral("/exipml35/get_profile.jsp?type=service&") + memberQuery(s_alice, ticket));
    // allow_nonbuddy_chat is never set in this test yet answers "Y" next to the stored
    // allow_buddy_only.
    QCOMPARE(answer.body, QByteArray("allow_buddy_only=Y\nallow_nonbuddy_chat=Y\n"));

    // This page is asked with only cmn and ticket, with no id.
    answer = get(QStringLiteral("/exipml35/get_invite_msg.jsp?cmn=%1&ticket=%2").arg(cmn(s_alice)).arg(ticket));
    const QStringList lines = QString::fromUtf8(answer.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("100 OK"));
    const QStringList words = lines.at(1).split(QLatin1Char(' '));
    // Exactly two words proves the space inside the message was percent-encoded, like its '&',
    // line break and '%'.
    QCOMPARE(words.size(), 2);
    QCOMPARE(words.at(0), QString::number(request.buddyCmn));
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(words.at(1).toUtf8())), request.message);
}

void WebServerTest::repairPutsUngroupedBuddiesInTheDefaultGroup()
{
    ServiceStore *store = m_pService->store();
    const int alice = cmn(s_alice);
    const int bob = cmn(s_bob);
    const QList<StoredMembership> before = store->memberships(alice);
    // Every membership of Alice is removed, leaving Bob in no group: the state the repair page
    // fixes.
    for (const StoredMembership &m : before) {
        QVERIFY(store->removeMembership(alice, m.buddyCmn, m.groupId));
    }
    QVERIFY(!store->isInAnyGroup(alice, bob));
    const QString ticket = ticketOf(s_alice);
    // A stranger's number and another group are not repaired.
    QVERIFY(store->addAccount(QStringLiteral("dave@zemvik.example"), QStringLiteral("pw"), QStringLiteral("데이브"), QString()));
    // Three buddycmn/gid pairs are sent with repeated keys: Bob with gid 0, stranger Dave with gid
    // 0, and Bob with gid 5. Only the first is repaired, hence "fixed=1".
    const Answer answer = get(QStringLiteral("/exipml35/buddy_error_fix.jsp?cmn=%1&ticket=%2&buddycmn=%3&gid=0&buddycmn=%4&gid=0&buddycmn=%3&gid=5")
                                  .arg(alice)
                                  .arg(ticket)
                                  .arg(bob)
                                  .arg(cmn(QStringLiteral("dave@zemvik.example"))));
    QCOMPARE(answer.body, QByteArray("100 OK\nfixed=1\n"));
    const QList<StoredMembership> after = store->memberships(alice);
    // Exactly one membership results: Bob in the store's default group.
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().buddyCmn, bob);
    QCOMPARE(after.first().groupId, ServiceStore::DefaultGroupId);
}

void WebServerTest::plainPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("who"); //!< whose ticket goes into "t"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");

    // ALICE, BOB and DAVE in paths become member numbers in plainPages. A non-empty "who" appends
    // "&t=" and that member's ticket, so such paths must already have a query.
    QTest::newRow("home") << QStringLiteral("/") << QString() << 200 << QStringLiteral("Zemvik");
    QTest::newRow("usage") << QStringLiteral("/index.php?code=E069") << QString() << 200 << QStringLiteral("사용법");
    QTest::newRow("tips") << QStringLiteral("/help/guide_hottip_v3_main.html") << QString() << 200 << QStringLiteral("활용 팁");
    QTest::newRow("buddy profile") << QStringLiteral("/index.php?code=F009&param=BOB") << s_alice << 200 << QStringLiteral("밥 &lt;b&gt;");
    QTest::newRow("own profile") << QStringLiteral("/index.php?code=F010&param=ALICE") << s_alice << 200 << QStringLiteral("앨리스");
    // The three refusals are: no ticket, F010 asked for someone other than the ticket's owner, and
    // F009 for a member who is not a buddy.
    QTest::newRow("profile without ticket") << QStringLiteral("/index.php?code=F009&param=BOB") << QString() << 403 << QString();
    QTest::newRow("someone else's own profile") << QStringLiteral("/index.php?code=F010&param=BOB") << s_alice << 403 << QString();
    QTest::newRow("stranger's profile") << QStringLiteral("/index.php?code=F009&param=DAVE") << s_alice << 403 << QString();
    QTest::newRow("mini page") << QStringLiteral("/index.php?code=D023&param=0") << s_alice << 200 << QStringLiteral("미니홈");
    QTest::newRow("unknown code") << QStringLiteral("/index.php?code=Z999") << QString() << 404 << QString();
    QTest::newRow("unknown page") << QStringLiteral("/etc/passwd") << QString() << 404 << QString();
    // Dot segments under the data prefix don't reach any page.
    QTest::newRow("unknown data page") << QStringLiteral("/exipml35/../../x.jsp") << QString() << 404 << QString();
}

void WebServerTest::plainPages()
{
    QFETCH(QString, path);
    QFETCH(QString, who);
    QFETCH(int, status);
    QFETCH(QString, contains);
    // Dave is added for every row so DAVE resolves. He is never linked to Alice.
    QVERIFY(m_pService->store()->addAccount(QStringLiteral("dave@zemvik.example"), QStringLiteral("pw"), QStringLiteral("데이브"), QString()));
    path.replace(QLatin1String("ALICE"), QString::number(cmn(s_alice)));
    path.replace(QLatin1String("BOB"), QString::number(cmn(s_bob)));
    path.replace(QLatin1String("DAVE"), QString::number(cmn(QStringLiteral("dave@zemvik.example"))));
    if (!who.isEmpty()) {
        path += QStringLiteral("&t=") + ticketOf(who);
    }
    const Answer answer = get(path);
    QCOMPARE(answer.status, status);
    // Refusals and 404s are HTML too. An empty "contains" matches any body.
    QVERIFY(answer.contentType.startsWith("text/html"));
    QVERIFY2(QString::fromUtf8(answer.body).contains(contains), answer.body.constData());
}

void WebServerTest::onlyGet()
{
    // Only GET (and HEAD) are served; a POST to the home page gets 405.
    const Answer answer = get(QStringLiteral("/"), "POST");
    QCOMPARE(answer.status, 405);
}

QTEST_GUILESS_MAIN(WebServerTest)
#include "webservertest.moc"
