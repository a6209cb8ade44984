// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddytreemodel.h"

#include "buddy.h"
#include "buddylist.h"
#include "contactmodel.h"
#include "contacts_debug.h"
#include "group.h"
#include "grouplist.h"
#include "pics.h"
#include "settings.h"
#include "status.h"

#include <algorithm>

namespace
{
// Name of the catch-all group. orderedGroups() puts it last, and the builds give it its own debug
// prefix. It is matched by exact name, so any group with exactly this name is treated as the
// catch-all.
const QString s_etcGroup = QStringLiteral("기타");
// Titles of the two section headers that buildOnOffTree() makes. headerText() shows a section with
// its total only, not an online/total pair.
const QString s_onlineSection = QStringLiteral("온라인");
const QString s_offlineSection = QStringLiteral("오프라인");

//! Row order inside a header: ascending by name, ties by handle, so every build is the same.
bool rowBefore(const QString &nameA, const QString &handleA, const QString &nameB, const QString &handleB)
{
    // QString::compare compares code units, not locale rules. For example, "Kim" comes before
    // "kim" because 'K' (75) is less than 'k' (107). Handles break ties, so two buddies with the
    // same name always keep one fixed order. rowPosition() and insertPosition() rely on that order
    // for their binary searches.
    const int c = QString::compare(nameA, nameB);
    return c != 0 ? c < 0 : QString::compare(handleA, handleB) < 0;
}

// Every string that reaches HTML markup goes through this, including peer names, nicknames, IDs
// and picture paths.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// True when the upper and lower forms differ, that is, when at least one letter has case. "123"
// and all-Hangul names give false, "Work" gives true, and a Hangul name with a single Latin letter
// also gives true.
bool hasCase(const QString &name)
{
    return name.toUpper() != name.toLower();
}
}

// The two folder pixmaps are loaded once here. data() hands them out as every header's
// DecorationRole.
BuddyTreeModel::BuddyTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_folderOpen(Pics::pixmap(QStringLiteral("main_list_folder_open.png")))
    , m_folderClosed(Pics::pixmap(QStringLiteral("main_list_folder_close.png")))
{
}

// Caches Pics::path per picture name, because rowHtml() asks for it on every render. An empty
// result is cached too, so a missing picture is looked up only once. The cache is changed from a
// const method, so m_picturePaths must be mutable.
QString BuddyTreeModel::picturePath(const QString &name) const
{
    auto it = m_picturePaths.find(name);
    if (it == m_picturePaths.end()) {
        it = m_picturePaths.insert(name, Pics::path(name));
    }
    return *it;
}

BuddyTreeModel::~BuddyTreeModel() = default;

// Only swaps the pointers and emits no model signal. The tree shows the old content until the next
// build.
void BuddyTreeModel::setLists(BuddyList *buddies, GroupList *groups)
{
    m_pBuddies = buddies;
    m_pGroups = groups;
}

// The old model is disconnected first, so it can no longer rebuild or patch this tree. With null,
// the lists are dropped, and the next rebuild produces no headers. Connecting does not build
// anything itself; the tree changes on the next signal or on an explicit build.
void BuddyTreeModel::setContactModel(ContactModel *contacts)
{
    if (m_pContacts) {
        disconnect(m_pContacts, nullptr, this, nullptr);
    }
    m_pContacts = contacts;
    if (!contacts) {
        setLists(nullptr, nullptr);
        return;
    }
    setLists(contacts->buddies(), contacts->groups());
    connect(contacts, &ContactModel::reset, this, &BuddyTreeModel::rebuild);
    connect(contacts, &ContactModel::presenceChanged, this, [this](Buddy *buddy, const QString &previous) {
        updatePresence(buddy, previous);
    });
    connect(contacts, &ContactModel::nicknameChanged, this, [this](Buddy *buddy) {
        refreshBuddyRows(buddy);
    });
    connect(contacts, &ContactModel::buddyChanged, this, [this](Buddy *buddy) {
        refreshBuddyRows(buddy);
    });
    connect(contacts, &ContactModel::buddyAdded, this, [this](Buddy *buddy, const QString &groupId) {
        if (!buddy->onForwardList) {
            return; // not on the user's list (a request in flight, a member who asked): no row
        }
        // On/off sections are not in m_headerById, and a search row must match the text, so these
        // two arrangements are built again rather than patched.
        if (m_tree == OnOffTree || m_tree == SearchTree) {
            rebuild();
        } else {
            addBuddyRow(groupId, buddy);
        }
    });
    // Structure changes are rare: the tree is built again from the lists.
    connect(contacts, &ContactModel::buddyConfirmed, this, &BuddyTreeModel::rebuild);
    // Queued so the rebuild runs after the buddy has left the list. A direct rebuild would still
    // find it and make its rows again.
    connect(contacts, &ContactModel::buddyRemoved, this, [this] {
        // The buddy leaves the list right after this signal.
        QMetaObject::invokeMethod(this, &BuddyTreeModel::rebuild, Qt::QueuedConnection);
    });
    connect(contacts, &ContactModel::groupAdded, this, &BuddyTreeModel::rebuild);
    connect(contacts, &ContactModel::groupRenamed, this, &BuddyTreeModel::rebuild);
    // Queued for the same reason as buddy removal: a direct rebuild would still see the removed
    // group and keep its header.
    connect(contacts, &ContactModel::groupRemoved, this, [this] {
        QMetaObject::invokeMethod(this, &BuddyTreeModel::rebuild, Qt::QueuedConnection);
    });
    connect(contacts, &ContactModel::memberAdded, this, &BuddyTreeModel::rebuild);
    connect(contacts, &ContactModel::memberRemoved, this, &BuddyTreeModel::rebuild);
    connect(contacts, &ContactModel::membersChanged, this, &BuddyTreeModel::rebuild);
    connect(contacts, &ContactModel::listed, this, &BuddyTreeModel::rebuild);
}

