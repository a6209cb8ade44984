// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "filewriter.h"
#include "linechannel.h"
#include "lineframer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include <sys/uio.h>

class QFile;
class QTcpSocket;
class QTimer;
class SendFileInfo;

//! One peer connection of a file transfer: the greeting lines ("ATHC", "FRIN"), then one file sent
//! or received in counted chunks ("FILE k DATA n" and n bytes), acknowledged with "END". Every line
//! and length the peer sends is checked; which transfer a link serves is the manager's decision.
//!
//! A link ends once: finished() or failed(), after which its connection is closed.
class PeerLink : public QObject
{
    Q_OBJECT
public:
    //! How a link ended without finishing.
    enum class Failure {
        Closed, //!< the connection could not be made or went away
        Protocol, //!< the peer broke the protocol (a bad line, a length beyond the file, ...)
        EndedEarly, //!< the peer said the transfer was over before the whole file was there
        Write, //!< the received file could not be written
        Read, //!< the file to send could not be read
        Local, //!< we closed it
    };
    Q_ENUM(Failure)

    //! Bytes of file data per chunk the sender writes.
    static constexpr int ChunkSize = 4096;
    //! Longest chunk accepted from a peer.
    static constexpr int MaxChunk = 64 * 1024;
    static constexpr int MaxLineLength = 1024;
    //! A link on which nothing arrives for this long is given up.
    static constexpr int DefaultIdleTimeoutMs = 60000;
    //! Lines a peer may send that mean nothing here before the link gives up on it.
    static constexpr int MaxIgnoredLines = 64;

    explicit PeerLink(QObject *parent = nullptr);
    ~PeerLink() override;

    //! Takes over a connection accepted by the listening server.
    void attach(QTcpSocket *socket);
    //! Connects to a peer or relay; connected() follows. False (and failed() from the event loop)
    //! when the attempt could not start.
    bool connectTo(const QString &host, quint16 port);
    //! How long the link may go without a line from the peer, or, while it sends the file, without
    //! the peer taking any of it.
    void setIdleTimeout(int ms);

    bool isIncoming() const;
    bool isOpen() const;
    bool hasEnded() const;
    //! The member this link is known to speak for; empty until the manager knows.
    QString peerId() const;
    void setPeerId(const QString &peerId);
    //! The request key this link was made for or presented (the manager's bookkeeping).
    QString requestKey() const;
    void setRequestKey(const QString &key);
    //! The transfer this link was opened for (a receiver's own connection), if any.
    SendFileInfo *target() const;
    void setTarget(SendFileInfo *record);
    //! The transfer the link carries once bound.
    SendFileInfo *record() const;
    bool isBound() const;

    //! "ATHC n first peer cookie 6004 0": who we are, on a connection we opened to the peer.
    void sendAthc(const QString &firstId, const QString &peerId, const QString &cookie);
    //! The same on a relay connection, with the relay's key.
    void sendRelayAthc(const QString &firstId, const QString &peerId, const QString &cookie, const QString &relayKey);
    //! "FRIN 0 peer key": asks the relay to wait for peer.
    void sendFrin(const QString &peerId, const QString &relayKey);

    //! Receives record's file into part, a file open for appending whose size is where to start:
    //! "ACCEPT", then "START" at that offset once the sender's "INFO" agrees on the size.
    void receive(SendFileInfo *record, std::unique_ptr<QFile> part);
    //! Sends record's file from source: "INFO", then the chunks from the offset "START" asks for.
    void send(SendFileInfo *record, std::unique_ptr<QFile> source);

    //! Whether a file to send is mapped, so the kernel copies its chunks straight from the page
    //! cache (the default), or read into a buffer between the headers (also what happens to a file
    //! that cannot be mapped).
    void setMapFiles(bool on);

    //! Ends the link; failed(Local) follows unless it has already ended.
    void close();
    //! Runs bytes through the link as if the peer had sent them (tests, fuzzing).
    void feed(const QByteArray &bytes);

