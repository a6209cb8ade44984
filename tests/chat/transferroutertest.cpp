// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "transferrouter.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "buddytreemodel.h"
#include "chatlist.h"
#include "chatrouter.h"
#include "chatsession.h"
#include "chatview.h"
#include "desktopalerts.h"
#include "featureset.h"
#include "filetransfer.h"
#include "kzemvik.h"
#include "kzemvikmainview.h"
#include "localserviceprocess.h"
#include "loginview.h"
#include "mypasswordedit.h"
#include "recordingboxes.h"
#include "recordingsoundplayer.h"
#include "sendfileinfo.h"
#include "settings.h"
#include "transfermanager.h"

#include <KAboutData>
#include <KConfigGroup>

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace
{
// Login ids of the two scripted buddies served by the local service.
const QString s_mom = QStringLiteral("haeun@zemvik.example");
const QString s_jiho = QStringLiteral("jiho@zemvik.example");

// A file that cannot be read returns the "<missing>" marker, so it never matches real data or an
// empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
}

//! Files sent and received from the program's windows, against the local service and its
//! scripted buddies.
class TransferRouterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test: isolates config and data, starts the service and signs in.
    void initTestCase();
    void cleanupTestCase();
    // Runs after each test: closes every conversation and resets the box recorder and the picker
    // stub.
    void cleanup();
    void entriesWork();
    void roundTripWithAScriptedBuddy();
    void menuEntryOpensAConversation();
    void droppedFilesAreOffered();
    void stoppedFromTheWindow();
    void conversationClosedMidway();

private:
    Buddy *buddy(const QString &id) const;
    ChatView *openChat(Buddy *with);
    QString makeFile(const QString &name, int size);
    TransferManager *manager() const;

    // Members are released in cleanupTestCase in the order window, boxes, service.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<RecordingBoxes> m_boxes;
    QTemporaryDir m_home;
    QTemporaryDir m_files;
    QTemporaryDir m_downloads;
    std::unique_ptr<KZemvik> m_window;
    // Paths the stubbed file picker returns; m_picked counts how often it was asked.
    QStringList m_pick;
    int m_picked = 0;
};

// Null until the buddy list holds this id, which is why the waits check the pointer before
// isOnline().
Buddy *TransferRouterTest::buddy(const QString &id) const
{
    return CurrentAccount::instance()->buddyList->findByLoginId(id);
}

TransferManager *TransferRouterTest::manager() const
{
    return m_window->transfers()->manager();
}

