// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// The personal-page lookups after sign-in, against the local service (whose pages are seeded in
// its store), and the reading of answers from canned texts.
#include "personalpagelookup.h"
#include "account.h"
#include "buddy.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "localserviceprocess.h"
#include "servicestore.h"
#include "settings.h"

#include <KConfigGroup>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Entries = QList<PersonalPageLookup::Entry>;
// Registers the entry list as a metatype so a QTest data column can hold it; parseAnswer_data
// fills one such column for each row.
Q_DECLARE_METATYPE(Entries)

bool operator==(const PersonalPageLookup::Entry &a, const PersonalPageLookup::Entry &b)
{
    // Two entries are equal when their id, value and state all match; parseAnswer compares each
    // parsed entry with the expected one through this operator.
    return a.id == b.id && a.value == b.value && a.state == b.state;
}

namespace
{
const QString s_kim = QStringLiteral("kim@zemvik.example");
// kim's own personal page is seeded under this account, and setLinked stores this ID as kim's
// link, so kim's own page fields can only fill in while the link is set.
const QString s_kimMavrelo = QStringLiteral("kim@mavrelo.example");
const QString s_dool = QStringLiteral("dool@zemvik.example");
const QString s_fan = QStringLiteral("fan@zemvik.example");
const QString s_odd = QStringLiteral("odd@zemvik.example");
const QString s_password = QStringLiteral("pw-1234");
// A page ID and a main page holding every character that separates something on the way.
const QString s_oddPage = QStringLiteral("odd;page:x&ticket=0%41<BR>");
// The main page of the odd buddy, holding the same kind of separators as its page ID.
const QString s_oddMain = QStringLiteral("odd:<br>;main%");
}

// All test functions share one fixture: the service and its store are set up once in initTestCase,
// while the session and the lookup are rebuilt for each function in init and destroyed in cleanup.
class PersonalPageLookupTest : public QObject
{
    Q_OBJECT
private:
    // HOME is pointed at this directory, so any configuration the test writes lands in a throwaway
    // place.
    QTemporaryDir m_home;
    std::unique_ptr<LocalServiceProcess> m_service;
    // Direct access to the service's data: pages are seeded here before the service starts, and
    // kim's link is changed here while it runs.
    ServiceStore m_store;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<PersonalPageLookup> m_lookup;

    // Starts the sign-in and waits up to 10 s for the session to report itself connected; it
    // returns false on timeout, so callers wrap it in QVERIFY.
    bool signIn()
    {
        m_session->signIn(s_kim, s_password);
        return QTest::qWaitFor(
            [this] {
                return m_session->isConnected();
            },
            10000);
    }

    void setLinked(bool linked)
    {
        // An empty link_id removes the link; each test sets it before signing in, so the following
        // sign-in and lookup meet the state it wants.
        QVERIFY(m_store.setProfileValue(m_store.account(s_kim).cmn, QStringLiteral("link_id"), linked ? s_kimMavrelo : QString()));
    }

    // Returns null when the contact model has no buddy with that login ID; callers check the
    // pointer before use.
    Buddy *buddy(const QString &id) const
    {
        return m_session->contacts()->buddyByLoginId(id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("kzemvik-personalpagelookuptest"));
        // The configuration file is removed between two resets, so Settings starts again from the
        // test-mode location with no file left there.
        Settings::reset();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
        Settings::reset();
        m_service = std::make_unique<LocalServiceProcess>();
        m_service->setBots(false);
        for (const QString &id : {s_kim, s_kimMavrelo, s_dool, s_fan, s_odd}) {
            QVERIFY(m_service->addAccount(id, s_password, id.section(QLatin1Char('@'), 0, 0)));
        }
        // Every buddy is added in both directions, so each of the three appears in kim's contact
        // list after sign-in.
        for (const QString &id : {s_dool, s_fan, s_odd}) {
            QVERIFY(m_service->addBuddy(s_kim, id));
            QVERIFY(m_service->addBuddy(id, s_kim));
        }
        // The store is opened on the service's data directory before the service starts, so the
        // seeded pages are present from its first answer.
        QVERIFY(m_store.open(m_service->dataDirectory()));
        // Each StoredPage holds the page ID, the main page and a flag. The flag comes back as
        // kivraNew: fan's true shows as new in the linked row, while dool's false never does. An
        // empty main page, as for fan, means the buddy has none.
        const struct {
            QString id;
            StoredPage page;
        } pages[] = {
            {s_kimMavrelo, {QStringLiteral("kim.page"), QStringLiteral("kim.main"), true}},
            {s_dool, {QStringLiteral("dool.page"), QStringLiteral("dool.main"), false}},
            {s_fan, {QStringLiteral("fan.page"), QString(), true}},
            {s_odd, {s_oddPage, s_oddMain, true}},
        };
        for (const auto &p : pages) {
            QVERIFY(m_store.setPersonalPage(m_store.account(p.id).cmn, p.page));
        }
        QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
        // Points the client at the local service: dispatch host and port for sign-in, and the
        // service's web address as the Mavrelo host. sync writes the group out before any session
        // reads it.
        KConfigGroup g = Settings::config()->group("Config_Service");
        g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
        g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
        g.writeEntry("Mavrelo_Host", m_service->address(QStringLiteral("web")));
        g.sync();
    }

