// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QFile;

//! Writes a file on a thread of its own, so that a slow or busy disk never holds up the event loop
//! that receives it. Blocks are written in the order given; the owner hears when a block is done
//! (and may give more), when a write fails, and when everything is written and the file closed.
class FileWriter : public QObject
{
    Q_OBJECT
public:
    //! file is open for writing; the writer owns it from now on.
    explicit FileWriter(std::unique_ptr<QFile> file, QObject *parent = nullptr);
    //! Writes what is still queued (unless abandoned), closes the file and ends the thread.
    ~FileWriter() override;

    //! Bytes somebody else owns (received data, kept where it arrived): owner keeps them alive.
    struct Piece {
        std::shared_ptr<const char> owner;
        const char *data = nullptr;
        int size = 0;
    };
    //! Writes the pieces one after the other, as one block.
    void write(std::vector<Piece> pieces);
    //! Bytes given and not written yet.
    qint64 pending() const;
    //! No more blocks: finished() or failed() follows once the file is written and closed.
    void finish();
    //! Drops what is queued; the file is closed as it stands.
    void abandon();

Q_SIGNALS:
    //! A block was written; pending() is lower now.
    void written();
    void failed(const QString &error);
    void finished();

private:
    void run();

    std::unique_ptr<QFile> m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    //! Writes a block; false, with the reason, when the file takes no more.
    bool writeBlock(const std::vector<Piece> &pieces, QString *error);

    std::deque<std::vector<Piece>> m_queue;
    qint64 m_pending = 0;
    bool m_finishing = false;
    bool m_stop = false;
    std::thread m_thread;
};
