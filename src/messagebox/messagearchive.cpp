// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messagearchive.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace
{
//! The first line someone said in a stored conversation (the "… 님의 말 :" lines only name who).
QString firstLine(const QString &text)
{
    // The split drops empty lines, and lines ending in a speaker header are skipped. A header line
    // followed by "hello" yields "hello". A text made only of headers yields an empty string.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.endsWith(QStringLiteral("님의 말 :")) && !trimmed.endsWith(QStringLiteral("님의 부재중 메시지 :"))
            && !trimmed.endsWith(QStringLiteral("님의 부재중 미시지 :"))) {
            return trimmed;
        }
    }
    return QString();
}
}

MessageArchive::MessageArchive(const QString &dataDirectory)
    : m_dataDirectory(dataDirectory)
{
}

void MessageArchive::setDataDirectory(const QString &dataDirectory)
{
    m_dataDirectory = dataDirectory;
}

QString MessageArchive::dataDirectory() const
{
    return m_dataDirectory;
}

QString MessageArchive::file(MessageSource source) const
{
    // Every path getter returns an empty string until a data directory is set.
    if (m_dataDirectory.isEmpty()) {
        return QString();
    }
    const QDir dir(m_dataDirectory);
    switch (source) {
    case MessageSource::Inbox:
        return dir.filePath(QStringLiteral("memodata/local_inbox.db"));
    case MessageSource::Outbox:
        return dir.filePath(QStringLiteral("memodata/local_outbox.db"));
    case MessageSource::Chat:
        return dir.filePath(QStringLiteral("chatdata/local_chat.db"));
    }
    return QString();
}

QString MessageArchive::userFile() const
{
    return m_dataDirectory.isEmpty() ? QString() : QDir(m_dataDirectory).filePath(QStringLiteral("local_user.db"));
}

QString MessageArchive::memoFolderFile() const
{
    return m_dataDirectory.isEmpty() ? QString() : QDir(m_dataDirectory).filePath(QStringLiteral("memodata/Folders.db"));
}

QString MessageArchive::chatFolderFile() const
{
    return m_dataDirectory.isEmpty() ? QString() : QDir(m_dataDirectory).filePath(QStringLiteral("chatdata/Folders.db"));
}

QString MessageArchive::table(MessageSource source)
{
    switch (source) {
    case MessageSource::Inbox:
        return QStringLiteral("tb_local_inbox");
    case MessageSource::Outbox:
        return QStringLiteral("tb_local_outbox");
    case MessageSource::Chat:
        return QStringLiteral("tb_local_chat");
    }
    return QString();
}

QString MessageArchive::kindName(MessageSource source)
{
    switch (source) {
    case MessageSource::Inbox:
        return QStringLiteral("memo-in");
    case MessageSource::Outbox:
        return QStringLiteral("memo-out");
    case MessageSource::Chat:
        return QStringLiteral("chat");
    }
    return QString();
}

StoreReader::Status MessageArchive::lastStatus() const
{
    return m_lastStatus;
}

QString MessageArchive::lastError() const
{
    return m_lastError;
}

bool MessageArchive::openReader(StoreReader &reader, const QString &table)
{
    const bool ok = reader.open(table);
    // Status and error are stored after each open, so lastStatus() and lastError() describe the
    // most recent call, including a failed open.
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    return ok;
}

bool MessageArchive::list(MessageSource source, QVector<Listed> *out)
{
    out->clear();
    StoreReader reader(file(source));
    if (!openReader(reader, table(source))) {
        return false;
    }
    // Only MID and DATE are read, so each entry's uuid stays empty. Rows come newest first, with
    // the higher MID first on equal dates.
    const bool ok = reader.forEach(QStringLiteral("SELECT MID, DATE FROM %1 ORDER BY DATE DESC, MID DESC;").arg(table(source)), {}, [out](sqlite3_stmt *stmt) {
        out->append({sqlite3_column_int64(stmt, 0), StoreReader::text(stmt, 1), QString()});
        return true;
    });
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    return ok;
}

