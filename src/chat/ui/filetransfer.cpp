// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "filetransfer.h"
#include "messageboxes.h"
#include "ui_filetransferform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace
{
// Keeps one Row per transfer number in a hash, each tied to a tree item whose columns show name,
// size, direction, progress, state, amount done and speed. The transfer code drives rows through
// updateProgress, transferFinished, transferCancelled and transferFailed. Each of these goes
// through setStage, which writes the state text and colour, and updateProgress ignores rows that
// are already finished, cancelled or failed. The selected row is mirrored in the labels and
// progress bar under the list through selected, showRow and slotUpdateInfo, which also enable the
// stop and folder buttons. Stopping a row here marks it cancelled and emits cancelFileTransfer for
// the transfer code to act on.
const QString s_waiting = QStringLiteral("기다리는 중");
const QString s_running = QStringLiteral("전송중");
const QString s_finished = QStringLiteral("전송완료");
const QString s_cancelled = QStringLiteral("전송취소됨");
const QString s_failed = QStringLiteral("전송실패");

//! The percent column as a bar.
class ProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell's normal background with its text removed, then a 0 to 100 bar on top of it.
    // The bar's value is the integer under UserRole, and its label is the display text, such as
    // "42%".
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = index.data(Qt::UserRole).toInt();
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        bar.state = option.state | QStyle::State_Horizontal;
        bar.palette = option.palette;
        bar.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
    }
};
}

FileTransfer::FileTransfer(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::FileTransferForm>())
{
    m_pForm->setupUi(this);
    setObjectName(QStringLiteral("fileTransfer"));
    QTreeWidget *list = m_pForm->fileListView;
    // The key column's UserRole holds the transfer number, which selected() uses to map the
    // selected item back to its Row.
    list->setColumnHidden(KeyColumn, true);
    list->setColumnHidden(PeerColumn, true);
    list->setItemDelegateForColumn(PercentColumn, new ProgressDelegate(list));
    QHeaderView *header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int column : {SizeColumn, DirectionColumn, StateColumn, DoneColumn, SpeedColumn}) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // A fixed width keeps the bar the same size whatever its text says.
    header->setSectionResizeMode(PercentColumn, QHeaderView::Fixed);
    header->resizeSection(PercentColumn, 110);
    for (int column : {SizeColumn, PercentColumn, DoneColumn, SpeedColumn}) {
        list->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    }
    m_pForm->fileNameLabel->clear();
    m_pForm->kbStatusLabel->clear();
    m_pForm->cancelButton->setEnabled(false);
    m_pForm->openFolderButton->setEnabled(false);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &FileTransfer::slotUpdateInfo);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &FileTransfer::slotOpenFolder);
    connect(list, &QWidget::customContextMenuRequested, this, &FileTransfer::showContextMenu);
    connect(m_pForm->cancelButton, &QPushButton::clicked, this, &FileTransfer::slotCancelButton);
    connect(m_pForm->openFolderButton, &QPushButton::clicked, this, &FileTransfer::slotOpenFolder);
    connect(m_pForm->closeButton, &QPushButton::clicked, this, &QDialog::close);
}

FileTransfer::~FileTransfer() = default;

void FileTransfer::setClock(const std::function<qint64()> &clock)
{
    m_clock = clock;
}

qint64 FileTransfer::now() const
{
    if (m_clock) {
        return m_clock();
    }
    // A single static timer is shared by every window and starts on the first call; its values
    // only mean something as differences, which is all the speed needs.
    static QElapsedTimer s_timer;
    if (!s_timer.isValid()) {
        s_timer.start();
    }
    return s_timer.elapsed();
}

QString FileTransfer::sizeText(qint64 bytes)
{
    // Steps by powers of 1024, with one decimal below a gigabyte and two from there up; for
    // example, 1023 gives "1023 B" and 1536 gives "1.5 KB".
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    if (bytes < 1024 * 1024) {
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    }
    if (bytes < 1024LL * 1024 * 1024) {
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    }
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024LL * 1024 * 1024), 0, 'f', 2);
}

