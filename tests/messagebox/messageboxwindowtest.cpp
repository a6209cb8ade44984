// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "messageboxwindow.h"
#include "archivefixture.h"
#include "archivesession.h"
#include "privatehome.h"
#include "viewerbus.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>

class MessageBoxWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePrivateHome();
    }

    void browseSearchAndRead()
    {
        ArchiveFixture archive;
        // The body contains markup, so the test can check that the reader escapes it rather than
        // rendering it.
        archive.store.storeInboxMemo(QStringLiteral("a"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의는 <b>내일</b>"),
                                     QStringLiteral("1"));
        archive.store.insertChatLog(QStringLiteral("kim@zemvik.example"), QStringLiteral("김민수 ( 민수 ) 님의 말 :\n회의 자료\n"));
        archive.store.insertChatLog(QStringLiteral("lee@zemvik.example"), QStringLiteral("이서연 ( 서연 ) 님의 말 :\n점심\n"));
        // No client on the bus here: what needs it stays disabled.
        ViewerBus bus(nullptr, QDBusConnection(QStringLiteral("none")));
        MessageBoxWindow window(&bus);
        window.setDataDirectory(archive.directory);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *list = window.findChild<QTreeView *>(QStringLiteral("messageList"));
        auto *folders = window.findChild<QTreeWidget *>(QStringLiteral("folderTree"));
        auto *reader = window.findChild<QTextBrowser *>(QStringLiteral("reader"));
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchField"));
        QVERIFY(list && folders && reader && search);
        QCOMPARE(list->model()->rowCount(), 1);
        // The inbox label carries the unread count in brackets while it is above zero.
        QCOMPARE(folders->topLevelItem(0)->text(0), QStringLiteral("받은 쪽지함 (1)"));

        // Reading an unread memo shows it escaped and takes it off the unread count.
        list->setCurrentIndex(list->model()->index(0, 0));
        // Selecting the row opens the memo in the reader.
        QVERIFY(reader->toHtml().contains(QStringLiteral("&lt;b&gt;내일&lt;/b&gt;")));
        QTRY_COMPARE(folders->topLevelItem(0)->text(0), QStringLiteral("받은 쪽지함"));
        // Reply needs the client, which is absent; delete only touches the viewer's own state.
        QVERIFY(!window.findChild<QAction *>(QStringLiteral("reply"))->isEnabled());
        QVERIFY(window.findChild<QAction *>(QStringLiteral("delete"))->isEnabled());

        // Typing searches memos and conversations together.
        QTRY_VERIFY(window.session()->isIndexReady());
        // Two separate inserts, so the query changes twice before it settles on "회의".
        search->insert(QStringLiteral("회"));
        search->insert(QStringLiteral("의"));
        // The memo "a" and kim's conversation both contain "회의"; lee's does not.
        QTRY_COMPARE(list->model()->rowCount(), 2);
        list->setCurrentIndex(list->model()->index(0, 0));
        // Opening the first hit must give reader HTML that contains this colour value.
        QVERIFY(reader->toHtml().contains(QStringLiteral("#ffe04b")));

        // The client's "SEARCH:CHAT:<id>": only that person's conversations.
        window.showConversationsWith(QStringLiteral("lee@zemvik.example"));
        // Showing one person's conversations clears any query typed earlier.
        QCOMPARE(search->text(), QString());
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("filterLabel"))->isVisible());
    }

    void missingStoreIsShown()
    {
        ArchiveFixture archive;
        // The fixture stays empty apart from the removed inbox file.
        QFile::remove(MessageArchive(archive.directory).file(MessageSource::Inbox));
        ViewerBus bus(nullptr, QDBusConnection(QStringLiteral("none")));
        MessageBoxWindow window(&bus);
        window.setDataDirectory(archive.directory);
        window.show();
        auto *problems = window.findChild<QLabel *>(QStringLiteral("problemLabel"));
        // The problem can reach the label after show() returns, hence the retrying check.
        QTRY_VERIFY(problems->isVisible());
        QVERIFY(problems->text().contains(QStringLiteral("받은 쪽지함 파일이 없습니다.")));
    }
};

// QTEST_MAIN is used because the window needs a GUI application.
QTEST_MAIN(MessageBoxWindowTest)
#include "messageboxwindowtest.moc"
