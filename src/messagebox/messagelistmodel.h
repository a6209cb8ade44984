// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

#include <functional>

//! The rows of one folder or one search, newest first. Only keys, dates and uuids are held for
//! every row; what a row shows is read from the store a block at a time, when it is first shown,
//! so a folder of 100,000 messages opens as fast as one of a hundred.
class MessageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { KindColumn, SenderColumn, RecipientsColumn, SubjectColumn, DateColumn, ColumnCount };
    enum Role { KeyRole = Qt::UserRole + 1, UuidRole, SourceRole, UnreadRole };

    struct Row {
        MessageKey key;
        QString uuid;
        QString date;
    };

    explicit MessageListModel(MessageArchive *archive, QObject *parent = nullptr);

    void setRows(const QVector<Row> &rows);
    const QVector<Row> &rows() const;
    //! Contact names for the sender and recipient columns.
    void setNames(const QHash<QString, QString> &names);
    //! Tells whether the viewer has marked a message read (the store's flag stays as it is).
    void setReadMarks(const std::function<bool(MessageSource, const QString &)> &isMarkedRead);
    //! Forgets what was read from the store, so changed rows are read again.
    void refresh();

    MessageKey keyAt(int row) const;
    //! What row shows, read now if it was not yet.
    MessageSummary summaryAt(int row) const;
    bool isUnread(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    //! "홍길동", or the ID when the contact table does not know it; lists joined with ", ".
    QString displayNames(const QString &ids) const;
    //! "2026-01-02 15:04" of a stored "yyyyMMddhhmmss".
    static QString displayDate(const QString &date);

private:
    void fetchBlock(int row) const;

    MessageArchive *m_pArchive;
    QVector<Row> m_rows;
    QHash<QString, QString> m_names;
    std::function<bool(MessageSource, const QString &)> m_isMarkedRead;
    mutable QHash<MessageKey, MessageSummary> m_summaries;
};
