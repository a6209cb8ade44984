// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddyoperations.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "commandline.h"
#include "contactmodel.h"
#include "contacts_debug.h"
#include "group.h"
#include "grouplist.h"
#include "zemvikdpconnection.h"

#include <QUrl>

#include <algorithm>

namespace
{
// Group "0" has three roles. New hidden buddies are filed there, a listed buddy left without any
// group is put back there, and groupDeletion refuses to delete it.
const QString s_defaultGroup = QStringLiteral("0");
const QString s_groupExists = QStringLiteral("지정한 이름을 가진 그룹이 이미 있습니다.\n다른 그룹 이름을 지정하십시오.");
const QString s_addError = QStringLiteral("친구 추가 에러");
}

// The session's contacts model and connection are kept as members. session must be non-null,
// because both are read from it right away.
BuddyOperations::BuddyOperations(ClientSession *session, QObject *parent)
    : QObject(parent)
    , m_pSession(session)
    , m_pContacts(session->contacts())
    , m_pConnection(session->connection())
{
    // The Request type is registered with the meta-type system so it can be carried by signals and
    // variants.
    qRegisterMetaType<BuddyOperations::Request>();
    connect(session, &ClientSession::signedIn, this, &BuddyOperations::signedIn);
    connect(session, &ClientSession::signedOut, this, &BuddyOperations::signedOut);
    connect(session, &ClientSession::serverError, this, &BuddyOperations::serverError);
    ZemvikDPConnection *dp = m_pConnection;
    // An add confirmation with an empty message is given the stored invite message of that member.
    // If none is stored, the default message is used.
    connect(dp, &ZemvikDPConnection::showAddConfirm, this, [this](const ListAddition &addition) {
        enqueue(Request{addition.cmn, addition.id, addition.message.isEmpty() ? inviteMessage(addition.cmn) : addition.message});
    });
    connect(dp, &ZemvikDPConnection::receivedREQST, this, &BuddyOperations::requestAnswered);
    connect(dp, &ZemvikDPConnection::requestDecided, this, &BuddyOperations::requestDecided);
    connect(dp, &ZemvikDPConnection::buddyRequestOutcome, this, &BuddyOperations::requestOutcome);
    connect(dp, &ZemvikDPConnection::membershipsEdited, this, &BuddyOperations::membershipsEdited);
    connect(dp, &ZemvikDPConnection::listEdited, this, &BuddyOperations::listEdited);
    // Answers to group add, rename and remove only end their pending transaction here. They do not
    // touch the group list.
    for (auto answer : {&ZemvikDPConnection::receivedADDG, &ZemvikDPConnection::receivedRENG, &ZemvikDPConnection::receivedRMVG}) {
        connect(dp, answer, this, [this](const GroupEdit &edit) {
            m_pending.remove(edit.tid);
        });
    }
    connect(dp, &ZemvikDPConnection::ownNickChanged, this, [this](const QString &nick) {
        Q_EMIT ownNickChanged(nick);
    });
    connect(m_pContacts, &ContactModel::listed, this, &BuddyOperations::listed);
}

BuddyOperations::~BuddyOperations() = default;

ClientSession *BuddyOperations::session() const
{
    return m_pSession;
}

// ---- bookkeeping ----------------------------------------------------------------------------

int BuddyOperations::newBatch()
{
    // Batch numbers start at 1 and keep growing for the object's whole life. One user action
    // shares a batch, so serverError shows at most one box per action.
    return ++m_lastBatch;
}

void BuddyOperations::track(int tid, Op op, int batch, const QString &id, const QString &text, const QString &handle)
{
    // An entry with the same transaction number replaces the old one. A negative number is stored
    // too, but serverError never looks one up.
    m_pending.insert(tid, Pending{op, batch, id, text, handle});
}

void BuddyOperations::signedIn()
{
    // Transaction numbers start again with a new connection: nothing earlier can be answered now.
    m_pending.clear();
    m_toldBatches.clear();
    // Requests the session collected before sign-in are queued with their invite messages. enqueue
    // drops duplicates and members already on the list.
    for (const PendingRequest &request : m_pSession->takePendingRequests()) {
        enqueue(Request{request.cmn, request.id, inviteMessage(request.cmn)});
    }
}

