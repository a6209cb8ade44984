// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "peerlink.h"
#include "commandline.h"
#include "filewriter.h"
#include "protocol_debug.h"
#include "sendfileinfo.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>

namespace
{
//! Received bytes are written to the file in blocks of about this size. Small blocks, and few of
//! them in flight (MaxUnwritten), keep the received bytes in the processor's caches until written.
constexpr int WriteBlock = 256 * 1024;
//! Chunks read from the file and queued in one go.
constexpr int ChunksPerBatch = 64;
//! Bytes the socket reads ahead of the channel.
constexpr qint64 ReadAhead = 256;
//! Progress is reported after about this many bytes.
constexpr qint64 ProgressStep = 1024 * 1024;
const QString s_masked = QStringLiteral("********");
const QString s_cutShort = QStringLiteral("the file is shorter than offered");

bool readCount(const QStringList &fields, int i, qint64 *value)
{
    bool ok = false;
    *value = CommandLine::field(fields, i).toLongLong(&ok);
    return ok;
}
}

PeerLink::PeerLink(QObject *parent)
    : QObject(parent)
    , m_pChannel(new LineChannel(this))
    , m_pStall(new QTimer(this))
{
    m_pStall->setSingleShot(true);
    connect(m_pStall, &QTimer::timeout, this, [this] {
        // The kernel tells us late that the peer took something (when much of its queue is free
        // again): what is still queued there says whether anything moved at all.
        const qint64 progress = sendProgress();
        if (progress != m_stallProgress) {
            m_stallProgress = progress;
            m_pStall->start(m_idleMs);
            return;
        }
        fail(Failure::Closed, QStringLiteral("the peer takes nothing"));
    });
    m_pChannel->setBulk(true);
    m_pChannel->setMaxLineLength(MaxLineLength);
    m_pChannel->setMaxPayloadLength(MaxChunk);
    m_pChannel->setIdleTimeout(DefaultIdleTimeoutMs);
    // Our own chunks never wait beyond the high-water mark; a peer that stops reading is cut off.
    m_pChannel->setMaxOutputBytes(16 * HighWater);
    wire();
}

PeerLink::~PeerLink() = default;

void PeerLink::wire()
{
    connect(m_pChannel, &LineChannel::connected, this, [this] {
        limitReadBuffer();
        Q_EMIT connected();
    });
    connect(m_pChannel, &LineChannel::frameReceived, this, &PeerLink::onFrame);
    m_pChannel->setBlockSink([this](const char *data, int size) {
        onBlock(data, size);
    });
    m_pChannel->setLineFilter([this](const char *line, int length) {
        return takeChunkHeader(line, length);
    });
    connect(m_pChannel, &LineChannel::closed, this, &PeerLink::onClosed);
    connect(m_pChannel, &LineChannel::written, this, [this] {
        if (m_phase == Phase::Data && m_record && m_record->sending) {
            if (m_idleMs > 0) {
                m_pStall->start(m_idleMs); // the peer is taking what we send
            }
            pump();
        }
    });
}

void PeerLink::attach(QTcpSocket *socket)
{
    m_incoming = true;
    m_pChannel->attach(socket);
    limitReadBuffer();
}

void PeerLink::limitReadBuffer()
{
    // The socket itself only says that bytes are there: the channel takes them from the kernel
    // into its own buffer (bulk), so they are not copied through the socket's first. A paused
    // link holds the peer back instead of letting the socket buffer all it sends.
    if (QTcpSocket *socket = m_pChannel->socket()) {
        socket->setReadBufferSize(ReadAhead);
    }
}

bool PeerLink::connectTo(const QString &host, quint16 port)
{
    m_incoming = false;
    if (port == 0 || host.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            fail(Failure::Closed, QStringLiteral("no address"));
        });
        return false;
    }
    // A failure that happens at once is reported through closed(), like a later one.
    return m_pChannel->connectToHost(host, port);
}

qint64 PeerLink::sendProgress() const
{
    // Bytes that have left us for good: written by the channel, less those still in the kernel.
    qint64 queued = 0;
    const QTcpSocket *socket = m_pChannel->socket();
    int unsent = 0;
    if (socket && socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unsent) == 0) {
        queued = unsent;
    }
    return m_pChannel->bytesWritten() - queued;
}

void PeerLink::setIdleTimeout(int ms)
{
    m_idleMs = ms;
    if (m_phase != Phase::Data && m_phase != Phase::Writing) {
        m_pChannel->setIdleTimeout(ms);
    }
}