bool MessageArchive::find(MessageSource source, const QStringList &uuids, QVector<Listed> *out)
{
    out->clear();
    // An empty list succeeds without opening the file, and lastStatus() keeps its earlier value.
    if (uuids.isEmpty()) {
        return true;
    }
    StoreReader reader(file(source));
    if (!openReader(reader, table(source))) {
        return false;
    }
    bool ok = true;
    // UUIDs are bound in blocks of 200 placeholders, so 450 uuids make three statements of 200,
    // 200 and 50. The loop stops at the first failed block, and rows already found stay in out.
    constexpr int block = 200;
    for (int start = 0; ok && start < uuids.size(); start += block) {
        const int count = qMin(block, int(uuids.size()) - start);
        QVariantList values;
        QStringList marks;
        for (int i = 0; i < count; ++i) {
            values.append(uuids.at(start + i));
            marks.append(QStringLiteral("?"));
        }
        ok = reader.forEach(QStringLiteral("SELECT MID, DATE, UUID FROM %1 WHERE UUID IN (%2);").arg(table(source), marks.join(QLatin1Char(','))),
                            values,
                            [out](sqlite3_stmt *stmt) {
                                out->append({sqlite3_column_int64(stmt, 0), StoreReader::text(stmt, 1), StoreReader::text(stmt, 2)});
                                return true;
                            });
    }
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    return ok;
}

bool MessageArchive::summaries(MessageSource source, const QVector<qint64> &mids, QHash<qint64, MessageSummary> *out)
{
    // Unlike find() and list(), out is not cleared here, so rows from several calls collect in the
    // same hash, keyed by MID.
    if (mids.isEmpty()) {
        return true;
    }
    StoreReader reader(file(source));
    if (!openReader(reader, table(source))) {
        return false;
    }
    // One statement per block of ids: the "?" list is bound, never spliced from values.
    const bool chat = source == MessageSource::Chat;
    // Chat rows select an empty sender, 0 as the unread flag, and the first 200 characters of the
    // body, from which firstLine() takes the subject.
    const QString columns =
        chat ? QStringLiteral("MID, UUID, DATE, '', CHATUSERS, substr(BODYDATA, 1, 200), 0") : QStringLiteral("MID, UUID, DATE, SUSER, RUSER, SUBJECT, UNREAD");
    constexpr int block = 200;
    bool ok = true;
    for (int start = 0; ok && start < mids.size(); start += block) {
        const int count = qMin(block, int(mids.size()) - start);
        QVariantList values;
        QStringList marks;
        for (int i = 0; i < count; ++i) {
            values.append(mids.at(start + i));
            marks.append(QStringLiteral("?"));
        }
        ok = reader.forEach(QStringLiteral("SELECT %1 FROM %2 WHERE MID IN (%3);").arg(columns, table(source), marks.join(QLatin1Char(','))),
                            values,
                            [out, source, chat](sqlite3_stmt *stmt) {
                                MessageSummary s;
                                s.key = {source, sqlite3_column_int64(stmt, 0)};
                                s.uuid = StoreReader::text(stmt, 1);
                                s.date = StoreReader::text(stmt, 2);
                                s.sender = StoreReader::text(stmt, 3);
                                s.recipients = StoreReader::text(stmt, 4);
                                s.subject = chat ? firstLine(StoreReader::text(stmt, 5)) : StoreReader::text(stmt, 5);
                                // Only inbox rows can be unread, and only when UNREAD is exactly
                                // 1.
                                s.unread = source == MessageSource::Inbox && sqlite3_column_int(stmt, 6) == 1;
                                out->insert(s.key.mid, s);
                                return true;
                            });
    }
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    return ok;
}

bool MessageArchive::read(const MessageKey &key, MessageSummary *summary, QString *body)
{
    StoreReader reader(file(key.source));
    if (!openReader(reader, table(key.source))) {
        return false;
    }
    const bool chat = key.source == MessageSource::Chat;
    // Both column lists keep the same positions, so one callback fills memos and chats alike.
    const QString columns =
        chat ? QStringLiteral("UUID, DATE, '', CHATUSERS, '', 0, BODYDATA") : QStringLiteral("UUID, DATE, SUSER, RUSER, SUBJECT, UNREAD, BODYDATA");
    bool found = false;
    const bool ok = reader.forEach(QStringLiteral("SELECT %1 FROM %2 WHERE MID = ?;").arg(columns, table(key.source)), {key.mid}, [&](sqlite3_stmt *stmt) {
        found = true;
        summary->key = key;
        summary->uuid = StoreReader::text(stmt, 0);
        summary->date = StoreReader::text(stmt, 1);
        summary->sender = StoreReader::text(stmt, 2);
        summary->recipients = StoreReader::text(stmt, 3);
        *body = StoreReader::text(stmt, 6);
        summary->subject = chat ? firstLine(*body) : StoreReader::text(stmt, 4);
        summary->unread = key.source == MessageSource::Inbox && sqlite3_column_int(stmt, 5) == 1;
        // Unlike the other callbacks this one returns false, ending the walk after the row with
        // this MID.
        return false;
    });
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    // A MID with no row gives false even when the file was read without error; lastStatus() then
    // shows Ok.
    return ok && found;
}

