// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewerstate.h"
#include "messagebox_debug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace
{
// A mark's map key is the source's enum number followed by the uuid, so source 1 and "ab" give
// "1ab". load builds the same form from the stored columns.
QString keyOf(MessageSource source, const QString &uuid)
{
    return QString::number(int(source)) + uuid;
}

//! One short-lived read-write connection to the viewer's own file.
class StateFile
{
public:
    // Opening creates the file and both tables when they are absent. Any failure is recorded, and
    // every later exec and run call then does nothing.
    explicit StateFile(const QString &file)
    {
        if (file.isEmpty() || sqlite3_open_v2(QFile::encodeName(file).constData(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            fail();
            return;
        }
        // Waits up to 2000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(m_pDb, 2000);
        exec(
            "CREATE TABLE IF NOT EXISTS folder (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL);"
            "CREATE TABLE IF NOT EXISTS mark (source INTEGER, uuid TEXT, deleted INTEGER DEFAULT 0, read INTEGER DEFAULT 0, "
            "folder TEXT DEFAULT '', PRIMARY KEY (source, uuid));");
    }
    ~StateFile()
    {
        // This also runs when opening failed. sqlite3_close does nothing with a null handle, and
        // it closes a handle left behind by a failed open.
        sqlite3_close(m_pDb);
    }
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    bool ok() const
    {
        // Once anything fails, ok stays false for this connection.
        return m_error.isEmpty();
    }
    QString error() const
    {
        return m_error;
    }
    void exec(const char *sql)
    {
        if (ok() && sqlite3_exec(m_pDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    //! Prepares, binds (ints and texts), steps through every row, finalizes.
    void run(const char *sql, const QVariantList &values, const std::function<void(sqlite3_stmt *)> &onRow = {})
    {
        if (!ok()) {
            return;
        }
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_pDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            fail();
            sqlite3_finalize(stmt);
            return;
        }
        for (int i = 0; i < values.size(); ++i) {
            // Int and LongLong values are bound as 64-bit integers and everything else as UTF-8
            // text. SQLITE_TRANSIENT makes SQLite copy the text, because the QByteArray is
            // temporary.
            if (values.at(i).userType() == QMetaType::Int || values.at(i).userType() == QMetaType::LongLong) {
                sqlite3_bind_int64(stmt, i + 1, values.at(i).toLongLong());
            } else {
                const QByteArray text = values.at(i).toString().toUtf8();
                sqlite3_bind_text(stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
            }
        }
        int rc;
        // Each row goes to onRow while sqlite3_step reports SQLITE_ROW. Ending on anything other
        // than SQLITE_DONE is recorded as a failure.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (onRow) {
                onRow(stmt);
            }
        }
        if (rc != SQLITE_DONE) {
            fail();
        }
        sqlite3_finalize(stmt);
    }
    qint64 lastId() const
    {
        return sqlite3_last_insert_rowid(m_pDb);
    }

private:
    void fail()
    {
        if (m_error.isEmpty()) {
            // Only the first failure's message is kept. Without a handle, a fixed text is used
            // instead.
            m_error = m_pDb ? QString::fromUtf8(sqlite3_errmsg(m_pDb)) : QStringLiteral("cannot open the file");
        }
    }
    sqlite3 *m_pDb = nullptr;
    QString m_error;
};
}

// With an empty data directory, m_file is empty. load then succeeds with no marks or folders, and
// every write fails because StateFile refuses an empty name.
ViewerState::ViewerState(const QString &dataDirectory)
    : m_file(dataDirectory.isEmpty() ? QString() : QDir(dataDirectory).filePath(QStringLiteral("messagebox.db")))
{
}

QString ViewerState::errorString() const
{
    return m_error;
}

bool ViewerState::load()
{
    m_marks.clear();
    m_folders.clear();
    m_error.clear();
    // A missing file is not an error: the viewer starts with no marks or folders, and the first
    // write creates the file.
    if (m_file.isEmpty() || !QFileInfo::exists(m_file)) {
        return true;
    }
    StateFile file(m_file);
    file.run("SELECT id, name FROM folder ORDER BY name;", {}, [this](sqlite3_stmt *stmt) {
        // Own folders get the id "own:" plus their row id, so row 7 becomes "own:7". removeFolder
        // relies on that prefix.
        m_folders.append({QStringLiteral("own:") + QString::number(sqlite3_column_int64(stmt, 0)), StoreReader::text(stmt, 1)});
    });
    file.run("SELECT source, uuid, deleted, read, folder FROM mark;", {}, [this](sqlite3_stmt *stmt) {
        Mark mark;
        mark.deleted = sqlite3_column_int(stmt, 2) != 0;
        mark.read = sqlite3_column_int(stmt, 3) != 0;
        mark.folder = StoreReader::text(stmt, 4);
        m_marks.insert(QString::number(sqlite3_column_int(stmt, 0)) + StoreReader::text(stmt, 1), mark);
    });
    // Both queries share one connection, so a failure in the first turns the second into a no-op.
    // Anything read before the failure stays in memory.
    if (!file.ok()) {
        m_error = file.error();
        qCWarning(KZEMVIK_MESSAGEBOX) << "cannot read" << m_file << m_error;
        return false;
    }
    return true;
}

ViewerState::Mark ViewerState::mark(MessageSource source, const QString &uuid) const
{
    return m_marks.value(keyOf(source, uuid));
}

QHash<QString, ViewerState::Mark> ViewerState::marks(MessageSource source) const
{
    QHash<QString, Mark> out;
    // Keys are matched by the source's number at the start and returned with that number stripped,
    // so the result maps a uuid to its mark.
    const QString prefix = QString::number(int(source));
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        if (it.key().startsWith(prefix)) {
            out.insert(it.key().mid(prefix.size()), it.value());
        }
    }
    return out;
}

bool ViewerState::write(MessageSource source, const QStringList &uuids, const std::function<void(Mark &)> &change)
{
    StateFile file(m_file);
    // IMMEDIATE takes the write lock at once, so all rows of one call are written together. After
    // a failure, COMMIT is skipped, and closing the connection drops the open transaction.
    file.exec("BEGIN IMMEDIATE;");
    QHash<QString, Mark> changed;
    for (const QString &uuid : uuids) {
        // Each change starts from the current mark, so the other fields survive; setRead, for
        // example, keeps deleted and folder. A uuid with no row starts from a default Mark.
        Mark mark = this->mark(source, uuid);
        change(mark);
        changed.insert(uuid, mark);
        file.run("INSERT OR REPLACE INTO mark (source, uuid, deleted, read, folder) VALUES (?, ?, ?, ?, ?);",
                 {int(source), uuid, int(mark.deleted), int(mark.read), mark.folder});
    }
    file.exec("COMMIT;");
    if (!file.ok()) {
        m_error = file.error();
        return false;
    }
    // Memory is updated only after the commit succeeds, so m_marks never shows a change the file
    // did not take.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        m_marks.insert(keyOf(source, it.key()), it.value());
    }
    return true;
}

bool ViewerState::setDeleted(MessageSource source, const QStringList &uuids)
{
    return write(source, uuids, [](Mark &mark) {
        mark.deleted = true;
    });
}

bool ViewerState::setRead(MessageSource source, const QStringList &uuids, bool read)
{
    return write(source, uuids, [read](Mark &mark) {
        mark.read = read;
    });
}

bool ViewerState::moveTo(MessageSource source, const QStringList &uuids, const QString &folder)
{
    return write(source, uuids, [&folder](Mark &mark) {
        mark.folder = folder;
    });
}

QVector<ArchiveFolder> ViewerState::folders() const
{
    return m_folders;
}

bool ViewerState::addFolder(const QString &name, QString *id)
{
    const QString trimmed = name.trimmed();
    // Names are trimmed first. The UNIQUE column then rejects " Work " when "Work" exists, and
    // SQLite's message goes to m_error.
    if (trimmed.isEmpty()) {
        m_error = QStringLiteral("폴더 이름이 비어 있습니다.");
        return false;
    }
    StateFile file(m_file);
    file.run("INSERT INTO folder (name) VALUES (?);", {trimmed});
    if (!file.ok()) {
        m_error = file.error();
        return false;
    }
    // lastId is read on the same connection right after the insert, so it is this folder's row id.
    const QString made = QStringLiteral("own:") + QString::number(file.lastId());
    m_folders.append({made, trimmed});
    if (id) {
        *id = made;
    }
    return true;
}

bool ViewerState::removeFolder(const QString &id)
{
    // Only "own:" folders are stored in the table; any other id is refused.
    if (!id.startsWith(QLatin1String("own:"))) {
        m_error = QStringLiteral("이 폴더는 지울 수 없습니다.");
        return false;
    }
    StateFile file(m_file);
    file.exec("BEGIN IMMEDIATE;");
    // Dropping the 4-character "own:" prefix gives the row id. In the same transaction, the
    // folder's memos go back to the empty folder.
    file.run("DELETE FROM folder WHERE id=?;", {id.mid(4).toLongLong()});
    file.run("UPDATE mark SET folder='' WHERE folder=?;", {id});
    file.exec("COMMIT;");
    if (!file.ok()) {
        m_error = file.error();
        return false;
    }
    // As in write, memory changes only after a successful commit, so marks and the folder list
    // match the file.
    for (auto it = m_marks.begin(); it != m_marks.end(); ++it) {
        if (it->folder == id) {
            it->folder.clear();
        }
    }
    m_folders.erase(std::remove_if(m_folders.begin(),
                                   m_folders.end(),
                                   [&id](const ArchiveFolder &f) {
                                       return f.id == id;
                                   }),
                    m_folders.end());
    return true;
}
