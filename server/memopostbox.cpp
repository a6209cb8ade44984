// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memopostbox.h"
#include "server_debug.h"
#include "sessionendpoint.h"
#include "sessionserver.h"

#include <QTimer>

MemoPostbox::MemoPostbox(ServiceStore *store, SessionServer *server)
    : QObject(server)
    , m_pStore(store)
    , m_pServer(server)
{
}

MemoPostbox::~MemoPostbox() = default;

void MemoPostbox::setPushDelay(int milliseconds)
{
    // Negative delays are clamped to zero.
    m_pushDelayMs = qMax(0, milliseconds);
}

int MemoPostbox::pushDelay() const
{
    return m_pushDelayMs;
}

// A set bl on the recipient's entry for the sender refuses outright. Otherwise the recipient's
// "allow_buddy_only" value is compared with "Y", ignoring case, and when it matches the sender
// must have fl set in that same entry.
bool MemoPostbox::refuses(int recipient, int sender) const
{
    const StoredEntry theirs = m_pStore->entry(recipient, sender);
    if (theirs.bl) {
        return true;
    }
    const bool buddiesOnly = m_pStore->profileValue(recipient, QStringLiteral("allow_buddy_only")).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    return buddiesOnly && !theirs.fl;
}

MemoPostbox::Outcome MemoPostbox::post(const StoredAccount &sender, const QStringList &recipientIds, const QByteArray &memo)
{
    Outcome outcome;
    // A malformed or oversized block gives an outcome with accepted still false and nothing
    // stored.
    if (!memo.startsWith("IMSG\r\n") || memo.size() > MaxMemoBytes) {
        return outcome;
    }
    // IDs compare without regard to case: "Bob@x" and "bob@x" are one recipient, whatever the line says.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &id : recipientIds) {
        if (!seen.contains(id.toLower())) {
            seen.insert(id.toLower());
            distinct.append(id);
        }
    }
    // The recipient limit counts distinct IDs, so 150 copies of one ID count as a single
    // recipient.
    if (distinct.isEmpty() || distinct.size() > MaxRecipients) {
        return outcome;
    }
    outcome.accepted = true;
    QSet<int> done;
    for (const QString &id : std::as_const(distinct)) {
        const StoredAccount recipient = m_pStore->account(id);
        if (!recipient.isValid()) {
            outcome.unknown.append(id);
            continue;
        }
        // Different spellings that the store resolves to one account are stored only once.
        if (done.contains(recipient.cmn)) {
            continue;
        }
        done.insert(recipient.cmn);
        if (refuses(recipient.cmn, sender.cmn)) {
            // As the recipient wishes; the sender is not told who keeps them out.
            continue;
        }
        bool full = false;
        // A negative id means nothing was stored. A full box is reported per recipient as the
        // sender spelled it; any other store error only sets storeFailed. In both cases the
        // remaining recipients are still tried.
        if (m_pStore->storeMemo(recipient.cmn, sender.loginId, memo, &full) < 0) {
            qCDebug(KZEMVIK_SERVER) << "memo not kept:" << m_pStore->errorString();
            if (full) {
                outcome.full.append(id);
            } else {
                outcome.storeFailed = true;
            }
            continue;
        }
        push(recipient.cmn);
    }
    return outcome;
}

void MemoPostbox::listSent(int cmn)
{
    Member &member = m_members[cmn];
    member.ready = true;
    if (!member.pPushTimer) {
        member.pPushTimer = new QTimer(this);
        member.pPushTimer->setSingleShot(true);
        // The lambda looks the member up again instead of holding a reference, because inserts
        // into m_members can move its entries.
        connect(member.pPushTimer, &QTimer::timeout, this, [this, cmn] {
            const auto it = m_members.find(cmn);
            if (it != m_members.end()) {
                it->keptDue = true;
                push(cmn);
            }
        });
    }
    // A later call after the delay has passed pushes everything. Otherwise the current last memo
    // id is recorded: with lastMemoId 40, pushes made before the timer fires pass 40 to
    // pendingMemos, and they pass 0 once keptDue is set.
    if (member.keptDue) {
        push(cmn);
    } else {
        // Kept memos stay for the memo page a little while; the client that asks for them there
        // shows them as unread ones.
        member.keptUpTo = m_pStore->lastMemoId(cmn);
        member.pPushTimer->start(m_pushDelayMs);
    }
}

