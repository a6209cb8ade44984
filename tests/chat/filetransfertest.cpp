// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "filetransfer.h"
#include "recordingboxes.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

//! The transfer window: rows, progress, speed, stopping a transfer, the folder.
class FileTransferTest : public QObject
{
    Q_OBJECT
private:
    // findChild gives null when no child has that object name, so the names used by the tests must
    // match the ones the window sets.
    static QPushButton *button(FileTransfer &window, const char *name)
    {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }
    // The found label is used without a null check, so the name must exist in the window.
    static QString label(FileTransfer &window, const char *name)
    {
        return window.findChild<QLabel *>(QLatin1String(name))->text();
    }
    // Makes the row of the given transfer id the tree's current item, which is what the cancel
    // button and the status label follow in the tests below.
    static void select(FileTransfer &window, int id)
    {
        window.findChild<QTreeWidget *>(QStringLiteral("fileListView"))->setCurrentItem(window.row(id));
    }

private Q_SLOTS:
    void newRowIsWaitingAndCurrent()
    {
        FileTransfer window;
        QCOMPARE(window.windowTitle(), QStringLiteral("파일전송"));
        // 3 * 1024 * 1024 bytes shows as "3.0 MB", so the size text divides by 1024 twice and
        // keeps one decimal; the last argument true marks a file being sent.
        window.addTransfer(7, QStringLiteral("박하은(엄마)"), QStringLiteral("사진.jpg"), 3 * 1024 * 1024, true);
        QTreeWidgetItem *row = window.row(7);
        QVERIFY(row);
        QCOMPARE(row->text(FileTransfer::NameColumn), QStringLiteral("사진.jpg"));
        QCOMPARE(row->text(FileTransfer::SizeColumn), QStringLiteral("3.0 MB"));
        // The exact byte count is kept in UserRole, so the rounded text is only for display.
        QCOMPARE(row->data(FileTransfer::SizeColumn, Qt::UserRole).toLongLong(), 3 * 1024 * 1024);
        QCOMPARE(row->text(FileTransfer::DirectionColumn), QStringLiteral("보냄"));
        QCOMPARE(row->text(FileTransfer::PercentColumn), QStringLiteral("0%"));
        QCOMPARE(row->text(FileTransfer::StateColumn), QStringLiteral("기다리는 중"));
        QVERIFY(row->toolTip(FileTransfer::NameColumn).contains(QStringLiteral("박하은(엄마)")));
        QCOMPARE(label(window, "fileNameLabel"), QStringLiteral("사진.jpg"));
        // Nothing has moved yet, so the status reads 0 B against the full size.
        QCOMPARE(label(window, "kbStatusLabel"), QStringLiteral("0 B / 3.0 MB"));
        QVERIFY(button(window, "cancelButton")->isEnabled());
        QCOMPARE(button(window, "cancelButton")->text(), QStringLiteral("중지"));
        // false gives the receiving direction, and adding this second transfer also moves the
        // current row to it, so the detail labels follow the newest transfer.
        window.addTransfer(8, QStringLiteral("b"), QStringLiteral("b.txt"), 10, false);
        QCOMPARE(window.row(8)->text(FileTransfer::DirectionColumn), QStringLiteral("받음"));
        QCOMPARE(window.findChild<QTreeWidget *>(QStringLiteral("fileListView"))->currentItem(), window.row(8));
    }