bool PeerLink::isIncoming() const
{
    return m_incoming;
}

bool PeerLink::isOpen() const
{
    return m_pChannel->isOpen();
}

bool PeerLink::hasEnded() const
{
    return m_ended;
}

QString PeerLink::peerId() const
{
    return m_peerId;
}

void PeerLink::setPeerId(const QString &peerId)
{
    m_peerId = peerId;
}

QString PeerLink::requestKey() const
{
    return m_requestKey;
}

void PeerLink::setRequestKey(const QString &key)
{
    m_requestKey = key;
}

SendFileInfo *PeerLink::target() const
{
    return m_target;
}

void PeerLink::setTarget(SendFileInfo *record)
{
    m_target = record;
}

SendFileInfo *PeerLink::record() const
{
    return m_record;
}

bool PeerLink::isBound() const
{
    return m_record != nullptr;
}

// ---- greeting

void PeerLink::sendAthc(const QString &firstId, const QString &peerId, const QString &cookie)
{
    writeLine(QStringLiteral("ATHC %1 %2 %3 %4 6004 0").arg(m_lineCounter++).arg(firstId, peerId, cookie));
}

void PeerLink::sendRelayAthc(const QString &firstId, const QString &peerId, const QString &cookie, const QString &relayKey)
{
    const int n = m_lineCounter++;
    const QString line = QStringLiteral("ATHC %1 %2 %3 %4 %5 6004 0").arg(n).arg(firstId, peerId, cookie, relayKey);
    writeLine(line, QStringLiteral("ATHC %1 %2 %3 %4 %5 6004 0").arg(n).arg(firstId, peerId, cookie, s_masked));
}

void PeerLink::sendFrin(const QString &peerId, const QString &relayKey)
{
    writeLine(QStringLiteral("FRIN 0 %1 %2").arg(peerId, relayKey), QStringLiteral("FRIN 0 %1 %2").arg(peerId, s_masked));
}

void PeerLink::writeLine(const QString &line, const QString &logged)
{
    if (m_pChannel->writeText(line + QLatin1String("\r\n"))) {
        Q_EMIT lineSent(logged.isEmpty() ? line : logged);
    }
}

void PeerLink::onFrame(const LineFramer::Frame &frame)
{
    if (m_ended) {
        return; // fed bytes (no socket) keep coming after the end
    }
    const QStringList &fields = frame.fields;
    const QString word = CommandLine::field(fields, 0);
    if (m_phase == Phase::Data && m_record && !m_record->sending) {
        // Between chunks only the next chunk's header may come (or a premature end).
        if (word == QLatin1String("FILE") && CommandLine::field(fields, 2) == QLatin1String("DATA")) {
            handleData(fields);
            return;
        }
        Q_EMIT lineReceived(frame.line.left(120));
        if (word == QLatin1String("FILE") && CommandLine::field(fields, 2) == QLatin1String("END")) {
            fail(Failure::EndedEarly, QStringLiteral("the sender ended at %1 of %2 bytes").arg(m_position).arg(m_size));
        } else {
            fail(Failure::Protocol, QStringLiteral("a line where a chunk header belongs"));
        }
        return;
    }
    if (word == QLatin1String("ATHC") && fields.size() >= 8) {
        // The relay form carries the relay's key in field 5.
        QStringList shown = fields;
        shown[5] = s_masked;
        Q_EMIT lineReceived(shown.join(QLatin1Char(' ')));
    } else if (word == QLatin1String("FRIN") && fields.size() >= 4) {
        QStringList shown = fields;
        shown[3] = s_masked;
        Q_EMIT lineReceived(shown.join(QLatin1Char(' ')));
    } else {
        Q_EMIT lineReceived(frame.line.left(120));
    }
    if (word == QLatin1String("ATHC") || word == QLatin1String("FRIN")) {
        handleGreeting(fields);
    } else if (word == QLatin1String("FILE")) {
        handleFile(fields);
    } else {
        ignore(frame.line);
    }
}

void PeerLink::ignore(const QString &line)
{
    qCDebug(KZEMVIK_PROTOCOL) << "peer: ignored" << line.left(40);
    if (++m_ignored > MaxIgnoredLines) {
        fail(Failure::Protocol, QStringLiteral("too many lines that mean nothing"));
    }
}