// Picks the build for the current arrangement. The search tree is built again with the last
// searched text. In NoTree nothing is built, so list signals leave the model empty until a first
// build chooses an arrangement.
void BuddyTreeModel::rebuild()
{
    switch (m_tree) {
    case GroupTree:
        buildGroupTree(false);
        break;
    case OnlineGroupTree:
        buildGroupTree(true);
        break;
    case OnOffTree:
        buildOnOffTree();
        break;
    case SearchTree:
        buildSearchTree(m_searchText);
        break;
    case NoTree:
        break;
    }
}

BuddyList *BuddyTreeModel::buddyList() const
{
    return m_pBuddies;
}

GroupList *BuddyTreeModel::groupList() const
{
    return m_pGroups;
}

// DisplayRole uses the new mode at once. Cached HtmlRole strings keep the old label until
// refreshHtml() is called.
void BuddyTreeModel::setNamingMode(int mode)
{
    m_namingMode = mode;
}

int BuddyTreeModel::namingMode() const
{
    return m_namingMode;
}

// Like the naming mode, this takes effect in HtmlRole only after refreshHtml() clears the cached
// markup.
void BuddyTreeModel::setEmoticons(bool on)
{
    m_emoticons = on;
}

bool BuddyTreeModel::emoticons() const
{
    return m_emoticons;
}

void BuddyTreeModel::setEmoticonFilter(const EmoticonFilter &filter)
{
    m_emoticonFilter = filter;
}

// Empties every row's cached HTML. It then emits one dataChanged per header that has rows,
// spanning rows 0 to size-1. Views ask for HtmlRole again, and rowHtml() rebuilds the markup on
// demand.
void BuddyTreeModel::refreshHtml()
{
    for (const auto &header : m_headers) {
        for (Row *row : header->rows) {
            row->html.clear();
        }
        if (!header->rows.empty()) {
            const QModelIndex parent = headerIndex(header.get());
            Q_EMIT dataChanged(index(0, 0, parent), index(header->rows.size() - 1, 0, parent));
        }
    }
}

BuddyTreeModel::Tree BuddyTreeModel::tree() const
{
    return m_tree;
}

// Returns the model to NoTree. After that, updatePresence() and addBuddyRow() do nothing until a
// build picks an arrangement again.
void BuddyTreeModel::clear()
{
    beginResetModel();
    m_headers.clear();
    m_headerById.clear();
    m_rowsByHandle.clear();
    m_countedIn.clear();
    m_tree = NoTree;
    endResetModel();
}

// Opens a model reset that the calling build closes with endResetModel(). Every build calls this
// first and endResetModel() last, and emits no other model signal in between.
void BuddyTreeModel::beginBuild(Tree tree)
{
    beginResetModel();
    m_headers.clear();
    m_headerById.clear();
    m_rowsByHandle.clear();
    m_countedIn.clear();
    m_tree = tree;
}

