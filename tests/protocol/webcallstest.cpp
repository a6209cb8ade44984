// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webcalls.h"
#include "inviteweb.h"
#include "postcgi.h"
#include "servicewebcalls.h"
#include "settings.h"
#include "webcgi.h"
#include "webtransfer.h"

#include <KConfigGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using MemoRecords = QList<WebCalls::MemoRecord>;
// Checks the client's calls to the service's web pages: URLs built from the Web_Host setting,
// parsing of memo counts, memo records and profile privacy lines, and how WebCGI, InviteWeb and
// PostCGI turn HTTP answers into signals. CannedServer is a local QTcpServer that collects each
// complete request, using the end of the headers and Content-Length. Depending on its public
// fields it then answers with a fixed status and body, closes the connection or stays silent. Each
// network test starts a server, points Web_Host at it through setWebHost, makes one request, and
// checks both the emitted result and what the server received. The metatype declaration lets
// MemoRecords serve as a QFETCH column.
Q_DECLARE_METATYPE(MemoRecords)

namespace
{
//! A web server that answers every request with one canned answer, or not at all.
class CannedServer : public QObject
{
public:
    // Answer replies and then disconnects, Silent reads the request and never replies, and Close
    // drops the connection once the request is complete.
    enum class Mode { Answer, Silent, Close };

    CannedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Parented to the server object, so each socket is deleted along with it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // One buffer for all sockets, which grows until the headers and body of a
                    // request are complete.
                    m_request += socket->readAll();
                    const int end = m_request.indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    // Lower case is used only to find the header; the number is read up to the
                    // next CR, so "Content-Length: 16\r\n" yields " 16", trimmed to 16.
                    const int length = m_request.mid(m_request.toLower().indexOf("content-length:") + 15).split('\r').value(0).trimmed().toInt();
                    // With the header end at 100 and a length of 16, the request is complete at
                    // 100 + 4 + 16 = 120 bytes.
                    if (m_request.size() < end + 4 + length) {
                        return;
                    }
                    // Stored and cleared so that the next request starts from an empty buffer.
                    m_requests.append(m_request);
                    m_request.clear();
                    if (mode == Mode::Close) {
                        socket->close();
                    } else if (mode == Mode::Answer) {
                        // Any status is sent with the reason text X, an exact Content-Length and
                        // Connection: close.
                        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                                      + "\r\nConnection: close\r\n\r\n" + body);
                        // Qt's disconnectFromHost waits for pending writes before closing, so the
                        // whole answer goes out.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system choose; host() reports the port actually taken.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString host() const
    {
        return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
    }
    //! The request line of the n-th request.
    QByteArray requestLine(int n) const
    {
        // For an n with no request, value() gives an empty array, so the line is empty.
        return m_requests.value(n).split('\r').value(0);
    }
    QByteArray requestBody(int n) const
    {
        const QByteArray r = m_requests.value(n);
        return r.mid(r.indexOf("\r\n\r\n") + 4);
    }
    int requestCount() const
    {
        return m_requests.size();
    }

    // Public, so each test sets mode, status and body before making its request.
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;

private:
    QTcpServer m_server;
    QByteArray m_request;
    QList<QByteArray> m_requests;
};
}

//! The service's data pages as the client calls them and reads them.
class WebCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void urls_data();
    void urls();
    void noUsableHost();
    void memoCount_data();
    void memoCount();
    void memoRecords_data();
    void memoRecords();
    void answers_data();
    void answers();
    void aSecondRequestAnswersOnlyItself();
    void invitationTexts_data();
    void invitationTexts();
    void postAnswerStaysInMemory();
    void privacyFromTheProfile_data();
    void privacyFromTheProfile();
    void failedPostAnswersNothing();

private:
    void setWebHost(const QString &host);
    // Holds the redirected configuration directory for the whole test run.
    QTemporaryDir m_home;
};

void WebCallsTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    // KConfig follows XDG_CONFIG_HOME, so the settings written by setWebHost land in the temporary
    // directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    // No proxy, so every request goes straight to the local server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void WebCallsTest::setWebHost(const QString &host)
{
    // Every URL built after this uses the new host until it is changed again.
    Settings::config()->group("Config_Service").writeEntry("Web_Host", host);
}