void BuddyOperations::signedOut()
{
    // The service keeps unanswered requests and lists them again at the next sign-in.
    m_requests.clear();
    // Everything tracked belongs to the old connection's transaction numbers, so all of it is
    // dropped at sign-out.
    m_pending.clear();
    m_unlisting.clear();
    m_toldBatches.clear();
}

// title must point to a string, because every case writes it. The returned text ends with the
// code, for example Op::Copy with code 500 gives the copy failure sentence followed by " (오류
// 500)".
QString BuddyOperations::refusal(Op op, int code, QString *title)
{
    QString text;
    switch (op) {
    case Op::AddGroup:
        *title = QStringLiteral("그룹 추가 오류");
        text = QStringLiteral("그룹을 추가하지 못했습니다.");
        break;
    case Op::RenameGroup:
        *title = QStringLiteral("그룹명 변경");
        text = QStringLiteral("그룹 이름을 바꾸지 못했습니다.");
        break;
    case Op::DeleteGroup:
        *title = QStringLiteral("그룹 삭제");
        text = QStringLiteral("그룹을 삭제하지 못했습니다.");
        break;
    case Op::Request:
        *title = s_addError;
        text = QStringLiteral("친구 요청을 보내지 못했습니다.");
        break;
    case Op::Accept:
    case Op::Allow:
    case Op::Reject:
        *title = QStringLiteral("친구 추가 요청");
        text = QStringLiteral("친구 요청에 답하지 못했습니다.");
        break;
    case Op::Copy:
        *title = QStringLiteral("친구 복사 알림");
        text = QStringLiteral("친구를 복사하지 못했습니다.");
        break;
    case Op::Move:
        *title = QStringLiteral("친구 이동 알림");
        text = QStringLiteral("친구를 이동하지 못했습니다.");
        break;
    case Op::Remove:
    case Op::Unlist:
        *title = QStringLiteral("친구 삭제 알림");
        text = QStringLiteral("친구를 삭제하지 못했습니다.");
        break;
    case Op::Block:
        *title = QStringLiteral("친구 차단");
        text = QStringLiteral("친구를 차단하지 못했습니다.");
        break;
    case Op::Unblock:
        *title = QStringLiteral("친구 차단");
        text = QStringLiteral("친구 차단을 해제하지 못했습니다.");
        break;
    case Op::Nick:
        *title = QStringLiteral("내 대화명 설정");
        text = QStringLiteral("대화명을 바꾸지 못했습니다.");
        break;
    }
    return text + QStringLiteral(" (오류 ") + QString::number(code) + QLatin1Char(')');
}

void BuddyOperations::serverError(const ServerError &error)
{
    // Errors without a transaction number are ignored. So are errors for transactions already
    // answered or cleared at sign-in or sign-out.
    if (error.tid < 0 || !m_pending.contains(error.tid)) {
        return;
    }
    // The entry is taken out of the map, so a second error for the same transaction does nothing.
    const Pending p = m_pending.take(error.tid);
    // The list stays as it was: only what was made for the answer goes again.
    if (!p.handle.isEmpty()) {
        Buddy *made = m_pContacts->buddyByHandle(p.handle);
        if (made && !made->onForwardList) {
            m_pContacts->removeBuddy(made);
        }
    }
    // For Unlist, p.text holds the handle. If the buddy stays on the forward list, it must not be
    // left without a group.
    if (p.op == Op::Unlist) {
        // Still on the list after all: it needs a group again.
        m_unlisting.remove(p.text);
        const Buddy *buddy = m_pContacts->buddyByHandle(p.text);
        if (buddy && buddy->onForwardList && groupsOf(p.text).isEmpty()) {
            m_pContacts->addMember(s_defaultGroup, p.text);
        }
    }
    // Code 304 on a request goes to memberNotFound with the ID and message. This path shows no box
    // and does not mark the batch as told.
    if (p.op == Op::Request && error.code == 304) {
        Q_EMIT memberNotFound(p.id, p.text);
        return;
    }
    // The batch is marked once told, so later failures of the same multi-line edit stay silent.
    if (m_toldBatches.contains(p.batch)) {
        return; // one box for an edit of many lines
    }
    m_toldBatches.insert(p.batch);
    QString title;
    const QString text = refusal(p.op, error.code, &title);
    Q_EMIT notice(text, title);
}