// Headers are appended, so pos always equals the index in m_headers, which headerIndex() relies
// on. Section headers stay out of m_headerById, so groupIndex() and addBuddyRow() never find them.
// With duplicate IDs, only the first header is indexed.
BuddyTreeModel::Header *BuddyTreeModel::makeHeader(const QString &id, const QString &name, const QString &key)
{
    auto header = std::make_unique<Header>();
    header->id = id;
    header->name = name;
    header->section = m_tree == OnOffTree;
    // "||" binds tighter than "?:", so this reads as (search tree or no key) ? open : stored
    // state. A search header and a header without a key always start open.
    header->open = m_tree == SearchTree || key.isEmpty() ? true : Settings::groupOpen(key);
    header->pos = int(m_headers.size());
    Header *raw = header.get();
    m_headers.push_back(std::move(header));
    if (!raw->section && !m_headerById.contains(id)) {
        m_headerById.insert(id, raw);
    }
    return raw;
}

// Example: groups "친구", "가족", "Work", "Alpha" and the catch-all come out in that order, because
// U+CE5C sorts above U+AC00 and "Work" above "Alpha" in descending order. Stable sorting keeps
// equal names in list order. The result is empty without a group list.
QVector<QPair<QString, QString>> BuddyTreeModel::orderedGroups() const
{
    // Groups without case in their names (Korean, digits) first, then groups with cased names,
    // each by name descending; "기타" (the catch-all group) always last.
    QVector<QPair<QString, QString>> caseless;
    QVector<QPair<QString, QString>> cased;
    QVector<QPair<QString, QString>> etc;
    if (!m_pGroups) {
        return {};
    }
    for (const Group *group : *m_pGroups) {
        const QPair<QString, QString> entry(group->itemId(), group->itemName());
        if (entry.second == s_etcGroup) {
            etc.append(entry);
        } else if (hasCase(entry.second)) {
            cased.append(entry);
        } else {
            caseless.append(entry);
        }
    }
    const auto descending = [](const QPair<QString, QString> &a, const QPair<QString, QString> &b) {
        return QString::compare(a.second, b.second) > 0;
    };
    std::stable_sort(caseless.begin(), caseless.end(), descending);
    std::stable_sort(cased.begin(), cased.end(), descending);
    return caseless + cased + etc;
}

// Resolves each member handle in the buddy list. A handle without a buddy is logged with the
// caller's prefix and skipped, and so is a buddy not on the forward list, so the result holds
// listed buddies only. *online is added to, not set. The result is sorted by rowBefore, so
// fillRows() yields rows in the order that rowPosition() searches.
QVector<const Buddy *> BuddyTreeModel::keptMembers(const QString &groupId, const char *missingPrefix, int *online) const
{
    QVector<const Buddy *> kept;
    const Group *group = m_pGroups ? m_pGroups->findGroupById(groupId) : nullptr;
    if (!group || !m_pBuddies) {
        return kept;
    }
    kept.reserve(group->members().size());
    for (const QString &handle : group->members()) {
        const Buddy *buddy = m_pBuddies->findByHandle(handle);
        if (!buddy) {
            qCDebug(KZEMVIK_CONTACTS) << missingPrefix << handle;
            continue;
        }
        if (!buddy->onForwardList) {
            continue;
        }
        kept.append(buddy);
        if (online && Status::isOnline(buddy->status)) {
            ++*online;
        }
    }
    std::sort(kept.begin(), kept.end(), [](const Buddy *a, const Buddy *b) {
        return rowBefore(a->name, a->handle, b->name, b->handle);
    });
    return kept;
}

// A null rowGroupId means "use the buddy's own itemId"; the on/off tree passes QString() for this.
// An empty but non-null ID would be kept as empty. Each row is also added to m_rowsByHandle, so a
// buddy in two groups has two entries there.
void BuddyTreeModel::fillRows(Header *header, QVector<const Buddy *> &buddies, const QString &rowGroupId)
{
    header->rows.reserve(buddies.size());
    for (const Buddy *buddy : buddies) {
        auto *row = new Row;
        row->header = header;
        row->handle = buddy->handle;
        row->loginId = buddy->loginId;
        row->name = buddy->name;
        row->groupId = rowGroupId.isNull() ? buddy->itemId() : rowGroupId;
        m_rowsByHandle[row->handle].append(row);
        header->rows.append(row);
    }
}