// The generator is seeded with the size, so a file's bytes depend only on its size; every byte is
// written before the file is saved.
QString TransferRouterTest::makeFile(const QString &name, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (char &c : data) {
        c = char(generator.bounded(256));
    }
    const QString path = m_files.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

void TransferRouterTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    // HOME and Qt's test mode are set before anything reads a path, so config and data land in the
    // temporary home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("kzemvik"));
    KAboutData::setApplicationData(KAboutData(QStringLiteral("kzemvik"), QStringLiteral("Zemvik 메신저"), QStringLiteral("0.9")));
    // Stale config and data are removed and the singletons reset before the window reads them.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kzemvikrc"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    Settings::reset();
    FeatureSet::instance()->reset();

    m_service = std::make_unique<LocalServiceProcess>();
    // Bots make the service run the scripted buddies the tests talk to.
    m_service->setBots(true);
    QVERIFY2(m_service->start(), qPrintable(m_service->errorOutput()));
    // The dispatch address is written and synced before the window is created, so login goes to
    // the local service.
    KConfigGroup g = Settings::config()->group("Config_Service");
    g.writeEntry("Dispatch_Host", m_service->host(QStringLiteral("dispatch")).toString());
    g.writeEntry("Dispatch_Port", int(m_service->port(QStringLiteral("dispatch"))));
    g.sync();
    // Received files land in a temporary directory; roundTripWithAScriptedBuddy checks a path
    // inside it.
    Settings::setDownPath(m_downloads.path());

    // Records message box titles and texts for later checks.
    m_boxes = std::make_unique<RecordingBoxes>();
    m_window = std::make_unique<KZemvik>();
    // With WA_DeleteOnClose the window could delete itself on close while the unique_ptr still
    // owns it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(m_window->initialize());
    // No dialog is shown: the stub counts the call and returns m_pick.
    m_window->transfers()->setFilePicker([this](QWidget *) {
        ++m_picked;
        return m_pick;
    });
    m_window->loginView()->idEdit()->setText(QStringLiteral("demo"));
    m_window->loginView()->domainCombo()->setCurrentIndex(0);
    m_window->loginView()->passwordEdit()->setText(QStringLiteral("demo1234"));
    // Return in the password field starts the login.
    QTest::keyClick(m_window->loginView()->passwordEdit(), Qt::Key_Return);
    // Up to 15 s; a failure prints the recorded box texts and the service's error output.
    QTRY_VERIFY2_WITH_TIMEOUT(m_window->isConnected(), qPrintable(m_boxes->texts.join(QLatin1Char('\n')) + m_service->errorOutput()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(buddy(s_mom) && buddy(s_mom)->isOnline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(buddy(s_jiho) && buddy(s_jiho)->isOnline(), 10000);
}

void TransferRouterTest::cleanupTestCase()
{
    // The window goes first, while the service is still running and the box recorder still exists.
    m_window.reset();
    m_boxes.reset();
    m_service.reset();
}

void TransferRouterTest::cleanup()
{
    ChatList *list = m_window->chats()->chatList();
    for (ChatView *view : list->views()) {
        m_window->chats()->slotChatRemove(view, false);
    }
    // Removal may complete later, so the count is polled until zero.
    QTRY_COMPARE(list->count(), 0);
    m_boxes->texts.clear();
    m_boxes->titles.clear();
    // Message boxes are answered with true again for the next test.
    m_boxes->answer = true;
    m_pick.clear();
    m_picked = 0;
}

ChatView *TransferRouterTest::openChat(Buddy *with)
{
    // startChat alone is not enough: the view must be found and its session entered with everyone
    // present before sending.
    m_window->chats()->startChat(with);
    ChatView *view = m_window->chats()->chatList()->findChatByParticipant(with->loginId);
    if (!view
        || !QTest::qWaitFor(
            [view] {
                return view->session()->isEntered() && view->session()->allPresent();
            },
            10000)) {
        // Null after a 10 s wait, so the caller's QVERIFY(view) fails.
        return nullptr;
    }
    return view;
}

void TransferRouterTest::entriesWork()
{
    // The send entries depend on the file transfer feature being available.
    QVERIFY(FeatureSet::available(FeatureSet::FileTransfer));
    QVERIFY(m_window->action(QStringLiteral("SendFile"))->isEnabled());
    ChatView *view = openChat(buddy(s_jiho));
    QVERIFY(view);
    QVERIFY(view->findChild<QAction *>(QStringLiteral("actionSendFile"))->isEnabled());
}

void TransferRouterTest::roundTripWithAScriptedBuddy()
{
    // A file goes to a scripted buddy, who keeps it and sends a note about it back.
    const QString path = makeFile(QStringLiteral("보고서 초안.pdf"), 300000);
    // Each finished file is announced with the transfer sound.
    Settings::setUseSound(true);
    Settings::setSound(Settings::FileTransferDone, true, Settings::soundFile(Settings::FileTransferDone));
    RecordingSoundPlayer player;
    DesktopAlerts alerts(m_window->session(), &player);
    m_window->transfers()->setAlerts(&alerts);
    ChatView *view = openChat(buddy(s_mom));
    QVERIFY(view);
    m_pick = QStringList{path};
    // The action asks the picker once and sends the returned file.
    view->findChild<QAction *>(QStringLiteral("actionSendFile"))->trigger();
    QCOMPARE(m_picked, 1);

    SendFileInfo *out = nullptr;
    SendFileInfo *back = nullptr;
    // The lambda is called on each poll: transfers are split by direction into the outgoing file
    // and the one the buddy sends back.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (SendFileInfo *info : manager()->transfers()) {
                (info->sending ? out : back) = info;
            }
            return out && back && out->isFinal() && back->isFinal();
        }(),
        20000);
    QVERIFY2(out->state == SendFileInfo::State::Finished, qPrintable(out->error + m_service->errorOutput()));
    QVERIFY2(back->state == SendFileInfo::State::Finished, qPrintable(back->error));
    // The service keeps received files under files/<buddy id>/received/<name>; equal bytes mean
    // the file arrived intact.
    const QString stored = QDir(m_service->dataDirectory()).filePath(QStringLiteral("files/%1/received/보고서 초안.pdf").arg(s_mom));
    QCOMPARE(contents(stored), contents(path));
    // The buddy's offer was put to the user, and what came back names the file and its checksum.
    QVERIFY(m_boxes->titles.contains(QStringLiteral("파일전송")));
    // The buddy's reply is saved in the downloads directory, named after the sent file.
    QCOMPARE(back->localPath, m_downloads.filePath(QStringLiteral("보고서 초안.pdf 받았어요.txt")));
    const QString note = QString::fromUtf8(contents(back->localPath));
    // The note holds the hex SHA-256 of the sent file, so the buddy saw the exact bytes.
    QVERIFY2(note.contains(QString::fromLatin1(QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256).toHex())), qPrintable(note));

    FileTransfer *window = m_window->transfers()->window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->row(out->id)->text(FileTransfer::StateColumn), QStringLiteral("전송완료"));
    QCOMPARE(window->row(back->id)->text(FileTransfer::StateColumn), QStringLiteral("전송완료"));
    QCOMPARE(window->row(back->id)->text(FileTransfer::DirectionColumn), QStringLiteral("받음"));
    QTRY_VERIFY(view->findChild<QTextEdit *>(QStringLiteral("ChatViewQTE"))->toPlainText().contains(QStringLiteral("전송을 완료했습니다")));
    // One sound per finished transfer: the sent file and the reply.
    QCOMPARE(player.played, QStringList({Settings::soundFile(Settings::FileTransferDone), Settings::soundFile(Settings::FileTransferDone)}));
    m_window->transfers()->setAlerts(m_window->alerts());
}

