// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "linechannel.h"
#include "commandline.h"
#include "scriptedserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
// Turns a close reason into its enumerator name through Qt's meta-object data, so expected events
// can be written as "closed:ProtocolError" and so on; a value with no name gives an empty string.
QString reasonName(LineChannel::CloseReason reason)
{
    return QString::fromLatin1(QMetaEnum::fromType<LineChannel::CloseReason>().valueToKey(int(reason)));
}
}

//! Writes down what a channel delivers: fields joined with "|" (and "|" payload) for a frame,
//! "B:size:first bytes" for a raw block, "closed:Reason" at the end. A line "BLOCK n" asks for
//! a raw block of n bytes ("refused" when the channel says no), "CAP n" lowers the line cap.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Only a raw pointer to the channel is kept. It is used only inside onFrame, which runs while
    // the channel is emitting, so a handler that deletes the channel does not leave the recorder
    // touching it later.
    explicit Recorder(LineChannel *channel)
        : m_pChannel(channel)
    {
        connect(channel, &LineChannel::frameReceived, this, &Recorder::onFrame);
        connect(channel, &LineChannel::blockReceived, this, [this](const QByteArray &bytes) {
            // Only the size and the first 8 bytes are written down, so a 4096-byte block of 'z'
            // records as "B:4096:zzzzzzzz" and an empty block as "B:0:".
            events << QStringLiteral("B:%1:%2").arg(bytes.size()).arg(QString::fromUtf8(bytes.left(8)));
        });
        connect(channel, &LineChannel::closed, this, [this](LineChannel::CloseReason reason) {
            events << QStringLiteral("closed:") + reasonName(reason);
        });
    }

    QStringList events;
    // depth goes up on entry to onFrame and down on exit, and maxDepth keeps the highest value
    // seen. A maxDepth of 1 therefore shows that no frame was delivered while another frame's
    // handler was still running.
    int depth = 0;
    int maxDepth = 0;
    //! Runs after a frame is written down.
    std::function<void(const QStringList &fields)> hook;

private:
    // The payload is added after a "|" even when it is empty. This keeps "CONF 3 0" with no
    // payload bytes ("CONF|3|0|") apart from a line with no payload at all.
    void onFrame(const LineFramer::Frame &frame)
    {
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        QString event = frame.fields.join(QLatin1Char('|'));
        if (frame.hasPayload) {
            event += QLatin1Char('|') + QString::fromUtf8(frame.payload);
        }
        events << event;
        const QString word = CommandLine::field(frame.fields, 0);
        // A missing count becomes -1. When expectBlock says no, "refused" is written down; the
        // "raw block over the cap" row then expects the block's bytes to arrive as an ordinary
        // line.
        if (word == QLatin1String("BLOCK") && !m_pChannel->expectBlock(CommandLine::intField(frame.fields, 1, -1))) {
            events << QStringLiteral("refused");
        } else if (word == QLatin1String("CAP")) {
            // The cap changes in the middle of a read. In the "cap lowered by a handler" row,
            // "short" (5 bytes) still passes the new cap of 8, while "longer line" (11 bytes) ends
            // the connection.
            m_pChannel->setMaxLineLength(CommandLine::intField(frame.fields, 1));
        }
        // The hook runs after the event is written down and after BLOCK and CAP are handled. A
        // hook that closes, reconnects or deletes the channel therefore runs only once the
        // recorder has finished using m_pChannel.
        if (hook) {
            hook(frame.fields);
        }
        --depth;
    }

    LineChannel *m_pChannel;
};

class LineChannelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data();
    void framing();
    void nestedReadReturnsAtOnce();
    void handlerEndsTheConnection_data();
    void handlerEndsTheConnection();
    void deletedWhenTheConnectionEnds_data();
    void deletedWhenTheConnectionEnds();
    void shortWritesKeepTheRest();
    void bulkWritesWaitForRoom();
    void outputCap();
    void closing_data();
    void closing();
    void afterWriteOutlivesTheChannel();
    void startsAfterANegotiation();
    void idleCountsCompleteFrames();
    void blockSinkSeesEachBlockOnce();
    void pausedReadingHoldsTheRest();
    void takenSocketKeepsWhatWasNotRead();

private:
    //! A channel connected to server, both ends ready.
    bool connectTo(LineChannel &channel, ScriptedServer &server);
};

