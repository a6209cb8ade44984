// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "transfermanager.h"
#include "commandline.h"
#include "sendfileinfo.h"
#include "transfernames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace
{
// Drives two TransferManager instances against each other in one process, with the test acting as
// the service. Each Side's sendPayload records every request in its sent list and, when the
// request is addressed to the other Side, delivers it through handleRequest on the next event-loop
// turn. randomBytes provides seeded, repeatable file contents, and contents reads a result back,
// returning a marker when the file is absent. init creates fresh Sides and wires them both ways
// with talkTo. A test then offers a file on one side, accepts it on the other, and checks states,
// files on disk and the lines sent, covering direct transfers, refused peers and relay offers,
// cancellation, resume, hostile names and disk-full failures.
QByteArray randomBytes(int size, quint32 seed = 5)
{
    // A fixed seed makes the bytes identical on every run; tests pass different seeds to get
    // different data.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        // bounded(256) yields 0 to 255, so every byte value can occur.
        c = char(generator.bounded(256));
    }
    return bytes;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing file gives a non-empty marker, so it cannot compare equal to empty expected data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

//! One side: a manager whose requests reach the other side's manager as the service would carry them.
struct Side {
    // Members are initialised in declaration order, and root comes before downloads, so
    // root.filePath already has a directory to build on.
    Side(const QString &id, const QString &cmn)
        : id(id)
        , cmn(cmn)
        , downloads{root.filePath(QStringLiteral("down"))}
    {
        // Folder only stores a path, so the directory itself must be created here.
        QDir().mkpath(downloads.path());
        manager.setDownloadDirectory([this] {
            return downloads.path();
        });
        // Port 0 lets the system choose a free port. The 300 and 2000 ms timeouts keep failing
        // cases short.
        manager.setListenAddress(QHostAddress::LocalHost);
        manager.setListenPort(0);
        manager.setDirectConnections(true);
        manager.setTimeouts(300, 2000);
    }

    void talkTo(Side *other)
    {
        // Needs the other Side's pointer, so init calls this only after both Sides exist.
        TransferManager::Signalling s;
        s.ownId = [this] {
            return id;
        };
        s.cmn = [this] {
            return cmn;
        };
        s.localAddress = [] {
            return QStringLiteral("127.0.0.1");
        };
        // Every payload is recorded trimmed as "peer|payload". Payloads for any id other than the
        // other Side's are only recorded, yet still report success.
        s.sendPayload = [this, other](const QString &peer, const QString &payload) {
            sent.append(peer + QLatin1Char('|') + payload.trimmed());
            if (!other || peer != other->id) {
                return true;
            }
            const QStringList words = CommandLine::split(payload.trimmed());
            const QString from = id;
            // A zero-length timer delivers the request after the sender's call has returned, never
            // inside it. The other manager is the context object, so delivery is dropped if that
            // manager is destroyed first.
            QTimer::singleShot(0, &other->manager, [other, from, words] {
                other->manager.handleRequest(FileRequest{from, words.value(1), words.mid(2)});
            });
            return true;
        };
        manager.setSignalling(s);
    }

    //! Offers a file of these bytes to the other side.
    SendFileInfo *offer(const QString &peer, const QByteArray &data, const QString &cookie, const QString &name = QStringLiteral("photo.bin"))
    {
        // The file is written into this Side's own files directory, and the info carries its full
        // path.
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        file.close();
        auto *info = new SendFileInfo(id, peer, path, quint32(data.size()));
        info->cookie = cookie;
        manager.addOutgoing(info);
        return info;
    }

    SendFileInfo *accept(const QString &peer, const QString &name, qint64 size, const QString &cookie)
    {
        // The receiving side passes only the name and narrows the size to quint32, the same as
        // offer.
        auto *info = new SendFileInfo(id, peer, name, quint32(size));
        info->cookie = cookie;
        manager.acceptIncoming(info);
        return info;
    }

    QStringList downloaded() const
    {
        // Hidden files are included so that dot-files left in the folder also count, and sorting
        // by name makes the list comparable.
        return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    //! The download folder inside a directory of its own, so nothing else may appear beside it.
    struct Folder {
        QString path() const
        {
            return m_path;
        }
        QString filePath(const QString &name) const
        {
            // Joins with '/' without resolving anything, so a test sees exactly the path that a
            // name produces.
            return m_path + QLatin1Char('/') + name;
        }
        QString m_path;
    };

    QString id;
    QString cmn;
    // Must stay declared before downloads, whose initialiser reads it.
    QTemporaryDir root;
    Folder downloads;
    QTemporaryDir files;
    // Declared after both folders, so it is destroyed before the temporary directories it writes
    // into are removed.
    TransferManager manager;
    QStringList sent;
};

const QString s_a = QStringLiteral("a@zemvik.example");
const QString s_b = QStringLiteral("b@zemvik.example");

// Also accepts null, and counts every final state, not only Finished.
bool ended(const SendFileInfo *info)
{
    return info && info->isFinal();
}
}

//! The transfers of a session between two managers, the service played by the test.
class TransferManagerTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Side> m_a;
    std::unique_ptr<Side> m_b;

private Q_SLOTS:
    void init()
    {
        // The cmn values 100 and 200 reappear as the middle of the cookies and the start of the
        // keys in the expected request lines.
        m_a = std::make_unique<Side>(s_a, QStringLiteral("100"));
        m_b = std::make_unique<Side>(s_b, QStringLiteral("200"));
        m_a->talkTo(m_b.get());
        m_b->talkTo(m_a.get());
    }

    void cleanup()
    {
        // Destroyed in this fixed order before the next test builds new Sides.
        m_a.reset();
        m_b.reset();
    }

    void directTransfer()
    {
        // 10,000 bytes split into 4,096 + 4,096 + 1,808, which gives the three chunks checked
        // below.
        const QByteArray data = randomBytes(10000);
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("5:100:9"));
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("photo.bin"), data.size(), QStringLiteral("5:100:9"));
        QSignalSpy finished(&m_b->manager, &TransferManager::transferEnded);
        QTRY_VERIFY(ended(in) && ended(out));
        QCOMPARE(in->state, SendFileInfo::State::Finished);
        QCOMPARE(out->state, SendFileInfo::State::Finished);
        QCOMPARE(out->chunkCount, 3);
        QCOMPARE(in->percent(), 100);
        QCOMPARE(m_b->downloaded(), QStringList{QStringLiteral("photo.bin")}); // no temporary file left
        QCOMPARE(contents(in->localPath), data);
        QCOMPARE(finished.size(), 1);
        // Nothing waits any more: nobody listens.
        QTRY_COMPARE(m_a->manager.listeningPort(), quint16(0));
        QTRY_COMPARE(m_b->manager.listeningPort(), quint16(0));
    }

    void takenPortGivesWayToAFreeOne()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        // Both sides are told to use a port that is already taken, so each has to pick another.
        m_a->manager.setListenPort(taken.serverPort());
        m_b->manager.setListenPort(taken.serverPort());
        const QByteArray data = randomBytes(5000);
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("1:100:1"));
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("photo.bin"), data.size(), QStringLiteral("1:100:1"));
        // accept sends exactly one request, and it must not announce the taken port.
        QCOMPARE(m_b->sent.size(), 1);
        QVERIFY(!m_b->sent.first().contains(QStringLiteral(":%1 ").arg(taken.serverPort())));
        QTRY_VERIFY(ended(in) && ended(out));
        QCOMPARE(in->state, SendFileInfo::State::Finished);
        QCOMPARE(contents(in->localPath), data);
    }

    void requestGoesOnlyToThePeerOnce()
    {
        m_b->manager.setDirectConnections(false); // nothing follows the request here
        m_b->accept(s_a, QStringLiteral("x"), 10, QStringLiteral("1:100:1"));
        // Peer c is not a Side, so its request is only recorded and goes no further.
        m_b->accept(QStringLiteral("c@zemvik.example"), QStringLiteral("y"), 10, QStringLiteral("2:300:2"));
        QCOMPARE(m_b->sent.size(), 2);
        // With direct connections off, the announced address carries port 0. The key's last number
        // goes up by one per request, 7826 and then 7827.
        QCOMPARE(m_b->sent.at(0), s_a + QStringLiteral("|REQC NEW 127.0.0.1:0 200:7826"));
        QCOMPARE(m_b->sent.at(1), QStringLiteral("c@zemvik.example|REQC NEW 127.0.0.1:0 200:7827"));
    }

    void requestWithoutAnOpenOffer_data()
    {
        QTest::addColumn<QString>("offeredTo");
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("a stranger, nothing offered") << QString() << false;
        QTest::newRow("a buddy offered nothing") << QStringLiteral("c@zemvik.example") << false;
        QTest::newRow("the offer was cancelled") << s_b << true;
    }

    void requestWithoutAnOpenOffer()
    {
        // Nobody learns our address, and we connect nowhere, unless we offered that peer a file.
        QFETCH(QString, offeredTo);
        QFETCH(bool, cancelFirst);
        // Stands where the peer would listen; the NEW request below points A at it.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        if (!offeredTo.isEmpty()) {
            SendFileInfo *out = m_a->offer(offeredTo, "abc", QStringLiteral("1:100:1"));
            if (cancelFirst) {
                m_a->manager.cancel(out->id);
            }
        }
        m_a->manager.handleRequest(
            FileRequest{s_b, QStringLiteral("NEW"), {QStringLiteral("127.0.0.1:%1").arg(peer.serverPort()), QStringLiteral("200:7826")}});
        // The 300 ms pass with no connection arriving.
        QVERIFY(!peer.waitForNewConnection(300));
        QVERIFY(m_a->sent.isEmpty());
        // A is left with no links and no listening port.
        QCOMPARE(m_a->manager.linkCount(), 0);
        QCOMPARE(m_a->manager.listeningPort(), quint16(0));
    }

    void onlyOfferedFilesAreSent()
    {
        // A peer that presents no key may not ask for a file, and a file we receive is never sent.
        m_b->manager.setTimeouts(10000, 10000);
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("secret.txt"), 3, QStringLiteral("1:100:1"));
        // Accepting starts a listener, whose port the intruder then uses.
        const quint16 port = m_b->manager.listeningPort();
        QVERIFY(port != 0);
        QTcpSocket intruder;
        intruder.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(intruder.waitForConnected(5000));
        // Asks for the file by its real id without introducing itself first.
        intruder.write("FILE 0 ACCEPT " + in->fileId.toUtf8() + " 0\r\n");
        QByteArray answer;
        // The comma expression appends whatever has arrived on each poll, then tests the state, so
        // answer holds everything sent before the manager closed the connection.
        QTRY_COMPARE_WITH_TIMEOUT((answer += intruder.readAll(), intruder.state()), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!answer.contains("INFO"));
        QCOMPARE(in->state, SendFileInfo::State::Waiting);

        // The same on the sender's side for a connection that did not introduce itself.
        m_a->manager.setListenPort(0);
        SendFileInfo *out = m_a->offer(s_b, "abc", QStringLiteral("2:100:2"));
        // Gives A an open offer to b with key 200:9000, after which A is listening.
        m_a->manager.handleRequest(FileRequest{s_b, QStringLiteral("NEW"), {QStringLiteral("127.0.0.1:1"), QStringLiteral("200:9000")}});
        const quint16 senderPort = m_a->manager.listeningPort();
        QVERIFY(senderPort != 0);
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, senderPort);
        QVERIFY(stranger.waitForConnected(5000));
        // The introduction carries c's id together with b's key, and a FILE ACCEPT for the offered
        // cookie follows in the same write.
        stranger.write("ATHC 0 c@zemvik.example a@zemvik.example 200:9000 6004 0\r\nFILE 1 ACCEPT 2:100:2 0\r\n");
        QByteArray said;
        QTRY_COMPARE_WITH_TIMEOUT((said += stranger.readAll(), stranger.state()), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!said.contains("INFO"));
        QCOMPARE(out->state, SendFileInfo::State::Waiting);
    }

    void unsolicitedRelayOfferIsIgnored_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("key");
        QTest::newRow("nothing offered") << false << QStringLiteral("200:7826");
        QTest::newRow("a key the peer never gave") << true << QStringLiteral("200:1");
    }

    void unsolicitedRelayOfferIsIgnored()
    {
        QFETCH(bool, offered);
        QFETCH(QString, key);
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        if (offered) {
            // With direct connections off, the NEW request leaves A's offer pending without any
            // connection attempt of A's own.
            m_a->manager.setDirectConnections(false);
            m_a->offer(s_b, "abc", QStringLiteral("1:100:1"));
            m_a->manager.handleRequest(FileRequest{s_b, QStringLiteral("NEW"), {QStringLiteral("127.0.0.1:0"), QStringLiteral("200:7826")}});
        }
        m_a->manager.handleRequest(
            FileRequest{s_b, QStringLiteral("FR"), {QStringLiteral("127.0.0.1:%1").arg(relay.serverPort()), key, QStringLiteral("k3y")}});
        QVERIFY(!relay.waitForNewConnection(300));
        QCOMPARE(m_a->manager.linkCount(), 0);
    }

    void relayAnswerCountsOnlyForARelayRequest()
    {
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        m_b->manager.setTimeouts(10000, 10000);
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("x"), 3, QStringLiteral("1:100:1"));
        // relayTid starts at -1 after accept, and none of the tids -1, 0 and 1 answered below may
        // lead to a connection.
        QCOMPARE(in->relayTid, -1);
        for (int tid : {-1, 0, 1}) {
            m_b->manager.handleRelayAnswer(RelayAddress{tid, QStringLiteral("127.0.0.1"), relay.serverPort(), QStringLiteral("key")});
        }
        QVERIFY(!relay.waitForNewConnection(300));
        QCOMPARE(m_b->manager.linkCount(), 0);
    }

    void noConnectionAndNoRelayFails()
    {
        m_a->manager.setDirectConnections(false);
        m_b->manager.setDirectConnections(false);
        m_a->offer(s_b, "abc", QStringLiteral("1:100:1"));
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("x"), 3, QStringLiteral("1:100:1"));
        // Ends through the 2000 ms timeout set in Side, since neither side connects.
        QTRY_VERIFY(ended(in));
        QCOMPARE(in->state, SendFileInfo::State::Failed);
        QVERIFY(!in->error.isEmpty());
        // A failed transfer leaves nothing in the download folder.
        QVERIFY(m_b->downloaded().isEmpty());
    }

    void cancelFromEitherSide_data()
    {
        QTest::addColumn<bool>("senderCancels");
        QTest::newRow("the sender cancels") << true;
        QTest::newRow("the receiver cancels") << false;
    }

    void cancelFromEitherSide()
    {
        QFETCH(bool, senderCancels);
        // 32 MiB, so the transfer is still running when the first progress update arrives.
        const QByteArray data = randomBytes(32 * 1024 * 1024, 9);
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("1:100:1"));
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("big.bin"), data.size(), QStringLiteral("1:100:1"));
        Side *canceller = senderCancels ? m_a.get() : m_b.get();
        Side *other = senderCancels ? m_b.get() : m_a.get();
        SendFileInfo *mine = senderCancels ? out : in;
        SendFileInfo *theirs = senderCancels ? in : out;
        // Cancels on the first update of this side's own transfer that shows progress; the
        // final-state check keeps it from cancelling a transfer that has already ended.
        connect(&canceller->manager, &TransferManager::transferUpdated, this, [canceller, mine](SendFileInfo *info) {
            if (info == mine && info->bytesDone > 0 && !info->isFinal()) {
                canceller->manager.cancel(info->id);
            }
        });
        QTRY_VERIFY(ended(mine));
        QVERIFY2(mine->state == SendFileInfo::State::Cancelled, qPrintable(mine->error));
        QVERIFY(!mine->cancelledByPeer);
        // The connection drops under the other side; the chat's notice then says who stopped it.
        QTRY_VERIFY(ended(theirs));
        // Stands in for the chat notice; only after it does the other side's transfer show
        // Cancelled with cancelledByPeer set.
        other->manager.peerCancelled(canceller->id, QStringLiteral("1:100:1"));
        QCOMPARE(theirs->state, SendFileInfo::State::Cancelled);
        QVERIFY(theirs->cancelledByPeer);
        // The final file name is never created, whichever side cancels.
        QVERIFY(!QFileInfo::exists(m_b->downloads.filePath(QStringLiteral("big.bin"))));
        // A receiver that stopped it keeps nothing; one that was stopped keeps the part for later.
        QCOMPARE(m_b->downloaded().size(), senderCancels ? 1 : 0);
    }

    void resumeContinuesAHalfReceivedFile()
    {
        const QByteArray data = randomBytes(10000, 3);
        // The part file is named from the sender id, file name and size, and holds the first 5,000
        // of the 10,000 bytes.
        const QString partial = m_b->downloads.filePath(TransferNames::partialFileName(s_a, QStringLiteral("photo.bin"), data.size()));
        QFile part(partial);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(data.left(5000));
        part.close();
        // A file of that name is already there and stays as it is.
        QFile existing(m_b->downloads.filePath(QStringLiteral("photo.bin")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();

        // Records every line the receiving manager emits, including the START line with the resume
        // offset.
        QSignalSpy lines(&m_b->manager, &TransferManager::OutgoingMessage);
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("8:100:8"));
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("photo.bin"), data.size(), QStringLiteral("8:100:8"));
        QTRY_VERIFY(ended(in) && ended(out));
        QCOMPARE(in->state, SendFileInfo::State::Finished);
        // The start offset equals the length of the part written above.
        QCOMPARE(in->startOffset, 5000);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QList<QVariant> &args) {
            return args.first().toString() == QLatin1String("[ P2P ] {FILE 0 START 5000 0}");
        }));
        QCOMPARE(out->chunkCount, 2); // 5,000 bytes: 4,096 and 904
        // photo.bin is already taken, so the finished file gets " (1)" before its extension.
        QCOMPARE(in->localPath, m_b->downloads.filePath(QStringLiteral("photo (1).bin")));
        QCOMPARE(contents(in->localPath), data);
        QCOMPARE(contents(m_b->downloads.filePath(QStringLiteral("photo.bin"))), QByteArray("mine"));
        // The part file is removed once the whole file exists.
        QVERIFY(!QFileInfo::exists(partial));
    }

    void hostileNamesStayInTheDownloadFolder_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("stored");
        QTest::newRow("parent directories") << QStringLiteral("../../x") << QStringLiteral("x");
        QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("file");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("file");
        QTest::newRow("hidden") << QStringLiteral(".bashrc") << QStringLiteral("bashrc");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt") << QStringLiteral("ab.txt");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb.txt") << QStringLiteral("ab.txt");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\win.ini") << QStringLiteral("win.ini");
        QTest::newRow("right-to-left override") << QStringLiteral("photo") + QChar(0x202E) + QStringLiteral("gnp.exe") << QStringLiteral("photognp.exe");
        // 296 + 4 = 300 bytes, cut to 196 + 4 = 200 bytes, keeping the extension.
        QTest::newRow("300 bytes") << QString(296, QLatin1Char('n')) + QStringLiteral(".txt") << QString(196, QLatin1Char('n')) + QStringLiteral(".txt");
        // Each character is 3 bytes in UTF-8, so 100 × 3 + 4 = 304 bytes is cut to 65 × 3 + 4 =
        // 199 bytes, never splitting a character.
        QTest::newRow("300 bytes of Korean") << QString(100, QChar(0xD55C)) + QStringLiteral(".txt") << QString(65, QChar(0xD55C)) + QStringLiteral(".txt");
    }

    void hostileNamesStayInTheDownloadFolder()
    {
        QFETCH(QString, offered);
        QFETCH(QString, stored);
        // The name rule is checked on its own first, then through a real transfer.
        QCOMPARE(TransferNames::safeFileName(offered), stored);
        QVERIFY(TransferNames::safeFileName(offered).toUtf8().size() <= TransferNames::MaxNameBytes);

        // Through a whole transfer the file lands in the download folder and nowhere else.
        const QString outside = m_b->root.path();
        const QByteArray data = randomBytes(100);
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("3:100:3"));
        SendFileInfo *in = m_b->accept(s_a, offered, data.size(), QStringLiteral("3:100:3"));
        QTRY_VERIFY(ended(in) && ended(out));
        QCOMPARE(in->state, SendFileInfo::State::Finished);
        QCOMPARE(m_b->downloaded(), QStringList{stored});
        QCOMPARE(QFileInfo(in->localPath).absolutePath(), QFileInfo(m_b->downloads.path()).absoluteFilePath());
        // root must hold only the download folder, so nothing was written beside it or above it.
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("down")});
    }

    void writeErrorIsShownNeverFinished()
    {
        // The disk takes no more than 64 KiB: the transfer fails with a reason, and nothing is left.
        const QByteArray data = randomBytes(3 * 1024 * 1024, 4);
        // The offer writes its 3 MiB source file before the limit is lowered, since the limit
        // applies to the whole process.
        SendFileInfo *out = m_a->offer(s_b, data, QStringLiteral("4:100:4"));
        // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, the
        // write fails instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        SendFileInfo *in = m_b->accept(s_a, QStringLiteral("big.bin"), data.size(), QStringLiteral("4:100:4"));
        // qWaitFor rather than QTRY_VERIFY, so the limit and the signal are always restored before
        // any check can return early.
        const bool done = QTest::qWaitFor(
            [in] {
                return in->isFinal();
            },
            10000);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(done);
        QCOMPARE(in->state, SendFileInfo::State::Failed);
        // The receiver's error must begin with the expected save-failure text.
        QVERIFY2(in->error.startsWith(QStringLiteral("파일을 저장하지 못했습니다")), qPrintable(in->error));
        QVERIFY(m_b->downloaded().isEmpty());
        QTRY_VERIFY(ended(out));
        // The sender must not report success once the receiver has failed.
        QVERIFY(out->state != SendFileInfo::State::Finished);
    }
};

QTEST_GUILESS_MAIN(TransferManagerTest)
#include "transfermanagertest.moc"