// total, online and m_countedIn are filled before the online-only filter. Counts therefore always
// cover every listed member, and offline members stay known to the header, so updatePresence() can
// add their row later. Example: 5 listed members with 2 online show as "(2/5)", and the
// online-only tree holds 2 rows.
void BuddyTreeModel::buildGroupTree(bool onlineOnly)
{
    beginBuild(onlineOnly ? OnlineGroupTree : GroupTree);
    for (const auto &entry : orderedGroups()) {
        const char *prefix = entry.second == s_etcGroup ? "111> Nothing handle value : "
            : hasCase(entry.second)                     ? "222> Nothing handle value : "
                                                        : "333> Nothing handle value : ";
        Header *header = makeHeader(entry.first, entry.second, entry.first);
        QVector<const Buddy *> members = keptMembers(entry.first, prefix, &header->online);
        header->total = members.size();
        for (const Buddy *buddy : members) {
            m_countedIn[buddy->handle].append(header);
        }
        if (onlineOnly) {
            members.erase(std::remove_if(members.begin(),
                                         members.end(),
                                         [](const Buddy *b) {
                                             return !Status::isOnline(b->status);
                                         }),
                          members.end());
        }
        fillRows(header, members, header->id);
        qCDebug(KZEMVIK_CONTACTS) << "Online Count : [" << header->online << "]";
    }
    endResetModel();
}

// The online section is made first with ID "0" at position 0, and the offline section second with
// ID "1" at position 1. updatePresence() and openStateKey() depend on exactly this. Rows take the
// buddy's own itemId as their group.
void BuddyTreeModel::buildOnOffTree()
{
    beginBuild(OnOffTree);
    Header *online = makeHeader(QStringLiteral("0"), s_onlineSection, Settings::onlineTreeKey());
    Header *offline = makeHeader(QStringLiteral("1"), s_offlineSection, Settings::offlineTreeKey());
    QVector<const Buddy *> on;
    QVector<const Buddy *> off;
    if (m_pBuddies) {
        for (const Buddy *buddy : *m_pBuddies) {
            if (buddy->onForwardList) {
                (Status::isOnline(buddy->status) ? on : off).append(buddy);
            }
        }
    }
    const auto order = [](const Buddy *a, const Buddy *b) {
        return rowBefore(a->name, a->handle, b->name, b->handle);
    };
    std::sort(on.begin(), on.end(), order);
    std::sort(off.begin(), off.end(), order);
    fillRows(online, on, QString());
    fillRows(offline, off, QString());
    // In the online section every row is online, so its online count equals its total.
    online->total = online->online = on.size();
    offline->total = off.size();
    endResetModel();
}

// The text is stored so that rebuild() repeats the search. A group without matches gets no header.
// An empty text matches everyone, because contains("") is true. Totals count matches only; online
// counts are not gathered, and headerText() shows the bare name.
void BuddyTreeModel::buildSearchTree(const QString &text)
{
    m_searchText = text;
    beginBuild(SearchTree);
    for (const auto &entry : orderedGroups()) {
        const char *prefix = entry.second == s_etcGroup ? "777> Nothing handle value : "
            : hasCase(entry.second)                     ? "555> Nothing handle value : "
                                                        : "666> Nothing handle value : ";
        QVector<const Buddy *> members = keptMembers(entry.first, prefix, nullptr);
        members.erase(std::remove_if(members.begin(),
                                     members.end(),
                                     [&text](const Buddy *b) {
                                         return !matchesSearch(*b, text);
                                     }),
                      members.end());
        if (members.isEmpty()) {
            continue;
        }
        Header *header = makeHeader(entry.first, entry.second, QString());
        header->total = members.size();
        fillRows(header, members, header->id);
    }
    endResetModel();
}

// Example: "kim" matches the name "Kim Minsu" or the login ID "kimms01".
bool BuddyTreeModel::matchesSearch(const Buddy &buddy, const QString &text)
{
    // What the user typed may be any part of what the list shows, in any letter case.
    return buddy.name.contains(text, Qt::CaseInsensitive) || buddy.nick.contains(text, Qt::CaseInsensitive)
        || buddy.loginId.contains(text, Qt::CaseInsensitive);
}

// First a binary search by the row's own name and handle. If that does not land on this row, a
// linear indexOf is tried, which gives -1 when the row is not under this header.
int BuddyTreeModel::rowPosition(const Header *header, const Row *row) const
{
    const auto it = std::lower_bound(header->rows.cbegin(), header->rows.cend(), row, [](const Row *a, const Row *b) {
        return rowBefore(a->name, a->handle, b->name, b->handle);
    });
    if (it != header->rows.cend() && *it == row) {
        return int(it - header->rows.cbegin());
    }
    return header->rows.indexOf(const_cast<Row *>(row));
}

// Returns the index of the first row that does not sort before (name, handle). For example, with
// rows "Ann" and "Cho", the name "Bo" gets 1. The 0 is only a dummy value to satisfy lower_bound's
// comparator.
int BuddyTreeModel::insertPosition(const Header *header, const QString &name, const QString &handle) const
{
    const auto it = std::lower_bound(header->rows.cbegin(), header->rows.cend(), 0, [&](const Row *a, int) {
        return rowBefore(a->name, a->handle, name, handle);
    });
    return int(it - header->rows.cbegin());
}