void WebCallsTest::urls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");

    // The URLs are built here in the data function, so each row uses the host set just before it;
    // rows after the second keep "web.example".
    setWebHost(QStringLiteral("web.example:8080"));
    QTest::newRow("memo count, values encoded") << QStringLiteral("web.example:8080")
                                                << WebCalls::memoCountUrl(QStringLiteral("100"), QStringLiteral("a&b=c d+e"), QStringLiteral("kim+1@z.example"))
                                                << QStringLiteral(
                                                       "http://web.example:8080/exipml35/memoCnt.jsp?cmn=100&ticket=a%26b%3Dc%20d%2Be&id=kim%2B1%40z.example");
    setWebHost(QStringLiteral("web.example"));
    QTest::newRow("memo download, port 80") << QStringLiteral("web.example")
                                            << WebCalls::memoDownloadUrl(QStringLiteral("100"), QStringLiteral("t"), QStringLiteral("me@z"))
                                            << QStringLiteral("http://web.example/exipml35/memo.jsp?cmd=query&cmn=100&ticket=t&id=me%40z");
    QTest::newRow("profile") << QString() << WebCalls::profileUrl(QStringLiteral("100"), QStringLiteral("t"))
                             << QStringLiteral("http://web.example/exipml35/get_profile.jsp?type=service&cmn=100&ticket=t");
    QTest::newRow("invitation texts") << QString() << WebCalls::inviteMessagesUrl(QStringLiteral("100"), QStringLiteral("t"))
                                      << QStringLiteral("http://web.example/exipml35/get_invite_msg.jsp?cmn=100&ticket=t");
    // Each buddy cmn is followed by its own gid=0, in the order given.
    QTest::newRow("repair") << QString() << WebCalls::buddyRepairUrl(QStringLiteral("100"), QStringLiteral("t"), {QStringLiteral("7"), QStringLiteral("8")})
                            << QStringLiteral("http://web.example/exipml35/buddy_error_fix.jsp?cmn=100&ticket=t&buddycmn=7&gid=0&buddycmn=8&gid=0");
}

void WebCallsTest::urls()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    // The encoded form is compared, so the exact escaping matters.
    QCOMPARE(QString::fromLatin1(url.toEncoded()), expected);
}

void WebCallsTest::noUsableHost()
{
    // A space in the host gives an invalid URL, and a request for it must still emit gotResult
    // with an empty list within a second.
    setWebHost(QStringLiteral("bad host:port"));
    QVERIFY(!WebCalls::profileUrl(QStringLiteral("1"), QStringLiteral("t")).isValid());
    WebCGI web;
    QSignalSpy answer(&web, &WebCGI::gotResult);
    web.request(WebCalls::profileUrl(QStringLiteral("1"), QStringLiteral("t")));
    QVERIFY(answer.wait(1000));
    QVERIFY(answer.first().at(0).toStringList().isEmpty());
}

void WebCallsTest::memoCount_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("count");
    QTest::newRow("count") << QStringList{QStringLiteral("[newmsg]"), QStringLiteral("cnt=3")} << 3;
    // A line that merely contains [newmsg] counts as the marker, and a cnt before it is ignored.
    QTest::newRow("before the marker does not count") << QStringList{QStringLiteral("cnt=9"), QStringLiteral("x [newmsg] y"), QStringLiteral("cnt=2")} << 2;
    QTest::newRow("first cnt wins") << QStringList{QStringLiteral("[newmsg]"), QStringLiteral("cnt=1"), QStringLiteral("cnt=5")} << 1;
    QTest::newRow("blanks around") << QStringList{QStringLiteral("[newmsg]"), QStringLiteral(" cnt = 4 ")} << 4;
    QTest::newRow("no marker") << QStringList{QStringLiteral("cnt=3")} << 0;
    QTest::newRow("not a number") << QStringList{QStringLiteral("[newmsg]"), QStringLiteral("cnt=many")} << 0;
    // A negative count is reported as 0.
    QTest::newRow("negative") << QStringList{QStringLiteral("[newmsg]"), QStringLiteral("cnt=-2")} << 0;
    QTest::newRow("html error page") << QStringList{QStringLiteral("<html>"), QStringLiteral("<h1>403</h1>")} << 0;
    QTest::newRow("nothing") << QStringList{} << 0;
}

void WebCallsTest::memoCount()
{
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    QCOMPARE(WebCalls::memoCountOf(lines), count);
}

