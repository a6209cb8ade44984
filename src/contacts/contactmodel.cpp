// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "contactmodel.h"

#include "buddy.h"
#include "buddylist.h"
#include "contacts_debug.h"
#include "group.h"
#include "grouplist.h"

namespace
{
// ID of the group that addBuddy uses for an empty group ID, and that addDownloadedBuddy uses for a
// buddy no membership placed.
const QString s_defaultGroup = QStringLiteral("0");

//! Deletes list entries once every receiver of the current signal has let go of them.
template<typename List>
void retire(List *list)
{
    // The entries are copied out before the list is emptied, so each one can still be detached and
    // scheduled for deletion after the list no longer holds it.
    const auto items = list->items();
    list->clear();
    for (auto *item : items) {
        // An entry may be listed twice; deleteLater of one object is idempotent.
        item->setParent(nullptr);
        item->deleteLater();
    }
}
}

ContactModel::ContactModel(QObject *parent)
    : QObject(parent)
    , m_pBuddies(new BuddyList(this))
    , m_pGroups(new GroupList(this))
{
    // Registering the pointer types lets Buddy and Group pointers travel in QVariant and through
    // queued signal connections.
    qRegisterMetaType<Buddy *>();
    qRegisterMetaType<Group *>();
}

ContactModel::~ContactModel()
{
    m_pBuddies->deleteAll();
    m_pGroups->deleteAll();
}

BuddyList *ContactModel::buddies() const
{
    return m_pBuddies;
}

GroupList *ContactModel::groups() const
{
    return m_pGroups;
}

Buddy *ContactModel::buddyByLoginId(const QString &loginId) const
{
    return m_pBuddies->findByLoginId(loginId);
}

Buddy *ContactModel::buddyByHandle(const QString &handle) const
{
    return m_pBuddies->findByHandle(handle);
}

Group *ContactModel::group(const QString &groupId) const
{
    return m_pGroups->findGroupById(groupId);
}

QStringList ContactModel::groupNames() const
{
    QStringList names;
    names.reserve(m_pGroups->count());
    for (const Group *g : *m_pGroups) {
        names << g->itemName();
    }
    return names;
}

// ---- the list download

void ContactModel::beginDownload()
{
    // The lists are emptied without any signal. Views hear nothing until endDownload() emits
    // reset().
    m_downloading = true;
    retire(m_pBuddies);
    retire(m_pGroups);
}

bool ContactModel::isDownloading() const
{
    return m_downloading;
}

Group *ContactModel::addDownloadedGroup(const QString &groupId, const QString &name)
{
    // A null result from appendGroup is passed back unchanged. Only a real group is handed to the
    // list as its child.
    Group *g = m_pGroups->appendGroup(groupId, name);
    if (g) {
        g->setParent(m_pGroups);
    }
    return g;
}

bool ContactModel::addDownloadedMembership(const QString &handle, const QString &groupId)
{
    // Only the group's existence is checked. The handle may belong to a buddy that has not been
    // downloaded yet.
    Group *g = m_pGroups->findGroupById(groupId);
    if (!g) {
        return false;
    }
    g->addBuddy(handle);
    return true;
}

void ContactModel::addDownloadedBuddy(Buddy *buddy, bool grouped)
{
    if (!buddy) {
        return;
    }
    buddy->setParent(m_pBuddies);
    // An ungrouped buddy joins group "0" only when that group was downloaded. Otherwise it is
    // listed but belongs to no group.
    if (!grouped) {
        if (Group *g = m_pGroups->findGroupById(s_defaultGroup)) {
            g->addBuddy(buddy->handle);
        }
    }
    m_pBuddies->append(buddy);
}

void ContactModel::endDownload()
{
    m_downloading = false;
    // One reset() for the whole download, so receivers rebuild once from complete lists.
    Q_EMIT reset();
}

void ContactModel::clear()
{
    m_downloading = false;
    retire(m_pBuddies);
    retire(m_pGroups);
    // Unlike beginDownload(), clearing announces at once, since no entries will follow.
    Q_EMIT reset();
}

// ---- changes

bool ContactModel::setPresence(const QString &loginId, const QString &letter, bool announced)
{
    Buddy *buddy = m_pBuddies->findByLoginId(loginId);
    // An empty letter or an unknown login ID is refused. An unchanged letter returns false and
    // emits nothing, so receivers only see real transitions.
    if (!buddy || letter.isEmpty()) {
        return false;
    }
    const QString previous = buddy->status;
    if (previous == letter) {
        return false;
    }
    buddy->status = letter;
    Q_EMIT presenceChanged(buddy, previous, announced);
    return true;
}