// Two waits are needed: one for the channel's connected signal, then one until the server counts a
// connection beyond `before` and has a client. Without the second wait, server.send could go to no
// peer. Comparing with `before` keeps an older connection from satisfying a second call.
bool LineChannelTest::connectTo(LineChannel &channel, ScriptedServer &server)
{
    QSignalSpy connected(&channel, &LineChannel::connected);
    const int before = server.connections();
    if (!channel.connectToHost(QStringLiteral("127.0.0.1"), server.port()) || !connected.wait(5000)) {
        return false;
    }
    return QTest::qWaitFor([&] {
        return server.connections() > before && server.client();
    });
}

// Every row runs twice: fed straight into the channel, and through a socket with each chunk
// arriving in a read of its own.
void LineChannelTest::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("maxLine");
    QTest::addColumn<int>("maxPayload");
    QTest::addColumn<QStringList>("events");

    // The default caps from CommandLine. Rows that go past them add a little to the cap, as in
    // line + 8.
    const int line = CommandLine::MaxLineLength;
    const int payload = CommandLine::MaxPayloadLength;
    const QString protocolError = QStringLiteral("closed:ProtocolError");
    // Split 1000/3000/96 across three chunks in the "raw block in pieces" row.
    const QByteArray block(4096, 'z');
    // Rows are kept in a table and then doubled below, so each case is written only once.
    struct Row {
        const char *name;
        QList<QByteArray> chunks;
        int maxLine;
        int maxPayload;
        QStringList events;
    };
    // CONF and CTOC take their last field as a byte count for the payload that follows. "payload
    // counts bytes" uses N 6 because the two Hangul characters are six bytes in UTF-8. "line at
    // the cap" shows that CRLF is not counted against the cap of 16. In "CR past the cap", the CR
    // with no LF after it is kept as part of the line, which makes 17 bytes. "empty line" yields
    // an empty field list, which is recorded as an empty string.
    const QList<Row> rows{
        {"two lines in one read", {"LSIN 0 a\r\nGLST 1 x\r\n"}, line, payload, {QStringLiteral("LSIN|0|a"), QStringLiteral("GLST|1|x")}},
        {"split in the command word", {"LS", "IN 0 a\r\nGLST 1\r\n"}, line, payload, {QStringLiteral("LSIN|0|a"), QStringLiteral("GLST|1")}},
        {"CR at the end", {"LSIN 0 a\r", "\nX 1\r\n"}, line, payload, {QStringLiteral("LSIN|0|a"), QStringLiteral("X|1")}},
        {"lone CR inside", {"A\rB 0\r\n"}, line, payload, {QStringLiteral("A\rB|0")}},
        {"double blanks", {"A  0   b \r\n"}, line, payload, {QStringLiteral("A|0|b")}},
        {"empty line", {"\r\nA 0\r\n"}, line, payload, {QString(), QStringLiteral("A|0")}},
        {"payload in pieces",
         {"CTOC 0 a@b N 10\r\nINVT ", "abc", "de", "X 1\r\n"},
         line,
         payload,
         {QStringLiteral("CTOC|0|a@b|N|10|INVT abcde"), QStringLiteral("X|1")}},
        {"empty payload", {"CONF 3 0\r\nX 1\r\n"}, line, payload, {QStringLiteral("CONF|3|0|"), QStringLiteral("X|1")}},
        {"payload counts bytes",
         {QByteArray("CTOC 0 a N 6\r\n") + QString::fromUtf8("가나").toUtf8()},
         line,
         payload,
         {QString::fromUtf8("CTOC|0|a|N|6|가나")}},
        {"line at the cap", {QByteArray(16, 'x'), "\r", "\n"}, 16, payload, {QString(16, QLatin1Char('x'))}},
        {"CR past the cap without LF", {QByteArray(16, 'x'), "\r", "x"}, 16, payload, {protocolError}},
        {"over-long line", {"A 0 " + QByteArray(line + 8, 'x')}, line, payload, {protocolError}},
        {"line before the over-long one", {"A 0\r\n" + QByteArray(line + 8, 'x') + "\r\nB 1\r\n"}, line, payload, {QStringLiteral("A|0"), protocolError}},
        {"cap lowered by a handler",
         {"CAP 8\r\nshort\r\nlonger line\r\nX 1\r\n"},
         line,
         payload,
         {QStringLiteral("CAP|8"), QStringLiteral("short"), protocolError}},
        {"payload at the cap", {"CTOC 0 a 4\r\nhellX 1\r\n"}, line, 4, {QStringLiteral("CTOC|0|a|4|hell"), QStringLiteral("X|1")}},
        {"payload over the cap", {"CTOC 0 a 5\r\nhello"}, line, 4, {protocolError}},
        {"negative length", {"CTOC 0 a N -5\r\nxx"}, line, payload, {protocolError}},
        {"length over 1 MiB", {"CTOC 0 a N 1048577\r\n"}, line, payload, {protocolError}},
        {"length not a number", {"CONF 0 x\r\n"}, line, payload, {protocolError}},
        {"length missing", {"CONF\r\nA 0\r\n"}, line, payload, {protocolError}},
        {"raw block between lines",
         {"BLOCK 5\r\na\r\nbcX 1\r\n"},
         line,
         payload,
         {QStringLiteral("BLOCK|5"), QStringLiteral("B:5:a\r\nbc"), QStringLiteral("X|1")}},
        {"raw block in pieces",
         {"BLOCK 4096\r\n" + block.left(1000), block.mid(1000, 3000), block.mid(4000) + "X 1\r\n"},
         line,
         payload,
         {QStringLiteral("BLOCK|4096"), QStringLiteral("B:4096:zzzzzzzz"), QStringLiteral("X|1")}},
        {"empty raw block", {"BLOCK 0\r\nX 1\r\n"}, line, payload, {QStringLiteral("BLOCK|0"), QStringLiteral("B:0:"), QStringLiteral("X|1")}},
        {"raw block over the cap", {"BLOCK 5\r\nhello\r\n"}, line, 4, {QStringLiteral("BLOCK|5"), QStringLiteral("refused"), QStringLiteral("hello")}},
    };
    for (const Row &row : rows) {
        for (const bool socket : {false, true}) {
            // The tag ends in "socket" or "fed", and framing() reads that suffix to choose the
            // path.
            QTest::addRow("%s, %s", row.name, socket ? "socket" : "fed") << row.chunks << row.maxLine << row.maxPayload << row.events;
        }
    }
}

