// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sessionevents.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class Buddy;
class ClientSession;
class ContactModel;
class ZemvikDPConnection;

//! The user's edits of the buddy list: groups, buddy requests both ways, copy, move, delete,
//! blocking and the own nickname. Every edit goes to the service; the list changes only when the
//! service confirms it (through ContactModel), and a refusal leaves it as it was and says why.
//! Requests from other members wait in a queue until the user has answered each of them.
class BuddyOperations : public QObject
{
    Q_OBJECT
public:
    //! A selected buddy row: the buddy and the group it is shown under. An empty group stands
    //! for every group of the buddy (the online/offline arrangement has no groups).
    struct Row {
        QString handle;
        QString groupId;
    };
    //! A member who put the user on their list and waits for an answer.
    struct Request {
        QString cmn;
        QString id;
        QString message; //!< plain text
    };
    enum class GroupDeletion {
        Allowed,
        NoGroup,
        DefaultGroup, //!< "기타" holds whoever has no other group
        HasMembers,
    };

    explicit BuddyOperations(ClientSession *session, QObject *parent = nullptr);
    ~BuddyOperations() override;

    ClientSession *session() const;

    // ---- groups
    //! "ADDG"; false (after notice()) when a group has that name already, false for an empty name.
    bool addGroup(const QString &name);
    //! "RENG"; false (after notice()) when another group has that name.
    bool renameGroup(const QString &groupId, const QString &name);
    GroupDeletion groupDeletion(const QString &groupId) const;
    //! "RMVG" when groupDeletion() allows it.
    bool deleteGroup(const QString &groupId);
    //! Members of the group that are on the user's list.
    int listedMemberCount(const QString &groupId) const;

    // ---- asking somebody to be a buddy
    //! "ADSB REQST"; false (after notice()) for the own ID or somebody listed already.
    bool requestBuddy(const QString &id, const QString &message);

    // ---- members who asked the user
    //! Waiting requests, oldest first; each member once.
    QList<Request> requests() const;
    //! What a member wrote to the user, from the invitation texts of the web role; a default
    //! greeting until those are known.
    QString inviteMessage(const QString &cmn) const;
    //! The invitation page's lines ("100 OK", then "CMN MESSAGE" per request, wire-escaped).
    void setInviteMessages(const QHash<QString, QString> &messages);
    static QString defaultInviteMessage();
    //! Accepts the member's request; with addToList the member goes on the user's list too,
    //! otherwise the member is only allowed to see the user.
    bool acceptRequest(const QString &cmn, bool addToList);
    bool rejectRequest(const QString &cmn);
    //! Leaves the request unanswered; the service asks again at the next sign-in.
    void deferRequest(const QString &cmn);

    // ---- copy, move, delete
    //! One "CPBG" with every row whose buddy the target group does not hold yet; the number of
    //! entries sent (0 after notice()).
    int copyBuddies(const QList<Row> &rows, const QString &targetGroupId);
    //! One "MVBG" with every row; the number of entries sent (0 after notice()).
    int moveBuddies(const QList<Row> &rows, const QString &targetGroupId);
    //! One "RMBG" with the rows, then "RMVB FL" for every buddy no group holds afterwards, and
    //! "ADDB BL" for each buddy when block is set. The number of buddies concerned.
    int removeBuddies(const QList<Row> &rows, bool block);
    //! The buddies of the rows (each once, rows without a buddy left out).
    QList<Buddy *> buddiesOf(const QList<Row> &rows) const;

    // ---- blocking
    //! Blocks an unblocked buddy and unblocks a blocked one; false (after notice()) for an ID
    //! that is not in the list.
    bool toggleBlocked(const QString &id);
    //! Blocks or unblocks every member of the group; the number of buddies whose state changes.
    int blockGroup(const QString &groupId, bool block);

    // ---- own nickname
    //! "CNIK"; the account and the header change when the service answers.
    bool changeOwnNick(const QString &nick);

    //! The buddy with this ID in any letter case (IDs are not case-sensitive at the service).
    Buddy *buddyById(const QString &id) const;

Q_SIGNALS:
    //! A request joined the queue.
    void requestQueued(const BuddyOperations::Request &request);
    //! A queued request was settled without the user (the member became a buddy).
    void requestWithdrawn(const QString &cmn);
    //! Something the user must be told: an edit that cannot be made or that the service refused.
    void notice(const QString &text, const QString &title);
    //! The service knows nobody with this ID; what the user typed comes back with it.
    void memberNotFound(const QString &id, const QString &message);
    //! The service took the new nickname.
    void ownNickChanged(const QString &nick);

private:
    enum class Op { AddGroup, RenameGroup, DeleteGroup, Request, Accept, Allow, Reject, Copy, Move, Remove, Unlist, Block, Unblock, Nick };
    struct Pending {
        Op op;
        int batch;
        QString id;
        QString text; //!< a request's message
        QString handle; //!< the buddy made for an answer, removed again on a refusal
    };

    void signedIn();
    void signedOut();
    void enqueue(const Request &request);
    int newBatch();
    void track(int tid, Op op, int batch, const QString &id = QString(), const QString &text = QString(), const QString &handle = QString());
    void serverError(const ServerError &error);
    void requestAnswered(const BuddyRequestAnswer &answer);
    void requestDecided(const RequestDecision &decision);
    void requestOutcome(const BuddyRequestOutcome &outcome);
    void membershipsEdited(const MembershipEdit &edit);
    void listEdited(const ListEdit &edit);
    void listed(Buddy *buddy, bool on);
    //! A hidden buddy (not on the user's list) so that presence lines find it before the answer.
    Buddy *hiddenBuddy(const QString &handle, const QString &id, const QString &name);
    //! Puts a buddy on the user's list, in "기타" when no group holds it.
    void list(Buddy *buddy);
    QStringList groupsOf(const QString &handle) const;
    static QString refusal(Op op, int code, QString *title);

    ClientSession *m_pSession;
    ContactModel *m_pContacts;
    ZemvikDPConnection *m_pConnection;
    QList<Request> m_requests;
    QHash<QString, QString> m_inviteMessages;
    QHash<int, Pending> m_pending;
    //! Handles whose removal from the list is on its way: they do not fall back to "기타".
    QSet<QString> m_unlisting;
    QSet<int> m_toldBatches;
    int m_lastBatch = 0;
};

Q_DECLARE_METATYPE(BuddyOperations::Request)