bool ContactModel::setNickname(const QString &loginId, const QString &nick)
{
    Buddy *buddy = m_pBuddies->findByLoginId(loginId);
    // Any differing nickname is taken, including an empty one.
    if (!buddy || buddy->nick == nick) {
        return false;
    }
    const QString previous = buddy->nick;
    buddy->nick = nick;
    Q_EMIT nicknameChanged(buddy, previous);
    return true;
}

bool ContactModel::setName(Buddy *buddy, const QString &name)
{
    // Pointer-taking setters also check membership, so a buddy already removed (still alive until
    // deleteLater runs) is refused.
    if (!buddy || !m_pBuddies->contains(buddy) || buddy->name == name) {
        return false;
    }
    buddy->name = name;
    Q_EMIT buddyChanged(buddy);
    return true;
}

bool ContactModel::setListFlag(const QString &loginId, const QString &list, bool on)
{
    Buddy *buddy = m_pBuddies->findByLoginId(loginId);
    if (!buddy) {
        return false;
    }
    // The forward flag is sampled before the switch, so listed() fires only when "FL" actually
    // flips. buddyChanged() fires for every known list, even when the value was already set.
    const bool wasListed = buddy->onForwardList;
    if (list == QLatin1String("RL")) {
        buddy->onReverseList = on;
    } else if (list == QLatin1String("FL")) {
        buddy->onForwardList = on;
    } else if (list == QLatin1String("BL")) {
        // Blocked and allowed are two sides of one flag.
        buddy->blocked = on;
        buddy->onAllowList = !on;
    } else if (list == QLatin1String("AL")) {
        buddy->onAllowList = on;
        buddy->blocked = !on;
    } else {
        // An unknown list name changes nothing and emits nothing.
        qCDebug(KZEMVIK_CONTACTS) << "unknown list" << list;
        return false;
    }
    Q_EMIT buddyChanged(buddy);
    if (wasListed != buddy->onForwardList) {
        Q_EMIT listed(buddy, buddy->onForwardList);
    }
    return true;
}

bool ContactModel::setKivraId(const QString &loginId, const QString &kivraId)
{
    Buddy *buddy = m_pBuddies->findByLoginId(loginId);
    if (!buddy || buddy->kivraId == kivraId) {
        return false;
    }
    buddy->kivraId = kivraId;
    Q_EMIT buddyChanged(buddy);
    return true;
}

bool ContactModel::setKivraNew(Buddy *buddy, bool isNew)
{
    if (!buddy || !m_pBuddies->contains(buddy) || buddy->kivraNew == isNew) {
        return false;
    }
    buddy->kivraNew = isNew;
    Q_EMIT buddyChanged(buddy);
    return true;
}

bool ContactModel::setKivraKey(Buddy *buddy, const QString &key)
{
    if (!buddy || !m_pBuddies->contains(buddy) || buddy->kivraKey == key) {
        return false;
    }
    buddy->kivraKey = key;
    Q_EMIT buddyChanged(buddy);
    return true;
}

bool ContactModel::setMainPage(Buddy *buddy, bool state, const QString &param)
{
    if (!buddy || !m_pBuddies->contains(buddy)) {
        return false;
    }
    // The parameter is kept only while the page state is on. For example, (false, "abc") stores an
    // empty parameter, and equals a buddy already at (false, "") so nothing is emitted.
    const QString kept = state ? param : QString();
    if (buddy->mainPageState == state && buddy->mainPageParam == kept) {
        return false;
    }
    buddy->mainPageState = state;
    buddy->mainPageParam = kept;
    Q_EMIT buddyChanged(buddy);
    return true;
}

void ContactModel::addBuddy(Buddy *buddy, const QString &groupId)
{
    // A buddy already in the list is ignored without a signal, so ownership is never taken twice.
    if (!buddy || m_pBuddies->contains(buddy)) {
        return;
    }
    // The resolved ID goes into both the membership and buddyAdded(), so receivers see "0", never
    // an empty ID. When no such group exists, the buddy is still added and the signal still names
    // the target.
    const QString target = groupId.isEmpty() ? s_defaultGroup : groupId;
    buddy->setParent(m_pBuddies);
    m_pBuddies->append(buddy);
    if (Group *g = m_pGroups->findGroupById(target)) {
        g->addBuddy(buddy->handle);
    }
    Q_EMIT buddyAdded(buddy, target);
}