bool MessageArchive::unreadUuids(QStringList *out)
{
    out->clear();
    StoreReader reader(file(MessageSource::Inbox));
    if (!openReader(reader, table(MessageSource::Inbox))) {
        return false;
    }
    const bool ok = reader.forEach(QStringLiteral("SELECT UUID FROM tb_local_inbox WHERE UNREAD=1;"), {}, [out](sqlite3_stmt *stmt) {
        out->append(StoreReader::text(stmt, 0));
        return true;
    });
    m_lastStatus = reader.status();
    m_lastError = reader.errorString();
    return ok;
}

QHash<QString, QString> MessageArchive::userNames() const
{
    QHash<QString, QString> names;
    StoreReader reader(userFile());
    // An unreadable user file gives an empty hash and does not change lastStatus(), since this
    // open bypasses openReader().
    if (!reader.open(QStringLiteral("tb_user"))) {
        return names;
    }
    reader.forEach(QStringLiteral("SELECT ID, NAME FROM tb_user;"), {}, [&names](sqlite3_stmt *stmt) {
        const QString name = StoreReader::text(stmt, 1);
        // Users with an empty name are left out of the hash.
        if (!name.isEmpty()) {
            names.insert(StoreReader::text(stmt, 0), name);
        }
        return true;
    });
    return names;
}

QVector<ArchiveFolder> MessageArchive::folders() const
{
    QVector<ArchiveFolder> out;
    // Each folder id is the file's prefix plus the SN column, so SN 3 in the memo file gives
    // "memo:3". A file that cannot be opened is skipped without a problem line.
    const QPair<QString, QString> files[] = {{QStringLiteral("memo:"), memoFolderFile()}, {QStringLiteral("chat:"), chatFolderFile()}};
    for (const auto &entry : files) {
        StoreReader reader(entry.second);
        if (!reader.open(QStringLiteral("FOLDER"))) {
            continue;
        }
        reader.forEach(QStringLiteral("SELECT SN, FOLDERNAME FROM FOLDER ORDER BY FOLDERNAME;"), {}, [&](sqlite3_stmt *stmt) {
            const QString name = StoreReader::text(stmt, 1).trimmed();
            if (!name.isEmpty()) {
                out.append({entry.first + StoreReader::text(stmt, 0), name});
            }
            return true;
        });
    }
    return out;
}

bool MessageArchive::check(QString *problem)
{
    QStringList problems;
    for (int s = 0; s < MessageSourceCount; ++s) {
        const auto source = MessageSource(s);
        StoreReader reader(file(source));
        // Every source is opened in turn, so the report names each unreadable file, not only the
        // first one.
        if (!openReader(reader, table(source))) {
            problems.append(describe(source, reader.status(), reader.errorString()));
        }
    }
    if (problem) {
        *problem = problems.join(QLatin1Char('\n'));
    }
    return problems.isEmpty();
}

QString MessageArchive::describe(MessageSource source, StoreReader::Status status, const QString &error)
{
    const QString what = source == MessageSource::Inbox ? QStringLiteral("받은 쪽지함")
        : source == MessageSource::Outbox               ? QStringLiteral("보낸 쪽지함")
                                                        : QStringLiteral("대화 기록");
    switch (status) {
    case StoreReader::Status::Ok:
        return QString();
    case StoreReader::Status::Missing:
        return QStringLiteral("%1 파일이 없습니다.").arg(what);
    case StoreReader::Status::Busy:
        return QStringLiteral("%1 파일을 지금 읽을 수 없습니다 (다른 프로그램이 쓰는 중).").arg(what);
    // Damaged falls through to the final return, which adds the reader's error text.
    case StoreReader::Status::Damaged:
        break;
    }
    return QStringLiteral("%1 파일이 손상되었습니다: %2").arg(what, error);
}

QString MessageArchive::defaultDataDirectory(QString *reason)
{
    const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("kzemvik"));
    QStringList users;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QDir dir(entry.absoluteFilePath());
        // A subfolder counts as one user's data if it holds any of these three entries.
        if (dir.exists(QStringLiteral("memodata")) || dir.exists(QStringLiteral("chatdata")) || dir.exists(QStringLiteral("local_user.db"))) {
            users.append(entry.absoluteFilePath());
        }
    }
    // Only a single match is chosen. With none or several, the caller gets an empty path and, if
    // it asked, a reason naming the root or the candidates.
    if (users.size() == 1) {
        return users.first();
    }
    if (reason) {
        *reason = users.isEmpty() ? QStringLiteral("저장된 기록이 없습니다: %1").arg(root)
                                  : QStringLiteral("여러 사용자의 기록이 있습니다 (%1): --db 로 하나를 고르세요").arg(users.join(QStringLiteral(", ")));
    }
    return QString();
}
