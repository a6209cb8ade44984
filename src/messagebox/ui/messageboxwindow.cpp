// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messageboxwindow.h"
#include "archivesession.h"
#include "chattext.h"
#include "messagebox_debug.h"
#include "messagerenderer.h"
#include "viewerbus.h"
#include "viewercommand.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Each folder item in the tree stores its folder id under this role; folderChosen reads it back to
// tell the session which folder to show.
constexpr int s_folderIdRole = Qt::UserRole + 1;
}

// Builds the widgets, wires them to the session, and leaves the search index unopened until the
// list is first painted. The session is parented to the window, and the renderer is held by
// unique_ptr.
MessageBoxWindow::MessageBoxWindow(ViewerBus *bus, QWidget *parent)
    : QMainWindow(parent)
    , m_pBus(bus)
    , m_pSession(new ArchiveSession(this))
    , m_pRenderer(std::make_unique<MessageRenderer>())
{
    setObjectName(QStringLiteral("messageboxwindow"));
    setWindowTitle(QStringLiteral("Zemvik 쪽지함"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("kzemvik")));
    resize(1000, 640);

    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("searchField"));
    m_pSearch->setPlaceholderText(QStringLiteral("쪽지와 대화 내용 검색"));
    m_pSearch->setClearButtonEnabled(true);
    m_pSearch->setMinimumWidth(260);

    m_pFolders = new QTreeWidget(this);
    m_pFolders->setObjectName(QStringLiteral("folderTree"));
    m_pFolders->setHeaderHidden(true);
    m_pFolders->setRootIsDecorated(false);

    m_pList = new QTreeView(this);
    m_pList->setObjectName(QStringLiteral("messageList"));
    // The view shows the session's own model, so a selected row number is turned into a message
    // through keyAt or summaryAt on that model.
    m_pList->setModel(m_pSession->model());
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAlternatingRowColors(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With last-section stretch off, only the subject column takes spare width and the other
    // columns keep the fixed widths below.
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionResizeMode(MessageListModel::SubjectColumn, QHeaderView::Stretch);
    m_pList->setColumnWidth(MessageListModel::KindColumn, 90);
    m_pList->setColumnWidth(MessageListModel::SenderColumn, 150);
    m_pList->setColumnWidth(MessageListModel::RecipientsColumn, 130);
    m_pList->setColumnWidth(MessageListModel::DateColumn, 145);

    // The viewport is watched so eventFilter can see the list's first paint, which triggers
    // opening the index.
    m_pList->viewport()->installEventFilter(this);

    m_pReader = new QTextBrowser(this);
    m_pReader->setObjectName(QStringLiteral("reader"));
    // Clicking a link in a message does not navigate the reader away from the rendered message.
    m_pReader->setOpenLinks(false);
    m_pReader->setOpenExternalLinks(false);

    m_pFilter = new QLabel(this);
    m_pFilter->setObjectName(QStringLiteral("filterLabel"));
    m_pFilter->setVisible(false);
    m_pFilter->setStyleSheet(QStringLiteral("QLabel { background: #e8f0fb; padding: 4px; }"));
    // The filter label's only link is "모든 대화 보기"; following it drops the participant filter that
    // showConversationsWith set and hides the label.
    connect(m_pFilter, &QLabel::linkActivated, this, [this] {
        m_pSession->setParticipant(QString());
        m_pFilter->setVisible(false);
    });
    m_pProblems = new QLabel(this);
    m_pProblems->setObjectName(QStringLiteral("problemLabel"));
    m_pProblems->setWordWrap(true);
    m_pProblems->setVisible(false);
    m_pProblems->setStyleSheet(QStringLiteral("QLabel { background: #fdecea; color: #a61b1b; padding: 4px; }"));

    // The right pane holds the problem notice, the participant filter and the list above the
    // reader, at a 3:4 height split.
    auto *right = new QSplitter(Qt::Vertical, this);
    auto *listBox = new QWidget(right);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    listLayout->addWidget(m_pProblems);
    listLayout->addWidget(m_pFilter);
    listLayout->addWidget(m_pList);
    right->addWidget(listBox);
    right->addWidget(m_pReader);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 4);

    auto *main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(m_pFolders);
    main->addWidget(right);
    main->setStretchFactor(1, 1);
    main->setSizes({180, 820});
    setCentralWidget(main);

    m_pCount = new QLabel(this);
    statusBar()->addPermanentWidget(m_pCount);

    buildActions();

    // Each keystroke restarts a 120 ms single-shot timer, so a query is run only once typing
    // pauses; typing "abc" quickly gives one search, not three.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(120);
    connect(m_pSearch, &QLineEdit::textChanged, this, [this] {
        m_searchTimer.start();
    });
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        m_pFilter->setVisible(false);
        // Clearing the field returns to the folder the session was showing. fillFolders runs after
        // showFolder because it marks the current folder only while the session's query is empty.
        if (m_pSearch->text().isEmpty()) {
            m_pSession->showFolder(m_pSession->currentFolder());
            fillFolders();
        } else {
            // A search covers every folder: none stays marked as the one shown.
            m_bFilling = true;
            // m_bFilling makes folderChosen ignore the selection change that clearSelection
            // causes.
            m_pFolders->clearSelection();
            m_bFilling = false;
            m_pSession->setQuery(m_pSearch->text());
        }
    });
    connect(m_pFolders, &QTreeWidget::itemSelectionChanged, this, &MessageBoxWindow::folderChosen);
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MessageBoxWindow::selectionChanged);
    connect(m_pSession, &ArchiveSession::foldersChanged, this, &MessageBoxWindow::fillFolders);
    // A reload after the client wrote keeps the message being read selected.
    connect(m_pSession->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Only a lone selected row is remembered; for zero or several rows, mid -1 means there is
        // nothing to restore.
        const QList<int> rows = selectedRows();
        m_keepKey = rows.size() == 1 ? m_pSession->model()->keyAt(rows.first()) : MessageKey{MessageSource::Inbox, -1};
    });
    // After the rows change, the remembered message is found by a linear scan and reselected. mid
    // is then reset to -1 so a later change does not select it again. The count, reader and
    // actions are refreshed after that.
    connect(m_pSession, &ArchiveSession::rowsChanged, this, [this] {
        const QVector<MessageListModel::Row> &rows = m_pSession->model()->rows();
        for (int row = 0; m_keepKey.mid >= 0 && row < rows.size(); ++row) {
            if (rows.at(row).key == m_keepKey) {
                m_pList->selectionModel()->select(m_pSession->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                m_pList->scrollTo(m_pSession->model()->index(row, 0));
                break;
            }
        }
        m_keepKey.mid = -1;
        updateCount();
        showCurrent();
        updateActions();
    });
    connect(m_pSession, &ArchiveSession::problemsChanged, this, &MessageBoxWindow::updateProblems);
    // Until the index is ready, the placeholder tells the user that search is still being
    // prepared.
    connect(m_pSession, &ArchiveSession::indexReadyChanged, this, [this](bool ready) {
        m_pSearch->setPlaceholderText(ready ? QStringLiteral("쪽지와 대화 내용 검색") : QStringLiteral("검색 준비 중…"));
    });
    // The inbox label carries the unread count, so the folders are rebuilt; the new count is also
    // sent to the client.
    connect(m_pSession, &ArchiveSession::unreadCountChanged, this, [this](int count) {
        fillFolders();
        m_pBus->sendToClient(ViewerCommand::memoCount(count));
    });
    // Most actions send commands to the client, so they are re-enabled or disabled whenever the
    // client comes or goes.
    connect(m_pBus, &ViewerBus::clientAvailableChanged, this, &MessageBoxWindow::updateActions);
    updateActions();
}