void PeerLink::handleGreeting(const QStringList &fields)
{
    const QString word = fields.first();
    const bool answer = CommandLine::field(fields, 2) == QLatin1String("100");
    if (word == QLatin1String("FRIN")) {
        if (answer) {
            Q_EMIT frinAnswered();
        } else {
            ignore(word);
        }
        return;
    }
    if (answer) {
        Q_EMIT athcAnswered();
        return;
    }
    writeLine(QStringLiteral("ATHC %1 100 6004 0").arg(fields.size() > 1 ? fields.at(1) : QStringLiteral("0")));
    if (fields.size() < 5 || m_phase != Phase::Greeting) {
        ignore(word);
        return;
    }
    Q_EMIT athcReceived(fields);
}

void PeerLink::handleFile(const QStringList &fields)
{
    const QString kind = CommandLine::field(fields, 2);
    const bool sending = m_record && m_record->sending;
    if (kind == QLatin1String("ACCEPT")) {
        if (m_phase == Phase::Greeting && fields.size() >= 4) {
            Q_EMIT acceptReceived(fields.at(3));
        } else {
            ignore(kind);
        }
    } else if (kind == QLatin1String("INFO")) {
        if (m_phase != Phase::AwaitInfo) {
            ignore(kind);
            return;
        }
        qint64 size = -1;
        if (!readCount(fields, 4, &size) || size != m_size) {
            fail(Failure::Protocol, QStringLiteral("the sender names %1 bytes, %2 were offered").arg(CommandLine::field(fields, 4).left(20)).arg(m_size));
            return;
        }
        writeLine(QStringLiteral("FILE 0 START %1 0").arg(m_position));
        m_phase = Phase::Data;
        if (m_position == m_size) {
            completeReceive();
        }
    } else if (kind == QLatin1String("START")) {
        if (m_phase != Phase::AwaitStart) {
            ignore(kind);
            return;
        }
        qint64 offset = -1;
        if (!readCount(fields, 3, &offset) || offset < 0 || offset > m_size) {
            fail(Failure::Protocol, QStringLiteral("start at %1 of a file of %2 bytes").arg(CommandLine::field(fields, 3).left(20)).arg(m_size));
            return;
        }
        startSending(offset);
    } else if (kind == QLatin1String("END")) {
        if (sending && m_phase == Phase::AwaitEnd) {
            finish();
        } else if (sending) {
            fail(Failure::EndedEarly, QStringLiteral("the receiver ended at %1 of %2 bytes").arg(m_position).arg(m_size));
        } else {
            ignore(kind);
        }
    } else if (kind == QLatin1String("DATA")) {
        // Chunks are only taken in the data phase of a receiving link.
        fail(Failure::Protocol, QStringLiteral("a chunk nobody asked for"));
    } else {
        ignore(kind);
    }
}

// ---- receiving

void PeerLink::receive(SendFileInfo *record, std::unique_ptr<QFile> part)
{
    m_record = record;
    m_size = record->fileSize;
    m_position = part->size();
    m_reported = m_position;
    m_pWriter = std::make_unique<FileWriter>(std::move(part));
    connect(m_pWriter.get(), &FileWriter::written, this, &PeerLink::onWriterWritten);
    connect(m_pWriter.get(), &FileWriter::failed, this, [this](const QString &error) {
        fail(Failure::Write, error);
    });
    connect(m_pWriter.get(), &FileWriter::finished, this, [this] {
        if (m_phase == Phase::Writing) {
            writeLine(QStringLiteral("FILE %1 END N 0").arg(m_lineCounter++));
            reportProgress(true);
            finish();
        }
    });
    m_phase = Phase::AwaitInfo;
    writeLine(QStringLiteral("FILE %1 ACCEPT %2 0").arg(m_lineCounter++).arg(record->fileId));
}

void PeerLink::handleData(const QStringList &fields)
{
    qint64 number = -1;
    qint64 length = -1;
    if (!readCount(fields, 1, &number) || !readCount(fields, 3, &length)) {
        fail(Failure::Protocol, QStringLiteral("a chunk header without numbers"));
        return;
    }
    expectChunk(number, length);
}

//! Reads a count of at most 18 digits at line[*at], moving *at past it.
static bool readDigits(const char *line, int length, int *at, qint64 *value)
{
    const int start = *at;
    qint64 n = 0;
    while (*at < length && *at - start < 18 && line[*at] >= '0' && line[*at] <= '9') {
        n = n * 10 + (line[*at] - '0');
        ++*at;
    }
    *value = n;
    return *at > start && (*at == length || line[*at] < '0' || line[*at] > '9');
}

