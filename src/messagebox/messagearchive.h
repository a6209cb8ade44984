// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "storereader.h"

#include <QHash>
#include <QString>
#include <QVector>

//! The three stores whose messages the viewer lists.
enum class MessageSource : quint8 {
    Inbox = 0,
    Outbox = 1,
    Chat = 2,
};
constexpr int MessageSourceCount = 3;

//! One stored message: its store and its row number there (MID, never reused by the store).
struct MessageKey {
    MessageSource source = MessageSource::Inbox;
    qint64 mid = 0;
    bool operator==(const MessageKey &other) const
    {
        return source == other.source && mid == other.mid;
    }
};
inline uint qHash(const MessageKey &key, uint seed = 0)
{
    return ::qHash(qint64(key.mid) * 4 + qint64(key.source), seed);
}

//! What a list row shows of a message.
struct MessageSummary {
    MessageKey key;
    QString uuid;
    QString date; //!< "yyyyMMddhhmmss" as stored
    QString sender; //!< memos: SUSER
    QString recipients; //!< memos: RUSER; conversations: the participants joined with ";"
    QString subject; //!< memos: SUBJECT; conversations: the first line of the text
    bool unread = false; //!< the store's own UNREAD flag (received memos only)
};

//! A folder of the client's "Folders.db" files.
struct ArchiveFolder {
    QString id; //!< "memo:SN" or "chat:SN"
    QString name;
};

//! Reads the client's local store of one user, read-only: the memo, conversation and contact files
//! under the per-user data directory. Every call opens, reads and closes, so the client is never kept
//! waiting for long.
class MessageArchive
{
public:
    explicit MessageArchive(const QString &dataDirectory = QString());

    void setDataDirectory(const QString &dataDirectory);
    QString dataDirectory() const;

    QString file(MessageSource source) const;
    QString userFile() const;
    QString memoFolderFile() const;
    QString chatFolderFile() const;

    static QString table(MessageSource source);
    //! "memo-in", "memo-out", "chat": the kind printed by the search command.
    static QString kindName(MessageSource source);

    //! Newest first: MID and date of every message of one store, read from the date index alone.
    //! False when the store is missing or damaged (see lastStatus/lastError).
    struct Listed {
        qint64 mid = 0;
        QString date;
        QString uuid; //!< filled by find() only
    };
    bool list(MessageSource source, QVector<Listed> *out);
    //! The messages of one store with these uuids (those still there).
    bool find(MessageSource source, const QStringList &uuids, QVector<Listed> *out);
    //! Summaries of some messages of one store, by MID.
    bool summaries(MessageSource source, const QVector<qint64> &mids, QHash<qint64, MessageSummary> *out);
    //! One message with its whole text; false when it is gone or the store cannot be read.
    bool read(const MessageKey &key, MessageSummary *summary, QString *body);
    //! The store's MIDs whose UNREAD is 1 (received memos), with their uuids.
    bool unreadUuids(QStringList *out);
    //! Service ID to name, from the contact table; empty when it cannot be read.
    QHash<QString, QString> userNames() const;
    //! The folders of both "Folders.db" files (those that can be read).
    QVector<ArchiveFolder> folders() const;

    //! Opens every message store once and says whether each can be read.
    bool check(QString *problem);

    StoreReader::Status lastStatus() const;
    QString lastError() const;

    //! The per-user data directory of the client when exactly one user has data on this machine;
    //! empty with the reason otherwise.
    static QString defaultDataDirectory(QString *reason);
    //! Short Korean text for a store problem, for the window and the command line.
    static QString describe(MessageSource source, StoreReader::Status status, const QString &error);

private:
    bool openReader(StoreReader &reader, const QString &table);

    QString m_dataDirectory;
    StoreReader::Status m_lastStatus = StoreReader::Status::Ok;
    QString m_lastError;
};