// ---- lookups --------------------------------------------------------------------------------

Buddy *BuddyOperations::buddyById(const QString &id) const
{
    // An exact login ID match wins. Otherwise the first buddy whose ID matches without regard to
    // case is returned, or null if none does.
    if (Buddy *exact = m_pContacts->buddyByLoginId(id)) {
        return exact;
    }
    for (Buddy *buddy : *m_pContacts->buddies()) {
        if (buddy->loginId.compare(id, Qt::CaseInsensitive) == 0) {
            return buddy;
        }
    }
    return nullptr;
}

QStringList BuddyOperations::groupsOf(const QString &handle) const
{
    QStringList ids;
    // The IDs of every group holding the handle are returned in group-list order. The result is
    // empty when the buddy is in no group.
    for (const Group *g : *m_pContacts->groups()) {
        if (g->hasMember(handle)) {
            ids.append(g->itemId());
        }
    }
    return ids;
}

QList<Buddy *> BuddyOperations::buddiesOf(const QList<Row> &rows) const
{
    QList<Buddy *> buddies;
    for (const Row &row : rows) {
        Buddy *buddy = m_pContacts->buddyByHandle(row.handle);
        // Rows that name the same buddy, for example once per group, give one entry, in the order
        // first seen.
        if (buddy && !buddies.contains(buddy)) {
            buddies.append(buddy);
        }
    }
    return buddies;
}

Buddy *BuddyOperations::hiddenBuddy(const QString &handle, const QString &id, const QString &name)
{
    // The placeholder is shown offline with status "F" and has no personal page ("%" prefix). It
    // is on the allow list but not on the forward list, and that is the state serverError and
    // requestDecided test before removing it.
    auto *buddy = new Buddy;
    buddy->handle = handle;
    buddy->loginId = id;
    buddy->name = name;
    buddy->nick = name;
    buddy->status = QStringLiteral("F");
    buddy->kivraId = QStringLiteral("%00");
    buddy->kivraKey = QStringLiteral("%00");
    buddy->onAllowList = true;
    m_pContacts->addBuddy(buddy, s_defaultGroup);
    return buddy;
}

void BuddyOperations::list(Buddy *buddy)
{
    // The buddy gets a group before the FL flag is set, so a listed buddy is never seen without
    // one.
    if (groupsOf(buddy->handle).isEmpty()) {
        m_pContacts->addMember(s_defaultGroup, buddy->handle);
    }
    m_pContacts->setListFlag(buddy->loginId, QStringLiteral("FL"), true);
}

// ---- groups ---------------------------------------------------------------------------------

bool BuddyOperations::addGroup(const QString &name)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    // A name that is already taken gets a notice and is never sent.
    if (m_pContacts->groups()->findGroupByName(wanted)) {
        Q_EMIT notice(s_groupExists, QStringLiteral("그룹 추가 오류"));
        return false;
    }
    const int tid = m_pConnection->sendAddGroup(wanted);
    track(tid, Op::AddGroup, newBatch());
    // The transaction is tracked even without a number. The return value tells whether the
    // connection gave one.
    return tid >= 0;
}

bool BuddyOperations::renameGroup(const QString &groupId, const QString &name)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    const QString wanted = name.trimmed();
    const Group *group = m_pContacts->group(groupId);
    if (!group || wanted.isEmpty()) {
        return false;
    }
    // An unchanged name counts as done, and nothing is sent.
    if (group->itemName() == wanted) {
        return true;
    }
    if (m_pContacts->groups()->findGroupByName(wanted)) {
        Q_EMIT notice(s_groupExists, QStringLiteral("그룹명 변경"));
        return false;
    }
    const int tid = m_pConnection->sendRenameGroup(groupId, wanted);
    track(tid, Op::RenameGroup, newBatch());
    return tid >= 0;
}

