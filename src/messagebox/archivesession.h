// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"
#include "messagelistmodel.h"
#include "searchindex.h"
#include "viewerstate.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;

//! One user's archive as the viewer shows it: the folders, the rows of the folder or search being
//! shown, the search index and the viewer's own marks, kept up to date while the client writes.
//! The window only shows what this object holds and forwards what the user does.
class ArchiveSession : public QObject
{
    Q_OBJECT
public:
    //! Folder ids of the three boxes; other folders are "own:N", "memo:SN", "chat:SN".
    static QString inboxId();
    static QString outboxId();
    static QString chatId();

    explicit ArchiveSession(QObject *parent = nullptr);
    ~ArchiveSession() override;

    //! Reads the folders and the current folder's rows at once; the search index is opened by
    //! openIndex(), which the window calls after the first page is shown.
    void setDataDirectory(const QString &directory);
    QString dataDirectory() const;

    MessageArchive &archive();
    MessageListModel *model() const;
    ViewerState &state();

    QVector<ArchiveFolder> folders() const;
    void showFolder(const QString &id);
    QString currentFolder() const;
    //! Only conversations with this service ID (empty: all of the folder).
    void setParticipant(const QString &serviceId);
    QString participant() const;
    //! A search over every memo and conversation; empty shows the folder again.
    void setQuery(const QString &query);
    QString query() const;

    bool isIndexReady() const;
    //! Loads or builds the search index on a thread of its own, so the window stays usable;
    //! indexReadyChanged(true) tells when searches are answered.
    void openIndex();
    //! Reads what the client changed: index, rows, names, unread count.
    void reload();

    int unreadCount() const;
    //! One line per file that cannot be read (missing, damaged, busy).
    QStringList problems() const;
    QString lastActionError() const;
    QString displayNames(const QString &ids) const;

    bool deleteRows(const QList<int> &rows);
    bool moveRows(const QList<int> &rows, const QString &folderId);
    bool markRows(const QList<int> &rows, bool read);
    bool addFolder(const QString &name);
    bool removeFolder(const QString &id);

Q_SIGNALS:
    void foldersChanged();
    void rowsChanged();
    void unreadCountChanged(int count);
    void problemsChanged();
    void indexReadyChanged(bool ready);

private:
    void rebuildRows();
    void countUnread();
    void watchFiles();
    bool forRows(const QList<int> &rows, const std::function<bool(MessageSource, const QStringList &)> &apply);

    MessageArchive m_archive;
    std::unique_ptr<ViewerState> m_pState;
    std::shared_ptr<SearchIndex> m_pIndex;
    QPointer<QThread> m_pLoader;
    MessageListModel *m_pModel;
    QFileSystemWatcher *m_pWatcher;
    QTimer m_reloadTimer;
    QString m_folder;
    QString m_participant;
    QString m_query;
    QStringList m_problems;
    QString m_actionError;
    int m_unread = -1;
    bool m_indexReady = false;
    bool m_indexLoading = false;
};
