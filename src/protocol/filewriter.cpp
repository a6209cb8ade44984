// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "filewriter.h"

#include <QFile>

namespace
{
//! Written blocks kept for reuse.
constexpr size_t MaxSpare = 2;

QString writeError(const QFile &file)
{
    // A short write sets no error of its own: the disk is full, or the file may grow no more.
    const QString why = file.errorString();
    return file.error() != QFileDevice::NoError && !why.isEmpty() ? why : QStringLiteral("디스크에 더 쓸 수 없습니다");
}
}

FileWriter::FileWriter(std::unique_ptr<QFile> file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
{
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
    m_thread.join();
    // Reports posted meanwhile die with us.
}

void FileWriter::write(QByteArray block)
{
    if (block.isEmpty()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending += block.size();
        m_queue.push_back(std::move(block));
    }
    m_wake.notify_one();
}

QByteArray FileWriter::takeSpare()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spare.empty()) {
        return QByteArray();
    }
    QByteArray block = std::move(m_spare.front());
    m_spare.pop_front();
    return block;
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
        QByteArray block;
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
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
        if (!failed && m_file->write(block) != block.size()) {
            failed = true;
            const QString why = writeError(*m_file);
            QMetaObject::invokeMethod(
                this,
                [this, why] {
                    Q_EMIT this->failed(why);
                },
                Qt::QueuedConnection);
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending -= block.size();
            if (m_spare.size() < MaxSpare && block.isDetached()) {
                block.resize(0); // a block with reserved room keeps it
                m_spare.push_back(std::move(block));
            }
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
        finishing = m_finishing && !m_stop;
    }
    const bool flushed = m_file->flush();
    m_file->close();
    if (failed || !finishing) {
        return;
    }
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