    //! Bytes our own writes may leave queued ahead of the socket.
    static constexpr qint64 HighWater = 1024 * 1024;
    //! Received bytes waiting for the disk before the peer is held back.
    static constexpr qint64 MaxUnwritten = 2 * 1024 * 1024;

Q_SIGNALS:
    //! An outgoing connection is up.
    void connected();
    //! The peer introduced itself ("ATHC" other than an answer); it has been answered already.
    void athcReceived(const QStringList &fields);
    //! Our own "ATHC" was answered.
    void athcAnswered();
    //! The relay accepted our "FRIN".
    void frinAnswered();
    //! The receiver asks for the file with this identifier.
    void acceptReceived(const QString &fileId);
    //! The file position moved (throttled to about every megabyte).
    void progress(qint64 position);
    void finished();
    void failed(PeerLink::Failure failure, const QString &detail);
    //! Every line written and read, for the network log (keys masked, chunk headers left out).
    void lineSent(const QString &line);
    void lineReceived(const QString &line);

private:
    enum class Phase {
        Greeting, //!< not bound to a transfer yet
        AwaitInfo, //!< receiver: "ACCEPT" sent
        AwaitStart, //!< sender: "INFO" sent
        Data, //!< chunks flow
        Writing, //!< receiver: everything arrived, the disk is catching up
        AwaitEnd, //!< sender: everything sent
        Ended,
    };

    void wire();
    void onFrame(const LineFramer::Frame &frame);
    void onBlock(const char *data, int size);
    void onClosed(LineChannel::CloseReason reason);
    void handleGreeting(const QStringList &fields);
    void handleFile(const QStringList &fields);
    void handleData(const QStringList &fields);
    //! A chunk header read straight from the line; false for anything but the plain form.
    bool takeChunkHeader(const char *line, int length);
    void expectChunk(qint64 number, qint64 length);
    void startSending(qint64 offset);
    void pump();
    //! Lays out the next chunks with their headers; false (the link has failed) when the file
    //! could not give them.
    bool nextBatch();
    void dropSource();
    void completeReceive();
    //! Hands what was collected to the writer; holds the peer back while the disk lags behind.
    void flushWrites();
    void onWriterWritten();
    void limitReadBuffer();
    void ignore(const QString &line);
    void writeLine(const QString &line, const QString &logged = QString());
    void fail(Failure failure, const QString &detail);
    void finish();
    void reportProgress(bool force);
    //! How far the peer has taken what we send, as a number that moves while it takes any.
    qint64 sendProgress() const;

    LineChannel *m_pChannel;
    QTimer *m_pStall; //!< while sending: the peer has taken nothing for the idle time
    int m_idleMs = DefaultIdleTimeoutMs;
    qint64 m_stallProgress = -1;
    Phase m_phase = Phase::Greeting;
    bool m_incoming = false;
    bool m_ended = false;
    int m_lineCounter = 0;
    int m_ignored = 0;
    QString m_peerId;
    QString m_requestKey;
    QPointer<SendFileInfo> m_target;
    QPointer<SendFileInfo> m_record;
    std::unique_ptr<QFile> m_pFile; //!< the file to send
    std::unique_ptr<FileWriter> m_pWriter; //!< the file being received
    qint64 m_size = 0;
    qint64 m_position = 0; //!< file bytes received, or queued for sending
    qint64 m_reported = -1;
    qint64 m_nextChunk = -1; //!< number of the next chunk header; -1 until the first
    //! Received chunks for the writer, left where they arrived in the channel's buffer.
    std::vector<FileWriter::Piece> m_pieces;
    qint64 m_unwritten = 0; //!< bytes in m_pieces
    //! The file to send, mapped: the kernel takes the chunks straight from its pages. Never read
    //! here (a file cut short meanwhile fails the write, not the program).
    const char *m_pMap = nullptr;
    bool m_mapFiles = true;
    //! Chunk headers (and, without a map, the chunks between them) of the batch being written.
    QByteArray m_batch;
    //! The batch as the parts the channel writes at once, and the first not fully taken.
    static constexpr int MaxParts = 128;
    iovec m_parts[MaxParts];
    int m_partCount = 0;
    int m_part = 0;
    bool m_pumping = false;
};