int BuddyOperations::listedMemberCount(const QString &groupId) const
{
    // Only members on the forward list are counted. Three members with one of them unlisted give
    // 2. A missing group gives 0.
    const Group *group = m_pContacts->group(groupId);
    int count = 0;
    if (group) {
        for (const QString &handle : group->members()) {
            const Buddy *buddy = m_pContacts->buddyByHandle(handle);
            count += buddy && buddy->onForwardList ? 1 : 0;
        }
    }
    return count;
}

BuddyOperations::GroupDeletion BuddyOperations::groupDeletion(const QString &groupId) const
{
    // The checks run in this order: a missing group first, then the default group, then listed
    // members. Only a group that passes all three is Allowed.
    if (!m_pContacts->group(groupId)) {
        return GroupDeletion::NoGroup;
    }
    if (groupId == s_defaultGroup) {
        return GroupDeletion::DefaultGroup;
    }
    return listedMemberCount(groupId) > 0 ? GroupDeletion::HasMembers : GroupDeletion::Allowed;
}

bool BuddyOperations::deleteGroup(const QString &groupId)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    if (groupDeletion(groupId) != GroupDeletion::Allowed) {
        return false;
    }
    track(m_pConnection->sendRemoveGroup(groupId), Op::DeleteGroup, newBatch());
    return true;
}

// ---- asking somebody ------------------------------------------------------------------------

bool BuddyOperations::requestBuddy(const QString &id, const QString &message)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    const QString wanted = id.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    CurrentAccount *account = m_pSession->account();
    // The ID is compared, ignoring case, against both the login ID and the account's own ID.
    if (wanted.compare(account->loginID(), Qt::CaseInsensitive) == 0 || wanted.compare(account->ownId(), Qt::CaseInsensitive) == 0) {
        Q_EMIT notice(QStringLiteral("본인은 친구로 추가 할 수 없습니다."), s_addError);
        return false;
    }
    Buddy *known = buddyById(wanted);
    // A known buddy who is not on the forward list can still be asked. This covers a placeholder
    // or someone only on the reverse list.
    if (known && known->onForwardList) {
        Q_EMIT notice(QStringLiteral("이미 등록된 버디 입니다."), s_addError);
        return false;
    }
    // When a request to the same ID is already waiting for its answer, true is returned and
    // nothing is sent again.
    for (const Pending &p : std::as_const(m_pending)) {
        if (p.op == Op::Request && p.id.compare(wanted, Qt::CaseInsensitive) == 0) {
            return true; // asked already; the answer is on its way
        }
    }
    const int tid = m_pConnection->sendBuddyRequest(wanted, message);
    QString made;
    // An unknown member gets a placeholder handle built from the transaction number, for example
    // tid 12 gives "TID:12". It is tracked as the made handle so that an error can remove it.
    if (!known) {
        // Hidden until the service confirms; presence that arrives first finds it by ID.
        made = QStringLiteral("TID:") + QString::number(tid);
        hiddenBuddy(made, wanted, wanted);
    }
    track(tid, Op::Request, newBatch(), wanted, message, made);
    return true;
}

void BuddyOperations::requestAnswered(const BuddyRequestAnswer &answer)
{
    const auto found = m_pending.find(answer.tid);
    // Only answers to tracked Request transactions are handled. Other transaction numbers are
    // ignored.
    if (found == m_pending.end() || found->op != Op::Request) {
        return;
    }
    const Pending p = m_pending.take(answer.tid);
    // The session connection gave a hidden buddy its number; a known one is found by it.
    Buddy *buddy = m_pContacts->buddyByHandle(answer.cmn);
    if (!buddy) {
        buddy = buddyById(answer.id.isEmpty() ? p.id : answer.id);
    }
    if (buddy) {
        list(buddy);
    }
}