MessageBoxWindow::~MessageBoxWindow() = default;

ArchiveSession *MessageBoxWindow::session() const
{
    return m_pSession;
}

// Creates every action parented to the window, connects each one, and places them on the toolbar
// and in the context menus of the list and folder tree.
void MessageBoxWindow::buildActions()
{
    auto make = [this](const QString &name, const QString &text, const QString &icon) {
        auto *action = new QAction(QIcon::fromTheme(icon), text, this);
        action->setObjectName(name);
        return action;
    };
    m_pNewMemo = make(QStringLiteral("newMemo"), QStringLiteral("새 쪽지"), QStringLiteral("mail-message-new"));
    m_pReply = make(QStringLiteral("reply"), QStringLiteral("답장"), QStringLiteral("mail-reply-sender"));
    m_pReplyAll = make(QStringLiteral("replyAll"), QStringLiteral("전체 답장"), QStringLiteral("mail-reply-all"));
    m_pForward = make(QStringLiteral("forward"), QStringLiteral("전달"), QStringLiteral("mail-forward"));
    m_pViewMemo = make(QStringLiteral("viewMemo"), QStringLiteral("쪽지 창에서 보기"), QStringLiteral("document-open"));
    m_pContinueChat = make(QStringLiteral("continueChat"), QStringLiteral("대화 이어 하기"), QStringLiteral("im-user"));
    m_pDelete = make(QStringLiteral("delete"), QStringLiteral("삭제"), QStringLiteral("edit-delete"));
    // The Delete shortcut fires while the window is active; deleteSelected then returns early when
    // nothing is selected.
    m_pDelete->setShortcut(QKeySequence::Delete);
    m_pMove = make(QStringLiteral("moveTo"), QStringLiteral("폴더로 이동"), QStringLiteral("folder-move"));
    // The move menu starts empty; fillFolders adds one entry per folder each time it runs.
    m_pMoveMenu = new QMenu(this);
    m_pMove->setMenu(m_pMoveMenu);
    m_pMarkRead = make(QStringLiteral("markRead"), QStringLiteral("읽음으로 표시"), QStringLiteral("mail-mark-read"));
    m_pMarkUnread = make(QStringLiteral("markUnread"), QStringLiteral("안 읽음으로 표시"), QStringLiteral("mail-mark-unread"));
    m_pNewFolder = make(QStringLiteral("newFolder"), QStringLiteral("새 폴더"), QStringLiteral("folder-new"));
    m_pRemoveFolder = make(QStringLiteral("removeFolder"), QStringLiteral("폴더 삭제"), QStringLiteral("folder-remove"));

    connect(m_pNewMemo, &QAction::triggered, this, [this] {
        m_pBus->sendToClient(ViewerCommand::newMemo());
    });
    connect(m_pReply, &QAction::triggered, this, [this] {
        // The enum is passed as int because sendMemoCommand takes an int, and sendMemoCommand
        // casts it back.
        sendMemoCommand(int(ViewerCommand::MemoAction::Reply));
    });
    connect(m_pReplyAll, &QAction::triggered, this, [this] {
        sendMemoCommand(int(ViewerCommand::MemoAction::ReplyAll));
    });
    connect(m_pForward, &QAction::triggered, this, [this] {
        sendMemoCommand(int(ViewerCommand::MemoAction::Forward));
    });
    connect(m_pViewMemo, &QAction::triggered, this, [this] {
        sendMemoCommand(int(ViewerCommand::MemoAction::View));
    });
    connect(m_pContinueChat, &QAction::triggered, this, &MessageBoxWindow::continueChat);
    connect(m_pDelete, &QAction::triggered, this, &MessageBoxWindow::deleteSelected);
    connect(m_pMarkRead, &QAction::triggered, this, [this] {
        m_pSession->markRows(selectedRows(), true);
    });
    connect(m_pMarkUnread, &QAction::triggered, this, [this] {
        m_pSession->markRows(selectedRows(), false);
    });
    connect(m_pNewFolder, &QAction::triggered, this, &MessageBoxWindow::newFolder);
    connect(m_pRemoveFolder, &QAction::triggered, this, &MessageBoxWindow::removeFolder);

    QToolBar *bar = addToolBar(QStringLiteral("쪽지함"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(m_pNewMemo);
    bar->addAction(m_pReply);
    bar->addAction(m_pReplyAll);
    bar->addAction(m_pForward);
    bar->addAction(m_pContinueChat);
    bar->addSeparator();
    bar->addAction(m_pDelete);
    bar->addAction(m_pMove);
    // m_pMove has no triggered handler of its own, so its button opens the folder menu on the
    // first click instead of waiting for a press-and-hold.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_pMove))) {
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // The expanding spacer pushes the search field to the right end of the toolbar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(m_pSearch);

    // The context menus are built from the actions added to each widget, so their enabled states
    // follow updateActions.
    m_pList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pList->addActions({m_pReply, m_pReplyAll, m_pForward, m_pViewMemo, m_pContinueChat, m_pMarkRead, m_pMarkUnread, m_pMove, m_pDelete});
    m_pFolders->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pFolders->addActions({m_pNewFolder, m_pRemoveFolder});
}

// Points the session at a user's data directory and names the window after its last path
// component: "/x/y/alice" gives "Zemvik 쪽지함 - alice".
void MessageBoxWindow::setDataDirectory(const QString &directory)
{
    m_pSession->setDataDirectory(directory);
    setWindowTitle(QStringLiteral("Zemvik 쪽지함 - %1").arg(QFileInfo(directory).fileName()));
    // The index is read once the first page is on screen.
    if (m_bPainted) {
        QTimer::singleShot(0, m_pSession, &ArchiveSession::openIndex);
    }
}

// Shows text in the red notice above the list, escaped so it is never read as markup; empty text
// hides the notice.
void MessageBoxWindow::showNotice(const QString &text)
{
    m_pProblems->setText(ChatText::escapeHtml(text));
    m_pProblems->setVisible(!text.isEmpty());
}

// Replaces any search with a filter on one participant and brings the window forward.
void MessageBoxWindow::showConversationsWith(const QString &serviceId)
{
    // clear() emits textChanged, which restarts the debounce timer. Stopping the timer right after
    // stops a pending search from overriding the participant filter.
    m_pSearch->clear();
    m_searchTimer.stop();
    m_pSession->setParticipant(serviceId);
    fillFolders();
    const QString name = m_pSession->displayNames(serviceId);
    // The name is escaped because the label also holds the "all" link, which the lambda connected
    // to linkActivated answers.
    m_pFilter->setText(QStringLiteral("%1 님과 나눈 대화만 보고 있습니다. <a href=\"all\">모든 대화 보기</a>").arg(ChatText::escapeHtml(name)));
    m_pFilter->setVisible(true);
    bringToFront();
}

// A start time of 0 or less, the default, leaves the first-page timing unlogged.
void MessageBoxWindow::measureFirstPageFrom(qint64 msecsSinceEpoch)
{
    m_startedAt = msecsSinceEpoch;
}

// Acts once, on the first paint of the list viewport after a data directory is set. It logs how
// long the first page took to appear, then queues openIndex so the paint finishes before the index
// is read. Every event is still passed on to the base class.
bool MessageBoxWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_bPainted && watched == m_pList->viewport() && event->type() == QEvent::Paint && !m_pSession->dataDirectory().isEmpty()) {
        m_bPainted = true;
        if (m_startedAt > 0) {
            qCInfo(KZEMVIK_MESSAGEBOX) << "first page of" << m_pSession->model()->rowCount() << "messages drawn after"
                                       << QDateTime::currentMSecsSinceEpoch() - m_startedAt << "ms";
        }
        QTimer::singleShot(0, m_pSession, &ArchiveSession::openIndex);
    }
    return QMainWindow::eventFilter(watched, event);
}