bool PeerLink::takeChunkHeader(const char *line, int length)
{
    // Between chunks, only: "FILE n DATA length". Anything else takes the long way, which knows
    // every other line and every fault.
    if (m_ended || m_phase != Phase::Data || !m_record || m_record->sending) {
        return false;
    }
    static constexpr char Word[] = "FILE ";
    static constexpr char Data[] = " DATA ";
    constexpr int WordLength = sizeof(Word) - 1;
    constexpr int DataLength = sizeof(Data) - 1;
    int at = WordLength;
    qint64 number = -1;
    qint64 count = -1;
    if (length <= WordLength || std::memcmp(line, Word, WordLength) != 0 || !readDigits(line, length, &at, &number)) {
        return false;
    }
    if (length - at <= DataLength || std::memcmp(line + at, Data, DataLength) != 0) {
        return false;
    }
    at += DataLength;
    if (!readDigits(line, length, &at, &count) || at != length) {
        return false;
    }
    expectChunk(number, count);
    return true;
}

void PeerLink::expectChunk(qint64 number, qint64 length)
{
    if (length <= 0 || length > MaxChunk || length > m_size - m_position) {
        fail(Failure::Protocol, QStringLiteral("a chunk of %1 bytes where %2 remain").arg(length).arg(m_size - m_position));
        return;
    }
    if (m_nextChunk >= 0 && number != m_nextChunk) {
        fail(Failure::Protocol, QStringLiteral("chunk %1 where %2 was due").arg(number).arg(m_nextChunk));
        return;
    }
    m_nextChunk = number + 1;
    m_pChannel->expectBlock(int(length));
}

void PeerLink::onBlock(const char *data, int size)
{
    if (m_ended || m_phase != Phase::Data || !m_record || m_record->sending) {
        return;
    }
    // The chunk stays where it arrived until it is written; only bytes fed from elsewhere are copied.
    std::shared_ptr<const char> owner = m_pChannel->inputOwner(data);
    if (!owner) {
        auto copy = std::make_shared<QByteArray>(data, size);
        data = copy->constData();
        owner = std::shared_ptr<const char>(copy, data);
    }
    if (!m_pieces.empty() && m_pieces.back().owner == owner && m_pieces.back().data + m_pieces.back().size == data) {
        m_pieces.back().size += size;
    } else {
        m_pieces.push_back({std::move(owner), data, size});
    }
    m_unwritten += size;
    m_position += size;
    if (m_unwritten >= WriteBlock) {
        flushWrites();
    }
    if (m_position >= m_size) {
        completeReceive();
        return;
    }
    reportProgress(false);
}

void PeerLink::flushWrites()
{
    if (m_pieces.empty() || !m_pWriter) {
        return;
    }
    m_pWriter->write(std::exchange(m_pieces, {}));
    m_unwritten = 0;
    if (m_pWriter->pending() >= MaxUnwritten) {
        m_pChannel->setReadingPaused(true);
    }
}

void PeerLink::onWriterWritten()
{
    if (m_pChannel->isReadingPaused() && m_pWriter && m_pWriter->pending() < MaxUnwritten / 2) {
        m_pChannel->setReadingPaused(false);
    }
}

void PeerLink::completeReceive()
{
    // The last word ("END") waits until the disk has everything; the peer has nothing more to say.
    flushWrites();
    m_phase = Phase::Writing;
    m_pChannel->setReadingPaused(true);
    m_pChannel->setIdleTimeout(0); // the disk takes the time it needs
    m_pWriter->finish();
}

// ---- sending

void PeerLink::send(SendFileInfo *record, std::unique_ptr<QFile> source)
{
    m_record = record;
    m_pFile = std::move(source);
    m_size = record->fileSize;
    m_phase = Phase::AwaitStart;
    writeLine(QStringLiteral("FILE 0 INFO FILENAME %1 CHAT 0").arg(m_size));
}