    // Rows cover a plain ratio (250 of 1000 is 25), a size beyond a 32-bit int (1610612736 of
    // 3221225472 is 50), and a zero size that must give 0% instead of dividing by zero.
    void progress_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter of 1000 bytes") << qint64(1000) << qint64(250) << 25;
        QTest::newRow("half of 3 GiB") << qint64(3221225472) << qint64(1610612736) << 50;
        QTest::newRow("an empty file") << qint64(0) << qint64(0) << 0;
    }

    void progress()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, done);
        QFETCH(int, percent);
        FileTransfer window;
        window.addTransfer(1, QStringLiteral("p"), QStringLiteral("f"), size, false);
        // The spy is made after addTransfer, so its count covers only the report below.
        QSignalSpy reported(&window, &FileTransfer::progressUpdate);
        // The first report also moves the row from waiting to the transferring state.
        window.updateProgress(1, done, size);
        QCOMPARE(window.row(1)->text(FileTransfer::PercentColumn), QString::number(percent) + QLatin1Char('%'));
        QCOMPARE(window.row(1)->text(FileTransfer::StateColumn), QStringLiteral("전송중"));
        QCOMPARE(window.row(1)->data(FileTransfer::DoneColumn, Qt::UserRole).toLongLong(), done);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first().toInt(), percent);
        // The progress bar shows the same percent that the row and the signal carry.
        QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("progressBar1"))->value(), percent);
        // A report for no row changes no row.
        window.updateProgress(99, 1, 2);
        // A report for an unknown id adds no row.
        QCOMPARE(window.rowCount(), 1);
    }

    void speedFromTheReports()
    {
        // The injected clock replaces wall time, so the speed comes from fixed readings that the
        // test sets.
        qint64 clock = 0;
        FileTransfer window;
        window.setClock([&clock] {
            return clock;
        });
        window.addTransfer(1, QStringLiteral("p"), QStringLiteral("f"), 100 * 1024 * 1024, true);
        // This first report, at clock 0, sets the baseline for the speed.
        window.updateProgress(1, 0, 100 * 1024 * 1024);
        clock = 1000;
        // Between the two reports 2 MiB arrive in 1000 clock units and the row shows 2.0 MB/s, so
        // the window treats clock values as milliseconds.
        window.updateProgress(1, 2 * 1024 * 1024, 100 * 1024 * 1024);
        QCOMPARE(window.row(1)->text(FileTransfer::SpeedColumn), QStringLiteral("2.0 MB/s"));
        // The status label joins the done and total sizes with the speed, separated by a middle
        // dot.
        QCOMPARE(label(window, "kbStatusLabel"), QStringLiteral("2.0 MB / 100.0 MB  ·  2.0 MB/s"));
        // Finishing clears the speed and shows 100%, even though the last report stopped at 2%.
        window.transferFinished(1);
        QVERIFY(window.row(1)->text(FileTransfer::SpeedColumn).isEmpty());
        QCOMPARE(window.row(1)->text(FileTransfer::PercentColumn), QStringLiteral("100%"));
    }

    // Row 1 ends while row 2 is still waiting; selecting each in turn shows that the button reads
    // the selected row's state, not the newest row's.
    void buttonFollowsTheSelectedRow()
    {
        FileTransfer window;
        window.addTransfer(1, QStringLiteral("p"), QStringLiteral("done.txt"), 10, true);
        window.addTransfer(2, QStringLiteral("p"), QStringLiteral("waiting.txt"), 10, true);
        window.transferFinished(1);
        select(window, 1);
        QVERIFY(!button(window, "cancelButton")->isEnabled());
        QCOMPARE(button(window, "cancelButton")->text(), QStringLiteral("완료"));
        QCOMPARE(window.row(1)->text(FileTransfer::StateColumn), QStringLiteral("전송완료"));
        select(window, 2);
        QVERIFY(button(window, "cancelButton")->isEnabled());
        QCOMPARE(button(window, "cancelButton")->text(), QStringLiteral("중지"));
    }

    // One click emits cancelFileTransfer with the row's id, marks the row cancelled and disables
    // the button; calling the slot again after that emits nothing more.
    void stoppingSaysSoOnce()
    {
        FileTransfer window;
        window.addTransfer(4, QStringLiteral("p"), QStringLiteral("f"), 10, true);
        QSignalSpy stopped(&window, &FileTransfer::cancelFileTransfer);
        QTest::mouseClick(button(window, "cancelButton"), Qt::LeftButton);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().first().toInt(), 4);
        QCOMPARE(window.row(4)->text(FileTransfer::StateColumn), QStringLiteral("전송취소됨"));
        QVERIFY(!button(window, "cancelButton")->isEnabled());
        window.slotCancelButton();
        QCOMPARE(stopped.size(), 1);
    }

    void endsThatAreNotSuccess()
    {
        // boxes collects the texts and titles of the message boxes raised while it is alive, so
        // they can be compared instead of being shown.
        RecordingBoxes boxes;
        FileTransfer window;
        window.addTransfer(1, QStringLiteral("p"), QStringLiteral("a"), 10, false);
        window.addTransfer(2, QStringLiteral("p"), QStringLiteral("b"), 10, false);
        window.transferFailed(1, QStringLiteral("파일을 저장하지 못했습니다: 디스크에 더 쓸 수 없습니다"));
        // With true, the other side's cancel raises one box; the failure of row 1 raises none, as
        // the one-entry lists below show.
        window.transferCancelled(2, true);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("상대방이 파일전송을 취소하였습니다.")});
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("전송 취소")});
        select(window, 1);
        QCOMPARE(window.row(1)->text(FileTransfer::StateColumn), QStringLiteral("전송실패"));
        // For a failed row, the status label shows the failure reason in place of the byte counts.
        QCOMPARE(label(window, "kbStatusLabel"), QStringLiteral("파일을 저장하지 못했습니다: 디스크에 더 쓸 수 없습니다"));
        QVERIFY(!button(window, "cancelButton")->isEnabled());
        // A late progress report does not bring an ended row back.
        window.updateProgress(1, 5, 10);
        QCOMPARE(window.row(1)->text(FileTransfer::StateColumn), QStringLiteral("전송실패"));
    }

    void openFolder()
    {
        FileTransfer window;
        window.addTransfer(1, QStringLiteral("p"), QStringLiteral("a"), 10, false);
        // Open folder stays disabled until setFolder gives the row a folder.
        QVERIFY(!button(window, "openFolderButton")->isEnabled());
        window.setFolder(1, QStringLiteral("/tmp/down"));
        QVERIFY(button(window, "openFolderButton")->isEnabled());
        QSignalSpy opened(&window, &FileTransfer::openFolder);
        // The click emits openFolder with the folder path; opening it is left to whatever is
        // connected to that signal.
        QTest::mouseClick(button(window, "openFolderButton"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("/tmp/down"));
    }
};

// QTEST_MAIN is used because the window under test needs a GUI application object.
QTEST_MAIN(FileTransferTest)
#include "filetransfertest.moc"