// A minimized window is restored first, because raise and activateWindow alone do not bring it
// back.
void MessageBoxWindow::bringToFront()
{
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

// Rebuilds the folder tree and the move menu from scratch. m_bFilling stays set throughout so that
// clear and setSelected do not reach folderChosen. The inbox label gains the unread count, for
// example " (3)" after its name. A theme icon that is missing falls back to "folder".
void MessageBoxWindow::fillFolders()
{
    const QString current = m_pSession->currentFolder();
    m_bFilling = true;
    m_pFolders->clear();
    m_pMoveMenu->clear();
    const QVector<ArchiveFolder> folders = m_pSession->folders();
    for (const ArchiveFolder &folder : folders) {
        QString label = folder.name;
        QString icon = QStringLiteral("folder");
        if (folder.id == ArchiveSession::inboxId()) {
            icon = QStringLiteral("mail-folder-inbox");
            if (m_pSession->unreadCount() > 0) {
                label += QStringLiteral(" (%1)").arg(m_pSession->unreadCount());
            }
        } else if (folder.id == ArchiveSession::outboxId()) {
            icon = QStringLiteral("mail-folder-outbox");
        } else if (folder.id == ArchiveSession::chatId()) {
            icon = QStringLiteral("view-conversation-balloon");
        }
        auto *item = new QTreeWidgetItem(m_pFolders, {label});
        item->setData(0, s_folderIdRole, folder.id);
        item->setIcon(0, QIcon::fromTheme(icon, QIcon::fromTheme(QStringLiteral("folder"))));
        // During a search no folder is marked, matching the cleared selection set by the search
        // timer.
        if (folder.id == current && m_pSession->query().isEmpty()) {
            item->setSelected(true);
            m_pFolders->setCurrentItem(item);
        }
        QAction *move = m_pMoveMenu->addAction(folder.name);
        // The id is copied into the lambda so each menu entry moves the selection to its own
        // folder.
        const QString id = folder.id;
        connect(move, &QAction::triggered, this, [this, id] {
            moveSelected(id);
        });
    }
    m_bFilling = false;
    updateActions();
}

// Ignores changes made while the tree is being filled, and an empty selection. Otherwise it drops
// the search and participant filter and shows the chosen folder.
void MessageBoxWindow::folderChosen()
{
    if (m_bFilling) {
        return;
    }
    const QList<QTreeWidgetItem *> items = m_pFolders->selectedItems();
    if (items.isEmpty()) {
        return;
    }
    m_pSearch->clear();
    // Stopping the timer after clear() cancels the debounce that clearing the field just started.
    m_searchTimer.stop();
    m_pFilter->setVisible(false);
    m_pSession->showFolder(items.first()->data(0, s_folderIdRole).toString());
    updateActions();
}

// Returns the selected model rows in ascending order; the selection model gives one index per
// fully selected row.
QList<int> MessageBoxWindow::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = m_pList->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MessageBoxWindow::selectionChanged()
{
    showCurrent();
    updateActions();
}

// Shows nothing for no selection, a count for several, and the message for exactly one. When a
// read fails with an Ok status, the message is no longer stored; any other status is described by
// MessageArchive. Showing an unread message marks it read.
void MessageBoxWindow::showCurrent()
{
    const QList<int> rows = selectedRows();
    if (rows.size() != 1) {
        m_pReader->setHtml(rows.isEmpty() ? QString() : QStringLiteral("<p style=\"color:#666666\">%1개를 골랐습니다.</p>").arg(rows.size()));
        return;
    }
    const MessageKey key = m_pSession->model()->keyAt(rows.first());
    MessageSummary summary;
    QString body;
    if (!m_pSession->archive().read(key, &summary, &body)) {
        m_pReader->setHtml(
            QStringLiteral("<p style=\"color:#a61b1b\">%1</p>")
                .arg(ChatText::escapeHtml(m_pSession->archive().lastStatus() == StoreReader::Status::Ok
                                              ? QStringLiteral("이 메시지는 더 이상 저장되어 있지 않습니다.")
                                              : MessageArchive::describe(key.source, m_pSession->archive().lastStatus(), m_pSession->archive().lastError()))));
        return;
    }
    // The renderer resolves participant ids to display names through the session and is given the
    // current query.
    m_pReader->setHtml(m_pRenderer->html(
        summary,
        body,
        [this](const QString &ids) {
            return m_pSession->displayNames(ids);
        },
        m_pSession->query()));
    if (m_pSession->model()->isUnread(rows.first())) {
        m_pSession->markRows(rows, true);
    }
}

void MessageBoxWindow::updateActions()
{
    const QList<int> rows = selectedRows();
    const bool one = rows.size() == 1;
    // With no single row, the source defaults to Chat, so memo is false; the chat action still
    // needs one to be true.
    const MessageSource source = one ? m_pSession->model()->keyAt(rows.first()).source : MessageSource::Chat;
    const bool client = m_pBus->clientAvailable();
    const bool memo = one && source != MessageSource::Chat;
    m_pNewMemo->setEnabled(client);
    m_pReply->setEnabled(client && memo);
    m_pReplyAll->setEnabled(client && memo);
    m_pForward->setEnabled(client && memo);
    m_pViewMemo->setEnabled(client && one && source == MessageSource::Inbox);
    m_pContinueChat->setEnabled(client && one && source == MessageSource::Chat);
    // Delete and move act on the viewer's own store, so they need a selection and a data directory
    // but not the client.
    const bool any = !rows.isEmpty() && !m_pSession->dataDirectory().isEmpty();
    m_pDelete->setEnabled(any);
    m_pMove->setEnabled(any);
    bool inbox = false;
    // Mark read and mark unread are offered when at least one selected row is from the inbox.
    for (const int row : rows) {
        inbox = inbox || m_pSession->model()->keyAt(row).source == MessageSource::Inbox;
    }
    m_pMarkRead->setEnabled(inbox);
    m_pMarkUnread->setEnabled(inbox);
    m_pNewFolder->setEnabled(!m_pSession->dataDirectory().isEmpty());
    // Only folders whose id starts with "own:" can be removed, and not while a search is shown.
    m_pRemoveFolder->setEnabled(m_pSession->currentFolder().startsWith(QLatin1String("own:")) && m_pSession->query().isEmpty());
}

void MessageBoxWindow::updateProblems()
{
    showNotice(m_pSession->problems().join(QLatin1Char('\n')));
}

// During a search, the count shows a "preparing" notice until the index is ready, because the rows
// may not yet reflect the query.
void MessageBoxWindow::updateCount()
{
    const int rows = m_pSession->model()->rowCount();
    if (m_pSession->query().isEmpty()) {
        m_pCount->setText(QStringLiteral("%1개").arg(rows));
    } else {
        m_pCount->setText(m_pSession->isIndexReady() ? QStringLiteral("검색 결과 %1개").arg(rows) : QStringLiteral("검색 준비 중…"));
    }
}

// Sends a reply, reply-all, forward or view command for the single selected memo; if the bus
// cannot deliver it, a notice shows in the status bar for 5 seconds.
void MessageBoxWindow::sendMemoCommand(int action)
{
    const QList<int> rows = selectedRows();
    if (rows.size() != 1) {
        return;
    }
    const MessageSummary summary = m_pSession->model()->summaryAt(rows.first());
    const QString command = ViewerCommand::memo(summary.key.source, ViewerCommand::MemoAction(action), summary.uuid);
    if (!m_pBus->sendToClient(command)) {
        statusBar()->showMessage(QStringLiteral("Zemvik에 명령을 보내지 못했습니다."), 5000);
    }
}

// Asks the client to reopen the selected conversation by its uuid; it acts only when exactly one
// row is selected.
void MessageBoxWindow::continueChat()
{
    const QList<int> rows = selectedRows();
    if (rows.size() != 1) {
        return;
    }
    const MessageSummary summary = m_pSession->model()->summaryAt(rows.first());
    if (!m_pBus->sendToClient(ViewerCommand::chat(summary.uuid))) {
        statusBar()->showMessage(QStringLiteral("Zemvik에 명령을 보내지 못했습니다."), 5000);
    }
}

// Asks before deleting; the confirmation says the client's own records stay intact. A failure
// shows the session's lastActionError.
void MessageBoxWindow::deleteSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    if (QMessageBox::question(this,
                              QStringLiteral("삭제"),
                              QStringLiteral("고른 %1개를 쪽지함에서 지울까요?\nZemvik이 저장한 원래 기록은 그대로 남습니다.").arg(rows.size()))
        != QMessageBox::Yes) {
        return;
    }
    if (!m_pSession->deleteRows(rows)) {
        QMessageBox::warning(this, QStringLiteral("삭제"), QStringLiteral("지우지 못했습니다: %1").arg(m_pSession->lastActionError()));
    }
}