void BuddyOperations::requestOutcome(const BuddyRequestOutcome &outcome)
{
    Buddy *buddy = m_pContacts->buddyByHandle(outcome.cmn);
    if (!buddy && !outcome.id.isEmpty()) {
        buddy = buddyById(outcome.id);
    }
    if (!buddy) {
        return;
    }
    // On acceptance, only a non-empty nick from the service is applied. The list itself was
    // already updated when the request was answered.
    if (outcome.accepted) {
        if (!outcome.nick.isEmpty()) {
            m_pContacts->setNickname(buddy->loginId, outcome.nick);
        }
        return;
    }
    // Declined: the service took the member off the user's list.
    const QString who = buddy->name == buddy->loginId ? buddy->loginId : buddy->name + QStringLiteral(" (") + buddy->loginId + QLatin1Char(')');
    // A buddy on the reverse list only loses its FL flag. Anyone else is removed entirely.
    if (buddy->onReverseList) {
        m_pContacts->setListFlag(buddy->loginId, QStringLiteral("FL"), false);
    } else {
        m_pContacts->removeBuddy(buddy);
    }
    Q_EMIT notice(who + QStringLiteral(" 님이 친구 요청을 수락하지 않았습니다."), QStringLiteral("친구 요청"));
}

// ---- members who asked the user -------------------------------------------------------------

QList<BuddyOperations::Request> BuddyOperations::requests() const
{
    return m_requests;
}

QString BuddyOperations::defaultInviteMessage()
{
    return QStringLiteral("hello add me~!");
}

QString BuddyOperations::inviteMessage(const QString &cmn) const
{
    // The message stored for that member is used, or the default when none is stored.
    return m_inviteMessages.value(cmn, defaultInviteMessage());
}

void BuddyOperations::setInviteMessages(const QHash<QString, QString> &messages)
{
    m_inviteMessages = messages;
    // Requests already waiting show what their members wrote.
    for (Request &request : m_requests) {
        // A request whose member has no entry in the new map keeps the message it already had.
        request.message = m_inviteMessages.value(request.cmn, request.message);
    }
}

void BuddyOperations::enqueue(const Request &request)
{
    // Requests with an empty cmn or ID are dropped. So are repeats with the same cmn or the same
    // ID ignoring case, which keeps each member queued at most once.
    if (request.cmn.isEmpty() || request.id.isEmpty()) {
        return;
    }
    for (const Request &queued : std::as_const(m_requests)) {
        if (queued.cmn == request.cmn || queued.id.compare(request.id, Qt::CaseInsensitive) == 0) {
            return;
        }
    }
    const Buddy *buddy = m_pContacts->buddyByHandle(request.cmn);
    if (buddy && buddy->onForwardList) {
        return; // a buddy already: nothing to ask
    }
    m_requests.append(request);
    // requestQueued is emitted only for a request that was actually added.
    Q_EMIT requestQueued(request);
}

bool BuddyOperations::acceptRequest(const QString &cmn, bool addToList)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).cmn != cmn) {
            continue;
        }
        const Request request = m_requests.takeAt(i);
        QString made;
        // The placeholder uses the member's cmn as its handle, and it is made only when the member
        // is to be listed and is not known yet.
        if (!m_pContacts->buddyByHandle(cmn) && addToList) {
            made = cmn;
            hiddenBuddy(cmn, request.id, request.id);
        }
        if (addToList) {
            // Accept adds the member to the user's list. Allow only puts them on the AL list
            // without listing them.
            track(m_pConnection->slotAddAccept(cmn, request.id), Op::Accept, newBatch(), request.id, QString(), made);
        } else {
            track(m_pConnection->sendListEdit(true, QStringLiteral("AL"), cmn, request.id), Op::Allow, newBatch(), request.id);
        }
        return true;
    }
    // false means no queued request has that cmn. Nothing is sent in that case.
    return false;
}

