// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "kzemvikbuffer.h"
#include "lineframer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

struct iovec;
class QSocketNotifier;
class QTcpSocket;
class QTimer;

//! One line-protocol connection: the socket, received bytes cut into command lines, counted
//! payloads or raw blocks, the output queue, the guards against nested reads and stale bytes,
//! and the caps. Every line protocol of the client and of the local service talks through one.
//!
//! Reading: each complete frame is taken off the buffer and then announced with frameReceived()
//! (or blockReceived() for a block asked for with expectBlock()). A handler may spin a nested
//! event loop (a modal question): the channel is not read again meanwhile, and the outer loop
//! goes on with what arrived once the handler returns. A handler that closes the connection, or
//! replaces it with a new one, ends the loop: no byte of the old connection reaches anybody after.
//!
//! Writing: output goes to the socket through a window; the rest waits in a queue and follows as
//! the socket writes, so writeText() can tell exactly when a line has really been written.
class LineChannel : public QObject
{
    Q_OBJECT
public:
    //! Why a connection ended.
    enum class CloseReason {
        Local, //!< close() was called
        RemoteClosed, //!< the peer closed the connection
        SocketError, //!< connecting failed, or the socket reported an error
        ProtocolError, //!< a line or payload over its cap, or a bad payload length
        OutputOverflow, //!< the peer does not read: the output queue outgrew its cap
        WriteFailed, //!< the socket refused bytes
        IdleTimeout, //!< no complete frame arrived within the idle time-out
    };
    Q_ENUM(CloseReason)

    enum class CloseMode {
        Now, //!< the goodbye and what is queued go out as far as the system takes them at once, then the socket is dropped
        AfterWrite, //!< reading stops; the socket lingers on its own until everything queued is written (at most the linger time)
        Abort, //!< the socket is dropped with whatever is still queued
    };
    Q_ENUM(CloseMode)

    enum class Start {
        Now, //!< lines flow as soon as the socket is connected
        Later, //!< the channel only watches for the socket's end until start(): another party (a proxy negotiation) uses it first
    };

    //! Bytes handed to the socket at once; the rest waits in our queue.
    static constexpr qint64 WriteWindow = 256 * 1024;
    //! Most bytes taken from the socket in one read.
    static constexpr qint64 ReadChunk = 64 * 1024;
    //! Bulk: most bytes taken from the kernel in one read (small enough to stay in the caches while
    //! they are handled), and in one turn of the event loop.
    static constexpr qint64 BulkReadChunk = 256 * 1024;
    static constexpr qint64 BulkReadBudget = 8 * 1024 * 1024;
    static constexpr int DefaultLingerMs = 5000;

    explicit LineChannel(QObject *parent = nullptr);
    ~LineChannel() override;

    //! Connects a socket of its own to host:port; connected() says when lines flow. A connection
    //! already there is dropped silently first. False when the attempt could not start.
    bool connectToHost(const QString &host, quint16 port);
    //! Takes over socket (from a QTcpServer, or one a proxy negotiation is about to use); the channel
    //! becomes its parent. A connection already there is dropped silently first. With Start::Now the
    //! bytes already waiting are read from the event loop.
    void attach(QTcpSocket *socket, Start start = Start::Now);
    //! Lets lines flow on a socket attached with Start::Later; writing works at once, what arrived
    //! meanwhile is read from the event loop.
    void start();
    //! Ends the connection; closed(Local) follows unless silent. Nothing happens without a connection.
    void close(CloseMode mode = CloseMode::Now, bool silent = false);
    //! Gives the socket up without a word, for a party that carries its bytes on unframed (a relay
    //! joining two peers). What is queued is handed to the socket first; unread gets the bytes that
    //! were received and not announced yet. The caller owns the socket; nullptr without one.
    QTcpSocket *takeSocket(QByteArray *unread = nullptr);

    //! Connected and started: lines flow both ways.
    bool isOpen() const;
    //! A socket is held: connecting, negotiating or open.
    bool isActive() const;
    //! The current socket, or nullptr; it belongs to the channel.
    QTcpSocket *socket() const;
    //! Why the last ProtocolError, SocketError or WriteFailed happened.
    QString errorString() const;

    //! Command words whose last field counts the payload bytes that follow their line.
    void setPayloadCommands(const QSet<QString> &commands);
    //! Longest line accepted, CR LF excluded; may change at any time (smaller before sign-in).
    void setMaxLineLength(int bytes);
    int maxLineLength() const;
    //! Largest payload length a line may announce, and the largest block expectBlock() accepts.
    void setMaxPayloadLength(int bytes);
    int maxPayloadLength() const;
    //! Most bytes that may wait to be written (queue and socket); beyond it the peer counts as
    //! not reading and the connection is aborted. 0: no cap.
    void setMaxOutputBytes(qint64 bytes);
    qint64 maxOutputBytes() const;
    //! Aborts a connection on which no complete frame or block arrives for this long, counted from
    //! the start; 0 switches it off.
    void setIdleTimeout(int ms);
    int idleTimeout() const;
    //! How long a socket closed with AfterWrite may take to write what is left.
    void setLingerTime(int ms);
    //! A line (with its CR LF) written whenever a Now or AfterWrite close finds the connection still up.
    void setGoodbye(const QString &line);

