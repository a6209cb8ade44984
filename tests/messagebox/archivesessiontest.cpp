// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivesession.h"
#include "archivefixture.h"
#include "privatehome.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class ArchiveSessionTest : public QObject
{
    Q_OBJECT
private:
    //! A fingerprint of every file the client owns: the viewer must leave them byte for byte.
    static QByteArray clientFiles(const QString &directory)
    {
        // Each file's path goes into the hash as well as its bytes, so a file that appears or
        // vanishes changes the result.
        QCryptographicHash hash(QCryptographicHash::Sha1);
        const MessageArchive files(directory);
        for (const QString &file : {files.file(MessageSource::Inbox),
                                    files.file(MessageSource::Outbox),
                                    files.file(MessageSource::Chat),
                                    files.userFile(),
                                    files.memoFolderFile(),
                                    files.chatFolderFile()}) {
            QFile f(file);
            hash.addData(file.toUtf8());
            if (f.open(QIODevice::ReadOnly)) {
                hash.addData(f.readAll());
            }
        }
        return hash.result();
    }

    // The model's UUIDs in row order, that is, in the order the list shows them.
    static QStringList uuids(const ArchiveSession &session)
    {
        QStringList out;
        for (int row = 0; row < session.model()->rowCount(); ++row) {
            out << session.model()->summaryAt(row).uuid;
        }
        return out;
    }

    // Three inbox memos and two conversations. Only "a" and "b" carry "1", and the tests count
    // just those two as unread.
    static void fill(ArchiveFixture &archive)
    {
        // The clock outlives this function: it keeps its own count.
        auto minute = std::make_shared<int>(0);
        // Each clock call returns the next minute from 09:00, so later writes get later times.
        archive.store.setClock([minute] {
            return QDateTime(QDate(2026, 5, 1), QTime(9, (*minute)++, 0));
        });
        archive.store.storeInboxMemo(QStringLiteral("a"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의는 내일"),
                                     QStringLiteral("1"));
        archive.store.storeInboxMemo(QStringLiteral("b"),
                                     QStringLiteral("kim@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("점심"),
                                     QStringLiteral("1"));
        archive.store.storeInboxMemo(QStringLiteral("c"),
                                     QStringLiteral("lee@zemvik.example"),
                                     QStringLiteral("demo@zemvik.example"),
                                     QStringLiteral("회의 자료"),
                                     QStringLiteral("0"));
        archive.store.insertChatLog(QStringLiteral("kim@zemvik.example"), QStringLiteral("김민수 ( 민수 ) 님의 말 :\n회의\n"));
        // Joins a second person to an ID that contains "kim" as a prefix, so a filter for kim must
        // not pick up this conversation.
        archive.store.insertChatLog(QStringLiteral("lee@zemvik.example;kimchi@zemvik.example"), QStringLiteral("이서연 ( 서연 ) 님의 말 :\n안녕\n"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        usePrivateHome();
    }

    void foldersMarksAndSearch()
    {
        ArchiveFixture archive;
        fill(archive);
        const QByteArray before = clientFiles(archive.directory);
        ArchiveSession session;
        QSignalSpy unread(&session, &ArchiveSession::unreadCountChanged);
        session.setDataDirectory(archive.directory);
        // The list shows newest first, and row 2 is "a", whose sender ID is shown as the name from
        // the user table.
        QCOMPARE(uuids(session), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(session.model()->data(session.model()->index(2, MessageListModel::SenderColumn)).toString(), QStringLiteral("김민수"));
        QTRY_COMPARE(session.unreadCount(), 2);

        // Read, moved and deleted stay the viewer's own business, also after a restart.
        QVERIFY(session.markRows({1}, true));
        QCOMPARE(session.unreadCount(), 1);
        QVERIFY(session.addFolder(QStringLiteral("보관")));
        const QString folder = session.state().folders().first().id;
        // Row 0 is "c", which leaves the list; "a" becomes row 1 and is then deleted.
        QVERIFY(session.moveRows({0}, folder));
        QCOMPARE(uuids(session), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        QVERIFY(session.deleteRows({1}));
        QCOMPARE(uuids(session), QStringList{QStringLiteral("b")});
        // "b" was marked read and "a" deleted, so nothing unread remains.
        QCOMPARE(session.unreadCount(), 0);

        // A fresh session over the same directory has to read back the marks, the folder and the
        // deletion.
        ArchiveSession again;
        again.setDataDirectory(archive.directory);
        QCOMPARE(uuids(again), QStringList{QStringLiteral("b")});
        again.showFolder(folder);
        QCOMPARE(uuids(again), QStringList{QStringLiteral("c")});

        // A search lists what LIKE finds, less what the user deleted.
        again.openIndex();
        QTRY_VERIFY(again.isIndexReady());
        again.setQuery(QStringLiteral("회의"));
        // "회의" matches "a", "c" and kim's conversation; "a" is deleted, which leaves two rows,
        // with the conversation first.
        QCOMPARE(again.model()->rowCount(), 2);
        QCOMPARE(again.model()->keyAt(0).source, MessageSource::Chat);
        QCOMPARE(again.model()->summaryAt(1).uuid, QStringLiteral("c"));

        // Only the conversations with one person: the ID as a whole, not a part of another.
        again.setParticipant(QStringLiteral("kim@zemvik.example"));
        // Restricting to kim drops "c", which came from lee.
        QCOMPARE(again.model()->rowCount(), 1);
        QCOMPARE(again.model()->data(again.model()->index(0, MessageListModel::SenderColumn)).toString(), QStringLiteral("김민수"));
        // A conversation's list line is the first thing said, not the line naming who said it.
        QCOMPARE(again.model()->data(again.model()->index(0, MessageListModel::SubjectColumn)).toString(), QStringLiteral("회의"));

        // Nothing the test did through the sessions may change the client's files.
        QCOMPARE(clientFiles(archive.directory), before);
    }

    void followsTheClientsWrites()
    {
        ArchiveFixture archive;
        fill(archive);
        ArchiveSession session;
        session.setDataDirectory(archive.directory);
        session.openIndex();
        QTRY_VERIFY(session.isIndexReady());
        session.setQuery(QStringLiteral("새 소식"));
        QCOMPARE(session.model()->rowCount(), 0);
        QSignalSpy rows(&session, &ArchiveSession::rowsChanged);
        // The memo is written through the client's store while the session is open; the session
        // must notice it without being told.
        QVERIFY(archive.store.storeInboxMemo(QStringLiteral("n"),
                                             QStringLiteral("kim@zemvik.example"),
                                             QStringLiteral("demo@zemvik.example"),
                                             QStringLiteral("새 소식이 있어요"),
                                             QStringLiteral("1")));
        QTRY_COMPARE_WITH_TIMEOUT(session.model()->rowCount(), 1, 10000);
        QCOMPARE(session.model()->summaryAt(0).uuid, QStringLiteral("n"));
        // "a", "b" and the new "n" all carry "1".
        QTRY_COMPARE(session.unreadCount(), 3);
    }

    void missingStoreIsReported()
    {
        ArchiveFixture archive;
        fill(archive);
        QVERIFY(QFile::remove(MessageArchive(archive.directory).file(MessageSource::Inbox)));
        ArchiveSession session;
        session.setDataDirectory(archive.directory);
        // The default list shows the inbox, so it stays empty while the other stores are still
        // there.
        QCOMPARE(session.model()->rowCount(), 0);
        QCOMPARE(session.problems(), QStringList{QStringLiteral("받은 쪽지함 파일이 없습니다.")});
        // Reporting the missing file must not create it.
        QVERIFY(!QFile::exists(MessageArchive(archive.directory).file(MessageSource::Inbox)));
    }
};

// QTEST_GUILESS_MAIN is used because the session needs no widgets.
QTEST_GUILESS_MAIN(ArchiveSessionTest)
#include "archivesessiontest.moc"
