// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "switchboardserver.h"
#include "localservice.h"
#include "sessionserver.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

//! A bare switchboard member: writes lines, collects what comes back.
class LineClient : public QObject
{
    Q_OBJECT
public:
    // Connects the read handler before connecting to the host, so no reply can arrive unseen; a
    // connection that fails within the 5 seconds shows up later as a waitForLines that times out.
    explicit LineClient(quint16 port)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            // Bytes pile up across reads and only complete CRLF-ended lines are split off; for
            // example "ENTR 1 OK\r\nJO" yields one line and leaves "JO" waiting for the rest.
            m_pending += socket.readAll();
            int end;
            while ((end = m_pending.indexOf("\r\n")) >= 0) {
                lines.append(QString::fromUtf8(m_pending.left(end)));
                // Removes end + 2 bytes so the CRLF goes too and the next search starts at the
                // following line.
                m_pending.remove(0, end + 2);
            }
            // Fires once per read, even when no full line came in, so waiters must re-check the
            // line count.
            Q_EMIT arrived();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    void write(const QString &line)
    {
        // Every line gets the CRLF terminator the server splits on; flush pushes the bytes out
        // without waiting for the event loop.
        socket.write(line.toUtf8() + "\r\n");
        socket.flush();
    }
    //! Waits until n lines have arrived in all.
    bool waitForLines(int n)
    {
        // n counts all lines received so far, not new ones: with 2 lines already in,
        // waitForLines(3) waits for one more.
        QSignalSpy spy(this, &LineClient::arrived);
        while (lines.size() < n) {
            // The 5 seconds apply to each signal, not to the whole wait; on a timeout the lines
            // seen so far are printed to help diagnose.
            if (!spy.wait(5000)) {
                qWarning() << "lines so far:" << lines;
                return false;
            }
        }
        return true;
    }

    // Public so tests can spy on disconnected or abort the connection directly.
    QTcpSocket socket;
    QStringList lines;

Q_SIGNALS:
    void arrived();

private:
    // Holds the bytes after the last CRLF until the rest of that line arrives.
    QByteArray m_pending;
};

class SwitchboardServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refused_data();
    void refused();
    void threeParticipants();
    void quitOnLeave();
    void localServiceHandsOutTickets();
    void keysPerMemberAreCapped();
    void onlySignedInMembersEnter();

private:
    QString enterLine(int tid, const QString &id, const QString &key) const;
    // Made in init and deleted in cleanup, so each test function, and each data row, gets a fresh
    // server with its own port and keys.
    SwitchboardServer *m_pServer = nullptr;
};

void SwitchboardServerTest::init()
{
    m_pServer = new SwitchboardServer;
    // Port 0 lets the system pick a free port; tickets then carry the real one.
    QVERIFY(m_pServer->listen(QHostAddress::LocalHost, 0));
}

void SwitchboardServerTest::cleanup()
{
    delete m_pServer;
    m_pServer = nullptr;
}

// For example enterLine(1, "b@z", K) gives "ENTR 1 b@z b-nick b K UTF8 P"; the name is the part
// before '@' and is used for both the nick and the name field.
QString SwitchboardServerTest::enterLine(int tid, const QString &id, const QString &key) const
{
    const QString name = id.section(QLatin1Char('@'), 0, 0);
    return QStringLiteral("ENTR %1 %2 %3-nick %3 %4 UTF8 P").arg(tid).arg(id, name, key);
}

void SwitchboardServerTest::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reply");
    QTest::newRow("unknown key") << QStringLiteral("ENTR 1 a@z a-nick a nosuchkey UTF8 P") << QStringLiteral("911 1");
    // KEY is replaced with the real issued key in refused(), so this row has a valid key but the
    // wrong first member.
    QTest::newRow("not the issued member first") << QStringLiteral("ENTR 2 b@z b-nick b KEY UTF8 P") << QStringLiteral("911 2");
    QTest::newRow("too short") << QStringLiteral("ENTR 3 a@z a-nick a") << QStringLiteral("911 3");
    QTest::newRow("message before entering") << QStringLiteral("MESG 4 MSG x") << QStringLiteral("911 4");
    QTest::newRow("invited by somebody not in the chat") << QStringLiteral("ENTR 5 x@z x-nick x KEY UTF8 P") << QStringLiteral("911 5");
    // The id slot holds 2000 letters wrapped in markup; the expected reply carries 0 instead of
    // repeating that field.
    QTest::newRow("no echo of what was sent") << QStringLiteral("ENTR <b>%1</b> a@z n a nosuchkey UTF8 P").arg(QString(2000, QLatin1Char('A')))
                                              << QStringLiteral("911 0");
}

