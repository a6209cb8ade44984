// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivesession.h"
#include "messagebox_debug.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

// Keeps one data directory's archive, the viewer's marks and a search index together, and turns
// them into the rows that the list model shows. Every change of folder, participant, query or
// marks ends in rebuildRows(). It picks index hits, a conversation lookup by participant or a
// folder listing, then passes the rows and any read problems to the model and the signals.
// setDataDirectory() has to run first, because it creates the state and index objects that
// openIndex(), reload() and the row actions use. The file watcher restarts a short single-shot
// timer, so a burst of writes by the client ends in one reload().
QString ArchiveSession::inboxId()
{
    return QStringLiteral("inbox");
}

QString ArchiveSession::outboxId()
{
    return QStringLiteral("outbox");
}

QString ArchiveSession::chatId()
{
    return QStringLiteral("chat");
}

ArchiveSession::ArchiveSession(QObject *parent)
    : QObject(parent)
    , m_pState(std::make_unique<ViewerState>(QString()))
    , m_pModel(new MessageListModel(&m_archive, this))
    , m_pWatcher(new QFileSystemWatcher(this))
    , m_folder(inboxId())
{
    // The model reads read marks through this callback at the moment it draws. It therefore always
    // reaches the state object that is current, even after setDataDirectory() has replaced it.
    m_pModel->setReadMarks([this](MessageSource source, const QString &uuid) {
        return m_pState->mark(source, uuid).read;
    });
    // The client writes a memo or a conversation in a few statements; one reload follows them all.
    m_reloadTimer.setSingleShot(true);
    // Each watcher signal restarts the timer. Three writes 100 ms apart give one reload, 300 ms
    // after the last write.
    m_reloadTimer.setInterval(300);
    connect(&m_reloadTimer, &QTimer::timeout, this, &ArchiveSession::reload);
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
        m_reloadTimer.start();
    });
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_reloadTimer.start();
    });
}

ArchiveSession::~ArchiveSession()
{
    // The loader thread uses the index while it runs, so waiting keeps it from outliving this
    // object. The QPointer becomes null once the finished thread has deleted itself.
    if (m_pLoader) {
        m_pLoader->wait();
    }
}

MessageArchive &ArchiveSession::archive()
{
    return m_archive;
}

MessageListModel *ArchiveSession::model() const
{
    return m_pModel;
}

ViewerState &ArchiveSession::state()
{
    return *m_pState;
}

QString ArchiveSession::dataDirectory() const
{
    return m_archive.dataDirectory();
}

void ArchiveSession::setDataDirectory(const QString &directory)
{
    const QString clean = QDir::cleanPath(directory);
    // The same path is ignored only once an index exists, so the first call with any path still
    // builds everything.
    if (clean == m_archive.dataDirectory() && m_pIndex) {
        return;
    }
    m_archive.setDataDirectory(clean);
    // Marks belong to one directory, so a new state object is made and loaded for it, and the old
    // marks go with the old object.
    m_pState = std::make_unique<ViewerState>(clean);
    m_pState->load();
    if (m_indexReady) {
        m_indexReady = false;
        Q_EMIT indexReadyChanged(false);
    }
    // An index still loading for the old directory finishes on its own and is then dropped.
    m_indexLoading = false;
    // The index is only created here; openIndex() loads it. Its finished handler compares against
    // this pointer to drop a load made for the previous directory.
    m_pIndex = std::make_shared<SearchIndex>(clean);
    m_pModel->setNames(m_archive.userNames());
    watchFiles();
    Q_EMIT foldersChanged();
    rebuildRows();
    // The unread count reads the whole inbox; it waits until the first page is drawn.
    QTimer::singleShot(0, this, &ArchiveSession::countUnread);
}

void ArchiveSession::watchFiles()
{
    // All paths are removed and the current set is added again. This way a file that now exists,
    // or one replaced by a new file, is watched after every reload.
    if (!m_pWatcher->files().isEmpty()) {
        m_pWatcher->removePaths(m_pWatcher->files());
    }
    if (!m_pWatcher->directories().isEmpty()) {
        m_pWatcher->removePaths(m_pWatcher->directories());
    }
    QStringList paths;
    for (const QString &file :
         {m_archive.file(MessageSource::Inbox), m_archive.file(MessageSource::Outbox), m_archive.file(MessageSource::Chat), m_archive.userFile()}) {
        if (QFileInfo::exists(file)) {
            paths.append(file);
        }
        // The store's folders tell when a missing file appears or a file is replaced; the user
        // folder itself is not watched, as the viewer's own files live there.
        const QString dir = QFileInfo(file).absolutePath();
        // The inbox and outbox files share one folder, and the contains() check adds that folder
        // only once.
        if (file != m_archive.userFile() && QFileInfo(dir).isDir() && !paths.contains(dir)) {
            paths.append(dir);
        }
    }
    if (!paths.isEmpty()) {
        m_pWatcher->addPaths(paths);
    }
}