// The insert is bracketed by begin/endInsertRows, so views gain the row without a reset. The row
// is placed where insertPosition() puts it, which keeps the header sorted.
void BuddyTreeModel::insertRow(Header *header, const Buddy *buddy, const QString &rowGroupId)
{
    const int pos = insertPosition(header, buddy->name, buddy->handle);
    beginInsertRows(headerIndex(header), pos, pos);
    auto *row = new Row;
    row->header = header;
    row->handle = buddy->handle;
    row->loginId = buddy->loginId;
    row->name = buddy->name;
    row->groupId = rowGroupId;
    m_rowsByHandle[row->handle].append(row);
    header->rows.insert(pos, row);
    endInsertRows();
}

// Walks backwards, so removing entry i leaves the entries still to visit at the same indexes. Only
// rows under this header go; the buddy's rows in other headers stay. The position is found before
// the row leaves, so beginRemoveRows gets the right index. An emptied entry is erased, so
// m_rowsByHandle holds no empty lists.
void BuddyTreeModel::removeRowsOf(Header *header, const QString &handle)
{
    auto found = m_rowsByHandle.find(handle);
    if (found == m_rowsByHandle.end()) {
        return;
    }
    QVector<Row *> &rows = *found;
    for (int i = rows.size() - 1; i >= 0; --i) {
        Row *row = rows.at(i);
        if (row->header != header) {
            continue;
        }
        const int pos = rowPosition(header, row);
        if (pos < 0) {
            continue;
        }
        rows.remove(i);
        beginRemoveRows(headerIndex(header), pos, pos);
        delete header->rows.takeAt(pos);
        endRemoveRows();
    }
    if (rows.isEmpty()) {
        m_rowsByHandle.erase(found);
    }
}

// A header's text carries its counts, so every count change must end with this call.
void BuddyTreeModel::headerChanged(Header *header)
{
    const QModelIndex idx = headerIndex(header);
    Q_EMIT dataChanged(idx, idx);
}

// Only a buddy on the forward list that switches between online and offline counts as a crossing.
// Anything else just refreshes its rows. In NoTree nothing happens.
void BuddyTreeModel::updatePresence(const Buddy *buddy, const QString &oldLetter)
{
    if (!buddy || m_tree == NoTree) {
        return;
    }
    const bool wasOnline = Status::isOnline(oldLetter);
    const bool isOnline = Status::isOnline(buddy->status);
    const bool crossed = wasOnline != isOnline && buddy->onForwardList;

    // Example: 3 online and 7 offline, and one buddy comes online. Its row moves from header 1 to
    // header 0, the offline total becomes 6, and the online total and count become 4. Without a
    // row it falls through to refreshBuddyRows(), which finds nothing to refresh.
    if (m_tree == OnOffTree && crossed && m_headers.size() == 2) {
        Header *from = m_headers[wasOnline ? 0 : 1].get();
        Header *to = m_headers[isOnline ? 0 : 1].get();
        const QVector<Row *> rows = m_rowsByHandle.value(buddy->handle);
        if (!rows.isEmpty()) {
            // The row keeps the group ID it had before the move.
            const QString groupId = rows.first()->groupId;
            removeRowsOf(from, buddy->handle);
            insertRow(to, buddy, groupId);
            --from->total;
            ++to->total;
            from->online = from == m_headers[0].get() ? from->total : 0;
            to->online = to == m_headers[0].get() ? to->total : 0;
            headerChanged(from);
            headerChanged(to);
            return;
        }
    }
    // Every header that counts the buddy changes its online count by one. In the online-only tree
    // the row is also made or taken out there. In the full group tree the rows already exist and
    // are only refreshed below.
    if ((m_tree == GroupTree || m_tree == OnlineGroupTree) && crossed) {
        const QVector<Header *> headers = m_countedIn.value(buddy->handle);
        for (Header *header : headers) {
            header->online += isOnline ? 1 : -1;
            if (m_tree == OnlineGroupTree) {
                if (isOnline) {
                    insertRow(header, buddy, header->id);
                } else {
                    removeRowsOf(header, buddy->handle);
                }
            }
            headerChanged(header);
        }
        if (m_tree == OnlineGroupTree) {
            return; // its rows were just made or taken out
        }
    }
    refreshBuddyRows(buddy);
}