void SwitchboardServerTest::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, reply);
    // Each row issues a fresh key to a@z; the rows count on that member being the only one allowed
    // in first.
    const SwitchboardTicket ticket = m_pServer->issue(QStringLiteral("a@z"));
    QVERIFY(ticket.isValid());
    QCOMPARE(ticket.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(ticket.port, m_pServer->port());

    // Somebody who is not in the chat cannot let anybody in.
    QVERIFY(!m_pServer->recordInvitation(ticket.key, QStringLiteral("y@z"), QStringLiteral("x@z")));
    LineClient client(ticket.port);
    QSignalSpy closed(&client.socket, &QTcpSocket::disconnected);
    client.write(QString(line).replace(QStringLiteral("KEY"), ticket.key));
    // The server closes the connection after refusing, so once disconnected fires the reply list
    // is complete and must be exactly one line.
    QVERIFY(closed.wait());
    QCOMPARE(client.lines, QStringList{reply});
    QVERIFY(m_pServer->participants(ticket.key).isEmpty());

    // The key still works for the member it was issued to.
    LineClient owner(ticket.port);
    // The same key still admits its owner, which shows a refused attempt did not spend or kill it.
    owner.write(enterLine(1, QStringLiteral("a@z"), ticket.key));
    QVERIFY(owner.waitForLines(1));
    QCOMPARE(owner.lines, QStringList{QStringLiteral("ENTR 1 OK")});
}

void SwitchboardServerTest::threeParticipants()
{
    const SwitchboardTicket ticket = m_pServer->issue(QStringLiteral("a@z"));
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("b@z")));
    LineClient a(ticket.port);
    a.write(enterLine(1, QStringLiteral("a@z"), ticket.key));
    QVERIFY(a.waitForLines(1));

    LineClient b(ticket.port);
    b.write(enterLine(1, QStringLiteral("b@z"), ticket.key));
    QVERIFY(b.waitForLines(2));
    // A newcomer first gets one USER line per member already present, then ENTR OK; with C the
    // third field counts 1, 2 while the fourth stays 2, the number already in.
    QCOMPARE(b.lines, (QStringList{QStringLiteral("USER 1 1 1 a@z a-nick a"), QStringLiteral("ENTR 1 OK")}));
    QVERIFY(a.waitForLines(2));
    // Members already inside learn of a newcomer by a JOIN line with transaction id 0.
    QCOMPARE(a.lines.at(1), QStringLiteral("JOIN 0 b@z b-nick b"));

    // Whoever is in the chat may invite more.
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("b@z"), QStringLiteral("c@z")));
    LineClient c(ticket.port);
    c.write(enterLine(1, QStringLiteral("c@z"), ticket.key));
    QVERIFY(c.waitForLines(3));
    QCOMPARE(c.lines, (QStringList{QStringLiteral("USER 1 1 2 a@z a-nick a"), QStringLiteral("USER 1 2 2 b@z b-nick b"), QStringLiteral("ENTR 1 OK")}));
    QVERIFY(a.waitForLines(3));
    QVERIFY(b.waitForLines(3));
    QCOMPARE(a.lines.at(2), QStringLiteral("JOIN 0 c@z c-nick c"));
    QCOMPARE(b.lines.at(2), QStringLiteral("JOIN 0 c@z c-nick c"));
    QCOMPARE(m_pServer->participants(ticket.key), (QStringList{QStringLiteral("a@z"), QStringLiteral("b@z"), QStringLiteral("c@z")}));

    // The server relays MESG to the other members with the sender's id inserted after the id, and
    // sends nothing back to the sender: a's fourth line is b's TYPING, not its own MSG.
    a.write(QStringLiteral("MESG 2 MSG Sans%090%09%09hi%20all"));
    b.write(QStringLiteral("MESG 2 TYPING 1"));
    // C needs 5 lines: its 3 entry lines plus the MSG from a and the TYPING from b.
    QVERIFY(c.waitForLines(5));
    QVERIFY(b.waitForLines(4));
    QVERIFY(a.waitForLines(4));
    QCOMPARE(b.lines.at(3), QStringLiteral("MESG 2 a@z MSG Sans%090%09%09hi%20all"));
    QCOMPARE(c.lines.mid(3), (QStringList{QStringLiteral("MESG 2 a@z MSG Sans%090%09%09hi%20all"), QStringLiteral("MESG 2 b@z TYPING 1")}));
    QCOMPARE(a.lines.at(3), QStringLiteral("MESG 2 b@z TYPING 1"));

    // A whisper reaches the member it names, and only them.
    c.write(QStringLiteral("WHSP 2 a@z FILE REQUEST%091%09x.txt|3|1:2:3"));
    c.write(QStringLiteral("MESG 3 c@z TYPING 2"));
    QVERIFY(a.waitForLines(6));
    QCOMPARE(a.lines.mid(4), (QStringList{QStringLiteral("WHSP 2 c@z FILE REQUEST%091%09x.txt|3|1:2:3"), QStringLiteral("MESG 3 c@z TYPING 2")}));
    // B's fifth line is already the following MESG, which shows the whisper skipped B.
    QVERIFY(b.waitForLines(5));
    QCOMPARE(b.lines.at(4), QStringLiteral("MESG 3 c@z TYPING 2"));
}

