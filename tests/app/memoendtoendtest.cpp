// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "account.h"
#include "buddy.h"
#include "clicklabel.h"
#include "contactmodel.h"
#include "desktopalerts.h"
#include "kzemvik.h"
#include "kzemvikmainview.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "memolist.h"
#include "memomanager.h"
#include "memopopupview.h"
#include "memorouter.h"
#include "memoview.h"
#include "mimemessage.h"
#include "mypasswordedit.h"
#include "popupstack.h"
#include "popupwindow.h"
#include "rawclient.h"
#include "recordingboxes.h"
#include "servicewebcalls.h"
#include "settings.h"
#include "testutil.h"

#include <KAboutData>
#include <KConfigGroup>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace
{
// Both members exist on the local service with the same password, which signIn() and the raw
// clients all use.
const QString s_demo = QStringLiteral("demo@zemvik.example");
const QString s_minjun = QStringLiteral("minjun@zemvik.example");
const QString s_password = QStringLiteral("demo1234");

// Builds a raw CMSG frame: the header "CMSG <tid> N <length>\r\n" followed by the UTF-8 memo. The
// length counts bytes, not characters, and each Korean syllable takes three bytes, so a 120-byte
// payload sent with tid 9 gives "CMSG 9 N 120\r\n". Every call stamps the current time and a fresh
// UUID.
QByteArray cmsg(int tid, const QString &from, const QString &to, const QString &text)
{
    const QByteArray payload = MimeMessage::buildMemo(from, to, text, QDateTime::currentDateTime(), QUuid::createUuid()).toUtf8();
    return QStringLiteral("CMSG %1 N %2\r\n").arg(tid).arg(payload.size()).toUtf8() + payload;
}
}

//! Memos end to end: the client signed in to the local service, a second member on a bare
//! connection, the service's memo page and its scripted buddies.
class MemoEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once; init() and cleanup() wrap each test, so every test gets a new service,
    // configuration and window.
    void initTestCase();
    void init();
    void cleanup();

    void memoLeftWhileAwayIsDownloadedAndRecalled();
    void memoToAnOfflineMemberWaitsOnTheMemoPage();
    void roundTripWithAnOnlineMember();
    void unknownRecipientKeepsTheWindow();
    void deadSessionKeepsTheWindowAndStoresNothing();
    void scriptedBuddyAnswers();
    void webCallsAfterSignIn();

private:
    void signIn();
    // Each row comes back with its fields joined by '|', as the expected strings in the tests
    // show.
    QStringList inbox(const char *columns = "SUSER, RUSER, BODYDATA, UNREAD");
    QStringList outbox();
    // Opens a memo window for the ids, fills in the body and sends it; the window closes on
    // success, so callers watch it through a QPointer.
    MemoView *write(const QString &ids, const QString &text);

    // Serves as HOME for the whole run, so the configuration and memo databases stay inside a
    // directory that is removed at the end.
    QTemporaryDir m_home;
    std::unique_ptr<LocalServiceProcess> m_pService;
    std::unique_ptr<RecordingBoxes> m_pBoxes;
    std::unique_ptr<KZemvik> m_pWindow;
};