    //! The next count bytes are one raw block for blockReceived(), not lines; framing resumes after it.
    //! False, changing nothing, for a negative count or one over the payload cap.
    bool expectBlock(int count);
    //! Bulk data (a file): while the socket's own buffer is empty, received bytes go from the kernel
    //! into ours directly, one copy less. Lines and their order are the same either way.
    void setBulk(bool on);
    //! Where expected blocks go instead of blockReceived(): a view into the receive buffer, valid
    //! only during the call, so bulk data is not copied once more. An empty function goes back.
    using BlockSink = std::function<void(const char *data, int size)>;
    void setBlockSink(const BlockSink &sink);
    //! Keeps the received bytes that data (a view the block sink was given) lies in alive while
    //! held, so the sink may keep the block without copying it: the channel never writes over
    //! bytes somebody holds. Empty when data is not a view into the received bytes.
    std::shared_ptr<const char> inputOwner(const char *data) const;
    //! Sees each whole line (within the line cap, CR LF excluded) before it is cut into fields; a
    //! filter that returns true has taken the line, and no frame is made of it. For a line that
    //! comes by the thousand and is read more cheaply by hand. An empty function goes back.
    using LineFilter = std::function<bool(const char *line, int length)>;
    void setLineFilter(const LineFilter &filter);
    //! Stops taking bytes from the socket (and handing out what is buffered) until resumed, so a
    //! slow consumer holds the peer back; with a bounded socket read buffer the peer has to wait.
    //! Bytes that arrive together with the peer's close while paused are not announced.
    void setReadingPaused(bool paused);
    bool isReadingPaused() const;
    //! Runs bytes through the framing as if they had been read (in-process peers, tests, fuzzing).
    void feed(const QByteArray &bytes);
    //! Forgets received bytes not cut into frames yet, and any expected block.
    void discardInput();
    //! Reads and dispatches what the socket holds; a nested call returns at once.
    void readAvailable();

    //! Queues raw bytes; false when the channel is not open or the bytes broke the output cap.
    bool write(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    //! Queues text as UTF-8; textWritten(text) follows once all of its bytes have been written.
    bool writeText(const QString &text);
    //! Hands the kernel what it takes of data at once, behind everything queued, and copies
    //! nothing: the count taken (0 while anything else waits), or -1 when the channel is not open
    //! (or closes on a write error). When less than size was taken, written() follows once the
    //! socket can take more; the caller keeps the rest until then.
    qint64 writeBulk(const char *data, qint64 size);
    //! The same for parts gathered from several places, in their order.
    qint64 writeBulk(const iovec *parts, int count);

    //! Bytes read (or fed) since construction.
    qint64 bytesReceived() const;
    //! Bytes the sockets have written since construction.
    qint64 bytesWritten() const;
    //! Bytes accepted for the current connection and not written yet.
    qint64 pendingWriteBytes() const;

Q_SIGNALS:
    //! A connectToHost() or Start::Now attempt is connected: lines flow.
    void connected();
    //! Bytes arrived, a sign of life even before they make a whole line.
    void dataArrived(qint64 count);
    void frameReceived(const LineFramer::Frame &frame);
    void blockReceived(const QByteArray &bytes);
    //! All bytes of a writeText() text have been written, in the order they were queued.
    void textWritten(const QString &text);
    //! The socket wrote some of our bytes: pendingWriteBytes() went down, a writer may queue more.
    void written();
    //! The connection ended; said once per connection, never after a silent close().
    void closed(LineChannel::CloseReason reason);

private:
    void adopt(QTcpSocket *socket);
    void onReadyRead();
    void open();
    void queueRead();
    //! Cuts and announces what the buffer holds; false when the read loop must stop.
    bool dispatchBuffered(quint64 generation);
    void onConnected();
    void onDisconnected();
    void onSocketError();
    void onBytesWritten();
    void onIdleTimer();
    bool enqueue(const char *data, qint64 size, const QString *text);
    void flushOutput();
    //! Says written() once the kernel can take more of a bulk write.
    void watchWritable();
    void dropWritableWatch();
    //! Bulk: bytes the kernel holds, up to max, onto the buffer (never the end of the stream,
    //! which stays for the socket to find).
    qint64 receiveDirect(qint64 max);
    //! Takes the lines whose bytes are all written off the list.
    QStringList takeWrittenLines();
    void emitWritten(const QStringList &texts);
    void end(CloseReason reason, CloseMode mode, bool notify);
    void lingerAndDrop(QTcpSocket *socket);

    QTcpSocket *m_pSocket = nullptr;
    bool m_open = false;
    bool m_held = false;
    bool m_reading = false;
    bool m_paused = false;
    bool m_bulk = false;
    bool m_closeNotified = false;
    int m_socketCalls = 0; //!< depth of calls from the socket's own signals
    quint64 m_generation = 0; //!< counts connections, so a reader notices that its one has ended
    QString m_error;
    QString m_goodbye;
    int m_lingerMs = DefaultLingerMs;

    KZemvikBuffer m_buffer;
    LineFramer m_framer{QSet<QString>()};
    int m_blockSize = -1; //!< bytes of the expected raw block, -1 for lines
    BlockSink m_blockSink;
    LineFilter m_lineFilter;
    qint64 m_bytesReceived = 0;

    QTimer *m_pIdleTimer = nullptr;
    //! Watches for room in the kernel after a bulk write, on a descriptor of its own so the
    //! socket's notifiers stay untouched.
    QSocketNotifier *m_pWritable = nullptr;
    int m_writableFd = -1;
    qint64 m_lastFrameMs = 0; //!< when the last complete frame arrived (a coarse clock)
    int m_idleMs = 0;

    // Output not yet taken by the socket, and the texts whose bytes are not all written yet.
    struct PendingText {
        qint64 end; //!< offset just past the text in this connection's output
        QString text;
    };
    KZemvikBuffer m_outQueue;
    QList<PendingText> m_outTexts;
    qint64 m_maxOutput = 0;
    qint64 m_outTotal = 0; //!< bytes accepted on this connection
    qint64 m_outHanded = 0; //!< bytes handed to the socket
    qint64 m_outWritten = 0; //!< bytes the socket has written
    qint64 m_bytesWritten = 0;
};