void TransferRouterTest::menuEntryOpensAConversation()
{
    // Nobody selected: the user is told what to do.
    KZemvikMainview *view = m_window->mainView();
    // No buddy selected: the menu entry shows a box instead of asking for a file.
    view->listView()->clearSelection();
    m_window->action(QStringLiteral("SendFile"))->trigger();
    QCOMPARE(m_boxes->titles, QStringList{QStringLiteral("파일 보내기")});
    QCOMPARE(m_picked, 0);

    // buddyIndexes may return more than one index; the first is selected.
    const QModelIndexList rows = view->model()->buddyIndexes(buddy(s_jiho)->handle);
    QVERIFY(!rows.isEmpty());
    view->listView()->selectionModel()->setCurrentIndex(rows.first(), QItemSelectionModel::ClearAndSelect);
    m_window->action(QStringLiteral("SendFile"))->trigger();
    QCOMPARE(m_picked, 1);
    ChatView *chat = m_window->chats()->chatList()->findChatByParticipant(s_jiho);
    QVERIFY(chat);
    QVERIFY(chat->isVisible());
    // The buddy list's own entry does the same, in the conversation that is open now.
    view->action(QStringLiteral("sendFile"))->trigger();
    QCOMPARE(m_picked, 2);
    QCOMPARE(m_window->chats()->chatList()->count(), 1);
}

void TransferRouterTest::droppedFilesAreOffered()
{
    ChatView *view = openChat(buddy(s_jiho));
    QVERIFY(view);
    const QString path = makeFile(QStringLiteral("dropped.txt"), 1000);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(m_files.path())});
    // A folder is not a file to offer, so nothing is returned for it.
    QVERIFY(view->droppedFiles(&folder).isEmpty());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // Drag and drop events of a QTextEdit go to its viewport widget.
    QWidget *input = view->findChild<QTextEdit *>(QStringLiteral("ChatEditQTE"))->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    // The enter event must be accepted before a drop would be delivered.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &drop);
    QVERIFY(drop.isAccepted());
    // The file is offered in the conversation, and its name did not land in the input field.
    QTRY_VERIFY(std::any_of(manager()->transfers().cbegin(), manager()->transfers().cend(), [&path](const SendFileInfo *info) {
        return info->sending && info->filePath == path;
    }));
    // The input field stays empty, so the drop was taken by the transfer and not by the text edit.
    QVERIFY(view->findChild<QTextEdit *>(QStringLiteral("ChatEditQTE"))->toPlainText().isEmpty());
}