QVector<ArchiveFolder> ArchiveSession::folders() const
{
    // The three boxes come first, then the folders read from the archive's folder files, then the
    // folders the viewer created.
    QVector<ArchiveFolder> out{{inboxId(), QStringLiteral("받은 쪽지함")},
                               {outboxId(), QStringLiteral("보낸 쪽지함")},
                               {chatId(), QStringLiteral("대화 기록")}};
    out += m_archive.folders();
    out += m_pState->folders();
    return out;
}

void ArchiveSession::showFolder(const QString &id)
{
    // Choosing a folder ends any participant filter and any search.
    m_folder = id;
    m_participant.clear();
    m_query.clear();
    rebuildRows();
}

QString ArchiveSession::currentFolder() const
{
    return m_folder;
}

void ArchiveSession::setParticipant(const QString &serviceId)
{
    // A non-empty ID switches to the chat box, which is the only source the participant lookup
    // reads. An empty ID keeps the current folder and shows all of it.
    m_participant = serviceId.trimmed();
    if (!m_participant.isEmpty()) {
        m_folder = chatId();
        m_query.clear();
    }
    rebuildRows();
}

QString ArchiveSession::participant() const
{
    return m_participant;
}

void ArchiveSession::setQuery(const QString &query)
{
    // The same text again does not rerun the search.
    if (query == m_query) {
        return;
    }
    m_query = query;
    rebuildRows();
}

QString ArchiveSession::query() const
{
    return m_query;
}

bool ArchiveSession::isIndexReady() const
{
    return m_indexReady;
}

void ArchiveSession::openIndex()
{
    // Nothing is done without a directory, while a load is running, or once the index is ready.
    if (!m_pIndex || m_indexReady || m_indexLoading) {
        return;
    }
    if (m_pLoader) {
        // A loader started for a previous directory may still be running. Waiting for it means at
        // most one loader thread exists.
        m_pLoader->wait();
    }
    m_indexLoading = true;
    // The thread holds its own shared pointer, so the index stays alive even if setDataDirectory()
    // replaces m_pIndex during the load.
    const std::shared_ptr<SearchIndex> index = m_pIndex;
    // The index object is touched by this thread only until it has finished.
    QThread *loader = QThread::create([index] {
        QElapsedTimer timer;
        timer.start();
        index->open();
        qCInfo(KZEMVIK_MESSAGEBOX) << "search index of" << index->size() << "messages ready after" << timer.elapsed() << "ms"
                                   << (index->wasRebuilt() ? "(built anew)" : "");
    });
    m_pLoader = loader;
    // The thread deletes itself after finishing, which also clears the QPointer in m_pLoader.
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    connect(loader, &QThread::finished, this, [this, index] {
        // A load for an index that has since been replaced, or one reset by setDataDirectory(),
        // leaves the ready flag untouched.
        if (index != m_pIndex || !m_indexLoading) {
            return;
        }
        m_indexLoading = false;
        m_indexReady = true;
        Q_EMIT indexReadyChanged(true);
        const QStringList before = m_problems;
        // The problem list becomes the index's own list plus any save error. problemsChanged is
        // sent only when the text differs.
        m_problems = m_pIndex->problems();
        if (!m_pIndex->saveError().isEmpty()) {
            m_problems.append(QStringLiteral("검색 색인을 저장하지 못했습니다: %1").arg(m_pIndex->saveError()));
        }
        if (m_problems != before) {
            Q_EMIT problemsChanged();
        }
        // What the client wrote while the index loaded, and a query typed meanwhile.
        m_pIndex->update();
        if (!m_query.isEmpty()) {
            rebuildRows();
        }
    });
    loader->start();
}

void ArchiveSession::reload()
{
    watchFiles();
    // While the index is still loading, its finished handler runs this update instead.
    if (m_indexReady) {
        m_pIndex->update();
    }
    m_pModel->setNames(m_archive.userNames());
    Q_EMIT foldersChanged();
    rebuildRows();
    countUnread();
}

QStringList ArchiveSession::problems() const
{
    return m_problems;
}

QString ArchiveSession::lastActionError() const
{
    return m_actionError;
}

QString ArchiveSession::displayNames(const QString &ids) const
{
    return m_pModel->displayNames(ids);
}

