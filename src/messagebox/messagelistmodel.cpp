// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messagelistmodel.h"

#include <QFont>

namespace
{
// Rows are summarised in blocks of this many, aligned to multiples of it. Row 257 reads rows 200
// to 299, or fewer when the list ends sooner.
constexpr int s_block = 100;
}

MessageListModel::MessageListModel(MessageArchive *archive, QObject *parent)
    : QAbstractTableModel(parent)
    , m_pArchive(archive)
{
}

void MessageListModel::setRows(const QVector<Row> &rows)
{
    // The summary cache is emptied together with the rows, so each row of the new list is read
    // from the store when it is first shown.
    beginResetModel();
    m_rows = rows;
    m_summaries.clear();
    endResetModel();
}

const QVector<MessageListModel::Row> &MessageListModel::rows() const
{
    return m_rows;
}

void MessageListModel::setNames(const QHash<QString, QString> &names)
{
    m_names = names;
    if (!m_rows.isEmpty()) {
        // Only the sender and recipient columns take their text from the names table, so only that
        // range is signalled. An empty model signals nothing, because index(-1, …) would not be a
        // valid cell.
        Q_EMIT dataChanged(index(0, SenderColumn), index(int(m_rows.size()) - 1, RecipientsColumn));
    }
}

void MessageListModel::setReadMarks(const std::function<bool(MessageSource, const QString &)> &isMarkedRead)
{
    // The callback is asked on every isUnread call. While it is empty, only the store's own UNREAD
    // flag counts.
    m_isMarkedRead = isMarkedRead;
}

void MessageListModel::refresh()
{
    // Signalling every cell makes the views ask again, and those asks refill the now empty cache
    // one block at a time through summaryAt.
    m_summaries.clear();
    if (!m_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
    }
}

MessageKey MessageListModel::keyAt(int row) const
{
    // An out-of-range row gives a default key: Inbox with MID 0.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).key : MessageKey{};
}

void MessageListModel::fetchBlock(int row) const
{
    // The block around the row, one query per store.
    const int start = (row / s_block) * s_block;
    // The end is clipped to the row count. With 250 rows, row 230 gives start 200 and end 250.
    const int end = qMin(int(m_rows.size()), start + s_block);
    QVector<qint64> mids[MessageSourceCount];
    for (int i = start; i < end; ++i) {
        const MessageKey &key = m_rows.at(i).key;
        // Rows already cached are skipped, so a block that was partly read asks only for the rest.
        if (!m_summaries.contains(key)) {
            mids[int(key.source)].append(key.mid);
        }
    }
    for (int s = 0; s < MessageSourceCount; ++s) {
        QHash<qint64, MessageSummary> found;
        // Each requested MID is cached below, whether or not the store returned it. A message the
        // store did not give back gets an empty summary and is not asked for again until refresh
        // or setRows.
        m_pArchive->summaries(MessageSource(s), mids[s], &found);
        for (const qint64 mid : qAsConst(mids[s])) {
            MessageSummary summary = found.value(mid);
            // The key is set here so that even an empty summary carries the right store and MID.
            summary.key = {MessageSource(s), mid};
            m_summaries.insert(summary.key, summary);
        }
    }
}

MessageSummary MessageListModel::summaryAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        return MessageSummary();
    }
    const MessageKey &key = m_rows.at(row).key;
    auto it = m_summaries.constFind(key);
    if (it == m_summaries.constEnd()) {
        // fetchBlock is const but fills the mutable cache. After it, the key is normally present.
        fetchBlock(row);
        it = m_summaries.constFind(key);
    }
    MessageSummary summary = it == m_summaries.constEnd() ? MessageSummary() : *it;
    // An empty uuid marks a summary the store did not fill. The row's own uuid and date from the
    // listing take their place, so the date column and the read-mark lookup still have values.
    if (summary.uuid.isEmpty()) {
        summary.uuid = m_rows.at(row).uuid;
        summary.date = m_rows.at(row).date;
    }
    return summary;
}

bool MessageListModel::isUnread(int row) const
{
    const MessageSummary summary = summaryAt(row);
    // A row counts as unread only when the store flags it and the viewer has no mark for that
    // store and uuid.
    return summary.unread && !(m_isMarkedRead && m_isMarkedRead(summary.key.source, summary.uuid));
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString MessageListModel::displayNames(const QString &ids) const
{
    QStringList out;
    // Empty pieces are skipped, so "a;;b" gives two names. An ID the names table lacks is shown as
    // the trimmed ID itself.
    const QStringList list = ids.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &id : list) {
        const QString trimmed = id.trimmed();
        out.append(m_names.value(trimmed, trimmed));
    }
    return out.join(QStringLiteral(", "));
}

QString MessageListModel::displayDate(const QString &date)
{
    // A value shorter than 12 characters has no minutes and is shown as stored. Longer values lose
    // everything after the minutes, including the seconds.
    if (date.size() < 12) {
        return date;
    }
    return date.left(4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2) + QLatin1Char(' ') + date.mid(8, 2) + QLatin1Char(':')
        + date.mid(10, 2);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return QVariant();
    }
    const int row = index.row();
    switch (role) {
    // Key, source and uuid come from the row list alone. Unread and font go through summaryAt and
    // may cause a block read.
    case KeyRole:
        return QVariant::fromValue(m_rows.at(row).key.mid);
    case SourceRole:
        return int(m_rows.at(row).key.source);
    case UuidRole:
        return m_rows.at(row).uuid;
    case UnreadRole:
        return isUnread(row);
    case Qt::FontRole:
        if (isUnread(row)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::DisplayRole:
    // Tooltips show the same text as the cell.
    case Qt::ToolTipRole:
        break;
    default:
        return QVariant();
    }
    const MessageSummary summary = summaryAt(row);
    switch (index.column()) {
    case KindColumn: {
        const QString kind = summary.key.source == MessageSource::Inbox ? QStringLiteral("받은 쪽지")
            : summary.key.source == MessageSource::Outbox               ? QStringLiteral("보낸 쪽지")
                                                                        : QStringLiteral("대화");
        return isUnread(row) ? QStringLiteral("● ") + kind : kind;
    }
    case SenderColumn:
        // A conversation has no separate sender: its participants, kept in recipients, fill the
        // sender column, and the recipients column stays empty.
        return summary.key.source == MessageSource::Chat ? displayNames(summary.recipients) : displayNames(summary.sender);
    case RecipientsColumn:
        return summary.key.source == MessageSource::Chat ? QString() : displayNames(summary.recipients);
    case SubjectColumn:
        // Only the first 200 characters of the subject are shown.
        return summary.subject.left(200);
    case DateColumn:
        return displayDate(summary.date);
    }
    return QVariant();
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case KindColumn:
        return QStringLiteral("구분");
    case SenderColumn:
        return QStringLiteral("보낸 사람 / 대화 상대");
    case RecipientsColumn:
        return QStringLiteral("받는 사람");
    case SubjectColumn:
        return QStringLiteral("내용");
    case DateColumn:
        return QStringLiteral("날짜");
    }
    return QVariant();
}