void LineChannelTest::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, maxLine);
    QFETCH(int, maxPayload);
    QFETCH(QStringList, events);
    // The data tag is the only place the path is stored, since the rows themselves hold no such
    // column.
    const bool viaSocket = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("socket"));

    ScriptedServer server;
    LineChannel channel;
    // Only these words carry a payload. Other words, such as BLOCK or CAP, are handled by the
    // Recorder.
    channel.setPayloadCommands({QStringLiteral("CONF"), QStringLiteral("CTOC")});
    channel.setMaxLineLength(maxLine);
    channel.setMaxPayloadLength(maxPayload);
    Recorder recorder(&channel);
    if (viaSocket) {
        QVERIFY(connectTo(channel, server));
    }
    // Rows whose last expected event is a close are treated apart below.
    const bool closes = events.last().startsWith(QLatin1String("closed:"));
    qint64 total = 0;
    for (const QByteArray &chunk : chunks) {
        total += chunk.size();
        if (!viaSocket) {
            channel.feed(chunk);
            continue;
        }
        server.send(chunk);
        // Waiting until the received count reaches the running total makes each chunk arrive in a
        // read of its own. The wait is skipped for rows that end in a close, where the count may
        // never reach the total.
        if (!closes) {
            QTRY_COMPARE(channel.bytesReceived(), total);
        }
    }
    // QTRY is needed for socket delivery, which is asynchronous; feeding delivers at once.
    QTRY_COMPARE(recorder.events, events);
    if (closes) {
        QVERIFY(!channel.isOpen());
    } else {
        // bytesReceived also counts fed bytes, as the fed rows require here.
        QCOMPARE(channel.bytesReceived(), total);
        QCOMPARE(channel.isOpen(), viaSocket);
    }
}