int ArchiveSession::unreadCount() const
{
    // m_unread starts at -1, so the first count always differs from it and is signalled. Until
    // then, callers see 0.
    return qMax(0, m_unread);
}

void ArchiveSession::countUnread()
{
    QStringList uuids;
    int count = 0;
    // If the inbox cannot be read, the count falls to 0.
    if (m_archive.unreadUuids(&uuids)) {
        for (const QString &uuid : qAsConst(uuids)) {
            const ViewerState::Mark mark = m_pState->mark(MessageSource::Inbox, uuid);
            // A message counts only if the inbox stores it as unread and the viewer has neither
            // marked it read nor deleted it.
            count += !mark.read && !mark.deleted;
        }
    }
    if (count != m_unread) {
        m_unread = count;
        Q_EMIT unreadCountChanged(count);
    }
}

void ArchiveSession::rebuildRows()
{
    QVector<MessageListModel::Row> rows;
    QStringList problems;
    if (!m_query.isEmpty()) {
        // Before the index is ready, a search shows no rows and keeps the problems from the
        // previous build.
        if (m_indexReady) {
            const QVector<SearchIndex::Hit> hits = m_pIndex->search(m_query);
            rows.reserve(hits.size());
            for (const SearchIndex::Hit &hit : hits) {
                const QString uuid = m_pIndex->uuid(hit);
                if (!m_pState->mark(hit.key.source, uuid).deleted) {
                    rows.append({hit.key, uuid, QString::number(hit.date)});
                }
            }
        }
        problems = m_indexReady ? m_pIndex->problems() : m_problems;
    } else if (!m_participant.isEmpty()) {
        StoreReader reader(m_archive.file(MessageSource::Chat));
        // Both the stored list and the needle are wrapped in ';', so only whole IDs match. With
        // CHATUSERS "a;bb" and participant "b", ";a;bb;" does not contain ";b;".
        if (reader.open(MessageArchive::table(MessageSource::Chat))) {
            // instr() with a bound needle: the ID is compared as it is, no pattern characters.
            reader.forEach(QStringLiteral("SELECT MID, DATE, UUID FROM tb_local_chat WHERE instr(';' || CHATUSERS || ';', ?) > 0 "
                                          "ORDER BY DATE DESC, MID DESC;"),
                           {QString(QLatin1Char(';') + m_participant + QLatin1Char(';'))},
                           [&](sqlite3_stmt *stmt) {
                               const QString uuid = StoreReader::text(stmt, 2);
                               if (!m_pState->mark(MessageSource::Chat, uuid).deleted) {
                                   rows.append({{MessageSource::Chat, sqlite3_column_int64(stmt, 0)}, uuid, StoreReader::text(stmt, 1)});
                               }
                               return true;
                           });
        }
        // A missing or unreadable chat file adds one problem line and leaves the list empty.
        if (reader.status() != StoreReader::Status::Ok) {
            problems.append(MessageArchive::describe(MessageSource::Chat, reader.status(), reader.errorString()));
        }
    } else {
        // In a box, the marked messages are hidden from the full listing. In any other folder,
        // only the marked messages are fetched, and every source is searched.
        const bool box = m_folder == inboxId() || m_folder == outboxId() || m_folder == chatId();
        for (int s = 0; s < MessageSourceCount; ++s) {
            const auto source = MessageSource(s);
            const bool own = (source == MessageSource::Inbox && m_folder == inboxId()) || (source == MessageSource::Outbox && m_folder == outboxId())
                || (source == MessageSource::Chat && m_folder == chatId());
            // A box reads only its own source.
            if (box && !own) {
                continue;
            }
            // Only the messages the viewer marked are looked up by uuid; the rest is listed by MID.
            const QHash<QString, ViewerState::Mark> marks = m_pState->marks(source);
            QStringList wanted;
            for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
                // In a box, wanted collects messages to hide: deleted ones or ones moved to
                // another folder. Elsewhere it collects messages that are not deleted and were
                // moved into this folder.
                if (box ? (it->deleted || !it->folder.isEmpty()) : (!it->deleted && it->folder == m_folder)) {
                    wanted.append(it.key());
                }
            }
            QVector<MessageArchive::Listed> listed;
            bool ok = true;
            if (box) {
                QVector<MessageArchive::Listed> hidden;
                // find() and list() each open the file. A failure in either leaves this source out
                // and records the reason.
                ok = m_archive.find(source, wanted, &hidden) && m_archive.list(source, &listed);
                if (ok && !hidden.isEmpty()) {
                    // Hidden entries are matched by MID, because list() returns no uuids.
                    QSet<qint64> skip;
                    for (const MessageArchive::Listed &entry : qAsConst(hidden)) {
                        skip.insert(entry.mid);
                    }
                    listed.erase(std::remove_if(listed.begin(),
                                                listed.end(),
                                                [&skip](const MessageArchive::Listed &entry) {
                                                    return skip.contains(entry.mid);
                                                }),
                                 listed.end());
                }
            } else {
                ok = m_archive.find(source, wanted, &listed);
            }
            if (!ok) {
                problems.append(MessageArchive::describe(source, m_archive.lastStatus(), m_archive.lastError()));
                continue;
            }
            for (const MessageArchive::Listed &entry : qAsConst(listed)) {
                rows.append({{source, entry.mid}, entry.uuid, entry.date});
            }
        }
        if (!box) {
            // Rows from several sources are merged by date, newest first, with dates compared as
            // text. stable_sort keeps each source's query order among equal dates. Box listings
            // arrive already ordered by their query.
            std::stable_sort(rows.begin(), rows.end(), [](const MessageListModel::Row &a, const MessageListModel::Row &b) {
                return a.date > b.date;
            });
        }
    }
    m_pModel->setRows(rows);
    // The save error is added again on every rebuild for as long as the index reports it.
    if (m_indexReady && !m_pIndex->saveError().isEmpty()) {
        problems.append(QStringLiteral("검색 색인을 저장하지 못했습니다: %1").arg(m_pIndex->saveError()));
    }
    if (problems != m_problems) {
        m_problems = problems;
        Q_EMIT problemsChanged();
    }
    // rowsChanged is sent on every rebuild, even when the rows have not changed.
    Q_EMIT rowsChanged();
}

