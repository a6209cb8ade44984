// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

class QTreeWidgetItem;
namespace Ui
{
class FileTransferForm;
}

//! The transfer window: one row for every file sent or received in the session, with its size,
//! progress, speed and state; the selected row in detail, to stop it or to open its folder. Rows
//! are never removed: the window keeps the session's history.
class FileTransfer : public QDialog
{
    Q_OBJECT
public:
    enum Column {
        KeyColumn, //!< the transfer's number (hidden)
        PeerColumn, //!< who the file goes to or comes from (hidden; the file name's tool tip)
        NameColumn,
        SizeColumn,
        DirectionColumn,
        PercentColumn,
        StateColumn,
        DoneColumn,
        SpeedColumn,
    };

    explicit FileTransfer(QWidget *parent = nullptr);
    ~FileTransfer() override;

    //! A new row, made current: waiting, nothing transferred yet.
    void addTransfer(int id, const QString &peer, const QString &fileName, qint64 size, bool outgoing);
    //! The folder "폴더 열기" opens for the row.
    void setFolder(int id, const QString &folder);
    QTreeWidgetItem *row(int id) const;
    int rowCount() const;
    //! Milliseconds for the speed; tests make time pass on their own.
    void setClock(const std::function<qint64()> &clock);

    //! "1.5 MB" and the like.
    static QString sizeText(qint64 bytes);

public Q_SLOTS:
    //! bytes of total have gone; the row shows the percent, the amount and the speed.
    void updateProgress(int id, qint64 bytes, qint64 total);
    void transferFinished(int id);
    //! Stopped here (the user did it) or by the peer, who is said to have done it.
    void transferCancelled(int id, bool byPeer);
    void transferFailed(int id, const QString &error);
    void slotUpdateInfo();
    void slotCancelButton();
    void slotOpenFolder();

Q_SIGNALS:
    //! The percent of the latest progress report.
    void progressUpdate(int percent);
    //! The user stops the transfer of this number.
    void cancelFileTransfer(int id);
    void openFolder(const QString &folder);

private:
    enum class Stage { Waiting, Running, Finished, Cancelled, Failed };
    struct Row {
        QTreeWidgetItem *item = nullptr;
        qint64 size = 0;
        qint64 done = 0;
        int percent = 0;
        Stage stage = Stage::Waiting;
        QString folder;
        QString error;
        qint64 sampleBytes = -1;
        qint64 sampleMs = 0;
        double rate = 0; //!< bytes per second, smoothed
    };

    void setStage(Row &row, Stage stage);
    void showRow(const Row &row);
    void showContextMenu(const QPoint &pos);
    Row *selected();
    qint64 now() const;

    std::unique_ptr<Ui::FileTransferForm> m_pForm;
    QHash<int, Row> m_rows;
    std::function<qint64()> m_clock;
};