void LineChannelTest::nestedReadReturnsAtOnce()
{
    ScriptedServer server;
    // The server answers GOON with two more lines, so data arrives while the SPIN handler is still
    // running.
    server.onLine = [&server](const QString &line) {
        if (line == QLatin1String("GOON")) {
            server.send("BBBB 1\r\nCCCC 2\r\n");
        }
    };
    LineChannel channel;
    Recorder recorder(&channel);
    QVERIFY(connectTo(channel, server));
    QStringList seenInside;
    recorder.hook = [&](const QStringList &fields) {
        if (fields.first() != QLatin1String("SPIN")) {
            return;
        }
        // A modal dialog in a handler: the event loop runs while more lines arrive.
        channel.write("GOON\r\n");
        // readAvailable is called only once bytes really wait, so the explicit read has something
        // it could deliver.
        QVERIFY(QTest::qWaitFor([&] {
            return channel.socket()->bytesAvailable() > 0;
        }));
        channel.readAvailable();
        // A nested event loop of 50 ms stands in for a modal dialog, and readyRead may fire inside
        // it.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        seenInside = recorder.events;
    };
    server.send("SPIN 0\r\n");
    QTRY_COMPARE(recorder.events.size(), 3);
    // Only SPIN is seen from inside the handler. Neither the explicit read nor the nested loop
    // delivered BBBB or CCCC before the handler returned.
    QCOMPARE(seenInside, QStringList{QStringLiteral("SPIN|0")});
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("SPIN|0"), QStringLiteral("BBBB|1"), QStringLiteral("CCCC|2")}));
    // The two later lines come after SPIN's handler has ended, never inside it.
    QCOMPARE(recorder.maxDepth, 1);
}

// A handler that ends the connection stops the loop: nothing after its line is delivered,
// and a connection that replaces the old one starts with its own bytes only.
void LineChannelTest::handlerEndsTheConnection_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("closedSignals");
    // The closedSignals column: a plain close reports Local once; a silent close, a reconnect and
    // a deletion emit closed() zero times.
    QTest::newRow("close") << QStringLiteral("close") << QStringList{QStringLiteral("A|0"), QStringLiteral("STOP|1"), QStringLiteral("closed:Local")} << 1;
    QTest::newRow("silent close") << QStringLiteral("silent") << QStringList{QStringLiteral("A|0"), QStringLiteral("STOP|1")} << 0;
    // After a reconnect, "B 2" from the old connection is not delivered; only NEW from the new
    // connection is.
    QTest::newRow("reconnect") << QStringLiteral("reconnect") << QStringList{QStringLiteral("A|0"), QStringLiteral("STOP|1"), QStringLiteral("NEW|0")} << 0;
    QTest::newRow("channel deleted") << QStringLiteral("delete") << QStringList{QStringLiteral("A|0"), QStringLiteral("STOP|1")} << 0;
}

void LineChannelTest::handlerEndsTheConnection()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);
    QFETCH(int, closedSignals);

    ScriptedServer server;
    // QPointer lets the end of the test tell whether the hook deleted the channel.
    QPointer<LineChannel> channel = new LineChannel;
    Recorder recorder(channel);
    QSignalSpy closed(channel.data(), &LineChannel::closed);
    QVERIFY(connectTo(*channel, server));
    recorder.hook = [&](const QStringList &fields) {
        if (fields.first() != QLatin1String("STOP")) {
            return;
        }
        if (action == QLatin1String("close")) {
            channel->close();
        } else if (action == QLatin1String("silent")) {
            channel->close(LineChannel::CloseMode::Now, true);
        } else if (action == QLatin1String("reconnect")) {
            QVERIFY(channel->connectToHost(QStringLiteral("127.0.0.1"), server.port()));
        } else {
            delete channel;
        }
    };
    // "B 2" arrives in the same send as STOP. It would be delivered in the same read unless the
    // channel stops once the handler ends the connection.
    server.send("A 0\r\nSTOP 1\r\nB 2\r\n");
    if (action == QLatin1String("reconnect")) {
        // Waiting for the second connection makes sure NEW goes to the socket that replaced the
        // old one.
        QTRY_VERIFY(server.connections() == 2 && server.client());
        server.send("NEW 0\r\n");
    }
    QTRY_COMPARE(recorder.events, events);
    // The extra wait makes sure nothing is delivered late after the expected events.
    QTest::qWait(50);
    QCOMPARE(recorder.events, events);
    if (channel) {
        QCOMPARE(closed.size(), closedSignals);
        QCOMPARE(channel->isOpen(), action == QLatin1String("reconnect"));
        delete channel;
    }
}

// An owner that deletes its channel as soon as it hears of the end, from within the socket's signal.
void LineChannelTest::deletedWhenTheConnectionEnds_data()
{
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("peer closes") << QByteArray();
    QTest::newRow("bad line") << QByteArray("CTOC 0 x\r\n");
}

void LineChannelTest::deletedWhenTheConnectionEnds()
{
    QFETCH(QByteArray, last);
    ScriptedServer server;
    QPointer<LineChannel> channel = new LineChannel;
    channel->setPayloadCommands({QStringLiteral("CTOC")});
    QVERIFY(connectTo(*channel, server));
    QObject::connect(channel.data(), &LineChannel::closed, this, [&channel] {
        delete channel;
    });
    if (last.isEmpty()) {
        server.closeClient();
    } else {
        server.send(last);
    }
    QTRY_VERIFY(!channel);
    // The event loop keeps running briefly after the deletion, so events still pending from the
    // ended socket are processed within this test.
    QTest::qWait(20);
}