bool BuddyOperations::rejectRequest(const QString &cmn)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).cmn == cmn) {
            const Request request = m_requests.takeAt(i);
            track(m_pConnection->slotAddReject(cmn, request.id), Op::Reject, newBatch(), request.id);
            return true;
        }
    }
    return false;
}

// The request is removed locally only. Nothing is sent to the service.
void BuddyOperations::deferRequest(const QString &cmn)
{
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).cmn == cmn) {
            m_requests.removeAt(i);
            return;
        }
    }
}

void BuddyOperations::requestDecided(const RequestDecision &decision)
{
    const auto found = m_pending.find(decision.tid);
    // Only decisions on tracked Accept or Reject transactions are handled. An Allow is answered
    // through listEdited instead.
    if (found == m_pending.end() || (found->op != Op::Accept && found->op != Op::Reject)) {
        return;
    }
    const Pending p = m_pending.take(decision.tid);
    Buddy *buddy = m_pContacts->buddyByHandle(decision.cmn);
    if (!buddy) {
        return;
    }
    if (!decision.accepted) {
        // On refusal, a buddy that is not on the forward list is removed. This includes a
        // placeholder made by acceptRequest.
        if (!buddy->onForwardList) {
            m_pContacts->removeBuddy(buddy);
        }
        return;
    }
    if (!decision.name.isEmpty()) {
        m_pContacts->setName(buddy, decision.name);
        // The nickname is replaced only while it still equals the login ID, which is how
        // placeholders start out.
        if (buddy->nick == buddy->loginId) {
            m_pContacts->setNickname(buddy->loginId, decision.name);
        }
    }
    // Accepted: the member sees the user, and is on the user's list.
    m_pContacts->setListFlag(buddy->loginId, QStringLiteral("RL"), true);
    m_pContacts->setListFlag(buddy->loginId, QStringLiteral("AL"), true);
    // Only an accept with addToList puts the member on the user's list and into a group.
    if (p.op == Op::Accept) {
        list(buddy);
    }
}

void BuddyOperations::listed(Buddy *buddy, bool on)
{
    if (!on) {
        return;
    }
    // When a member is listed by other means, their queued request is dropped. At most one entry
    // exists per cmn, because enqueue refuses repeats.
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).cmn == buddy->handle) {
            const QString cmn = m_requests.takeAt(i).cmn;
            Q_EMIT requestWithdrawn(cmn);
            return;
        }
    }
}

// ---- copy, move, delete ---------------------------------------------------------------------

int BuddyOperations::copyBuddies(const QList<Row> &rows, const QString &targetGroupId)
{
    if (!m_pSession->isConnected()) {
        return 0; // an edit needs a session to go to
    }
    const Group *target = m_pContacts->group(targetGroupId);
    if (!target) {
        qCDebug(KZEMVIK_CONTACTS) << "XXXX [" << targetGroupId << "]";
        return 0;
    }
    QList<MembershipEntry> entries;
    QSet<QString> taken;
    for (const Row &row : rows) {
        const Buddy *buddy = m_pContacts->buddyByHandle(row.handle);
        if (!buddy) {
            qCDebug(KZEMVIK_CONTACTS) << "Cann't Find Handle : [" << row.handle << "]";
            continue;
        }
        // Nobody is in a group twice: neither a member already there nor one selected twice.
        if (target->hasMember(row.handle) || taken.contains(row.handle)) {
            qCDebug(KZEMVIK_CONTACTS) << "This buddy is exist : [" << row.handle << "]";
            continue;
        }
        const QStringList groups = groupsOf(row.handle);
        // The source group is the row's own group if it has one. Otherwise it is the buddy's first
        // group, or "0" when the buddy is in none.
        const QString from = !row.groupId.isEmpty() ? row.groupId : groups.value(0, s_defaultGroup);
        entries.append(MembershipEntry{row.handle, buddy->loginId, from, targetGroupId});
        taken.insert(row.handle);
    }
    if (entries.isEmpty()) {
        Q_EMIT notice(QStringLiteral("이미 등록된 친구를 복사하거나, 친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오."),
                      QStringLiteral("친구 복사 알림"));
        return 0;
    }
    track(m_pConnection->sendMembershipEdit(MembershipEdit::Copy, entries), Op::Copy, newBatch());
    // The return value is the number of memberships sent, not the number of rows.
    return entries.size();
}