bool ArchiveSession::forRows(const QList<int> &rows, const std::function<bool(MessageSource, const QStringList &)> &apply)
{
    QStringList uuids[MessageSourceCount];
    for (const int row : rows) {
        // Rows outside the model and rows without a uuid are skipped. The rest are grouped by
        // source, so apply runs once per source with all of that source's uuids.
        if (row >= 0 && row < m_pModel->rowCount()) {
            const MessageSummary summary = m_pModel->summaryAt(row);
            if (!summary.uuid.isEmpty()) {
                uuids[int(summary.key.source)].append(summary.uuid);
            }
        }
    }
    m_actionError.clear();
    bool ok = true;
    for (int s = 0; s < MessageSourceCount; ++s) {
        if (!uuids[s].isEmpty() && !apply(MessageSource(s), uuids[s])) {
            ok = false;
            // If more than one source fails, the error text of the last failure is the one kept.
            m_actionError = m_pState->errorString();
        }
    }
    return ok;
}

bool ArchiveSession::deleteRows(const QList<int> &rows)
{
    const bool ok = forRows(rows, [this](MessageSource source, const QStringList &uuids) {
        return m_pState->setDeleted(source, uuids);
    });
    // Deleting changes which rows are shown and can remove unread inbox messages, so both the rows
    // and the count are redone.
    rebuildRows();
    countUnread();
    return ok;
}

bool ArchiveSession::moveRows(const QList<int> &rows, const QString &folderId)
{
    // Moving into any box clears the folder mark, which returns each message to its own box
    // whichever box was named.
    const bool box = folderId == inboxId() || folderId == outboxId() || folderId == chatId();
    const bool ok = forRows(rows, [this, box, &folderId](MessageSource source, const QStringList &uuids) {
        return m_pState->moveTo(source, uuids, box ? QString() : folderId);
    });
    rebuildRows();
    return ok;
}

bool ArchiveSession::markRows(const QList<int> &rows, bool read)
{
    const bool ok = forRows(rows, [this, read](MessageSource source, const QStringList &uuids) {
        return m_pState->setRead(source, uuids, read);
    });
    // Read marks never change which rows are shown, so the model only redraws and picks up the
    // marks through the constructor's callback.
    m_pModel->refresh();
    countUnread();
    return ok;
}

bool ArchiveSession::addFolder(const QString &name)
{
    const bool ok = m_pState->addFolder(name);
    // foldersChanged is sent even on failure, and lastActionError() then carries the reason.
    m_actionError = ok ? QString() : m_pState->errorString();
    Q_EMIT foldersChanged();
    return ok;
}

bool ArchiveSession::removeFolder(const QString &id)
{
    const bool ok = m_pState->removeFolder(id);
    m_actionError = ok ? QString() : m_pState->errorString();
    // If the folder being shown is removed, the view falls back to the inbox.
    if (ok && m_folder == id) {
        m_folder = inboxId();
    }
    Q_EMIT foldersChanged();
    rebuildRows();
    return ok;
}