void LineChannelTest::shortWritesKeepTheRest()
{
    ScriptedServer server;
    LineChannel channel;
    QVERIFY(connectTo(channel, server));
    server.setPaused(true);
    QSignalSpy written(&channel, &LineChannel::textWritten);

    // Far more than the kernel buffers take while the peer does not read.
    constexpr int Lines = 256;
    QByteArray expected;
    for (int i = 0; i < Lines; ++i) {
        // Each line is "DATA nnnn " (10 bytes), then 65520 letters and CRLF, 65532 bytes in all.
        // arg(i, 4, 10, '0') pads the number, so 7 becomes "0007". The 256 lines come to about 16
        // MiB.
        const QString text =
            QStringLiteral("DATA %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(64 * 1024 - 16, QLatin1Char('a' + i % 26)) + QStringLiteral("\r\n");
        QVERIFY(channel.writeText(text));
        expected += text.toUtf8();
    }
    // Even though writeText accepted every line, textWritten comes only from the event loop.
    QCOMPARE(written.size(), 0); // nothing is written before the event loop runs
    QTRY_VERIFY(written.size() > 0);
    // With the peer paused, only some lines are reported as fully written, and the rest stay
    // queued.
    QVERIFY(written.size() < Lines);
    QVERIFY(channel.pendingWriteBytes() > 0);
    QVERIFY(channel.bytesWritten() < expected.size());
    QVERIFY(channel.isOpen());

    server.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), expected.size(), 20000);
    QVERIFY(server.received() == expected);
    QTRY_COMPARE(written.size(), Lines);
    QCOMPARE(channel.pendingWriteBytes(), 0);
    QCOMPARE(channel.bytesWritten(), qint64(expected.size()));
    // textWritten carries each line's text, in the order the lines were queued.
    for (int i = 0; i < Lines; ++i) {
        QVERIFY(written.at(i).at(0).toString().startsWith(QStringLiteral("DATA %1 ").arg(i, 4, 10, QLatin1Char('0'))));
    }
}

void LineChannelTest::bulkWritesWaitForRoom()
{
    // A bulk writer keeps what the kernel does not take and goes on when written() says there is
    // room; it never overtakes text queued before it, and nothing is copied into a queue.
    ScriptedServer server;
    LineChannel channel;
    QVERIFY(connectTo(channel, server));
    server.setPaused(true);
    QVERIFY(channel.writeText(QStringLiteral("HELLO\r\n")));
    // Each byte depends on both its index and its 4096-byte page. Chunks that are reordered or
    // repeated would then change what the server receives.
    QByteArray data(32 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i) {
        data[i] = char(i * 7 + i / 4096);
    }
    // writeBulk returns how many bytes it took. It returns 0 here because "HELLO\r\n" still waits
    // ahead of it.
    QCOMPARE(channel.writeBulk(data.constData(), data.size()), 0); // the text waits in the socket
    qint64 sent = 0;
    int waits = 0;
    QSignalSpy written(&channel, &LineChannel::written);
    // Each written() signal tries to send the rest from offset `sent`. The bulk writer keeps
    // nothing of its own.
    connect(&channel, &LineChannel::written, this, [&] {
        const qint64 n = channel.writeBulk(data.constData() + sent, data.size() - sent);
        QVERIFY(n >= 0);
        sent += n;
    });
    QTRY_VERIFY(written.size() > 0);
    QTest::qWait(50);
    QVERIFY(sent < data.size()); // the peer reads nothing: the kernel is full
    // Bulk bytes that were not taken are not queued in the channel, so nothing is pending while
    // the kernel is full.
    QCOMPARE(channel.pendingWriteBytes(), 0);
    waits = written.size();
    server.setPaused(false);
    // The extra 7 bytes are "HELLO\r\n", which arrives before the bulk data.
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), data.size() + 7, 20000);
    QVERIFY(server.received() == "HELLO\r\n" + data);
    QCOMPARE(sent, qint64(data.size()));
    QVERIFY(written.size() > waits);
    QCOMPARE(channel.bytesWritten(), qint64(data.size() + 7));
    channel.close();
    // After close, writeBulk returns -1 rather than 0.
    QCOMPARE(channel.writeBulk(data.constData(), 1), -1);
}