void PeerLink::startSending(qint64 offset)
{
    if (!m_pFile->seek(offset)) {
        fail(Failure::Read, m_pFile->errorString());
        return;
    }
    if (m_pFile->size() < m_size) {
        fail(Failure::Read, s_cutShort);
        return;
    }
    m_position = offset;
    m_reported = offset;
    m_nextChunk = 1;
    m_phase = Phase::Data;
    // Without a map (a file that cannot be mapped) the chunks are read in between the headers.
    m_pMap = m_mapFiles && m_size > 0 ? reinterpret_cast<const char *>(m_pFile->map(0, m_size)) : nullptr;
    m_batch.reserve(m_pMap ? ChunksPerBatch * 32 : ChunksPerBatch * (ChunkSize + 32));
    m_batch.resize(0);
    m_part = 0;
    m_partCount = 0;
    // The receiver says nothing while the chunks flow: what counts is that it takes them.
    m_pChannel->setIdleTimeout(0);
    if (m_idleMs > 0) {
        m_pStall->start(m_idleMs);
    }
    pump();
}

void PeerLink::setMapFiles(bool on)
{
    m_mapFiles = on;
}

void PeerLink::dropSource()
{
    if (m_pMap) {
        m_pFile->unmap(reinterpret_cast<uchar *>(const_cast<char *>(m_pMap)));
        m_pMap = nullptr;
    }
    m_pFile.reset();
    m_part = 0;
    m_partCount = 0;
}

//! Fills the rooms from the file at offset; the bytes read (short only at the file's end or on an error).
static qint64 readRooms(QFile *file, iovec *rooms, int count, qint64 offset)
{
    qint64 total = 0;
    const int fd = file->handle();
    while (count > 0) {
        qint64 got = -1;
        if (fd >= 0) {
            got = ::preadv(fd, rooms, count, off_t(offset + total));
        } else if (file->seek(offset + total)) {
            got = file->read(static_cast<char *>(rooms->iov_base), qint64(rooms->iov_len));
        }
        if (got <= 0) {
            return got < 0 && total == 0 ? -1 : total;
        }
        total += got;
        // Skip what is filled; a room filled in part goes on from where it stopped.
        while (count > 0 && got >= qint64(rooms->iov_len)) {
            got -= qint64(rooms->iov_len);
            ++rooms;
            --count;
        }
        if (count > 0 && got > 0) {
            rooms->iov_base = static_cast<char *>(rooms->iov_base) + got;
            rooms->iov_len -= size_t(got);
        }
    }
    return total;
}

//! Writes n (not negative) in decimal at out; the count of digits.
static int putDigits(char *out, qint64 n)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    return count;
}

bool PeerLink::nextBatch()
{
    // Several chunks with their headers go to the socket in one write.
    const qint64 want = qMin<qint64>(ChunksPerBatch * ChunkSize, m_size - m_position);
    int headerStart[ChunksPerBatch];
    int headerLength[ChunksPerBatch];
    int chunkStart[ChunksPerBatch];
    int chunkLength[ChunksPerBatch];
    int count = 0;
    m_batch.resize(0);
    for (qint64 offset = 0; offset < want; offset += ChunkSize) {
        const int length = int(qMin<qint64>(ChunkSize, want - offset));
        headerStart[count] = m_batch.size();
        char header[48];
        std::memcpy(header, "FILE ", 5);
        int size = 5 + putDigits(header + 5, m_nextChunk++);
        std::memcpy(header + size, " DATA ", 6);
        size += 6;
        size += putDigits(header + size, length);
        std::memcpy(header + size, "\r\n", 2);
        size += 2;
        m_batch.append(header, size);
        headerLength[count] = size;
        chunkLength[count] = length;
        if (!m_pMap) {
            // Room for the chunk right after its header.
            chunkStart[count] = m_batch.size();
            m_batch.resize(m_batch.size() + length);
        }
        ++count;
    }
    m_part = 0;
    m_partCount = 0;
    if (m_pMap) {
        // The map reaches as far as the file did when sending began: it must still be there.
        struct stat info;
        if (::fstat(m_pFile->handle(), &info) != 0 || info.st_size < m_position + want) {
            fail(Failure::Read, s_cutShort);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            m_parts[m_partCount++] = {m_batch.data() + headerStart[i], size_t(headerLength[i])};
            m_parts[m_partCount++] = {const_cast<char *>(m_pMap) + m_position + qint64(i) * ChunkSize, size_t(chunkLength[i])};
        }
    } else {
        // One read from the file fills all the rooms.
        iovec rooms[ChunksPerBatch];
        for (int i = 0; i < count; ++i) {
            rooms[i] = {m_batch.data() + chunkStart[i], size_t(chunkLength[i])};
        }
        const qint64 got = readRooms(m_pFile.get(), rooms, count, m_position);
        if (got != want) {
            fail(Failure::Read, got < 0 ? m_pFile->errorString() : s_cutShort);
            return false;
        }
        m_parts[m_partCount++] = {m_batch.data(), size_t(m_batch.size())};
    }
    m_record->chunkCount = int(m_nextChunk - 1);
    m_position += want;
    return true;
}