void TransferRouterTest::stoppedFromTheWindow()
{
    ChatView *view = openChat(buddy(s_jiho));
    QVERIFY(view);
    // 8 MiB, so the transfer has a transferring phase to cancel in.
    const QString path = makeFile(QStringLiteral("big.bin"), 8 * 1024 * 1024);
    // Stopped by the user as soon as it starts.
    connect(manager(), &TransferManager::transferUpdated, this, [this](SendFileInfo *info) {
        if (info->state == SendFileInfo::State::Transferring && info->sending) {
            FileTransfer *window = m_window->transfers()->window();
            window->findChild<QTreeWidget *>(QStringLiteral("fileListView"))->setCurrentItem(window->row(info->id));
            window->slotCancelButton();
        }
    });
    m_pick = QStringList{path};
    // The slot is called directly; it uses the same picker as the action.
    view->slotSendFile();
    SendFileInfo *out = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (SendFileInfo *info : manager()->transfers()) {
                if (info->filePath == path) {
                    out = info;
                }
            }
            return out && out->isFinal();
        }(),
        15000);
    // Disconnecting keeps this handler from firing in later tests.
    manager()->disconnect(this);
    QCOMPARE(out->state, SendFileInfo::State::Cancelled);
    QCOMPARE(m_window->transfers()->window()->row(out->id)->text(FileTransfer::StateColumn), QStringLiteral("전송취소됨"));
    QTRY_VERIFY(view->findChild<QTextEdit *>(QStringLiteral("ChatViewQTE"))->toPlainText().contains(QStringLiteral("전송을 취소했습니다")));
    const QString stored = QDir(m_service->dataDirectory()).filePath(QStringLiteral("files/%1/received/big.bin").arg(s_jiho));
    // The service kept nothing of the cancelled file.
    QVERIFY(!QFileInfo::exists(stored));
}

void TransferRouterTest::conversationClosedMidway()
{
    // The transfer does not need its conversation: closing the window loses nothing.
    ChatView *view = openChat(buddy(s_jiho));
    QVERIFY(view);
    // 4 MiB, so the conversation can be closed while data is still flowing.
    const QString path = makeFile(QStringLiteral("midway.bin"), 4 * 1024 * 1024);
    connect(manager(), &TransferManager::transferUpdated, this, [this](SendFileInfo *info) {
        if (info->state == SendFileInfo::State::Transferring && info->sending) {
            // The view is looked up each time; once closed, later updates find none and do
            // nothing.
            if (ChatView *open = m_window->chats()->chatList()->findChatByParticipant(s_jiho)) {
                m_window->chats()->slotChatRemove(open, false);
            }
        }
    });
    m_pick = QStringList{path};
    view->slotSendFile();
    SendFileInfo *out = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (SendFileInfo *info : manager()->transfers()) {
                if (info->filePath == path) {
                    out = info;
                }
            }
            return out && out->isFinal();
        }(),
        15000);
    manager()->disconnect(this);
    QVERIFY2(out->state == SendFileInfo::State::Finished, qPrintable(out->error));
    // The finished transfer no longer points at the closed conversation.
    QVERIFY(!out->chat);
    QCOMPARE(m_window->chats()->chatList()->count(), 0);
    const QString stored = QDir(m_service->dataDirectory()).filePath(QStringLiteral("files/%1/received/midway.bin").arg(s_jiho));
    QCOMPARE(contents(stored), contents(path));
}

// Widgets are shown, so a full QApplication is created.
QTEST_MAIN(TransferRouterTest)
#include "transferroutertest.moc"
