// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "peerlink.h"
#include "sendfileinfo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{
// The same seed gives the same bytes on every run, so failures repeat. Different seeds give
// unrelated contents.
QByteArray randomBytes(int size, quint32 seed = 7)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        // bounded(256) yields 0 to 255, one full byte per position.
        c = char(generator.bounded(256));
    }
    return bytes;
}

QByteArray chunk(int number, const QByteArray &data)
{
    // The chunk framing is a header line "FILE <n> DATA <length>" ending in CRLF, then exactly
    // length raw bytes, with no line end after them.
    return "FILE " + QByteArray::number(number) + " DATA " + QByteArray::number(data.size()) + "\r\n" + data;
}

//! The sender's side of a whole file in chunks of size, numbered from 1.
QByteArray chunks(const QByteArray &data, int size)
{
    QByteArray out;
    int number = 1;
    // The last chunk takes whatever is left: 10,000 bytes in steps of 4,096 give 4,096, 4,096 and
    // 1,808. Empty data gives an empty result.
    for (int offset = 0; offset < data.size(); offset += size) {
        out += chunk(number++, data.mid(offset, size));
    }
    return out;
}
}

//! One peer connection: the chunks it sends and how it takes (or refuses) what a peer sends.
class PeerLinkTest : public QObject
{
    Q_OBJECT
private:
    //! A receiving link fed by hand, writing into a partial file in the temporary directory.
    struct Receiver {
        // Overwrites path with already, then reopens it to append. The link's writes therefore
        // land after the bytes already there, as in a resumed download.
        explicit Receiver(const QString &path, qint64 size, const QByteArray &already = QByteArray())
            : record(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f.bin"), quint32(size))
        {
            record.fileId = QStringLiteral("1:2:3");
            QFile seed(path);
            seed.open(QIODevice::WriteOnly);
            seed.write(already);
            seed.close();
            auto part = std::make_unique<QFile>(path);
            // Unbuffered keeps QFile from holding the link's writes in its own buffer, so size
            // checks on the path see them.
            part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
            // receive is called before the INFO line, so the link already has its record and file
            // when the offer arrives.
            link.receive(&record, std::move(part));
            // The offer always names the full size. The resume test then feeds only the bytes the
            // partial file lacks.
            link.feed("FILE 0 INFO FILENAME " + QByteArray::number(size) + " CHAT 0\r\n");
        }
        // record is declared before link, so link is destroyed first and never outlives the record
        // whose pointer it was given.
        SendFileInfo record;
        PeerLink link;
    };