void LineChannelTest::outputCap()
{
    ScriptedServer server;
    LineChannel channel;
    channel.setGoodbye(QStringLiteral("LOUT\r\n"));
    QVERIFY(connectTo(channel, server));
    server.setPaused(true);
    QSignalSpy closed(&channel, &LineChannel::closed);
    // A cap of 1 MiB against lines of 16 KiB. The loop allows up to 4096 lines (64 MiB), far past
    // the cap.
    constexpr qint64 Cap = 1024 * 1024;
    channel.setMaxOutputBytes(Cap);
    const QByteArray line = QByteArray(16 * 1024 - 2, 'x') + "\r\n";
    int accepted = 0;
    // The peer reads nothing: once what waits passes the cap, the connection is dropped.
    while (accepted < 4096 && channel.write(line)) {
        ++accepted;
        if (accepted % 16 == 0) {
            // Waiting every 16 lines (256 KiB) lets the socket pass data to the kernel, so the cap
            // is reached by what still waits rather than by everything written.
            QTest::qWait(1); // let the socket hand what it can to the kernel
        }
    }
    QVERIFY(accepted < 4096);
    // More than 1 MiB was accepted before the drop, so at least 65 lines got through.
    QVERIFY(accepted * line.size() > Cap);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().value<LineChannel::CloseReason>(), LineChannel::CloseReason::OutputOverflow);
    QVERIFY(!channel.isOpen());
    QVERIFY(!channel.write(line));
    // Once the connection is dropped, nothing waiting to be written is kept.
    QCOMPARE(channel.pendingWriteBytes(), 0);
    server.setPaused(false);
    QTest::qWait(100);
    QVERIFY(!server.received().endsWith("LOUT\r\n")); // aborted: no goodbye to a peer that does not read
}

// How a connection ends: who is told, and what the peer gets last.
void LineChannelTest::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // empty: no closed() signal
    QTest::addColumn<QByteArray>("peerGets");

    // peerGets: a close with Now still sends the queued "A 1" and then the goodbye. An abort sends
    // neither. A bad line from the peer gets only the goodbye.
    QTest::newRow("close now") << QStringLiteral("now") << QStringLiteral("Local") << QByteArray("A 1\r\nLOUT\r\n");
    QTest::newRow("close silently") << QStringLiteral("silent") << QString() << QByteArray("A 1\r\nLOUT\r\n");
    QTest::newRow("close after write") << QStringLiteral("after") << QStringLiteral("Local") << QByteArray("A 1\r\nLOUT\r\n");
    QTest::newRow("abort") << QStringLiteral("abort") << QStringLiteral("Local") << QByteArray();
    QTest::newRow("peer closes") << QStringLiteral("peer") << QStringLiteral("RemoteClosed") << QByteArray();
    QTest::newRow("bad line") << QStringLiteral("bad") << QStringLiteral("ProtocolError") << QByteArray("LOUT\r\n");
    QTest::newRow("nobody listens") << QStringLiteral("refused") << QStringLiteral("SocketError") << QByteArray();
}

void LineChannelTest::closing()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QFETCH(QByteArray, peerGets);

    ScriptedServer server;
    LineChannel channel;
    channel.setGoodbye(QStringLiteral("LOUT\r\n"));
    channel.setPayloadCommands({QStringLiteral("CTOC")});
    QSignalSpy closed(&channel, &LineChannel::closed);
    if (how == QLatin1String("refused")) {
        // Listening on port 0 and then closing gives a local port where nothing listens, so the
        // connection is refused.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
        const quint16 port = gone.serverPort();
        gone.close();
        channel.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(closed.wait());
    } else {
        QVERIFY(connectTo(channel, server));
        if (how == QLatin1String("peer")) {
            server.closeClient();
            QVERIFY(closed.wait());
        } else if (how == QLatin1String("bad")) {
            server.send("CTOC 0 x\r\n");
            QVERIFY(closed.wait());
        } else {
            channel.write("A 1\r\n");
            // "now" and "silent" both use CloseMode::Now; they differ only in the quiet flag.
            const LineChannel::CloseMode mode = how == QLatin1String("abort") ? LineChannel::CloseMode::Abort
                : how == QLatin1String("after")                               ? LineChannel::CloseMode::AfterWrite
                                                                              : LineChannel::CloseMode::Now;
            channel.close(mode, how == QLatin1String("silent"));
        }
    }
    // Both flags are false straight after close, even in AfterWrite mode while bytes are still on
    // their way.
    QVERIFY(!channel.isOpen());
    QVERIFY(!channel.isActive());
    QCOMPARE(closed.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty()) {
        QCOMPARE(reasonName(closed.first().first().value<LineChannel::CloseReason>()), reason);
    }
    // QTRY, because the peer may get the last bytes after close() returns.
    QTRY_COMPARE(server.received(), peerGets);
    // Told once only: later closes of the ended connection say nothing.
    channel.close();
    channel.close(LineChannel::CloseMode::Abort);
    QCOMPARE(closed.size(), reason.isEmpty() ? 0 : 1);
    QVERIFY(!channel.write("B 2\r\n"));
}