void WebCallsTest::memoRecords_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<MemoRecords>("records");

    // A value is split at its first '=', so uuid=u=1 gives u=1, and values are percent-decoded.
    // The second line yields no record.
    QTest::newRow("values split at the first =, decoded")
        << QStringList{QStringLiteral("seq=1&uuid=u=1&content=a%20b%0D%0Ac%26d%25"), QStringLiteral("junk=2&uuid=x")}
        << QList<WebCalls::MemoRecord>{{{QStringLiteral("seq"), QStringLiteral("1")},
                                        {QStringLiteral("uuid"), QStringLiteral("u=1")},
                                        {QStringLiteral("content"), QStringLiteral("a b\r\nc&d%")}}};
    QTest::newRow("first of a repeated key, pair without =")
        << QStringList{QStringLiteral("seq=2&uuid=a&uuid=b&flag")}
        << QList<WebCalls::MemoRecord>{
               {{QStringLiteral("seq"), QStringLiteral("2")}, {QStringLiteral("uuid"), QStringLiteral("a")}, {QStringLiteral("flag"), QString()}}};
    // Invalid escapes such as %ZZ and a trailing % are kept as they are.
    QTest::newRow("Korean, stray percent") << QStringList{QStringLiteral("seq=3&content=안녕%ZZ%")}
                                           << QList<WebCalls::MemoRecord>{
                                                  {{QStringLiteral("seq"), QStringLiteral("3")}, {QStringLiteral("content"), QStringLiteral("안녕%ZZ%")}}};
    QStringList many;
    // Five lines over the cap; only the first MaxMemoRecords are kept, in order.
    for (int i = 0; i < WebCalls::MaxMemoRecords + 5; ++i) {
        many.append(QStringLiteral("seq=%1").arg(i));
    }
    QList<WebCalls::MemoRecord> capped;
    for (int i = 0; i < WebCalls::MaxMemoRecords; ++i) {
        capped.append({{QStringLiteral("seq"), QString::number(i)}});
    }
    QTest::newRow("capped") << many << capped;
}

void WebCallsTest::memoRecords()
{
    QFETCH(QStringList, lines);
    QFETCH(MemoRecords, records);
    QCOMPARE(WebCalls::memoRecordsOf(lines), records);
}

void WebCallsTest::answers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");

    // CR is removed and empty lines are dropped, but a line of spaces stays, so this body gives
    // three lines.
    QTest::newRow("lines, blank ones dropped, CR removed") << int(CannedServer::Mode::Answer) << 200 << QByteArray("[newmsg]\r\n\r\ncnt=2\n\n  \n")
                                                           << QStringList{QStringLiteral("[newmsg]"), QStringLiteral("cnt=2"), QStringLiteral("  ")};
    QTest::newRow("error page") << int(CannedServer::Mode::Answer) << 403 << QByteArray("<html>nope</html>") << QStringList{};
    QTest::newRow("connection closed") << int(CannedServer::Mode::Close) << 0 << QByteArray() << QStringList{};
    QTest::newRow("no answer at all") << int(CannedServer::Mode::Silent) << 0 << QByteArray() << QStringList{};
    // An answer over MaxAnswerBytes gives an empty list, the same as a failure.
    QTest::newRow("answer over the cap") << int(CannedServer::Mode::Answer) << 200 << QByteArray(WebTransfer::MaxAnswerBytes + 10, 'x') << QStringList{};
}

void WebCallsTest::answers()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    CannedServer server;
    server.mode = CannedServer::Mode(mode);
    server.status = status;
    server.body = body;
    setWebHost(server.host());
    WebCGI web;
    // The 300 ms timeout is what ends the Silent row; the 5 s wait below covers it.
    web.setTimeout(300);
    QSignalSpy answer(&web, &WebCGI::gotResult);
    const int id = web.request(WebCalls::memoCountUrl(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("me@z")));
    QVERIFY(answer.wait(5000));
    QCOMPARE(answer.first().at(0).toStringList(), lines);
    // The second signal argument is the id returned by request.
    QCOMPARE(answer.first().at(1).toInt(), id);
    QVERIFY(!web.isRunning());
    // Checked in every row, because the server records the request before it acts on its mode.
    QVERIFY(server.requestLine(0).startsWith("GET /exipml35/memoCnt.jsp?cmn=1&ticket=t&id=me%40z HTTP/1.1"));
}

void WebCallsTest::aSecondRequestAnswersOnlyItself()
{
    CannedServer server;
    server.body = "second\n";
    setWebHost(server.host());
    WebCGI web;
    QSignalSpy answer(&web, &WebCGI::gotResult);
    web.request(WebCalls::profileUrl(QStringLiteral("1"), QStringLiteral("t")));
    // Issued straight after the first; only this one is answered, and no other answer arrives
    // within 200 ms more.
    const int second = web.request(WebCalls::profileUrl(QStringLiteral("2"), QStringLiteral("t")));
    QVERIFY(answer.wait(5000));
    QVERIFY(!answer.wait(200));
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.first().at(1).toInt(), second);
    QCOMPARE(answer.first().at(0).toStringList(), QStringList{QStringLiteral("second")});
}