void MemoEndToEndTest::initTestCase()
{
    // A home of our own: the test configuration and data directories are not shared with other tests.
    QVERIFY(m_home.isValid());
    // HOME is set before test mode is enabled, so the test-mode paths are derived from the
    // temporary home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
    KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
    // NoProxy sends the memo-page requests straight to the local service, whatever proxy the
    // system has configured.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void MemoEndToEndTest::init()
{
    // The config file and the app data, which holds the memo databases, are removed before
    // Settings is reset, so inbox and outbox start empty.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    Settings::reset();
    m_pService = std::make_unique<LocalServiceProcess>();
    // Bots on: the scripted buddies that leave and answer memos are running.
    m_pService->setBots(true);
    // Kept memos wait for the memo page long enough that the page is what delivers them.
    m_pService->setExtraArguments({QStringLiteral("--memo-push-delay"), QStringLiteral("60000")});
    // On failure, the message shows the service's error output.
    QVERIFY2(m_pService->start(), qPrintable(m_pService->errorOutput()));
    // The client is pointed at the service's dispatch host and port and at its web address; sync()
    // writes them to disk before KZemvik is created and reads them.
    KConfigGroup g = Settings::config()->group("Config_Service");
    g.writeEntry("Dispatch_Host", m_pService->host(QStringLiteral("dispatch")).toString());
    g.writeEntry("Dispatch_Port", int(m_pService->port(QStringLiteral("dispatch"))));
    g.writeEntry("Web_Host", m_pService->address(QStringLiteral("web")));
    g.sync();
    Settings::setActionReceiveMemo(0);
    m_pBoxes = std::make_unique<RecordingBoxes>();
    m_pWindow = std::make_unique<KZemvik>();
    // Without this, closing the window would delete it while the unique_ptr still owns it.
    m_pWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(m_pWindow->initialize());
    m_pWindow->memos()->memos()->setReminderDelay(300);
}

void MemoEndToEndTest::cleanup()
{
    // The window goes first, while the service is still running; the service goes last.
    m_pWindow.reset();
    m_pBoxes.reset();
    m_pService.reset();
}

void MemoEndToEndTest::signIn()
{
    // "demo" on domain index 0 (the service domain) becomes s_demo, and Return in the password
    // field starts the login.
    m_pWindow->loginView()->idEdit()->setText(QStringLiteral("demo"));
    m_pWindow->loginView()->domainCombo()->setCurrentIndex(0);
    m_pWindow->loginView()->passwordEdit()->setText(s_password);
    QTest::keyClick(m_pWindow->loginView()->passwordEdit(), Qt::Key_Return);
    // A timeout reports every recorded message box text together with the service's error output.
    QTRY_VERIFY2_WITH_TIMEOUT(m_pWindow->isConnected(), qPrintable(m_pBoxes->texts.join(QLatin1Char('\n')) + m_pService->errorOutput()), 15000);
}

QStringList MemoEndToEndTest::inbox(const char *columns)
{
    // The columns are spliced into the SQL as given; ordering by MID keeps the row order stable
    // for the comparisons.
    const QByteArray sql = QByteArray("SELECT ") + columns + QByteArray(" FROM tb_local_inbox ORDER BY MID");
    // memoPath() is joined to the file name directly, so it ends with a separator.
    return TestUtil::queryRows(m_pWindow->session()->memoPath() + QStringLiteral("local_inbox.db"), sql.constData());
}

QStringList MemoEndToEndTest::outbox()
{
    return TestUtil::queryRows(m_pWindow->session()->memoPath() + QStringLiteral("local_outbox.db"),
                               "SELECT SUSER, RUSER, BODYDATA FROM tb_local_outbox ORDER BY MID");
}

MemoView *MemoEndToEndTest::write(const QString &ids, const QString &text)
{
    // The ids may be in display form with a quoted name and angle brackets, a plain id, or several
    // ids separated by ';'.
    MemoView *view = m_pWindow->memos()->slotViewMemo(ids);
    view->setBody(text);
    view->slotSendMemo();
    return view;
}

void MemoEndToEndTest::memoLeftWhileAwayIsDownloadedAndRecalled()
{
    signIn();
    // The scripted mother left a memo before anybody signed in: it comes from the memo page, unread.
    QTRY_COMPARE_WITH_TIMEOUT(inbox("SUSER, RUSER, UNREAD"), QStringList{QStringLiteral("haeun@zemvik.example|demo@zemvik.example|1")}, 10000);
    // The line break inside the body survives the download.
    QVERIFY(inbox("BODYDATA").first().contains(QStringLiteral("\n반찬")));
    // The count popup sits with the others at the tray.
    PopupStack *popups = m_pWindow->alerts()->popups();
    // The count popup may appear after the inbox row does, so this waits.
    QTRY_VERIFY(popups->popup(PopupStack::MemoCount) && popups->popup(PopupStack::MemoCount)->isVisible());
    QVERIFY(popups->popup(PopupStack::MemoCount)->accessibleDescription().contains(QStringLiteral("새로운 쪽지가 1개 도착했습니다.")));
    QCOMPARE(m_pWindow->mainView()->findChild<QLabel *>(QStringLiteral("memoCountLabel"))->text(), QStringLiteral("(1)"));

    // A click shows it and it counts as read.
    Q_EMIT popups->popup(PopupStack::MemoCount)->clickText(PopupWindow::Memo, QString());
    MemoPopupView *reader = m_pWindow->memos()->readingWindow();
    QVERIFY(reader && reader->isVisible());
    QCOMPARE(reader->senderText(), QStringLiteral("\"박하은\" <haeun@zemvik.example>"));
    // The counter drops once the memo is shown.
    QCOMPARE(m_pWindow->mainView()->findChild<QLabel *>(QStringLiteral("memoCountLabel"))->text(), QStringLiteral("(0)"));

    // The service gave it up: a new sign-in finds nothing waiting.
    RawClient demo;
    // A second sign-in through a raw client; field 2 of its LSIN answer is sent as cmn and field 7
    // as ticket.
    QVERIFY(demo.connectTo(m_pService->host(QStringLiteral("session")), m_pService->port(QStringLiteral("session"))));
    const QStringList lsin = demo.signIn(s_demo, s_password);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://%1/exipml35/memoCnt.jsp?cmn=%2&ticket=%3").arg(m_pService->address(QStringLiteral("web")), lsin.value(2), lsin.value(7)))));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    // A count of zero shows that the service dropped the memo once the client had fetched it.
    QCOMPARE(reply->readAll(), QByteArray("[newmsg]\ncnt=0\n"));
    reply->deleteLater();
}

void MemoEndToEndTest::memoToAnOfflineMemberWaitsOnTheMemoPage()
{
    signIn();
    QPointer<MemoView> view = write(QStringLiteral("\"최민준\" <minjun@zemvik.example>"), QStringLiteral("민준아, 내일 봐!\n약속 잊지 마"));
    // The window closes once the send succeeds.
    QTRY_VERIFY(!view);
    // The outbox keeps the body byte for byte, line break included.
    QCOMPARE(outbox(), QStringList{QStringLiteral("demo@zemvik.example|minjun@zemvik.example|민준아, 내일 봐!\n약속 잊지 마")});

    // Minjun signs in on another client: his memo page has it, exactly as written.
    RawClient minjun;
    QVERIFY(minjun.connectTo(m_pService->host(QStringLiteral("session")), m_pService->port(QStringLiteral("session"))));
    const QStringList lsin = minjun.signIn(s_minjun, s_password);
    // Field 0 of the answer is the command itself.
    QCOMPARE(lsin.value(0), QStringLiteral("LSIN"));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://%1/exipml35/memo.jsp?cmd=query&cmn=%2&ticket=%3&id=%4")
                                                                .arg(m_pService->address(QStringLiteral("web")), lsin.value(2), lsin.value(7), s_minjun))));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    const QString answer = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    // The answer is '&'-separated key=value pairs with percent-encoding: a space becomes %20 and
    // the line break %0A, while the Korean text stays as it is.
    QVERIFY2(answer.startsWith(QLatin1String("seq=1&")), qPrintable(answer));
    QVERIFY2(answer.contains(QStringLiteral("content=민준아,%20내일%20봐!%0A약속%20잊지%20마")), qPrintable(answer));
    QVERIFY(answer.contains(QStringLiteral("from_id=demo@zemvik.example")));
}

