// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

//! What the user did in the viewer — deleted, moved to a folder, marked read — and the folders
//! made there. Kept in the viewer's own file beside the store ("messagebox.db"): the client's
//! files are never written.
class ViewerState
{
public:
    struct Mark {
        bool deleted = false;
        bool read = false;
        QString folder; //!< empty: the message's own box
    };

    explicit ViewerState(const QString &dataDirectory);

    //! Reads the file (a missing one is an empty state); false when it cannot be read.
    bool load();
    QString errorString() const;

    Mark mark(MessageSource source, const QString &uuid) const;
    //! Every marked message of one store, by uuid.
    QHash<QString, Mark> marks(MessageSource source) const;
    bool setDeleted(MessageSource source, const QStringList &uuids);
    bool setRead(MessageSource source, const QStringList &uuids, bool read);
    //! An empty folder moves the messages back to their own box.
    bool moveTo(MessageSource source, const QStringList &uuids, const QString &folder);

    //! Folders made in the viewer, ids "own:N".
    QVector<ArchiveFolder> folders() const;
    bool addFolder(const QString &name, QString *id = nullptr);
    //! Its messages go back to their own boxes.
    bool removeFolder(const QString &id);

private:
    bool write(MessageSource source, const QStringList &uuids, const std::function<void(Mark &)> &change);

    QString m_file;
    QHash<QString, Mark> m_marks; // key: source digit + uuid
    QVector<ArchiveFolder> m_folders;
    QString m_error;
};