// Renews the cached HTML and the login ID only. The row's name, which the sort order and
// rowPosition() use, keeps its value from when the row was made. Rows that rowIndex() cannot place
// get no dataChanged.
void BuddyTreeModel::refreshBuddyRows(const Buddy *buddy)
{
    if (!buddy) {
        return;
    }
    const QVector<Row *> rows = m_rowsByHandle.value(buddy->handle);
    for (Row *row : rows) {
        row->html.clear();
        row->loginId = buddy->loginId;
        const QModelIndex idx = rowIndex(row);
        if (idx.isValid()) {
            Q_EMIT dataChanged(idx, idx);
        }
    }
}

// Returns false in NoTree and in the on/off tree, and when no header has this group ID; an empty
// ID maps to header "0". A buddy already under the header gives true with no change. The search
// tree changes no counts. The online-only tree counts every added buddy but shows a row only when
// the buddy is online.
bool BuddyTreeModel::addBuddyRow(const QString &groupId, const Buddy *buddy)
{
    if (!buddy || m_tree == OnOffTree || m_tree == NoTree) {
        return false;
    }
    Header *header = m_headerById.value(groupId.isEmpty() ? QStringLiteral("0") : groupId);
    if (!header) {
        return false;
    }
    const auto rows = m_rowsByHandle.value(buddy->handle);
    for (const Row *row : rows) {
        if (row->header == header) {
            return true;
        }
    }
    if (m_tree != SearchTree) {
        ++header->total;
        m_countedIn[buddy->handle].append(header);
        if (Status::isOnline(buddy->status)) {
            ++header->online;
        }
    }
    if (m_tree != OnlineGroupTree || Status::isOnline(buddy->status)) {
        // The row carries the group it was added to, so later moves and deletes act on that group.
        insertRow(header, buddy, header->id);
    }
    headerChanged(header);
    return true;
}

// Removes the header as one top-level row, unhooks its rows from m_rowsByHandle, and drops it from
// m_countedIn. It then renumbers the later headers; for example, removing position 1 of 4 turns
// positions 2 and 3 into 1 and 2, which keeps headerIndex() right. Unknown IDs and sections give
// false.
bool BuddyTreeModel::removeGroupHeader(const QString &groupId)
{
    Header *header = m_headerById.value(groupId);
    if (!header) {
        return false;
    }
    const int pos = header->pos;
    beginRemoveRows(QModelIndex(), pos, pos);
    for (Row *row : header->rows) {
        auto found = m_rowsByHandle.find(row->handle);
        if (found != m_rowsByHandle.end()) {
            found->removeAll(row);
            if (found->isEmpty()) {
                m_rowsByHandle.erase(found);
            }
        }
    }
    for (auto it = m_countedIn.begin(); it != m_countedIn.end();) {
        it->removeAll(header);
        it = it->isEmpty() ? m_countedIn.erase(it) : std::next(it);
    }
    m_headerById.remove(groupId);
    m_headers.erase(m_headers.begin() + pos);
    for (size_t i = pos; i < m_headers.size(); ++i) {
        m_headers[i]->pos = int(i);
    }
    endRemoveRows();
    return true;
}

// Sections and unknown IDs give an invalid index, because only group headers are in m_headerById.
QModelIndex BuddyTreeModel::groupIndex(const QString &groupId) const
{
    const Header *header = m_headerById.value(groupId);
    return header ? headerIndex(header) : QModelIndex();
}

// One index per row of the handle, one per header that shows it. An index is invalid when
// rowIndex() cannot place its row.
QModelIndexList BuddyTreeModel::buddyIndexes(const QString &handle) const
{
    QModelIndexList list;
    const auto rows = m_rowsByHandle.value(handle);
    for (const Row *row : rows) {
        list.append(rowIndex(row));
    }
    return list;
}

// The buddy is looked up by handle on each call, so a row whose buddy has left the list gives
// null.
Buddy *BuddyTreeModel::buddyAt(const QModelIndex &index) const
{
    const Row *row = rowOf(index);
    return row && m_pBuddies ? m_pBuddies->findByHandle(row->handle) : nullptr;
}

// The internal pointer separates the two kinds of index. It is null for a header, and for a row it
// is the header that holds the row, as set by index() and rowIndex().
bool BuddyTreeModel::isBuddyRow(const QModelIndex &index)
{
    return index.isValid() && index.internalPointer() != nullptr;
}

bool BuddyTreeModel::isHeader(const QModelIndex &index)
{
    return index.isValid() && index.internalPointer() == nullptr;
}

// Headers whose SectionRole is false are group headers; the online and offline sections are not.
bool BuddyTreeModel::isGroupHeader(const QModelIndex &index)
{
    return isHeader(index) && !index.data(SectionRole).toBool();
}