void SwitchboardServerTest::quitOnLeave()
{
    const SwitchboardTicket ticket = m_pServer->issue(QStringLiteral("a@z"));
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("b@z")));
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("c@z")));
    LineClient a(ticket.port);
    a.write(enterLine(1, QStringLiteral("a@z"), ticket.key));
    QVERIFY(a.waitForLines(1));
    LineClient b(ticket.port);
    b.write(enterLine(1, QStringLiteral("b@z"), ticket.key));
    LineClient c(ticket.port);
    // Waits for B's reply before C enters, which fixes the join order, so A's first three lines
    // are ENTR OK, JOIN b and JOIN c.
    QVERIFY(b.waitForLines(2));
    c.write(enterLine(1, QStringLiteral("c@z"), ticket.key));
    QVERIFY(a.waitForLines(3));

    QSignalSpy cClosed(&c.socket, &QTcpSocket::disconnected);
    // On QUIT the server closes the quitter's connection and tells the rest "QUIT 0" with the id.
    c.write(QStringLiteral("QUIT 2 c@z"));
    QVERIFY(cClosed.wait());
    QVERIFY(a.waitForLines(4));
    QCOMPARE(a.lines.at(3), QStringLiteral("QUIT 0 c@z"));

    // Dropping the connection with no QUIT still makes the server announce the member as gone.
    b.socket.abort(); // gone without a word
    QVERIFY(a.waitForLines(5));
    QCOMPARE(a.lines.at(4), QStringLiteral("QUIT 0 b@z"));
    QCOMPARE(m_pServer->participants(ticket.key), QStringList{QStringLiteral("a@z")});

    QSignalSpy aClosed(&a.socket, &QTcpSocket::disconnected);
    // LOUT from the last member closes its connection; once nobody is left the session, and so its
    // key, goes away.
    a.write(QStringLiteral("LOUT"));
    QVERIFY(aClosed.wait());
    QTRY_COMPARE(m_pServer->sessionCount(), 0); // the key died with its session

    LineClient late(ticket.port);
    // The key from the finished session is now refused like an unknown one.
    late.write(enterLine(1, QStringLiteral("a@z"), ticket.key));
    QVERIFY(late.waitForLines(1));
    QCOMPARE(late.lines, QStringList{QStringLiteral("911 1")});
}

void SwitchboardServerTest::localServiceHandsOutTickets()
{
    QTemporaryDir dir;
    LocalService service;
    QSignalSpy listening(&service, &LocalService::listening);
    LocalService::Options options;
    options.dataDirectory = dir.path();
    options.dispatchPort = 0;
    // Bots are off, so only the switchboard and session servers run.
    options.bots = false;
    QVERIFY2(service.start(options), qPrintable(service.errorString()));
    const quint16 port = service.switchboardServer()->port();
    QVERIFY(port != 0);
    bool announced = false;
    for (const QList<QVariant> &args : qAsConst(listening)) {
        announced = announced || (args.at(0).toString() == QLatin1String("switchboard") && args.at(1).toString() == QStringLiteral("127.0.0.1:%1").arg(port));
    }
    QVERIFY(announced);

    // Each request opens its own session with a new key, even for the same member, so two requests
    // leave 2 sessions.
    const SwitchboardTicket first = service.sessionServer()->requestSwitchboard(QStringLiteral("a@z"));
    const SwitchboardTicket second = service.sessionServer()->requestSwitchboard(QStringLiteral("a@z"));
    QVERIFY(first.isValid());
    QCOMPARE(first.port, port);
    QVERIFY(first.key != second.key);
    QCOMPARE(service.switchboardServer()->sessionCount(), 2);
}