    void init()
    {
        m_session = std::make_unique<ClientSession>();
        m_lookup = std::make_unique<PersonalPageLookup>(m_session.get());
        // A zero delay lets the lookup that follows sign-in start at once; tests that want to
        // drive the lookup by hand raise the delay again.
        m_lookup->setDelay(0);
    }

    void cleanup()
    {
        // The lookup is destroyed first because it was built on this session and must not outlive
        // it.
        m_lookup.reset();
        // Sign out only while still connected; tests that already signed out leave nothing to end.
        if (m_session->isConnected()) {
            m_session->signOut();
        }
        m_session.reset();
    }

    // After sign-in: the main pages for everybody; new articles only with a linked Mavrelo account.
    void lookUpAfterSignIn_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("linked Mavrelo account") << true;
        QTest::newRow("no link") << false;
    }

    void lookUpAfterSignIn()
    {
        QFETCH(bool, linked);
        setLinked(linked);
        // The spy exists before sign-in, so the finished signal of the automatic lookup cannot be
        // missed.
        QSignalSpy finished(m_lookup.get(), &PersonalPageLookup::finished);
        QVERIFY(signIn());
        // Only buddy changes sent after sign-in has completed are counted.
        QSignalSpy changed(m_session->contacts(), &ContactModel::buddyChanged);
        QVERIFY(finished.wait(10000));
        // The first argument of finished is true for a lookup that succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!changed.isEmpty()); // the model made the changes and said so

        // kim's own page is stored only under the Mavrelo account, so without the link every own
        // field stays empty or false; with the link both param and ID become kim.main.
        const CurrentAccount *account = m_session->account();
        QCOMPARE(account->mainPageState, linked);
        QCOMPARE(account->mainPageParam, linked ? QStringLiteral("kim.main") : QString());
        QCOMPARE(account->mainPageID, linked ? QStringLiteral("kim.main") : QString());
        QCOMPARE(account->kivraNew, linked);

        // The rule traced per buddy: a buddy with a main page is keyed by it (dool gives
        // dool.main), and a buddy without one keeps its page ID (fan gives fan.page). The stored
        // flag shows as new only in the linked row, which is why fan and odd follow linked while
        // dool stays false.
        const struct {
            QString id;
            bool mainPage;
            QString key;
            bool isNew;
        } expected[] = {
            {s_dool, true, QStringLiteral("dool.main"), false},
            {s_fan, false, QStringLiteral("fan.page"), linked},
            {s_odd, true, s_oddMain, linked},
        };
        for (const auto &e : expected) {
            const Buddy *b = buddy(e.id);
            QVERIFY2(b, qPrintable(e.id));
            QCOMPARE(b->mainPageState, e.mainPage);
            QCOMPARE(b->mainPageParam, e.mainPage ? e.key : QString());
            QCOMPARE(b->kivraKey, e.key);
            QCOMPARE(b->kivraNew, e.isNew);
        }
        // The odd buddy keeps its page ID exactly as stored, separators included, even though its
        // key is the main page.
        QCOMPARE(buddy(s_odd)->kivraId, s_oddPage);
    }

    // A ticket the service does not know: nothing changes, and the lookup says it failed.
    void refusedTicketChangesNothing()
    {
        setLinked(true);
        // A long delay keeps the automatic lookup waiting, so the lookup started below with the
        // replaced ticket is the only one that runs.
        m_lookup->setDelay(60000);
        QVERIFY(signIn());
        QVERIFY(m_lookup->isScheduled());
        // The ticket is replaced only after sign-in, so the sign-in itself used the real one.
        m_session->account()->ticket = QString(32, QLatin1Char('0'));
        QSignalSpy finished(m_lookup.get(), &PersonalPageLookup::finished);
        QSignalSpy changed(m_session->contacts(), &ContactModel::buddyChanged);
        m_lookup->lookUp();
        QVERIFY(finished.wait(10000));
        // false reports that the lookup failed.
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!m_lookup->isRunning());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!m_session->account()->mainPageState);
        QVERIFY(!m_session->account()->kivraNew);
        // dool.page is the key dool had before any lookup; dool.main here would mean the refused
        // answer had still been applied.
        QCOMPARE(buddy(s_dool)->kivraKey, QStringLiteral("dool.page"));
        QVERIFY(!buddy(s_dool)->mainPageState);
    }

    // Signing out stops the wait; a lookup under way is forgotten.
    void signOutStopsTheLookup()
    {
        // The long delay keeps the automatic lookup scheduled, so isScheduled can be checked
        // before the manual start.
        m_lookup->setDelay(60000);
        QVERIFY(signIn());
        QVERIFY(m_lookup->isScheduled());
        // Starts a lookup by hand so that one is running when the sign-out happens.
        m_lookup->lookUp();
        QVERIFY(m_lookup->isRunning());
        QSignalSpy finished(m_lookup.get(), &PersonalPageLookup::finished);
        m_session->signOut();
        QTRY_VERIFY(!m_session->isConnected());
        // Sign-out ends both the pending wait and the running lookup.
        QVERIFY(!m_lookup->isScheduled());
        QVERIFY(!m_lookup->isRunning());
        // No finished signal at all, neither success nor failure, arrives within half a second.
        QVERIFY(!finished.wait(500));
    }

    // A sign-in without a main page does not keep the one an earlier sign-in found.
    void aNewSignInForgetsTheLastMainPage()
    {
        setLinked(true);
        QSignalSpy finished(m_lookup.get(), &PersonalPageLookup::finished);
        QVERIFY(signIn());
        QVERIFY(finished.wait(10000));
        QVERIFY(m_session->account()->mainPageState);
        // The same session object is used again for the second sign-in, because init runs only
        // once per test function.
        m_session->signOut();
        QTRY_VERIFY(!m_session->isConnected());

        setLinked(false);
        // Clearing the spy makes the next wait stand for the second sign-in's lookup, not the
        // first one's.
        finished.clear();
        QVERIFY(signIn());
        QVERIFY(finished.wait(10000));
        // Both the state and the param are checked, so neither of the values from the first
        // sign-in may remain.
        QVERIFY(!m_session->account()->mainPageState);
        QCOMPARE(m_session->account()->mainPageParam, QString());
    }

    // Texts from the buddies' pages go into the forms encoded, so none can add a key or an entry.
    void formsEncodePeerTexts()
    {
        setLinked(true);
        // The long delay means the forms are built from the state right after sign-in, with no
        // lookup running.
        m_lookup->setDelay(60000);
        QVERIFY(signIn());
        // Traced for the odd ID: each ID is percent-encoded on its own, so its ';' becomes %3B and
        // its '%' becomes %25. The IDs are then joined by ';' and the whole list is encoded again,
        // so the joining ';' appears as %3B while the ID's own ';' appears as %253B.
        const CurrentAccount *account = m_session->account();
        // Page IDs joined by ";", each escaped first: the odd ID stays one entry of one key.
        QCOMPARE(m_lookup->mainPageForm(),
                 "param=" + account->cmn.toLatin1() + "&ticket=" + account->ticket.toLatin1()
                     + "&buddy_list=dool.page%3Bfan.page%3Bodd%253Bpage%253Ax%2526ticket%253D0%252541%253CBR%253E");
        // The new-article form is checked by its shape instead of in full.
        const QByteArray news = m_lookup->newArticleForm();
        // Two '&' means exactly three keys, so the '&' inside the odd ID did not open a key of its
        // own.
        QCOMPARE(news.count('&'), 2);
        // The slice shows the doubly encoded odd ID between an encoded ';' and an encoded ':', so
        // inside the list it stays a single field.
        QVERIFY2(news.contains("%3Bodd%253Bpage%253Ax%2526ticket%253D0%252541%253CBR%253E%3Aodd%253Bpage"), news.constData());
    }

    // Reading answers: field counts, ERROR, separators inside values, over-long and control texts.
    void parseAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasOwn");
        QTest::addColumn<Entries>("pages");
        using E = PersonalPageLookup::Entry;
        // The first line is the account's own and never becomes an entry; each later line gives
        // id, value and state, in that order.
        QTest::newRow("own and two") << QStringLiteral("me:main:2<BR>a:a.key:1<BR>b:b.main:2") << true
                                     << Entries{E{QStringLiteral("a"), QStringLiteral("a.key"), QStringLiteral("1")},
                                                E{QStringLiteral("b"), QStringLiteral("b.main"), QStringLiteral("2")}};
        // A first line of ERROR sets no own page but does not stop the lines after it from being
        // read.
        QTest::newRow("ERROR, then a page") << QStringLiteral("ERROR<BR>a:k:1") << false
                                            << Entries{E{QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1")}};
        QTest::newRow("empty") << QString() << false << Entries{};
        // Lines with fewer than three fields are dropped; a short first line also leaves hasOwn
        // false.
        QTest::newRow("short lines left out") << QStringLiteral("me:x<BR>a<BR>b:k<BR>c:k:1") << false
                                              << Entries{E{QStringLiteral("c"), QStringLiteral("k"), QStringLiteral("1")}};
        // Entries with an empty ID or an empty value are dropped, while a complete first line
        // still counts as the account's own.
        QTest::newRow("no ID or value") << QStringLiteral("me:m:1<BR>:k:1<BR>a::1") << true << Entries{};
        // Fields past the third are ignored on both the own line and the entry lines.
        QTest::newRow("more fields: the first three") << QStringLiteral("me:m:1:extra<BR>a:k:1:9") << true
                                                      << Entries{E{QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1")}};
        // Fields are percent-decoded only after splitting, so an encoded ';', ':', '<BR>' and '%'
        // end up inside the values instead of splitting them.
        QTest::newRow("encoded separators") << QStringLiteral("me:m:1<BR>a%3Bb:k%3A%3CBR%3E%25:2") << true
                                            << Entries{E{QStringLiteral("a;b"), QStringLiteral("k:<BR>%"), QStringLiteral("2")}};
        // Line breaks match in either case, and the blanks and CR LF around each line are removed
        // before it is split.
        QTest::newRow("lower case breaks, blanks, CR LF")
            << QStringLiteral(" me:m:1 \r\n<br>\r\n a:k:1 \r\n") << true << Entries{E{QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1")}};
        // A field that decodes to a control character drops its whole line: a CR LF in an ID and a
        // NUL in a value are both refused, and the following line is still read.
        QTest::newRow("control characters") << QStringLiteral("me:m:1<BR>a%0D%0Ab:k:1<BR>c:k%00:1<BR>d:k:1") << true
                                            << Entries{E{QStringLiteral("d"), QStringLiteral("k"), QStringLiteral("1")}};
        // A field one character over MaxFieldLength drops its line, and reading goes on with the
        // next one.
        QTest::newRow("over-long field") << QStringLiteral("me:m:1<BR>a:%1:1<BR>b:k:1").arg(QString(PersonalPageLookup::MaxFieldLength + 1, QLatin1Char('x')))
                                         << true << Entries{E{QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("1")}};
        // Non-ASCII text is accepted both as raw characters and as percent-encoded UTF-8.
        QTest::newRow("korean") << QStringLiteral("나:메인:2<BR>%ED%95%9C:키:1") << true
                                << Entries{E{QStringLiteral("한"), QStringLiteral("키"), QStringLiteral("1")}};
    }

    void parseAnswer()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasOwn);
        QFETCH(Entries, pages);
        // parseAnswer is static and needs no session, so these rows run without the service.
        const PersonalPageLookup::Answer answer = PersonalPageLookup::parseAnswer(text);
        QCOMPARE(answer.hasOwn, hasOwn);
        QCOMPARE(answer.pages.size(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            // On a mismatch the message names the failing entry's id and value.
            QVERIFY2(answer.pages.at(i) == pages.at(i), qPrintable(answer.pages.at(i).id + QLatin1Char(':') + answer.pages.at(i).value));
        }
    }

    void parseAnswerReadsABoundedNumberOfLines()
    {
        QString text = QStringLiteral("me:m:1");
        for (int i = 0; i < PersonalPageLookup::MaxAnswerLines + 10; ++i) {
            text += QStringLiteral("<BR>a:k:1");
        }
        // The own line counts toward MaxAnswerLines, so of the MaxAnswerLines + 10 page lines
        // sent, only MaxAnswerLines - 1 become entries and the rest are ignored.
        QCOMPARE(PersonalPageLookup::parseAnswer(text).pages.size(), PersonalPageLookup::MaxAnswerLines - 1);
    }
};

QTEST_GUILESS_MAIN(PersonalPageLookupTest)
#include "personalpagelookuptest.moc"