bool ContactModel::confirmBuddy(Buddy *buddy, const QString &handle, const QString &loginId, const QString &name)
{
    if (!buddy || !m_pBuddies->contains(buddy) || handle.isEmpty()) {
        return false;
    }
    // The old handle is kept for buddyConfirmed(), so receivers can find rows keyed by it.
    const QString provisional = buddy->handle;
    // Every group that holds the provisional handle holds the real one instead, in its place.
    for (Group *g : *m_pGroups) {
        if (g->hasMember(provisional)) {
            g->removeBuddy(provisional);
            g->addBuddy(handle);
        }
    }
    buddy->handle = handle;
    // Empty arguments leave the old login ID or name. A given name replaces both the name and the
    // nickname.
    if (!loginId.isEmpty()) {
        buddy->loginId = loginId;
    }
    if (!name.isEmpty()) {
        buddy->name = name;
        buddy->nick = name;
    }
    // Presence that arrived ahead of the answer stays.
    if (buddy->status == QLatin1String("X")) {
        buddy->status = QStringLiteral("F");
    }
    // Reindexing happens after the keys change and before the signal, so it runs before every
    // receiver of buddyConfirmed().
    m_pBuddies->reindex();
    Q_EMIT buddyConfirmed(buddy, provisional);
    return true;
}

bool ContactModel::removeBuddy(Buddy *buddy)
{
    if (!buddy || !m_pBuddies->contains(buddy)) {
        return false;
    }
    // Each group that held the handle gets its own memberRemoved() before buddyRemoved(), while
    // the buddy is still in the list and alive.
    for (Group *g : *m_pGroups) {
        if (g->hasMember(buddy->handle)) {
            g->removeBuddy(buddy->handle);
            Q_EMIT memberRemoved(g, buddy->handle);
        }
    }
    Q_EMIT buddyRemoved(buddy);
    // Removal from the list comes only after every signal, so receivers can still look the buddy
    // up.
    m_pBuddies->remove(buddy);
    buddy->setParent(nullptr);
    // Deferred deletion keeps the pointer valid for anything still queued in the event loop.
    buddy->deleteLater();
    return true;
}

Group *ContactModel::addGroup(const QString &groupId, const QString &name)
{
    Group *g = m_pGroups->appendGroup(groupId, name);
    if (!g) {
        return nullptr;
    }
    g->setParent(m_pGroups);
    Q_EMIT groupAdded(g);
    return g;
}

bool ContactModel::renameGroup(const QString &groupId, const QString &name)
{
    Group *g = m_pGroups->findGroupById(groupId);
    if (!g || g->itemName() == name) {
        return false;
    }
    const QString previous = g->itemName();
    g->setItemName(name);
    Q_EMIT groupRenamed(g, previous);
    return true;
}

bool ContactModel::removeGroup(const QString &groupId)
{
    Group *g = m_pGroups->findGroupById(groupId);
    if (!g) {
        return false;
    }
    // The signal goes out while the group is still listed. Member handles are not moved anywhere
    // by this method.
    Q_EMIT groupRemoved(g);
    m_pGroups->remove(g);
    g->setParent(nullptr);
    g->deleteLater();
    return true;
}

bool ContactModel::addMember(const QString &groupId, const QString &handle)
{
    Group *g = m_pGroups->findGroupById(groupId);
    // A duplicate membership returns false with no signal.
    if (!g || g->hasMember(handle)) {
        return false;
    }
    g->addBuddy(handle);
    Q_EMIT memberAdded(g, handle);
    return true;
}

bool ContactModel::removeMember(const QString &groupId, const QString &handle)
{
    Group *g = m_pGroups->findGroupById(groupId);
    if (!g || !g->hasMember(handle)) {
        return false;
    }
    g->removeBuddy(handle);
    Q_EMIT memberRemoved(g, handle);
    return true;
}

bool ContactModel::changeMembers(const QList<MemberChange> &changes)
{
    bool changed = false;
    for (const MemberChange &c : changes) {
        // An empty or unknown ID is skipped silently. For example, {h, "", "5"} only adds h to
        // group 5, and a move whose source lacks h still adds it to the target.
        Group *from = c.from.isEmpty() ? nullptr : m_pGroups->findGroupById(c.from);
        if (from && from->hasMember(c.handle)) {
            from->removeBuddy(c.handle);
            changed = true;
        }
        Group *to = c.to.isEmpty() ? nullptr : m_pGroups->findGroupById(c.to);
        if (to && !to->hasMember(c.handle)) {
            to->addBuddy(c.handle);
            changed = true;
        }
    }
    // At most one membersChanged() per batch, and none when every change was already in place.
    if (changed) {
        Q_EMIT membersChanged();
    }
    return changed;
}
