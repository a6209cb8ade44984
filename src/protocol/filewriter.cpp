// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "filewriter.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/uio.h>

namespace
{
QString writeError(const QFile &file)
{
    // A short write sets no error of its own: the disk is full, or the file may grow no more.
    const QString why = file.errorString();
    // Falls back to the disk-full text when QFile reports no error or an empty message, as it does
    // after a short write.
    return file.error() != QFileDevice::NoError && !why.isEmpty() ? why : QStringLiteral("디스크에 더 쓸 수 없습니다");
}

QString writeError(int error)
{
    // Out of space, file too large and quota exceeded all read as the same disk-full text; other
    // codes take the system's own message.
    if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
        return QStringLiteral("디스크에 더 쓸 수 없습니다");
    }
    return QString::fromLocal8Bit(::strerror(error));
}

qint64 sizeOf(const std::vector<FileWriter::Piece> &pieces)
{
    qint64 size = 0;
    for (const FileWriter::Piece &piece : pieces) {
        size += piece.size;
    }
    return size;
}
}

FileWriter::FileWriter(std::unique_ptr<QFile> file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
{
    // The thread starts at once and waits in run() until a block, finish() or a stop wakes it.
    m_thread = std::thread([this] {
        run();
    });
}

FileWriter::~FileWriter()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // Joining waits for run(), which still writes every block left in the queue before it leaves
    // its loop and closes the file.
    m_thread.join();
    // Reports posted meanwhile die with us.
}

void FileWriter::write(std::vector<Piece> pieces)
{
    const qint64 size = sizeOf(pieces);
    // A block without bytes is never queued, so it never raises written().
    if (size <= 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending += size;
        m_queue.push_back(std::move(pieces));
    }
    m_wake.notify_one();
}

bool FileWriter::writeBlock(const std::vector<Piece> &pieces, QString *error)
{
    // Without a system descriptor the pieces go through QFile one by one, and any short write
    // counts as a failure.
    const int fd = m_file->handle();
    if (fd < 0) {
        for (const Piece &piece : pieces) {
            if (m_file->write(piece.data, piece.size) != piece.size) {
                *error = writeError(*m_file);
                return false;
            }
        }
        return true;
    }
    // The pieces go to the file with as few calls as the system allows.
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const Piece &piece : pieces) {
        parts.push_back({const_cast<char *>(piece.data), size_t(piece.size)});
    }
    size_t next = 0;
    while (next < parts.size()) {
        // At most IOV_MAX parts go into one call, the system's limit; the rest follow in later
        // rounds.
        const int count = int(qMin<size_t>(parts.size() - next, IOV_MAX));
        ssize_t n = ::writev(fd, parts.data() + next, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes makes no progress, so it is reported as out of space instead of
        // looping forever.
        if (n <= 0) {
            *error = writeError(n < 0 ? errno : ENOSPC);
            return false;
        }
        // Skips the parts this call finished: with parts of 10 and 20 bytes and n = 15, next lands
        // on the second part with 5 of its bytes done.
        while (next < parts.size() && size_t(n) >= parts[next].iov_len) {
            n -= ssize_t(parts[next].iov_len);
            ++next;
        }
        // That part keeps only its unwritten tail, 15 bytes from offset 5 in the example.
        if (next < parts.size() && n > 0) {
            parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + n;
            parts[next].iov_len -= size_t(n);
        }
    }
    return true;
}

qint64 FileWriter::pending() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void FileWriter::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

void FileWriter::abandon()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_pending = 0;
        m_stop = true;
    }
    m_wake.notify_one();
}

void FileWriter::run()
{
    bool failed = false;
    for (;;) {
        std::vector<Piece> block;
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Queued blocks are taken before finishing or stopping counts, so finish() still
            // writes everything given first.
            m_wake.wait(lock, [this] {
                return !m_queue.empty() || m_finishing || m_stop;
            });
            if (!m_queue.empty()) {
                block = std::move(m_queue.front());
                m_queue.pop_front();
            } else {
                done = true; // finishing or stopping with nothing left to write
            }
        }
        if (done) {
            break;
        }
        QString why;
        // After the first failure, later blocks are only dropped and failed() is sent once;
        // signals are posted so they reach the owner on the object's own thread.
        if (!failed && !writeBlock(block, &why)) {
            failed = true;
            QMetaObject::invokeMethod(
                this,
                [this, why] {
                    Q_EMIT this->failed(why);
                },
                Qt::QueuedConnection);
        }
        // m_pending drops even for skipped blocks, so pending() still reaches zero after a
        // failure.
        const qint64 size = sizeOf(block);
        block.clear(); // the owners may use their memory again
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending -= size;
        }
        if (!failed) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    Q_EMIT written();
                },
                Qt::QueuedConnection);
        }
    }
    bool finishing = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Only a finish() with no stop reports an outcome; abandon() or destruction closes the
        // file without a word.
        finishing = m_finishing && !m_stop;
    }
    const bool flushed = m_file->flush();
    m_file->close();
    if (failed || !finishing) {
        return;
    }
    // A failed flush or an error left on the file turns the end into failed() instead of
    // finished().
    if (!flushed || m_file->error() != QFileDevice::NoError) {
        const QString why = writeError(*m_file);
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                Q_EMIT this->failed(why);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT finished();
        },
        Qt::QueuedConnection);
}