// Does nothing when the state is already the requested one. With store false, or in the search
// tree, the state is shown but not saved.
void BuddyTreeModel::setOpen(const QModelIndex &header, bool open, bool store)
{
    Header *h = headerOf(header);
    if (!h || h->open == open) {
        return;
    }
    h->open = open;
    if (store && m_tree != SearchTree) {
        Settings::setGroupOpen(openStateKey(header), open);
    }
    headerChanged(h);
}

// Sections map to their settings keys. A group header's key is its group ID, which is the same key
// that makeHeader() reads when a group tree is built.
QString BuddyTreeModel::openStateKey(const QModelIndex &header) const
{
    const Header *h = headerOf(header);
    if (!h) {
        return QString();
    }
    if (h->section) {
        return h->id == QLatin1String("0") ? Settings::onlineTreeKey() : Settings::offlineTreeKey();
    }
    return h->id;
}

// Any mode not listed falls to "name(nick)". Example: name "Kim" and login ID "kim01" in NameAndId
// give "Kim(kim01)".
QString BuddyTreeModel::buddyLabel(const Buddy &buddy, int namingMode)
{
    switch (namingMode) {
    case NameOnly:
        return buddy.name;
    case NickOnly:
        return buddy.nick;
    case NameAndId:
        return buddy.name + QLatin1Char('(') + buddy.loginId + QLatin1Char(')');
    default:
        return buddy.name + QLatin1Char('(') + buddy.nick + QLatin1Char(')');
    }
}

// Static, so it takes the picture lookup as a callback. The status picture comes first when the
// lookup yields a path. The emoticon filter receives text that is already escaped, so the markup
// it adds stays markup. The page picture is added only for a non-empty ID that does not start with
// '%'.
QString BuddyTreeModel::buddyHtml(const Buddy &buddy, int namingMode, const EmoticonFilter &filter, const std::function<QString(const QString &)> &picturePath)
{
    QString html;
    const QString statusPicture = picturePath(Status::listIcon(buddy.status, buddy.blocked));
    if (!statusPicture.isEmpty()) {
        html = QStringLiteral("<img src=\"") + escaped(statusPicture) + QStringLiteral("\"> ");
    }

    // Names, nicknames and IDs come from other users: escape before any markup or picture goes in.
    QString name = escaped(buddy.name);
    QString nick = escaped(buddy.nick);
    if (filter) {
        name = filter(name);
        nick = filter(nick);
    }
    const QString open = QStringLiteral("<font color=\"#424242\"><b>");
    switch (namingMode) {
    case NameOnly:
        html += open + name + QStringLiteral("</b></font>");
        break;
    case NickOnly:
        html += open + nick + QStringLiteral("</b></font>");
        break;
    case NameAndId:
        html += open + name + QStringLiteral("</b>(") + escaped(buddy.loginId) + QStringLiteral(")</font>");
        break;
    default:
        html += open + name + QStringLiteral("</b>(") + nick + QStringLiteral(")</font>");
        break;
    }
    if (!buddy.kivraId.isEmpty() && !buddy.kivraId.startsWith(QLatin1Char('%'))) {
        const QString page = picturePath(buddy.kivraNew ? QStringLiteral("main_list_kivra_new.png") : QStringLiteral("main_list_kivra.png"));
        if (!page.isEmpty()) {
            html += QStringLiteral(" <img src=\"") + escaped(page) + QStringLiteral("\" width=18 height=18 />");
        }
    }
    return html;
}

// Builds the markup on first use and keeps it in the row until a refresh clears it, so row->html
// must be mutable. When the buddy has left the list, an empty string is returned and nothing is
// cached.
QString BuddyTreeModel::rowHtml(const Row *row) const
{
    if (row->html.isEmpty()) {
        const Buddy *buddy = m_pBuddies ? m_pBuddies->findByHandle(row->handle) : nullptr;
        if (!buddy) {
            return QString();
        }
        row->html = buddyHtml(*buddy, m_namingMode, m_emoticons ? m_emoticonFilter : EmoticonFilter(), [this](const QString &name) {
            return picturePath(name);
        });
    }
    return row->html;
}

// Example: group "Friends" with 2 of 5 online shows "Friends(2/5)". The online section with 4 rows
// shows its title followed by "(4)". Search headers show the name alone.
QString BuddyTreeModel::headerText(const Header *header) const
{
    if (m_tree == SearchTree) {
        return header->name;
    }
    if (header->section) {
        return header->name + QLatin1Char('(') + QString::number(header->total) + QLatin1Char(')');
    }
    return header->name + QLatin1Char('(') + QString::number(header->online) + QLatin1Char('/') + QString::number(header->total) + QLatin1Char(')');
}

