// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receivedmemo.h"
#include "webcalls.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class BuddyList;
class ClientSession;
class CurrentAccount;
class QNetworkAccessManager;
class QTimer;
class SQLiteDB;
class WebCGI;

//! What a reading window shows of one memo; the texts are plain (the window escapes them).
struct MemoDisplay {
    QString uuid;
    QString senderText; //!< address text
    QString recipientsText; //!< address text
    QString subject;
    QString date; //!< as shown
    QString body;
};

//! A memo to announce by popup instead of opening it.
struct MemoNotice {
    QString uuid;
    QString senderId;
    QString name; //!< the buddy's name; empty for somebody who is not a buddy
    QString nick; //!< the buddy's nickname as a popup shows it (cut after 10 characters)
};

//! The content of a new writing window (a reply, a reply to all, a forward).
struct MemoDraft {
    QString recipients;
    QString body;
};

Q_DECLARE_METATYPE(MemoDisplay)
Q_DECLARE_METATYPE(MemoNotice)

//! Memos of the signed-in user: sending ("CMSG", stored as sent once the service took it),
//! receiving (stored in the inbox before anything shows it), the memos that waited on the service's
//! web pages, the unread count, and the texts of replies. No windows: the router shows what this
//! decides.
class MemoManager : public QObject
{
    Q_OBJECT
public:
    enum class ReplyType { Reply = 0, ReplyAll = 1, Forward = 2 };
    Q_ENUM(ReplyType)

    //! The longest memo text.
    static constexpr int MaxBodyLength = 2000;
    //! After sign-in, unread memos are recalled after this long.
    static constexpr int ReminderDelayMs = 10000;
    //! A memo the service has not answered for this long counts as not sent.
    static constexpr int AnswerTimeoutMs = 20000;

    //! Sends "CMSG" with its argument text; the transaction number, or -1 when nothing was sent.
    using Sender = std::function<int(const QString &argument)>;

    explicit MemoManager(SQLiteDB *store, QObject *parent = nullptr);
    //! Attached to a session: its store, buddies and account, "CMSG" on its connection, its memos
    //! and answers, sign-in and sign-out.
    explicit MemoManager(ClientSession *session, QObject *parent = nullptr);
    ~MemoManager() override;

    void setBuddies(BuddyList *buddies);
    void setAccount(CurrentAccount *account);
    void setSender(const Sender &sender);
    void setNetwork(QNetworkAccessManager *network);
    void setReminderDelay(int milliseconds);
    void setAnswerTimeout(int milliseconds);

    SQLiteDB *store() const;
    //! The address text of ";"-separated IDs: buddies and the user by name, others as IDs.
    QString memoAddressText(const QString &ids, bool buddiesOnly = false) const;
    bool isBuddy(const QString &id) const;
    int unreadCount();

    //! Sends a memo to the IDs of a recipients text; the transaction number, or -1 with *error
    //! saying why nothing was sent. memoSent() or memoFailed() follows for a number.
    int sendMemoText(const QString &recipientsText, const QString &body, QString *error);
    //! The writing window's content for a reply, a reply to all or a forward of a memo.
    MemoDraft draft(ReplyType type, const QString &ids, const QString &quotedMessage) const;
    //! A received memo of the inbox; false when the inbox does not hold it.
    bool readReceived(const QString &uuid, MemoDisplay *display);
    //! readReceived() for the reading window: the memo counts as read from now on.
    bool openStored(const QString &uuid, MemoDisplay *display);
    //! Row of a sent memo: sender, recipients, text. False when the outbox does not hold it.
    bool readSent(const QString &uuid, MemoDisplay *display);
    //! False (nothing changed) for an empty uuid.
    bool deleteMemo(const QString &uuid);
    //! The oldest memo still unread; empty when there is none.
    QString firstUnread();

public Q_SLOTS:
    //! A memo arrived on the session.
    void slotViewMemoPopup(const ReceivedMemo &memo);
    //! The service took the memo of transaction tid ("CMSG tid OK").
    void memoAccepted(int tid);
    //! The service answered transaction tid with an error; fields are the answer line's.
    void memoRefused(int tid, int code, const QStringList &fields);
    //! Signed in: the memos that waited on the service are fetched, the reminder is set.
    void sessionStarted();
    //! The session is gone: memos waiting for an answer count as not sent.
    void sessionEnded();
    //! The memo count page answered: when memos wait, the download page is asked for them.
    void slotMemoCount(const QStringList &lines);
    //! Stores the memos of the download page's answer; those from people who are not buddies too,
    //! unless only buddies may write.
    void slotSaveMemo(const QStringList &lines);

Q_SIGNALS:
    //! Open this memo now (the setting says so); it is stored already.
    void showMemo(const MemoDisplay &memo);
    //! Announce this memo; it is stored already, unread.
    void announceMemo(const MemoNotice &notice);
    void unreadCountChanged(int count);
    //! Some time after sign-in: unread memos are waiting.
    void reminder(int unread);
    void memoSent(int tid);
    //! message tells the user what happened; unsent names the recipients that did not get it.
    void memoFailed(int tid, const QString &message, const QString &unsent);

private:
    struct Pending {
        QString recipients; //!< ";"-separated IDs
        QString body;
        QTimer *pTimer = nullptr;
    };

    QString nameOf(const QString &id) const;
    QString ownId() const;
    void finish(int tid);
    void fail(int tid, const QString &message, const QString &unsent);
    void slotShowMemoPopup();
    bool readRow(bool inbox, const QString &uuid, MemoDisplay *display);

    SQLiteDB *m_pStore;
    QPointer<BuddyList> m_pBuddies;
    CurrentAccount *m_pAccount = nullptr;
    Sender m_sender;
    QNetworkAccessManager *m_pNetwork = nullptr;
    WebCGI *m_pCountCall = nullptr;
    WebCGI *m_pDownloadCall = nullptr;
    QTimer *m_pReminder;
    int m_answerTimeoutMs = AnswerTimeoutMs;
    QHash<int, Pending> m_pending;
};