void PeerLink::pump()
{
    if (m_pumping) {
        return;
    }
    const QPointer<PeerLink> self(this);
    m_pumping = true;
    while (m_phase == Phase::Data) {
        if (m_part < m_partCount) {
            // Straight into the kernel; what it does not take waits here, not in a queue of the
            // socket's, until it has room again (written()).
            qint64 n = m_pChannel->writeBulk(m_parts + m_part, m_partCount - m_part);
            if (!self) {
                return;
            }
            if (n < 0) {
                break; // the channel closed and said so; the link has ended
            }
            if (n > 0 && m_idleMs > 0) {
                m_pStall->start(m_idleMs); // the kernel took bytes: the peer is reading
            }
            while (m_part < m_partCount && n >= qint64(m_parts[m_part].iov_len)) {
                n -= qint64(m_parts[m_part].iov_len);
                ++m_part;
            }
            if (m_part < m_partCount) {
                m_parts[m_part].iov_base = static_cast<char *>(m_parts[m_part].iov_base) + n;
                m_parts[m_part].iov_len -= size_t(n);
                break;
            }
            reportProgress(false);
            if (!self) {
                return;
            }
            continue;
        }
        if (m_position >= m_size) {
            m_phase = Phase::AwaitEnd;
            dropSource();
            // Now the receiver has to answer: the idle time counts from here.
            m_pStall->stop();
            m_pChannel->setIdleTimeout(m_idleMs);
            reportProgress(true);
            break;
        }
        if (!nextBatch()) {
            m_pumping = false;
            return;
        }
    }
    m_pumping = false;
}

// ---- the end

void PeerLink::reportProgress(bool force)
{
    if (force || m_position - m_reported >= ProgressStep) {
        m_reported = m_position;
        Q_EMIT progress(m_position);
    }
}

void PeerLink::onClosed(LineChannel::CloseReason reason)
{
    if (m_ended) {
        return;
    }
    switch (reason) {
    case LineChannel::CloseReason::Local:
        fail(Failure::Local, QString());
        break;
    case LineChannel::CloseReason::ProtocolError:
        fail(Failure::Protocol, m_pChannel->errorString());
        break;
    case LineChannel::CloseReason::IdleTimeout:
        fail(Failure::Closed, QStringLiteral("nothing arrived for a while"));
        break;
    case LineChannel::CloseReason::WriteFailed:
        if (m_pMap && m_pFile->size() < m_size) {
            fail(Failure::Read, s_cutShort); // the kernel found the mapped pages gone
            break;
        }
        Q_FALLTHROUGH();
    default:
        fail(Failure::Closed, m_pChannel->errorString().isEmpty() ? QStringLiteral("the connection closed") : m_pChannel->errorString());
        break;
    }
}

void PeerLink::fail(Failure failure, const QString &detail)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_phase = Phase::Ended;
    m_pStall->stop();
    if (m_pWriter) {
        if (failure == Failure::Closed || failure == Failure::EndedEarly) {
            // What arrived whole stays in the partial file, so the next attempt can go on from
            // there; the writer finishes it before it goes (a few megabytes at most).
            flushWrites();
        } else {
            m_pWriter->abandon();
        }
        m_pWriter->disconnect(this);
        m_pWriter.reset();
    }
    m_pieces.clear();
    m_unwritten = 0;
    dropSource();
    m_pChannel->discardInput();
    m_pChannel->close(LineChannel::CloseMode::Abort, true);
    qCDebug(KZEMVIK_PROTOCOL) << "peer link ended:" << failure << detail;
    Q_EMIT failed(failure, detail);
}

void PeerLink::finish()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_phase = Phase::Ended;
    m_pStall->stop();
    dropSource();
    m_pWriter.reset();
    // The last line ("END") still goes out.
    m_pChannel->close(LineChannel::CloseMode::AfterWrite, true);
    Q_EMIT finished();
}

void PeerLink::close()
{
    fail(Failure::Local, QString());
}

void PeerLink::feed(const QByteArray &bytes)
{
    if (!m_ended) {
        m_pChannel->feed(bytes);
    }
}