void MemoPostbox::push(int cmn)
{
    const auto it = m_members.find(cmn);
    if (it == m_members.end() || !it->ready) {
        return;
    }
    SessionEndpoint *endpoint = m_pServer->endpoint(cmn);
    if (!endpoint) {
        return;
    }
    Member &member = *it;
    // Unproved memos use up the batch: with 50 in flight, nothing more goes until commandReceived
    // clears them.
    const int room = BatchCount - member.inFlight.size();
    if (room <= 0) {
        return;
    }
    const QList<StoredMemo> memos =
        m_pStore->pendingMemos(cmn, room, BatchBytes, QSet<qint64>(m_reserved.keyBegin(), m_reserved.keyEnd()), member.keptDue ? 0 : member.keptUpTo);
    QByteArray out;
    QList<qint64> sent;
    for (const StoredMemo &memo : memos) {
        // The first memo of an empty flight always goes, even when it is larger than BatchBytes,
        // so one big memo cannot stall the box; after it, the bytes in flight stay within
        // BatchBytes.
        const bool first = member.inFlight.isEmpty() && sent.isEmpty();
        if (!first && member.inFlightBytes + memo.payload.size() > BatchBytes) {
            break;
        }
        out += QStringLiteral("CTOC 0 %1 %2\r\n").arg(memo.senderId).arg(memo.payload.size()).toUtf8() + memo.payload;
        member.inFlight.append(memo.id);
        member.inFlightBytes += memo.payload.size();
        m_reserved.insert(memo.id, cmn);
        sent.append(memo.id);
    }
    if (sent.isEmpty()) {
        return;
    }
    m_pServer->deliver(cmn, out);
    // For such an endpoint no later command is awaited; commandReceived deletes the batch at once
    // and pushes again, so batches repeat until nothing is left.
    if (endpoint->receivesInstantly()) {
        commandReceived(cmn);
    }
}

void MemoPostbox::commandReceived(int cmn)
{
    const auto it = m_members.find(cmn);
    if (it == m_members.end() || it->inFlight.isEmpty()) {
        return;
    }
    SessionEndpoint *endpoint = m_pServer->endpoint(cmn);
    if (!endpoint || endpoint->hasUnsentOutput()) {
        // Still in the service's own buffer: this command says nothing about them yet.
        return;
    }
    // The ids are copied before clearing because both the reservation loop and deleteMemos still
    // need them.
    const QList<qint64> delivered = it->inFlight;
    it->inFlight.clear();
    it->inFlightBytes = 0;
    for (const qint64 id : delivered) {
        m_reserved.remove(id);
    }
    if (!m_pStore->deleteMemos(delivered)) {
        // They come again later: twice is better than never.
        qCWarning(KZEMVIK_SERVER) << "delivered memos not deleted:" << m_pStore->errorString();
    }
    push(cmn);
}

void MemoPostbox::signedOut(int cmn)
{
    const auto it = m_members.find(cmn);
    if (it == m_members.end()) {
        return;
    }
    // Releasing the reservations lets the next session, or the memo page, hand these memos out
    // again. Erasing the member makes the next sign-in wait for its list once more.
    for (const qint64 id : std::as_const(it->inFlight)) {
        m_reserved.remove(id);
    }
    delete it->pPushTimer;
    m_members.erase(it);
}

int MemoPostbox::waitingCount(int cmn) const
{
    int reserved = 0;
    for (auto it = m_reserved.constBegin(); it != m_reserved.constEnd(); ++it) {
        reserved += it.value() == cmn ? 1 : 0;
    }
    // For example, 7 pending and 3 reserved for this member gives 4.
    return qMax(0, m_pStore->pendingMemoCount(cmn) - reserved);
}

QList<StoredMemo> MemoPostbox::reserve(int cmn)
{
    // This does not depend on m_members, so the page can take memos for a member who has no
    // session.
    const QList<StoredMemo> memos = m_pStore->pendingMemos(cmn, BatchCount, BatchBytes, QSet<qint64>(m_reserved.keyBegin(), m_reserved.keyEnd()));
    for (const StoredMemo &memo : memos) {
        m_reserved.insert(memo.id, cmn);
    }
    return memos;
}

void MemoPostbox::confirm(const QList<qint64> &ids)
{
    for (const qint64 id : ids) {
        m_reserved.remove(id);
    }
    if (!m_pStore->deleteMemos(ids)) {
        qCWarning(KZEMVIK_SERVER) << "delivered memos not deleted:" << m_pStore->errorString();
    }
}

void MemoPostbox::release(const QList<qint64> &ids)
{
    QSet<int> owners;
    for (const qint64 id : ids) {
        owners.insert(m_reserved.take(id));
    }
    for (const int cmn : std::as_const(owners)) {
        const auto it = m_members.constFind(cmn);
        // Only members whose delay has passed get a push; before that, their kept memos wait for
        // the page anyway.
        if (it != m_members.constEnd() && it->keptDue) {
            push(cmn);
        }
    }
}

int MemoPostbox::inFlightCount(int cmn) const
{
    const auto it = m_members.constFind(cmn);
    return it == m_members.constEnd() ? 0 : it->inFlight.size();
}