int BuddyOperations::moveBuddies(const QList<Row> &rows, const QString &targetGroupId)
{
    if (!m_pSession->isConnected()) {
        return 0; // an edit needs a session to go to
    }
    if (!m_pContacts->group(targetGroupId)) {
        return 0;
    }
    QList<MembershipEntry> entries;
    for (const Row &row : rows) {
        const Buddy *buddy = m_pContacts->buddyByHandle(row.handle);
        if (!buddy) {
            qCDebug(KZEMVIK_CONTACTS) << "Cann't Find Handle : [" << row.handle << "]";
            continue;
        }
        // A row without a group moves the buddy out of every group it is in. A buddy in groups "1"
        // and "2" gives two entries, and a buddy in no group gives none.
        const QStringList sources = row.groupId.isEmpty() ? groupsOf(row.handle) : QStringList{row.groupId};
        for (const QString &from : sources) {
            entries.append(MembershipEntry{row.handle, buddy->loginId, from, targetGroupId});
        }
    }
    if (entries.isEmpty()) {
        Q_EMIT notice(QStringLiteral("친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오."), QStringLiteral("친구 이동 알림"));
        return 0;
    }
    track(m_pConnection->sendMembershipEdit(MembershipEdit::Move, entries), Op::Move, newBatch());
    return entries.size();
}

int BuddyOperations::removeBuddies(const QList<Row> &rows, bool block)
{
    if (!m_pSession->isConnected()) {
        return 0; // an edit needs a session to go to
    }
    QList<MembershipEntry> entries;
    QList<Buddy *> concerned;
    QHash<QString, QSet<QString>> leaving;
    for (const Row &row : rows) {
        Buddy *buddy = m_pContacts->buddyByHandle(row.handle);
        if (!buddy) {
            qCDebug(KZEMVIK_CONTACTS) << "Cann't Find Handle : [" << row.handle << "]";
            continue;
        }
        const QStringList groups = groupsOf(row.handle);
        const QStringList sources = row.groupId.isEmpty() ? groups : QStringList{row.groupId};
        for (const QString &from : sources) {
            // Only groups the buddy is really in are sent. The leaving map keeps each pair once,
            // even when the same row repeats.
            if (groups.contains(from) && !leaving[row.handle].contains(from)) {
                entries.append(MembershipEntry{row.handle, buddy->loginId, from, QString()});
                leaving[row.handle].insert(from);
            }
        }
        if (!concerned.contains(buddy)) {
            concerned.append(buddy);
        }
    }
    // A buddy in no group still counts. Unlisting and blocking can go ahead even when there are no
    // membership entries.
    if (concerned.isEmpty()) {
        Q_EMIT notice(QStringLiteral("삭제 할 친구 선택을 안하셨습니다.\n확인하시고 다시 실행해 주십시오."), QStringLiteral("친구 삭제 알림"));
        return 0;
    }
    // The removal, the unlistings and the blocks share one batch, so they produce at most one
    // error box.
    const int batch = newBatch();
    if (!entries.isEmpty()) {
        track(m_pConnection->sendMembershipEdit(MembershipEdit::Remove, entries), Op::Remove, batch);
    }
    for (Buddy *buddy : std::as_const(concerned)) {
        // Out of the last group means off the list.
        const QStringList groups = groupsOf(buddy->handle);
        // The buddy stays listed if any current group is not being left. Groups {1,2} leaving {1}
        // stay listed, while leaving {1,2} unlists.
        const bool stays = std::any_of(groups.cbegin(), groups.cend(), [&](const QString &id) {
            return !leaving.value(buddy->handle).contains(id);
        });
        if (!stays && buddy->onForwardList) {
            // m_unlisting stops membershipsEdited from putting the buddy back into group "0"
            // before the FL removal is confirmed.
            m_unlisting.insert(buddy->handle);
            // The handle is stored as text, and serverError uses it to restore a group if the
            // unlisting fails.
            track(m_pConnection->sendListEdit(false, QStringLiteral("FL"), buddy->handle, buddy->loginId), Op::Unlist, batch, buddy->loginId, buddy->handle);
        }
        if (block && !buddy->blocked) {
            track(m_pConnection->sendListEdit(true, QStringLiteral("BL"), buddy->handle, buddy->loginId), Op::Block, batch, buddy->loginId);
        }
    }
    return concerned.size();
}

