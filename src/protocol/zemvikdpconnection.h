// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sessionevents.h"
#include "zemvikconnection.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

class Buddy;
class BuddyList;
class ContactModel;
class GroupList;
class MimeMessage;
class SSConnection;

//! The long-lived session: sign-in, the buddy and group lists, presence, and the signalling
//! for chats, memos and file transfers. Every line is parsed here once: list, presence,
//! nickname and confirmed group changes go into the contact model, the rest goes out as typed
//! values.
class ZemvikDPConnection : public ZemvikConnection
{
    Q_OBJECT
public:
    explicit ZemvikDPConnection(QObject *parent = nullptr);
    ~ZemvikDPConnection() override;

    //! Also hands the buddy and group lists to the current account.
    bool initialize() override;
    using ZemvikConnection::connectToServer;
    //! Connects to the session server named in the current account.
    bool connectToServer();
    //! Ends the session: no more pings, "LOUT", disconnected().
    void disconnectFromServer();

    ContactModel *contactModel() const;
    BuddyList *buddyList() const;
    GroupList *groupList() const;
    int groupListVersion() const;
    //! CMNs of buddies that no group membership line placed in a group.
    QStringList ungroupedList() const;

    //! Asks for a switchboard ("RESS"); the answer carries the returned TID.
    int requestSwitchboard();
    //! Puts a buddy the controller created itself into group "0" unless a group has it already.
    void addToDefaultGroup(const QString &cmn);
    //! "ADDG"; -1 (nothing sent) for an empty name.
    int sendAddGroup(const QString &name);
    int sendRemoveGroup(const QString &groupId);
    //! "RENG"; -1 (nothing sent) for an empty name.
    int sendRenameGroup(const QString &groupId, const QString &name);
    //! "ADSB REQST" asking a member to become a buddy, with a greeting.
    int sendBuddyRequest(const QString &id, const QString &message);
    //! "CPBG", "MVBG" or "RMBG" with one payload line per entry. The contact model changes when
    //! the service answers (membershipsEdited()); -1 (nothing sent) without entries.
    int sendMembershipEdit(MembershipEdit::Kind kind, const QList<MembershipEntry> &entries);
    //! "ADDB" (add) or "RMVB" of one member on a list ("FL", "AL", "BL"); the flag changes in the
    //! contact model when the service answers (listEdited()).
    int sendListEdit(bool add, const QString &list, const QString &cmn, const QString &id);
    //! "CTOC" with a complete argument text (recipient, "N", length, CR LF, payload).
    int sendClientMessage(const QString &argument);
    //! "CTOC" to one recipient; the length is counted here.
    int sendClientPayload(const QString &recipient, const QString &payload);

Q_SIGNALS:
    //! The last buddy list line arrived: signed in.
    void connected();
    void ReceiveRESS(SSConnection *switchboard);
    void receivedLSIN();
    //! A memo from another member; sender is the member the service wrote on the line.
    void receivedMemoCTOC(const QString &sender, const MimeMessage &message);
    //! The service took our memo ("CMSG tid OK").
    void memoAccepted(int tid);
    //! Confirmed group edits (already applied to the contact model).
    void receivedADDG(const GroupEdit &edit);
    void receivedRMVG(const GroupEdit &edit);
    void receivedRENG(const GroupEdit &edit);
    void receivedINVT(const ChatInvitation &invitation);
    //! The answer to our own request (the provisional buddy is confirmed in the model).
    void receivedREQST(const BuddyRequestAnswer &answer);
    //! A member accepted or rejected our request.
    void buddyRequestOutcome(const BuddyRequestOutcome &outcome);
    //! The answer to our own acceptance of a member (the buddy's name is updated in the model).
    void acceptanceConfirmed(Buddy *buddy);
    //! The answer to our own acceptance or rejection, whether or not the member is in the model.
    void requestDecided(const RequestDecision &decision);
    //! A membership edit of ours was confirmed and applied to the model.
    void membershipsEdited(const MembershipEdit &edit);
    //! A list edit of ours was confirmed (and applied to the model when the buddy is known).
    void listEdited(const ListEdit &edit);
    //! The service took our new nickname ("CNIK" answer); the account has it already.
    void ownNickChanged(const QString &nick);
    //! A buddy list line with flags "0001".
    void pendingRequestListed(const PendingRequest &request);
    //! Every error answer ("200" ... "500").
    void serverError(const ServerError &error);
    void fileRequest(const FileRequest &request);
    //! A member put the user on their list and is not on the user's list.
    void showAddConfirm(const ListAddition &addition);
    void receivedREFR(const RelayAddress &relay);
    void receivedCPRF(const ProfileAnswer &answer);
    void receivedNPRF(const ProfileNotice &notice);
    void kill();
    void receivedALRM(const SisterNotice &notice);
    void receivedCALM(const BuddyNotice &notice);
    void updateStatusText(const QString &text);

public Q_SLOTS:
    //! "CTOC" with a line the caller built, CR LF added here.
    void sendClientLine(const QString &text);
    void slotChangeStatusOnline();
    void slotChangeStatusAway();
    void slotChangeStatusBusy();
    void slotChangeStatusPhone();
    void slotChangeStatusMeeting();
    void slotChangeStatusOffline();
    //! One "ADDB BL" per entry; an entry is "CMN ID".
    void slotPutLockList(const QStringList &entries);
    //! One "ADDB AL" per entry.
    void slotPutUnlockList(const QStringList &entries);
    void slotRealDelete(const QString &id);
    void slotSendLock(const QString &id);
    void slotSendUnlock(const QString &id);
    void connectionSuccess() override;
    //! Each returns the transaction number its answer carries.
    int slotAddAccept(const QString &cmn, const QString &id);
    int slotAddReject(const QString &cmn, const QString &id);
    int slotChangeNick(const QString &nick);

protected:
    void parseCommand(const QStringList &command) override;
    void parseMimeMessage(const QString &kind, const QStringList &command, const QByteArray &payload) override;
    void parsePayloadMessage(const QStringList &command, const QString &payload) override;

private:
    void changeStatus(const QString &letter);
    void handleSignIn(const QStringList &command);
    void handleGroupLine(const QStringList &command);
    void handleBuddyLine(const QStringList &command);
    void handleSwitchboard(const QStringList &command);
    void handleBuddyRequest(const QStringList &command);
    void handleListAddition(const QStringList &command);
    void handleListRemoval(const QStringList &command);
    void handleRelayAnswer(const QStringList &command);
    void handleProfileAnswer(const QStringList &command);
    void handleProfileNotice(const QStringList &command);
    void handleSisterNotice(const QStringList &command);
    void handleGroupEdit(const QString &word, const QStringList &command);
    void handleMembershipAnswer(const QStringList &command);
    void handleListAnswer(bool added, const QStringList &command);
    void handleNickAnswer(const QStringList &command);
    //! Edits that wait for their answer die with the session that sent them.
    void forgetPendingEdits();
    //! The buddy a server-initiated "ADSB" answer is about: by CMN, else by ID.
    Buddy *requestedBuddy(const QStringList &command) const;
    //! A fresh download replaces whatever an earlier one left.
    void startGroupDownload();
    bool isShort(const QStringList &command, int needed) const;

    ContactModel *m_pContacts;
    QPointer<SSConnection> m_pSwitchboard;
    int m_groupListVersion = 0;
    QSet<QString> m_memberSet;
    QStringList m_ungroupedList;
    QHash<int, MembershipEdit> m_pendingMemberships;
    QSet<int> m_pendingListEdits;
};