// A header's index carries a null internal pointer, which isHeader() tests for.
QModelIndex BuddyTreeModel::headerIndex(const Header *header) const
{
    return createIndex(header->pos, 0, nullptr);
}

// A row's index carries its header as the internal pointer, which parent() and rowOf() read back.
// If the row cannot be placed, the index is invalid.
QModelIndex BuddyTreeModel::rowIndex(const Row *row) const
{
    const int pos = rowPosition(row->header, row);
    return pos < 0 ? QModelIndex() : createIndex(pos, 0, row->header);
}

// Refuses indexes of other models and header rows beyond m_headers, which can appear after a
// header has been removed.
BuddyTreeModel::Header *BuddyTreeModel::headerOf(const QModelIndex &index) const
{
    if (!isHeader(index) || index.model() != this || index.row() >= int(m_headers.size())) {
        return nullptr;
    }
    return m_headers[index.row()].get();
}

// Reads the header from the internal pointer. A row number past that header's rows gives null.
BuddyTreeModel::Row *BuddyTreeModel::rowOf(const QModelIndex &index) const
{
    if (!isBuddyRow(index) || index.model() != this) {
        return nullptr;
    }
    auto *header = static_cast<Header *>(index.internalPointer());
    return index.row() < header->rows.size() ? header->rows.at(index.row()) : nullptr;
}

// There is one column. Top-level indexes are headers; below a header, its rows. A row as parent
// gives an invalid index, because headerOf() refuses it, so the tree is two levels deep.
QModelIndex BuddyTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0) {
        return QModelIndex();
    }
    if (!parent.isValid()) {
        return row < int(m_headers.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
    }
    Header *header = headerOf(parent);
    if (!header || row >= header->rows.size()) {
        return QModelIndex();
    }
    return createIndex(row, 0, header);
}

QModelIndex BuddyTreeModel::parent(const QModelIndex &child) const
{
    if (!isBuddyRow(child)) {
        return QModelIndex();
    }
    return headerIndex(static_cast<const Header *>(child.internalPointer()));
}

// A row is not a header, so headerOf() gives null and a row has no children.
int BuddyTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return int(m_headers.size());
    }
    const Header *header = headerOf(parent);
    return header ? header->rows.size() : 0;
}

int BuddyTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Headers and rows answer different role sets, and unknown roles give an empty QVariant. A row's
// DisplayRole uses the current buddy and falls back to the name stored in the row once the buddy
// is gone.
QVariant BuddyTreeModel::data(const QModelIndex &index, int role) const
{
    if (const Header *header = headerOf(index)) {
        switch (role) {
        case Qt::DisplayRole:
            return headerText(header);
        case Qt::DecorationRole:
            return header->open ? m_folderOpen : m_folderClosed;
        case KindRole:
            return int(GroupKind);
        case GroupIdRole:
            return header->id;
        case NameRole:
            return header->name;
        case OpenRole:
            return header->open;
        case OnlineCountRole:
            return header->online;
        case TotalRole:
            return header->total;
        case SectionRole:
            return header->section;
        default:
            return QVariant();
        }
    }
    const Row *row = rowOf(index);
    if (!row) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole: {
        const Buddy *buddy = m_pBuddies ? m_pBuddies->findByHandle(row->handle) : nullptr;
        return buddy ? buddyLabel(*buddy, m_namingMode) : row->name;
    }
    case Qt::ToolTipRole: {
        // Tool tips guess rich text from tags: the peer's text goes in escaped, as rich text.
        const Buddy *buddy = m_pBuddies ? m_pBuddies->findByHandle(row->handle) : nullptr;
        return QString(QStringLiteral("<nobr>") + (buddy ? buddyLabel(*buddy, m_namingMode) : row->name).toHtmlEscaped() + QStringLiteral("</nobr>"));
    }
    case HtmlRole:
        return rowHtml(row);
    case KindRole:
        return int(BuddyKind);
    case GroupIdRole:
        return row->groupId;
    case HandleRole:
        return row->handle;
    case LoginIdRole:
        return row->loginId;
    case NameRole:
        return row->name;
    case SectionRole:
        return false;
    default:
        return QVariant();
    }
}

// Rows can be selected and dragged and never have children. Headers can be selected but not
// dragged. An invalid index has no flags.
Qt::ItemFlags BuddyTreeModel::flags(const QModelIndex &index) const
{
    if (isBuddyRow(index)) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    }
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