void MemoEndToEndTest::roundTripWithAnOnlineMember()
{
    RawClient minjun;
    QVERIFY(minjun.connectTo(m_pService->host(QStringLiteral("session")), m_pService->port(QStringLiteral("session"))));
    // The recipient is signed in before demo, so he is online when the memo is sent.
    QVERIFY(minjun.signInFully(s_minjun, s_password));
    // clear() drops the frames received so far, so waitFor() sees only what follows.
    minjun.clear();
    signIn();

    // To him at once.
    QPointer<MemoView> view = write(s_minjun, QStringLiteral("지금 있어?"));
    RawClient::Frame f;
    // An online recipient gets the memo at once as a CTOC frame naming the sender; the payload is
    // the MIME message.
    QVERIFY(minjun.waitFor(QStringLiteral("CTOC 0 demo@zemvik.example"), &f));
    const MimeMessage sent(f.payload);
    // On the wire the body ends with CRLF.
    QCOMPARE(sent.getBody(), QStringLiteral("지금 있어?\r\n"));
    QTRY_VERIFY(!view);

    // His answer opens at once, kept in the inbox as read.
    minjun.send(cmsg(9, s_minjun, s_demo, QStringLiteral("응, 있어.\n무슨 일이야?")));
    // The service acknowledges the frame with the same transaction id, 9.
    QVERIFY(minjun.waitFor(QStringLiteral("CMSG 9 OK")));
    QTRY_VERIFY(m_pWindow->memos()->readingWindow() && m_pWindow->memos()->readingWindow()->isVisible());
    MemoPopupView *reader = m_pWindow->memos()->readingWindow();
    QCOMPARE(reader->senderText(), QStringLiteral("\"최민준\" <minjun@zemvik.example>"));
    // The memo was opened at once, so its row has UNREAD set to 0.
    QVERIFY(inbox().contains(QStringLiteral("minjun@zemvik.example|demo@zemvik.example|응, 있어.\n무슨 일이야?|0")));

    // A reply quotes it and goes back to him.
    Settings::setAttachReplyMemo(true);
    reader->slotReply();
    QCOMPARE(m_pWindow->memos()->memoList()->views().size(), 1);
    MemoView *reply = m_pWindow->memos()->memoList()->views().first();
    QCOMPARE(reply->recipients(), QStringLiteral("\"최민준\" <minjun@zemvik.example>"));
    // The text is put in front of the quoted original.
    reply->setBody(QStringLiteral("별일 없어") + reply->body());
    QPointer<MemoView> replyView = reply;
    reply->slotSendMemo();
    QVERIFY(minjun.waitFor(QStringLiteral("CTOC 0 demo@zemvik.example"), &f));
    QVERIFY(MimeMessage(f.payload).getBody().contains(QStringLiteral("--- Original Message ---")));
    QTRY_VERIFY(!replyView);
    QCOMPARE(outbox().size(), 2);
    // The stored reply has a blank line between the new text and the quote marker.
    QVERIFY(outbox().last().startsWith(QStringLiteral("demo@zemvik.example|minjun@zemvik.example|별일 없어\n\n--- Original Message ---")));
}