void FileTransfer::addTransfer(int id, const QString &peer, const QString &fileName, qint64 size, bool outgoing)
{
    // A repeated number is ignored: the first row stays, and its name, peer and size are not
    // updated.
    if (m_rows.contains(id)) {
        return;
    }
    auto *item = new QTreeWidgetItem(m_pForm->fileListView);
    item->setText(KeyColumn, QString::number(id));
    item->setData(KeyColumn, Qt::UserRole, id);
    item->setText(PeerColumn, peer);
    item->setText(NameColumn, fileName);
    item->setToolTip(NameColumn, (outgoing ? QStringLiteral("받는 사람: ") : QStringLiteral("보낸 사람: ")) + peer);
    item->setText(SizeColumn, sizeText(size));
    item->setData(SizeColumn, Qt::UserRole, size);
    item->setText(DirectionColumn, outgoing ? QStringLiteral("보냄") : QStringLiteral("받음"));
    item->setText(PercentColumn, QStringLiteral("0%"));
    item->setData(PercentColumn, Qt::UserRole, 0);
    item->setText(DoneColumn, sizeText(0));
    item->setData(DoneColumn, Qt::UserRole, qint64(0));
    for (int column : {SizeColumn, DoneColumn, SpeedColumn}) {
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    Row row;
    row.item = item;
    row.size = size;
    m_rows.insert(id, row);
    // The row goes into the hash first, so setStage works on the stored copy, which already has
    // its item set.
    setStage(m_rows[id], Stage::Waiting);
    // The new row becomes current and is scrolled into view; slotUpdateInfo then refreshes the
    // detail area from whatever is selected.
    m_pForm->fileListView->setCurrentItem(item);
    m_pForm->fileListView->scrollToItem(item);
    slotUpdateInfo();
}

void FileTransfer::setFolder(int id, const QString &folder)
{
    const auto it = m_rows.find(id);
    if (it != m_rows.end()) {
        it->folder = folder;
        // The details are refreshed only when the changed row is the selected one, found by
        // comparing against the address of the element in the hash.
        if (selected() == &*it) {
            slotUpdateInfo();
        }
    }
}

QTreeWidgetItem *FileTransfer::row(int id) const
{
    const auto it = m_rows.constFind(id);
    return it == m_rows.constEnd() ? nullptr : it->item;
}

int FileTransfer::rowCount() const
{
    return m_rows.size();
}

void FileTransfer::setStage(Row &row, Stage stage)
{
    row.stage = stage;
    // These texts are indexed by Stage's integer value, so their order must stay Waiting, Running,
    // Finished, Cancelled, Failed; the colours below follow the same order.
    const QString texts[] = {s_waiting, s_running, s_finished, s_cancelled, s_failed};
    row.item->setText(StateColumn, texts[int(stage)]);
    row.item->setToolTip(StateColumn, row.error);
    // Leaving Running clears the speed, so finished or stopped rows show no old rate.
    if (stage != Stage::Running) {
        row.item->setText(SpeedColumn, QString());
    }
    const QColor colors[] = {QColor(0x6b, 0x72, 0x80), QColor(0x1d, 0x4e, 0xd8), QColor(0x15, 0x80, 0x3d), QColor(0x6b, 0x72, 0x80), QColor(0xb9, 0x1c, 0x1c)};
    row.item->setForeground(StateColumn, colors[int(stage)]);
}

// The percent is clamped to the total; for example, 300 of 1200 bytes gives 25, and 1500 of 1200
// gives 100. A total of 0 gives 0.
void FileTransfer::updateProgress(int id, qint64 bytes, qint64 total)
{
    // Percent in 64 bits; an empty file has nothing to divide.
    const int percent = total > 0 ? int(qBound<qint64>(0, bytes, total) * 100 / total) : 0;
    const auto it = m_rows.find(id);
    if (it != m_rows.end() && (it->stage == Stage::Waiting || it->stage == Stage::Running)) {
        Row &r = *it;
        const qint64 ms = now();
        // The first report only takes a sample; a speed needs two samples.
        if (r.sampleBytes < 0) {
            r.sampleBytes = bytes;
            r.sampleMs = ms;
        } else if (ms - r.sampleMs >= 250) {
            const double rate = double(bytes - r.sampleBytes) * 1000.0 / double(ms - r.sampleMs);
            r.rate = r.rate <= 0 ? rate : 0.5 * rate + 0.5 * r.rate;
            r.sampleBytes = bytes;
            r.sampleMs = ms;
            r.item->setText(SpeedColumn, sizeText(qint64(r.rate)) + QStringLiteral("/s"));
        }
        r.done = bytes;
        r.percent = percent;
        r.item->setText(PercentColumn, QString::number(percent) + QLatin1Char('%'));
        r.item->setData(PercentColumn, Qt::UserRole, percent);
        r.item->setText(DoneColumn, sizeText(bytes));
        r.item->setData(DoneColumn, Qt::UserRole, bytes);
        // Any progress report moves a waiting row to running.
        setStage(r, Stage::Running);
        if (selected() == &r) {
            showRow(r);
        }
    }
    // This is emitted outside the lookup, so unknown numbers and closed rows still report their
    // percent.
    Q_EMIT progressUpdate(percent);
}

void FileTransfer::transferFinished(int id)
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        return;
    }
    // The amount done is set to the full size whatever the last report said. The lookup does not
    // check the stage, so a cancelled or failed row also becomes finished here.
    it->done = it->size;
    it->percent = 100;
    it->item->setText(PercentColumn, QStringLiteral("100%"));
    it->item->setData(PercentColumn, Qt::UserRole, 100);
    it->item->setText(DoneColumn, sizeText(it->size));
    it->item->setData(DoneColumn, Qt::UserRole, it->size);
    setStage(*it, Stage::Finished);
    if (selected() == &*it) {
        slotUpdateInfo();
    }
}