void SwitchboardServerTest::keysPerMemberAreCapped()
{
    ServiceLimits limits;
    // A member may hold 3 unused keys, and an unused key lives 300 ms.
    limits.liveKeysPerMember = 3;
    limits.unusedKeyLifetimeMs = 300;
    m_pServer->setLimits(limits);
    QList<SwitchboardTicket> tickets;
    for (int i = 0; i < 3; ++i) {
        tickets.append(m_pServer->issue(QStringLiteral("a@z")));
        QVERIFY(tickets.last().isValid());
    }
    // The cap compares member ids without regard to case: "A@z" counts against a@z's three keys.
    QVERIFY(!m_pServer->issue(QStringLiteral("A@z")).isValid()); // the same member in other letters
    QVERIFY(m_pServer->issue(QStringLiteral("b@z")).isValid()); // others are not held back

    // A key that was used no longer counts.
    LineClient a(tickets.first().port);
    // Entering spends the first key and frees one slot, so exactly one more issue succeeds before
    // the cap of 3 is reached again.
    a.write(enterLine(1, QStringLiteral("a@z"), tickets.first().key));
    QVERIFY(a.waitForLines(1));
    QVERIFY(m_pServer->issue(QStringLiteral("a@z")).isValid());
    QVERIFY(!m_pServer->issue(QStringLiteral("a@z")).isValid());

    // Unused keys expire; the member gets new ones, and an expired key lets nobody in.
    QTRY_VERIFY(m_pServer->issue(QStringLiteral("a@z")).isValid());
    LineClient late(tickets.last().port);
    // This key was issued in the loop above, so by now it has expired.
    late.write(enterLine(1, QStringLiteral("a@z"), tickets.last().key));
    QVERIFY(late.waitForLines(1));
    QCOMPARE(late.lines, QStringList{QStringLiteral("911 1")});
}

void SwitchboardServerTest::onlySignedInMembersEnter()
{
    QStringList signedIn{QStringLiteral("A@z"), QStringLiteral("b@z")};
    // The directory returns the stored spelling for a case-insensitive match, or an empty string
    // for anyone not signed in.
    m_pServer->setMemberDirectory([&signedIn](const QString &id) {
        for (const QString &member : std::as_const(signedIn)) {
            if (member.compare(id, Qt::CaseInsensitive) == 0) {
                return member;
            }
        }
        return QString();
    });
    const SwitchboardTicket ticket = m_pServer->issue(QStringLiteral("A@z"));
    // The key was issued to "A@z", yet "a@z" may invite, so the inviter check also ignores case.
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("b@z")));
    QVERIFY(m_pServer->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("c@z")));
    LineClient a(ticket.port);
    a.write(enterLine(1, QStringLiteral("a@z"), ticket.key));
    QVERIFY(a.waitForLines(1));
    // Others see the member under the stored spelling, whatever the entry said.
    QCOMPARE(m_pServer->participants(ticket.key), QStringList{QStringLiteral("A@z")});

    LineClient c(ticket.port); // invited, but not signed in
    QSignalSpy closed(&c.socket, &QTcpSocket::disconnected);
    // C was invited, but the directory does not know it, so the server refuses with 911 and closes
    // the connection.
    c.write(enterLine(1, QStringLiteral("c@z"), ticket.key));
    QVERIFY(closed.wait());
    QCOMPARE(c.lines, QStringList{QStringLiteral("911 1")});

    LineClient b(ticket.port);
    b.write(enterLine(1, QStringLiteral("b@z"), ticket.key));
    QVERIFY(b.waitForLines(2));
    // B sees the stored spelling "A@z", with the nick and name taken from a's entry line.
    QCOMPARE(b.lines.first(), QStringLiteral("USER 1 1 1 A@z a-nick a"));
}

// Runs the tests under a console application with no GUI.
QTEST_GUILESS_MAIN(SwitchboardServerTest)
#include "switchboardservertest.moc"