void LineChannelTest::afterWriteOutlivesTheChannel()
{
    ScriptedServer server;
    auto *channel = new LineChannel;
    QVERIFY(connectTo(*channel, server));
    server.setPaused(true);
    QByteArray expected;
    // 64 lines of about 64 KiB with the peer paused, so most bytes are still waiting when the
    // channel is deleted.
    for (int i = 0; i < 64; ++i) {
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(64 * 1024, 'q') + "\r\n";
        QVERIFY(channel->write(line));
        expected += line;
    }
    channel->close(LineChannel::CloseMode::AfterWrite);
    delete channel;
    server.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), expected.size(), 20000);
    QVERIFY(server.received() == expected);
}

// A socket that first carries somebody else's exchange (a proxy negotiation): the channel only
// watches it until start(), then reads what already waits without another readyRead.
void LineChannelTest::startsAfterANegotiation()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    auto *socket = new QTcpSocket;
    LineChannel channel;
    Recorder recorder(&channel);
    QSignalSpy connected(&channel, &LineChannel::connected);
    // Start::Later attaches the socket before it connects. The channel only watches until start().
    channel.attach(socket, LineChannel::Start::Later);
    socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(listener.waitForNewConnection(5000));
    QTcpSocket *peer = listener.nextPendingConnection();
    QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
    // The length is given as 10 because the literal holds a zero byte. That is 2 negotiation bytes
    // plus "HELO 0\r\n".
    peer->write(QByteArray("\x05\x00HELO 0\r\n", 10));
    peer->flush();
    QTRY_COMPARE(socket->bytesAvailable(), qint64(10));
    QVERIFY(!channel.isOpen());
    // Before start() the channel is not open and refuses to write.
    QVERIFY(!channel.write("NO 0\r\n"));
    // The test reads the two negotiation bytes itself, which leaves the 8 line bytes waiting in
    // the socket.
    QCOMPARE(socket->read(2), QByteArray("\x05\x00", 2)); // the negotiation's answer
    QTest::qWait(20);
    QVERIFY(recorder.events.isEmpty());

    // start() has to deliver HELO from bytes that are already waiting, since no new readyRead will
    // come.
    channel.start();
    QVERIFY(channel.isOpen());
    QVERIFY(channel.write("AAAA 0\r\n"));
    QTRY_COMPARE(recorder.events, QStringList{QStringLiteral("HELO|0")});
    QByteArray atPeer;
    // The result of readAll is gathered across retries, because the line may arrive in several
    // reads.
    QTRY_VERIFY((atPeer += peer->readAll()) == "AAAA 0\r\n");
    // A channel started this way does not emit connected. The socket is now parented to the
    // channel.
    QCOMPARE(connected.size(), 0);
    QCOMPARE(socket->parent(), &channel);
}

// Bytes that never make a complete line do not keep a connection alive.
void LineChannelTest::idleCountsCompleteFrames()
{
    // 300 ms idle against a single "x" every 50 ms, which never completes a line.
    constexpr int IdleMs = 300;
    ScriptedServer server;
    LineChannel channel;
    Recorder recorder(&channel);
    QElapsedTimer sinceFrame;
    recorder.hook = [&](const QStringList &) {
        sinceFrame.start();
    };
    QSignalSpy closed(&channel, &LineChannel::closed);
    QVERIFY(connectTo(channel, server));
    // The idle timeout is set only once connected, and is measured from complete frames.
    channel.setIdleTimeout(IdleMs);
    server.send("A 0\r\n");
    QTimer dribble;
    QObject::connect(&dribble, &QTimer::timeout, &server, [&server] {
        server.send("x");
    });
    dribble.start(IdleMs / 6);
    // The close must come within 10 × IdleMs, and at least IdleMs after the last frame "A 0".
    QVERIFY(closed.wait(10 * IdleMs));
    QVERIFY(sinceFrame.isValid());
    QVERIFY(sinceFrame.elapsed() >= IdleMs);
    QCOMPARE(closed.first().first().value<LineChannel::CloseReason>(), LineChannel::CloseReason::IdleTimeout);
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("A|0"), QStringLiteral("closed:IdleTimeout")}));
}

