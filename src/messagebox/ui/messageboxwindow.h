// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class ArchiveSession;
class MessageRenderer;
class ViewerBus;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTextBrowser;
class QTreeView;
class QTreeWidget;

//! The memo box and conversation archive: folders, the list of the folder or of a search, and the
//! reader pane. What it shows lives in ArchiveSession; what the client should do goes out on the bus.
class MessageBoxWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MessageBoxWindow(ViewerBus *bus, QWidget *parent = nullptr);
    ~MessageBoxWindow() override;

    ArchiveSession *session() const;
    void setDataDirectory(const QString &directory);
    //! Shown when no data directory is known yet or can be found.
    void showNotice(const QString &text);
    //! Only the conversations with this person ("SEARCH:CHAT:<id>").
    void showConversationsWith(const QString &serviceId);
    void bringToFront();
    //! Logs (kzemvik.messagebox) how long after this moment the first page of messages was drawn.
    void measureFirstPageFrom(qint64 msecsSinceEpoch);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void fillFolders();
    void folderChosen();
    void selectionChanged();
    void showCurrent();
    void updateActions();
    void updateProblems();
    void updateCount();
    QList<int> selectedRows() const;
    void sendMemoCommand(int action);
    void continueChat();
    void deleteSelected();
    void moveSelected(const QString &folderId);
    void newFolder();
    void removeFolder();

    ViewerBus *m_pBus;
    ArchiveSession *m_pSession;
    std::unique_ptr<MessageRenderer> m_pRenderer;
    QTreeWidget *m_pFolders;
    QTreeView *m_pList;
    QTextBrowser *m_pReader;
    QLineEdit *m_pSearch;
    QLabel *m_pFilter;
    QLabel *m_pProblems;
    QLabel *m_pCount;
    QMenu *m_pMoveMenu;
    QAction *m_pNewMemo;
    QAction *m_pReply;
    QAction *m_pReplyAll;
    QAction *m_pForward;
    QAction *m_pViewMemo;
    QAction *m_pContinueChat;
    QAction *m_pDelete;
    QAction *m_pMove;
    QAction *m_pMarkRead;
    QAction *m_pMarkUnread;
    QAction *m_pNewFolder;
    QAction *m_pRemoveFolder;
    QTimer m_searchTimer;
    MessageKey m_keepKey{MessageSource::Inbox, -1};
    bool m_bFilling = false;
    qint64 m_startedAt = 0;
    bool m_bPainted = false;
};