void BuddyOperations::membershipsEdited(const MembershipEdit &edit)
{
    // The transaction ends here whatever its kind.
    m_pending.remove(edit.tid);
    if (edit.kind != MembershipEdit::Remove) {
        return;
    }
    // A buddy on the list always has a group: out of its last one it is in "기타" (as the
    // service files it), unless it is leaving the list altogether.
    for (const MembershipEntry &e : edit.entries) {
        const Buddy *buddy = m_pContacts->buddyByHandle(e.handle);
        // A listed buddy left with no group, and not being unlisted, goes back to group "0"
        // locally.
        if (buddy && buddy->onForwardList && !m_unlisting.contains(e.handle) && groupsOf(e.handle).isEmpty()) {
            m_pContacts->addMember(s_defaultGroup, e.handle);
        }
    }
}

void BuddyOperations::listEdited(const ListEdit &edit)
{
    m_pending.remove(edit.tid);
    // Once the FL removal is confirmed, the handle may again be put back into a group by later
    // edits.
    if (edit.list == QLatin1String("FL") && !edit.added) {
        m_unlisting.remove(edit.cmn);
    }
}

// ---- blocking -------------------------------------------------------------------------------

bool BuddyOperations::toggleBlocked(const QString &id)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    Buddy *buddy = buddyById(id);
    if (!buddy) {
        Q_EMIT notice(QStringLiteral("친구 목록에 없는 사람은 차단할 수 없습니다."), QStringLiteral("친구 차단"));
        return false;
    }
    // The toggle follows the current state. Unblocking sends AL, because blocked is always the
    // opposite of onAllowList.
    const bool block = !buddy->blocked;
    const int tid = m_pConnection->sendListEdit(true, block ? QStringLiteral("BL") : QStringLiteral("AL"), buddy->handle, buddy->loginId);
    track(tid, block ? Op::Block : Op::Unblock, newBatch(), buddy->loginId);
    return true;
}

int BuddyOperations::blockGroup(const QString &groupId, bool block)
{
    if (!m_pSession->isConnected()) {
        return 0; // an edit needs a session to go to
    }
    const Group *group = m_pContacts->group(groupId);
    if (!group) {
        return 0;
    }
    const int batch = newBatch();
    int count = 0;
    for (const QString &handle : group->members()) {
        const Buddy *buddy = m_pContacts->buddyByHandle(handle);
        if (!buddy) {
            qCDebug(KZEMVIK_CONTACTS) << "Cann't Find Handle : [" << handle << "]";
            continue;
        }
        // Unlisted buddies are skipped, and so are buddies already in the wanted state. The
        // returned count covers only the edits that were sent.
        if (!buddy->onForwardList || buddy->blocked == block) {
            continue;
        }
        const int tid = m_pConnection->sendListEdit(true, block ? QStringLiteral("BL") : QStringLiteral("AL"), buddy->handle, buddy->loginId);
        track(tid, block ? Op::Block : Op::Unblock, batch, buddy->loginId);
        ++count;
    }
    return count;
}

// ---- own nickname ---------------------------------------------------------------------------

bool BuddyOperations::changeOwnNick(const QString &nick)
{
    if (!m_pSession->isConnected()) {
        return false; // an edit needs a session to go to
    }
    const QString wanted = nick.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    // The trimmed nick is sent. The result arrives later through ownNickChanged.
    track(m_pConnection->slotChangeNick(wanted), Op::Nick, newBatch());
    return true;
}