void FileTransfer::transferCancelled(int id, bool byPeer)
{
    const auto it = m_rows.find(id);
    if (it != m_rows.end()) {
        // Only a cancel by the peer writes an error text; a local cancel keeps any earlier error.
        if (byPeer) {
            it->error = QStringLiteral("상대방이 파일전송을 취소하였습니다.");
        }
        setStage(*it, Stage::Cancelled);
        if (selected() == &*it) {
            slotUpdateInfo();
        }
    }
    // The message box does not depend on the lookup, so it also appears for numbers that have no
    // row.
    if (byPeer) {
        MessageBoxes::instance()->information(this, QStringLiteral("상대방이 파일전송을 취소하였습니다."), QStringLiteral("전송 취소"));
    }
}

void FileTransfer::transferFailed(int id, const QString &error)
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        return;
    }
    it->error = error;
    setStage(*it, Stage::Failed);
    if (selected() == &*it) {
        slotUpdateInfo();
    }
}

FileTransfer::Row *FileTransfer::selected()
{
    const QList<QTreeWidgetItem *> items = m_pForm->fileListView->selectedItems();
    if (items.isEmpty()) {
        return nullptr;
    }
    // Only the first selected item counts; its hidden key maps it back to the hash.
    const auto it = m_rows.find(items.first()->data(KeyColumn, Qt::UserRole).toInt());
    return it == m_rows.end() ? nullptr : &*it;
}

void FileTransfer::showRow(const Row &row)
{
    m_pForm->fileNameLabel->setText(row.item->text(NameColumn));
    m_pForm->progressBar1->setValue(row.percent);
    QString status = sizeText(row.done) + QStringLiteral(" / ") + sizeText(row.size);
    // The detail line is "done / size", with the speed added while running; a failed or cancelled
    // row that has an error text shows only that text.
    if (row.stage == Stage::Running && !row.item->text(SpeedColumn).isEmpty()) {
        status += QStringLiteral("  ·  ") + row.item->text(SpeedColumn);
    } else if ((row.stage == Stage::Failed || row.stage == Stage::Cancelled) && !row.error.isEmpty()) {
        status = row.error;
    }
    m_pForm->kbStatusLabel->setText(status);
}

void FileTransfer::slotUpdateInfo()
{
    const Row *row = selected();
    if (!row) {
        m_pForm->cancelButton->setEnabled(false);
        m_pForm->openFolderButton->setEnabled(false);
        return;
    }
    showRow(*row);
    const bool open = row->stage == Stage::Waiting || row->stage == Stage::Running;
    m_pForm->cancelButton->setEnabled(open);
    // An open row's button stops it; for any other row the button is disabled and only its label
    // changes.
    m_pForm->cancelButton->setText(open ? QStringLiteral("중지") : QStringLiteral("완료"));
    m_pForm->openFolderButton->setEnabled(!row->folder.isEmpty());
}

void FileTransfer::slotCancelButton()
{
    Row *row = selected();
    // This guard keeps closed rows from being cancelled again and from emitting a second cancel.
    if (!row || (row->stage != Stage::Waiting && row->stage != Stage::Running)) {
        return;
    }
    const int id = row->item->data(KeyColumn, Qt::UserRole).toInt();
    // The row is marked cancelled before the signal goes out, so later progress reports for this
    // number are ignored.
    setStage(*row, Stage::Cancelled);
    slotUpdateInfo();
    Q_EMIT cancelFileTransfer(id);
}

void FileTransfer::slotOpenFolder()
{
    const Row *row = selected();
    if (row && !row->folder.isEmpty()) {
        Q_EMIT openFolder(row->folder);
    }
}

void FileTransfer::showContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_pForm->fileListView->itemAt(pos);
    if (!item) {
        return;
    }
    // The clicked row becomes current so that the menu's actions, which work on the selected row,
    // apply to it.
    m_pForm->fileListView->setCurrentItem(item);
    QMenu menu(this);
    QAction *stop = menu.addAction(QStringLiteral("중지"), this, &FileTransfer::slotCancelButton);
    // The enabled states are copied from the buttons, which slotUpdateInfo keeps in step with the
    // selection.
    stop->setEnabled(m_pForm->cancelButton->isEnabled());
    QAction *folder = menu.addAction(QStringLiteral("폴더 열기"), this, &FileTransfer::slotOpenFolder);
    folder->setEnabled(m_pForm->openFolderButton->isEnabled());
    menu.exec(m_pForm->fileListView->viewport()->mapToGlobal(pos));
}