// Does nothing without a selection; only a failed move is reported.
void MessageBoxWindow::moveSelected(const QString &folderId)
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty() && !m_pSession->moveRows(rows, folderId)) {
        QMessageBox::warning(this, QStringLiteral("폴더로 이동"), QStringLiteral("옮기지 못했습니다: %1").arg(m_pSession->lastActionError()));
    }
}

void MessageBoxWindow::newFolder()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("새 폴더"), QStringLiteral("폴더 이름:"), QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog or a name that is blank after trimming is dropped without a message; only
    // a failed addFolder is reported.
    if (ok && !name.trimmed().isEmpty() && !m_pSession->addFolder(name)) {
        QMessageBox::warning(this, QStringLiteral("새 폴더"), QStringLiteral("폴더를 만들지 못했습니다: %1").arg(m_pSession->lastActionError()));
    }
}

void MessageBoxWindow::removeFolder()
{
    // The folder removed is the session's current one; the && ensures removeFolder runs only after
    // the user answers Yes.
    const QString id = m_pSession->currentFolder();
    if (QMessageBox::question(this, QStringLiteral("폴더 삭제"), QStringLiteral("이 폴더를 지울까요? 안에 있던 쪽지와 대화는 원래 함으로 돌아갑니다."))
            == QMessageBox::Yes
        && !m_pSession->removeFolder(id)) {
        QMessageBox::warning(this, QStringLiteral("폴더 삭제"), QStringLiteral("폴더를 지우지 못했습니다: %1").arg(m_pSession->lastActionError()));
    }
}
