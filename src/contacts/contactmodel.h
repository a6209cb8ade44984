// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Buddy;
class BuddyList;
class Group;
class GroupList;

//! The user's buddies and groups: the one place that changes them, and says what changed.
//! Views, popups and chat windows read the lists and listen to the signals; nobody else writes a
//! buddy or a group. Buddies and groups are owned here (children of their lists).
class ContactModel : public QObject
{
    Q_OBJECT
public:
    //! A buddy leaving the group from and joining the group to; an empty ID stands for none.
    struct MemberChange {
        QString handle;
        QString from;
        QString to;
    };

    explicit ContactModel(QObject *parent = nullptr);
    ~ContactModel() override;

    BuddyList *buddies() const;
    GroupList *groups() const;

    Buddy *buddyByLoginId(const QString &loginId) const;
    Buddy *buddyByHandle(const QString &handle) const;
    Group *group(const QString &groupId) const;
    //! Names of every group in list order (the copy and move menus).
    QStringList groupNames() const;

    // ---- the list download at sign-in: quiet until endDownload(), which announces a reset
    //! Forgets the old lists (their objects are deleted later, so a view still drawing them is safe).
    void beginDownload();
    bool isDownloading() const;
    Group *addDownloadedGroup(const QString &groupId, const QString &name);
    //! False when the group does not exist.
    bool addDownloadedMembership(const QString &handle, const QString &groupId);
    //! Takes ownership; the buddy lands in group "0" when no membership placed it.
    void addDownloadedBuddy(Buddy *buddy, bool grouped);
    void endDownload();
    //! Empties both lists (sign-out) and announces the reset.
    void clear();

    // ---- changes; each emits its signal when something changed
    //! announced: a sign-in notice ("NTFY") rather than the state at sign-in ("INFY").
    bool setPresence(const QString &loginId, const QString &letter, bool announced);
    bool setNickname(const QString &loginId, const QString &nick);
    bool setName(Buddy *buddy, const QString &name);
    //! A list flag from the service: list is "FL", "AL", "BL" or "RL".
    bool setListFlag(const QString &loginId, const QString &list, bool on);
    bool setKivraId(const QString &loginId, const QString &kivraId);
    //! Marks the personal page of the buddy with this kivra key as new.
    bool setKivraNew(Buddy *buddy, bool isNew);
    bool setKivraKey(Buddy *buddy, const QString &key);
    bool setMainPage(Buddy *buddy, bool state, const QString &param);

    //! A buddy the user made (a request in flight, a member who added the user): in group
    //! groupId ("0" when empty). Takes ownership.
    void addBuddy(Buddy *buddy, const QString &groupId = QString());
    //! Gives a provisional buddy ("TID:n") its real handle, ID and name.
    bool confirmBuddy(Buddy *buddy, const QString &handle, const QString &loginId, const QString &name);
    //! Takes the buddy out of every group and the list; deleted later.
    bool removeBuddy(Buddy *buddy);

    Group *addGroup(const QString &groupId, const QString &name);
    bool renameGroup(const QString &groupId, const QString &name);
    //! Removes the group; its members stay buddies (the caller moves them first).
    bool removeGroup(const QString &groupId);
    bool addMember(const QString &groupId, const QString &handle);
    bool removeMember(const QString &groupId, const QString &handle);
    //! Several membership changes at once (a confirmed copy, move or removal): one membersChanged().
    bool changeMembers(const QList<MemberChange> &changes);

Q_SIGNALS:
    //! The lists were replaced or emptied: rebuild everything.
    void reset();
    //! buddy->status holds the new letter.
    void presenceChanged(Buddy *buddy, const QString &previous, bool announced);
    void nicknameChanged(Buddy *buddy, const QString &previous);
    //! Name, list flags or page state changed.
    void buddyChanged(Buddy *buddy);
    //! The buddy joined or left the user's buddy list ("FL"): it is shown or hidden.
    void listed(Buddy *buddy, bool on);
    //! A provisional buddy got its real handle (rows keyed by the old one are stale).
    void buddyConfirmed(Buddy *buddy, const QString &previousHandle);
    void buddyAdded(Buddy *buddy, const QString &groupId);
    //! The buddy is still valid during the signal and deleted afterwards.
    void buddyRemoved(Buddy *buddy);
    void groupAdded(Group *group);
    void groupRenamed(Group *group, const QString &previous);
    //! The group is still valid during the signal and deleted afterwards.
    void groupRemoved(Group *group);
    void memberAdded(Group *group, const QString &handle);
    void memberRemoved(Group *group, const QString &handle);
    //! Several memberships changed at once.
    void membersChanged();

private:
    BuddyList *m_pBuddies;
    GroupList *m_pGroups;
    bool m_downloading = false;
};