void MemoEndToEndTest::unknownRecipientKeepsTheWindow()
{
    signIn();
    // Two recipients separated by ';', of whom only the first exists.
    QPointer<MemoView> view = write(QStringLiteral("minjun@zemvik.example;nobody@zemvik.example"), QStringLiteral("둘에게"));
    // The window stays open; sending stops and an error text is set.
    QTRY_VERIFY(view && !view->isSending() && !view->errorText().isEmpty());
    QVERIFY2(view->errorText().contains(QStringLiteral("없는 아이디: nobody@zemvik.example")), qPrintable(view->errorText()));
    // The recipient field is narrowed to the unknown id, while the memo to the known member was
    // sent and stored.
    QCOMPARE(view->recipients(), QStringLiteral("nobody@zemvik.example"));
    QCOMPARE(outbox(), QStringList{QStringLiteral("demo@zemvik.example|minjun@zemvik.example|둘에게")});
}

void MemoEndToEndTest::deadSessionKeepsTheWindowAndStoresNothing()
{
    signIn();
    // Taken while the session is still up, for the check at the end.
    const QString memoPath = m_pWindow->session()->memoPath();
    QVERIFY(m_pService->stop());
    // Stopping the service drops the connection, and the client may take time to notice.
    QTRY_VERIFY_WITH_TIMEOUT(!m_pWindow->isConnected(), 15000);
    QPointer<MemoView> view = write(s_minjun, QStringLiteral("안 가겠지"));
    // The window stays open with a not-connected error, and nothing is written to the outbox.
    QVERIFY(view && view->isVisible());
    QVERIFY2(view->errorText().contains(QStringLiteral("연결되어 있지 않아")), qPrintable(view->errorText()));
    QVERIFY(TestUtil::queryRows(memoPath + QStringLiteral("local_outbox.db"), "SELECT UUID FROM tb_local_outbox").isEmpty());
}

void MemoEndToEndTest::scriptedBuddyAnswers()
{
    signIn();
    // jiho is a scripted buddy running because bots are on.
    QPointer<MemoView> view = write(QStringLiteral("jiho@zemvik.example"), QStringLiteral("지호야 뭐 해?"));
    QTRY_VERIFY(!view);
    // The bot answers after a few seconds; the answer opens at once.
    QTRY_VERIFY_WITH_TIMEOUT(inbox("SUSER").contains(QStringLiteral("jiho@zemvik.example")), 15000);
    QTRY_VERIFY(m_pWindow->memos()->readingWindow() && m_pWindow->memos()->readingWindow()->isVisible());
    QCOMPARE(m_pWindow->memos()->readingWindow()->senderText(), QStringLiteral("\"김지호\" <jiho@zemvik.example>"));
}

void MemoEndToEndTest::webCallsAfterSignIn()
{
    // The privacy kept with the profile on the service wins over the local setting.
    RawClient demo;
    QVERIFY(demo.connectTo(m_pService->host(QStringLiteral("session")), m_pService->port(QStringLiteral("session"))));
    QCOMPARE(RawClient::field(demo.signIn(s_demo, s_password), 0), QStringLiteral("LSIN"));
    const QByteArray privacy = "allow_buddy_only=Y\r\n";
    demo.send(QStringLiteral("CPRF 5 %1\r\n").arg(privacy.size()).toUtf8() + privacy);
    QVERIFY(demo.waitFor(QStringLiteral("CPRF 5")));
    // The local setting is given different values, and after sign-in allowOnlyFriendMemo takes the
    // service's value.
    Settings::setPrivacy(false, false, true);
    // The spy is attached before sign-in, so a signal emitted during sign-in is caught.
    QSignalSpy invites(m_pWindow->webCalls(), &ServiceWebCalls::inviteMessagesReceived);
    signIn();
    QTRY_VERIFY(Settings::allowOnlyFriendMemo());
    QVERIFY(Settings::allowOther());
    // The greeting of the waiting request from 오나리, by her member number.
    QVERIFY(invites.count() > 0 || invites.wait(5000));
    const Buddy *nari = m_pWindow->session()->contacts()->buddyByLoginId(QStringLiteral("nari@zemvik.example"));
    QVERIFY(nari);
    // Invitation messages are looked up by the buddy's handle, taken from the contact list.
    QCOMPARE(m_pWindow->webCalls()->inviteMessage(nari->handle), QStringLiteral("안녕하세요, 동아리 나리예요. 친구 추가 부탁해요!"));
}

QTEST_MAIN(MemoEndToEndTest)
#include "memoendtoendtest.moc"