// A sink takes blocks as views, in pieces or whole, and lines resume after each; one that drops
// the input ends it there.
void LineChannelTest::blockSinkSeesEachBlockOnce()
{
    LineChannel channel;
    Recorder recorder(&channel);
    QStringList blocks;
    channel.setBlockSink([&](const char *data, int size) {
        const QByteArray bytes(data, size);
        blocks << QString::fromLatin1(bytes);
        if (bytes == "stop") {
            channel.discardInput();
        }
    });
    channel.feed("BLOCK 5\r\nab");
    channel.feed("cde");
    channel.feed("X 1\r\nBLOCK 3\r\nfghY 2\r\n");
    // Although "abcde" was fed in two pieces, the sink saw it once and whole. With a sink set, no
    // "B:" events are recorded.
    QCOMPARE(blocks, (QStringList{QStringLiteral("abcde"), QStringLiteral("fgh")}));
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("BLOCK|5"), QStringLiteral("X|1"), QStringLiteral("BLOCK|3"), QStringLiteral("Y|2")}));
    // The sink discards input on "stop", so "Z 3" in the same feed is never delivered.
    channel.feed("BLOCK 4\r\nstopZ 3\r\n");
    QCOMPARE(blocks.last(), QStringLiteral("stop"));
    QCOMPARE(recorder.events.last(), QStringLiteral("BLOCK|4"));
}

// A consumer that cannot keep up pauses the channel: what follows waits, in order, until it resumes.
void LineChannelTest::pausedReadingHoldsTheRest()
{
    ScriptedServer server;
    LineChannel channel;
    Recorder recorder(&channel);
    recorder.hook = [&](const QStringList &fields) {
        if (fields.value(0) == QLatin1String("SLOW")) {
            // Reading is paused from inside the SLOW handler, while "B 2" is already buffered from
            // the same read.
            channel.setReadingPaused(true);
        }
    };
    QVERIFY(connectTo(channel, server));
    server.send("A 0\r\nSLOW 1\r\nB 2\r\n");
    QTRY_COMPARE(recorder.events, (QStringList{QStringLiteral("A|0"), QStringLiteral("SLOW|1")}));
    server.send("C 3\r\n");
    // The wait is expected to fail: for 200 ms neither the held "B 2" nor the later "C 3" is
    // delivered.
    QVERIFY(!QTest::qWaitFor(
        [&] {
            return recorder.events.size() > 2;
        },
        200));
    channel.setReadingPaused(false);
    // Resuming delivers the held line first and then the later one, in order.
    QTRY_COMPARE(recorder.events, (QStringList{QStringLiteral("A|0"), QStringLiteral("SLOW|1"), QStringLiteral("B|2"), QStringLiteral("C|3")}));
}

// A relay takes the socket over after the greeting: bytes that came with it are handed over.
void LineChannelTest::takenSocketKeepsWhatWasNotRead()
{
    ScriptedServer server;
    LineChannel channel;
    Recorder recorder(&channel);
    recorder.hook = [&](const QStringList &) {
        QByteArray unread;
        // takeSocket hands over the socket and fills `unread` with the bytes after the HELO line.
        // The hook runs only for HELO, because "MORE 1" is never framed.
        QTcpSocket *socket = channel.takeSocket(&unread);
        QVERIFY(socket);
        recorder.events << QStringLiteral("unread:") + QString::fromLatin1(unread);
        // The taken socket now belongs to the test and must be freed by it.
        socket->deleteLater();
    };
    QVERIFY(connectTo(channel, server));
    server.send("HELO 0\r\nraw bytes\r\nMORE 1\r\n");
    QTRY_COMPARE(recorder.events, (QStringList{QStringLiteral("HELO|0"), QStringLiteral("unread:raw bytes\r\nMORE 1\r\n")}));
    // After the socket is taken, the channel is neither active nor open.
    QVERIFY(!channel.isActive());
    QVERIFY(!channel.isOpen());
}

QTEST_GUILESS_MAIN(LineChannelTest)
#include "linechanneltest.moc"