void WebCallsTest::invitationTexts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("lineCount"); //!< -1: nothing answered
    // The count includes the 100 OK line itself, so two text lines give 3.
    QTest::newRow("100 OK and two lines") << QByteArray("100 OK\n7 hello\n8 hi%20there\n") << 3;
    // Blanks and CR around the status line are accepted.
    QTest::newRow("100 OK with blanks") << QByteArray("  100 OK \r\n") << 1;
    QTest::newRow("anything else") << QByteArray("200 FAIL\n7 x\n") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void WebCallsTest::invitationTexts()
{
    QFETCH(QByteArray, body);
    QFETCH(int, lineCount);
    CannedServer server;
    server.body = body;
    setWebHost(server.host());
    InviteWeb web;
    QSignalSpy answer(&web, &InviteWeb::gotDataFromURL);
    web.request(QStringLiteral("100"), QStringLiteral("t"));
    QTRY_COMPARE(server.requestCount(), 1);
    QVERIFY(server.requestLine(0).startsWith("GET /exipml35/get_invite_msg.jsp?cmn=100&ticket=t "));
    if (lineCount < 0) {
        // Any status other than 100 OK, or an empty body, emits nothing.
        QVERIFY(!answer.wait(300));
    } else {
        // The answer may already have arrived while QTRY_COMPARE waited, so the count is checked
        // before waiting for a signal.
        QVERIFY(answer.count() > 0 || answer.wait(5000));
        QCOMPARE(answer.first().at(0).toStringList().size(), lineCount);
    }
}

void WebCallsTest::postAnswerStaysInMemory()
{
    CannedServer server;
    server.body = "main=1\n";
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // The working directory is switched to an empty folder to show whether the answer is written
    // to disk; it is restored right after the wait.
    QDir::setCurrent(work.path());
    PostCGI post;
    QSignalSpy answer(&post, &PostCGI::gotResult);
    // The full URL is given here, so Web_Host plays no part.
    post.post(QUrl(QStringLiteral("http://%1/pims/zemvik/zemvik_get_mainid_ticket.asp").arg(server.host())), "param=1&ticket=t");
    QVERIFY(answer.wait(5000));
    QDir::setCurrent(before);
    // The whole body arrives as one string, newline included.
    QCOMPARE(answer.first().at(0).toString(), QStringLiteral("main=1\n"));
    QCOMPARE(server.requestBody(0), QByteArray("param=1&ticket=t"));
    // The empty working folder must still be empty.
    QVERIFY(QDir(work.path()).entryList(QDir::Files).isEmpty());
}

void WebCallsTest::failedPostAnswersNothing()
{
    CannedServer server;
    server.status = 500;
    PostCGI post;
    QSignalSpy answer(&post, &PostCGI::gotResult);
    post.post(QUrl(QStringLiteral("http://%1/x.asp").arg(server.host())), "a=b");
    QTRY_COMPARE(server.requestCount(), 1);
    // A 500 answer emits nothing, even 300 ms after the server has received the request.
    QVERIFY(!answer.wait(300));
}

void WebCallsTest::privacyFromTheProfile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("onlyFriendMemo");
    QTest::addColumn<bool>("onlyPermitChat");
    QTest::addColumn<bool>("allowOther");
    // allow_buddy_only drives onlyFriendMemo directly; allow_nonbuddy_chat=N sets onlyPermitChat
    // and clears allowOther, and y does the reverse.
    QTest::newRow("both on") << QStringList{QStringLiteral("allow_buddy_only=Y"), QStringLiteral("allow_nonbuddy_chat=N")} << true << true << false;
    QTest::newRow("both off, lower case, blanks") << QStringList{QStringLiteral(" allow_buddy_only = n "), QStringLiteral("allow_nonbuddy_chat=y")} << false
                                                  << false << true;
    // With no recognised lines, all three values stay as setPrivacy left them.
    QTest::newRow("nothing known keeps the settings") << QStringList{QStringLiteral("<html>"), QStringLiteral("other=1")} << true << false << true;
}

void WebCallsTest::privacyFromTheProfile()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, onlyFriendMemo);
    QFETCH(bool, onlyPermitChat);
    QFETCH(bool, allowOther);
    // Settings persist between rows, so every row starts from the same values.
    Settings::setPrivacy(false, true, true);
    ServiceWebCalls::applyPrivacy(lines);
    QCOMPARE(Settings::allowOnlyFriendMemo(), onlyFriendMemo);
    QCOMPARE(Settings::allowOnlyPermitChat(), onlyPermitChat);
    QCOMPARE(Settings::allowOther(), allowOther);
}

QTEST_GUILESS_MAIN(WebCallsTest)
#include "webcallstest.moc"