    //! A sending link on a connection whose other end (peer) the test reads by hand; the file
    //! holds contents and is offered as offered bytes.
    struct Sender {
        // Member order matters here: dir is built before path reads from it, and path before
        // record uses it.
        Sender(const QByteArray &contents, qint64 offered)
            : path(dir.filePath(QStringLiteral("a.bin")))
            , record(QStringLiteral("me"), QStringLiteral("peer"), path, quint32(offered))
        {
            record.sending = true;
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(contents);
            }
        }
        //! Connects, offers the file and asks for it from the start; false when any step fails.
        bool start()
        {
            if (!server.listen(QHostAddress::LocalHost)) {
                return false;
            }
            link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
            if (!server.waitForNewConnection(5000)) {
                return false;
            }
            peer.reset(server.nextPendingConnection());
            // With a 64 KiB read buffer, the socket stops pulling from the kernel once the buffer
            // is full. A peer that reads nothing then holds the sender back instead of swallowing
            // the whole file.
            peer->setReadBufferSize(64 * 1024);
            auto source = std::make_unique<QFile>(path);
            if (!QTest::qWaitFor(
                    [this] {
                        return link.isOpen();
                    },
                    5000)
                || !source->open(QIODevice::ReadOnly)) {
                return false;
            }
            link.send(&record, std::move(source));
            if (!QTest::qWaitFor(
                    [this] {
                        return peer->canReadLine();
                    },
                    5000)) {
                return false;
            }
            // The first line from the sender is the INFO offer, which is read and dropped. "START
            // 0 0" then asks for the file from offset 0.
            peer->readLine();
            peer->write("FILE 0 START 0 0\r\n");
            return true;
        }
        QTemporaryDir dir;
        QString path;
        SendFileInfo record;
        QTcpServer server;
        // link is declared after record, so it is destroyed before the record it points to.
        PeerLink link;
        // peer is declared last, so the test's end of the connection is destroyed first.
        std::unique_ptr<QTcpSocket> peer;
    };

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A marker stands in for an unreadable file, so it never matches expected contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy stores the failed signal's argument as a QVariant. The Failure type must be
        // registered for that and for value<Failure>() below.
        qRegisterMetaType<PeerLink::Failure>();
    }

    void senderWritesNumberedChunks_data()
    {
        // Both reading modes must put identical bytes on the wire.
        QTest::addColumn<bool>("mapped");
        QTest::newRow("mapped file") << true;
        QTest::newRow("file read in blocks") << false;
    }

    void senderWritesNumberedChunks()
    {
        // A 10,000-byte file goes out as chunks of 4,096, 4,096 and 1,808 bytes numbered 1, 2, 3.
        QFETCH(bool, mapped);
        QTemporaryDir dir;
        const QByteArray data = randomBytes(10000);
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        PeerLink link;
        link.setMapFiles(mapped);
        SendFileInfo record(QStringLiteral("me"), QStringLiteral("peer"), path, 10000);
        record.sending = true;
        QSignalSpy connected(&link, &PeerLink::connected);
        QSignalSpy finished(&link, &PeerLink::finished);
        QVERIFY(link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort()));
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QVERIFY(connected.wait());
        auto source = std::make_unique<QFile>(path);
        QVERIFY(source->open(QIODevice::ReadOnly));
        link.send(&record, std::move(source));

        QByteArray received;
        // Each retry appends what readAll returns, so the offer is gathered across reads until its
        // line end appears.
        QTRY_VERIFY((received += peer->readAll()).contains("\r\n"));
        QCOMPARE(received, QByteArray("FILE 0 INFO FILENAME 10000 CHAT 0\r\n"));
        received.clear();
        peer->write("FILE 0 START 0 0\r\n");
        // 10,000 data bytes plus three 18-byte headers make 10,054 bytes in all.
        const int expected = data.size() + int(qstrlen("FILE 1 DATA 4096\r\nFILE 2 DATA 4096\r\nFILE 3 DATA 1808\r\n"));
        QTRY_COMPARE((received += peer->readAll()).size(), expected);
        QCOMPARE(received, chunk(1, data.left(4096)) + chunk(2, data.mid(4096, 4096)) + chunk(3, data.mid(8192)));
        // chunkCount is read back from the record handed to the link.
        QCOMPARE(record.chunkCount, 3);
        QVERIFY(finished.isEmpty()); // done only once the receiver says so
        peer->write("FILE 1 END N 0\r\n");
        QVERIFY(finished.wait());
    }

    void slowReceiverIsNotIdle()
    {
        // The receiver is silent while it takes the chunks, for longer than the idle time: as long
        // as it takes them the link lives; once it takes nothing, the link gives up.
        const QByteArray data = randomBytes(24 * 1024 * 1024, 13);
        // 24 MiB is far more than a second of reading can take: at most 256 KiB per 50 ms is about
        // 5 MiB a second.
        Sender sender(data, data.size());
        PeerLink &link = sender.link;
        const std::unique_ptr<QTcpSocket> &peer = sender.peer;
        // An idle time of 300 ms is well under the one second of slow reading. Surviving that
        // second shows that the peer taking data keeps the link alive.
        link.setIdleTimeout(300);
        QSignalSpy failed(&link, &PeerLink::failed);
        QVERIFY(sender.start());
        // A little at a time, for about a second.
        qint64 taken = 0;
        QTimer reader;
        connect(&reader, &QTimer::timeout, peer.get(), [&] {
            // read takes up to 256 KiB, or less when less has arrived.
            taken += peer->read(256 * 1024).size();
        });
        reader.start(50);
        QElapsedTimer clock;
        clock.start();
        // The wait ends early if the link fails, so a failure is reported directly rather than as
        // a timeout.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return clock.elapsed() >= 1000 || !failed.isEmpty();
            },
            5000));
        reader.stop();
        QVERIFY(failed.isEmpty());
        // Some but not all of the file got through: the sender was held back, not finished.
        QVERIFY(taken > 0 && taken < data.size());
        // Now it takes nothing at all.
        QVERIFY(failed.wait(3000));
        // Once reading stops, the failure the test expects is Closed.
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), PeerLink::Failure::Closed);
    }

    void senderFileCutShort_data()
    {
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("cutAfter");
        // Shorter than offered from the start; cut short (to 1 MiB) once the peer has taken 4 MiB.
        QTest::addColumn<bool>("mapped");
        // 10,000 bytes are offered with only 5,000 on disk, and there is no cut (-1).
        QTest::newRow("shorter than offered") << 10000 << -1 << true;
        // 24 MiB are offered and present. Once 4 MiB have been read, the file is shrunk to 1 MiB,
        // behind the point already sent.
        QTest::newRow("cut short while it is sent") << 24 * 1024 * 1024 << 4 * 1024 * 1024 << true;
        QTest::newRow("cut short while it is sent, read in blocks") << 24 * 1024 * 1024 << 4 * 1024 * 1024 << false;
    }

    void senderFileCutShort()
    {
        // The sender fails the link cleanly; it never sends what the file no longer has.
        QFETCH(int, offered);
        QFETCH(int, cutAfter);
        QFETCH(bool, mapped);
        // With no cut the file holds half the offer; otherwise it holds the whole offer until it
        // is resized.
        Sender sender(randomBytes(cutAfter < 0 ? offered / 2 : offered, 5), offered);
        PeerLink &link = sender.link;
        const std::unique_ptr<QTcpSocket> &peer = sender.peer;
        link.setMapFiles(mapped);
        QSignalSpy failed(&link, &PeerLink::failed);
        QSignalSpy finished(&link, &PeerLink::finished);
        QVERIFY(sender.start());
        qint64 taken = 0;
        bool cut = false;
        QTimer reader;
        connect(&reader, &QTimer::timeout, peer.get(), [&] {
            taken += peer->read(1024 * 1024).size();
            if (cutAfter >= 0 && !cut && taken >= cutAfter) {
                // resize returns true on success. While it fails, cut stays false and the resize
                // is tried again on later ticks.
                cut = QFile::resize(sender.path, 1024 * 1024);
            }
        });
        // A 5 ms tick reading up to 1 MiB drains the peer quickly.
        reader.start(5);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        reader.stop();
        // A file shorter than its offer fails as Read and never finishes.
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), PeerLink::Failure::Read);
        QCOMPARE(finished.size(), 0);
        // In the cut rows, the shrink must really have happened. The next check allows 1% over the
        // offer for headers: 24 MiB in 4,096-byte chunks is 6,144 headers of at most 21 bytes,
        // about 129 KB, within the roughly 251 KB that 1% allows.
        QVERIFY(cutAfter < 0 || cut);
        // Headers aside, no more than the whole offer went out.
        QVERIFY(taken + peer->readAll().size() < qint64(offered) * 101 / 100);
    }

    void senderStartsAtTheOffsetAsked()
    {
        QTemporaryDir dir;
        const QByteArray data = randomBytes(6000);
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        PeerLink link;
        SendFileInfo record(QStringLiteral("me"), QStringLiteral("peer"), path, 6000);
        record.sending = true;
        link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QTRY_VERIFY(link.isOpen());
        auto source = std::make_unique<QFile>(path);
        QVERIFY(source->open(QIODevice::ReadOnly));
        link.send(&record, std::move(source));
        QByteArray received;
        // The offer line is gathered and dropped; only what follows START is compared.
        QTRY_VERIFY((received += peer->readAll()).endsWith("\r\n"));
        received.clear();
        // Asking for offset 5,000 of 6,000 yields one 1,000-byte chunk, still numbered 1.
        peer->write("FILE 0 START 5000 0\r\n");
        QTRY_COMPARE((received += peer->readAll()), chunk(1, data.mid(5000)));

        // A start beyond the end is a broken peer.
        PeerLink other;
        // other has no socket; the START line is fed straight into it.
        SendFileInfo second(QStringLiteral("me"), QStringLiteral("peer"), path, 6000);
        second.sending = true;
        QSignalSpy failed(&other, &PeerLink::failed);
        auto again = std::make_unique<QFile>(path);
        QVERIFY(again->open(QIODevice::ReadOnly));
        other.send(&second, std::move(again));
        // Offset 6,001 is one past the file's 6,000 bytes.
        other.feed("FILE 0 START 6001 0\r\n");
        // This is checked at once with no wait, because the failure is signalled inside feed.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), PeerLink::Failure::Protocol);
    }

    void receiverFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("file");
        const QByteArray data = randomBytes(10000);
        // 10,000 bytes as three chunks make 10,054 bytes of stream.
        const QByteArray whole = chunks(data, 4096);
        QTest::newRow("three chunks in one read") << QList<QByteArray>{whole} << data;
        // The second header arrives in two reads, cut inside its number.
        const int cut = 4096 + int(qstrlen("FILE 1 DATA 4096\r\n")) + 7;
        QTest::newRow("header split across reads") << QList<QByteArray>{whole.left(cut), whole.mid(cut)} << data;
        QList<QByteArray> bytes;
        // The first 200 bytes, the 18-byte header and part of chunk 1's data, go one byte per
        // feed. The rest goes in one piece.
        for (int i = 0; i < 200; ++i) {
            bytes << whole.mid(i, 1);
        }
        bytes << whole.mid(200);
        QTest::newRow("byte by byte") << bytes << data;
        // File data that reads like the next header is file data all the same.
        QByteArray tricky = "FILE 2 DATA 4096\r\n" + randomBytes(4096 - 40, 3) + "FILE 2 DATA 4096\r\nFILE 3 DATA";
        // Cut to 4,096 and extended to 4,125, the data goes out as a 4,096-byte chunk and a
        // 29-byte one. Fake headers therefore sit at the start of chunk 1, inside it, and at the
        // start of chunk 2.
        tricky = tricky.left(4096) + "FILE 3 DATA 12\r\nFILE 4 DATA 1";
        QTest::newRow("data that contains a header") << QList<QByteArray>{chunks(tricky, 4096)} << tricky;
        // Ten 1,000-byte chunks show that the receiver does not assume 4,096.
        QTest::newRow("chunks of another size") << QList<QByteArray>{chunks(data, 1000)} << data;
        // Headers in other spellings than ours read the same.
        QByteArray spelled = "FILE 1  DATA 4096\r\n" + data.left(4096) + "FILE 02 DATA 04096\r\n" + data.mid(4096, 4096);
        // The third header has a leading and a trailing space.
        spelled += " FILE 3 DATA 1808 \r\n" + data.mid(8192);
        QTest::newRow("headers spelled otherwise") << QList<QByteArray>{spelled} << data;
    }

    void receiverFraming()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".f.part"));
        // The offer announces file.size(), so the link knows when the last byte is in.
        Receiver receiver(path, file.size());
        QSignalSpy finished(&receiver.link, &PeerLink::finished);
        QSignalSpy failed(&receiver.link, &PeerLink::failed);
        for (const QByteArray &piece : qAsConst(pieces)) {
            // The pieces are fed in turn, as if they were separate socket reads.
            receiver.link.feed(piece);
        }
        // The file is written on a thread of its own: "END" waits for the disk.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(contents(path), file);
    }

    void hostilePeer_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<PeerLink::Failure>("failure");
        QTest::addColumn<int>("kept");
        const QByteArray data = randomBytes(10000);
        // Chunk 2 carries 8,000 bytes, taking the total to 12,096 of the 10,000 announced. Only
        // chunk 1 may stay.
        QTest::newRow("more bytes than announced") << chunk(1, data.left(4096)) + chunk(2, randomBytes(8000)) << PeerLink::Failure::Protocol << 4096;
        QTest::newRow("negative length") << chunk(1, data.left(4096)) + "FILE 2 DATA -5\r\n" << PeerLink::Failure::Protocol << 4096;
        QTest::newRow("zero length") << QByteArray("FILE 1 DATA 0\r\n") << PeerLink::Failure::Protocol << 0;
        // A length of 70,000 for one chunk is refused before any data.
        QTest::newRow("length beyond the chunk cap") << QByteArray("FILE 1 DATA 70000\r\n") << PeerLink::Failure::Protocol << 0;
        // Twenty nines exceed the range of a 64-bit integer and must be refused.
        QTest::newRow("length of twenty digits") << QByteArray("FILE 1 DATA 99999999999999999999\r\n") << PeerLink::Failure::Protocol << 0;
        // 10^19 + 1 is beyond qint64's largest value.
        QTest::newRow("chunk number of twenty digits") << QByteArray("FILE 10000000000000000001 DATA 4096\r\n") << PeerLink::Failure::Protocol << 0;
        // A trailing non-digit makes the whole length invalid.
        QTest::newRow("length that is no number") << QByteArray("FILE 1 DATA 4096x\r\n") << PeerLink::Failure::Protocol << 0;
        // Chunk 3 straight after chunk 1 fails: numbers must go up by one.
        QTest::newRow("chunk out of order") << chunk(1, data.left(4096)) + chunk(3, data.mid(4096, 4096)) << PeerLink::Failure::Protocol << 4096;
        QTest::newRow("a stray line between chunks") << chunk(1, data.left(4096)) + "HELLO\r\n" << PeerLink::Failure::Protocol << 4096;
        // END after 4,096 of 10,000 bytes is its own failure, EndedEarly.
        QTest::newRow("END before the file is complete") << chunk(1, data.left(4096)) + "FILE 1 END N 0\r\n" << PeerLink::Failure::EndedEarly << 4096;
        // 3,000 bytes with no line end already fail, before any line is complete.
        QTest::newRow("an endless line") << QByteArray(3000, 'F') << PeerLink::Failure::Protocol << 0;
    }

    void hostilePeer()
    {
        // Each ends the link with a clear reason; the file holds only whole chunks that were due.
        QFETCH(QByteArray, stream);
        QFETCH(PeerLink::Failure, failure);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".f.part"));
        Receiver receiver(path, 10000);
        QSignalSpy finished(&receiver.link, &PeerLink::finished);
        QSignalSpy failed(&receiver.link, &PeerLink::failed);
        // The whole stream goes in one feed, and the failure is checked at once.
        receiver.link.feed(stream);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), failure);
        // hasEnded is true after the failure.
        QVERIFY(receiver.link.hasEnded());
        // The size must not exceed kept, so a refused chunk or a partial one never reaches the
        // file.
        QVERIFY(QFile(path).size() <= kept);
        // Nothing more is taken once the link has ended.
        receiver.link.feed(chunk(2, randomBytes(100)));
        QCOMPARE(failed.size(), 1);
    }

    void senderNamesAnotherSize()
    {
        QTemporaryDir dir;
        // The record expects 100 bytes.
        SendFileInfo record(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f"), 100);
        PeerLink link;
        QSignalSpy failed(&link, &PeerLink::failed);
        auto part = std::make_unique<QFile>(dir.filePath(QStringLiteral("p")));
        QVERIFY(part->open(QIODevice::WriteOnly | QIODevice::Append));
        link.receive(&record, std::move(part));
        // The offer names 4,000,000,000 bytes, not the 100 the record holds, and is refused as
        // Protocol.
        link.feed("FILE 0 INFO FILENAME 4000000000 CHAT 0\r\n");
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), PeerLink::Failure::Protocol);
    }

    void stopMidChunkKeepsWholeChunks()
    {
        // The peer goes away in the middle of the second chunk: the first stays for a later attempt.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".f.part"));
        const QByteArray data = randomBytes(10000);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        SendFileInfo record(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f.bin"), 10000);
        PeerLink link;
        QSignalSpy failed(&link, &PeerLink::failed);
        // Here the receiving side opens the connection, and the test's socket plays the sender.
        link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QTRY_VERIFY(link.isOpen());
        auto part = std::make_unique<QFile>(path);
        QVERIFY(part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        link.receive(&record, std::move(part));
        // The peer sends INFO, all of chunk 1, then 1,000 bytes of chunk 2: its 18-byte header and
        // 982 of its 4,096 data bytes.
        peer->write("FILE 0 INFO FILENAME 10000 CHAT 0\r\n" + chunk(1, data.left(4096)) + chunk(2, data.mid(4096, 4096)).left(1000));
        peer->flush();
        // Waits until something has reached the part file or the peer's socket has sent
        // everything, so the disconnect comes after the bytes are out.
        QTRY_VERIFY(QFile(path).size() > 0 || peer->bytesToWrite() == 0);
        peer->disconnectFromHost();
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().value<PeerLink::Failure>(), PeerLink::Failure::Closed);
        // Only chunk 1 is kept; the 982 bytes of chunk 2 are dropped.
        QCOMPARE(contents(path), data.left(4096));
    }

    void resumeAppendsToThePartialFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".f.part"));
        const QByteArray data = randomBytes(10000);
        // 5,000 bytes are already on disk, while the offer still names the full 10,000.
        Receiver receiver(path, 10000, data.left(5000));
        QSignalSpy finished(&receiver.link, &PeerLink::finished);
        // The remaining 5,000 bytes go as chunks of 4,096 and 904, numbered from 1 again.
        receiver.link.feed(chunks(data.mid(5000), 4096));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(contents(path), data);
    }

    void twoLinksOverASocket()
    {
        // A sender and a receiver link talk to each other end to end.
        QTemporaryDir dir;
        const QByteArray data = randomBytes(300000, 11);
        const QString source = dir.filePath(QStringLiteral("src.bin"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        PeerLink sender;
        PeerLink receiver;
        // 300,000 bytes make 74 chunks: 73 of 4,096 and one of 992.
        SendFileInfo out(QStringLiteral("a"), QStringLiteral("b"), source, quint32(data.size()));
        out.sending = true;
        out.fileId = QStringLiteral("1:2:3");
        // The receiving record names the file without its directory and shares the sender's id.
        SendFileInfo in(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("src.bin"), quint32(data.size()));
        in.fileId = out.fileId;
        QSignalSpy accept(&sender, &PeerLink::acceptReceived);
        QSignalSpy senderDone(&sender, &PeerLink::finished);
        QSignalSpy receiverDone(&receiver, &PeerLink::finished);
        // When the sender's connection arrives, the receiver adopts the socket and is set to
        // receive into .part.
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            receiver.attach(server.nextPendingConnection());
            auto part = std::make_unique<QFile>(dir.filePath(QStringLiteral(".part")));
            part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
            receiver.receive(&in, std::move(part));
        });
        sender.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
        // send is called only after acceptReceived, which carries the shared file id.
        QVERIFY(accept.wait());
        QCOMPARE(accept.first().first().toString(), QStringLiteral("1:2:3"));
        auto input = std::make_unique<QFile>(source);
        QVERIFY(input->open(QIODevice::ReadOnly));
        sender.send(&out, std::move(input));
        QTRY_COMPARE(senderDone.size(), 1);
        // This is checked without waiting: once the sender has finished, the receiver must have
        // finished too.
        QCOMPARE(receiverDone.size(), 1);
        // The part file holds exactly the source bytes.
        QCOMPARE(contents(dir.filePath(QStringLiteral(".part"))), data);
    }
};

QTEST_GUILESS_MAIN(PeerLinkTest)
#include "peerlinktest.moc"
