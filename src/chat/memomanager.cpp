// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memomanager.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "chat_debug.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "memoaddress.h"
#include "mimemessage.h"
#include "settings.h"
#include "sqlitedb.h"
#include "webcgi.h"
#include "zemvikdpconnection.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace
{
//! Error numbers of the service's answer to "CMSG".
constexpr int s_invalidArgument = 201;
constexpr int s_notSignedIn = 202;
// On this refusal the error's fields 2 and 3 list recipients, and memoRefused treats the others as
// delivered. Other codes mean nobody got the memo.
constexpr int s_memoRefused = 218;
constexpr int s_serviceTrouble = 500;

// Reads field i as a "%09"-separated list; an empty field or "%00" means an empty list. For
// example, "a@x%09b@y" gives a@x and b@y.
QStringList listField(const QStringList &fields, int i)
{
    const QString field = fields.value(i);
    if (field.isEmpty() || field == QLatin1String("%00")) {
        return {};
    }
    return field.split(QStringLiteral("%09"), Qt::SkipEmptyParts);
}
}

MemoManager::MemoManager(SQLiteDB *store, QObject *parent)
    : QObject(parent)
    , m_pStore(store)
    , m_pReminder(new QTimer(this))
{
    // Registered so these structs can travel through queued signal connections.
    qRegisterMetaType<MemoDisplay>();
    qRegisterMetaType<MemoNotice>();
    qRegisterMetaType<ReceivedMemo>();
    // Single-shot: sessionStarted() starts it, so the reminder fires at most once per session,
    // ReminderDelayMs later.
    m_pReminder->setSingleShot(true);
    m_pReminder->setInterval(ReminderDelayMs);
    connect(m_pReminder, &QTimer::timeout, this, &MemoManager::slotShowMemoPopup);
}

MemoManager::MemoManager(ClientSession *session, QObject *parent)
    : MemoManager(session->store(), parent)
{
    setBuddies(session->contacts()->buddies());
    setAccount(session->account());
    ZemvikDPConnection *connection = session->connection();
    setSender([connection](const QString &argument) {
        // -1 when not connected, which sendMemoText() treats as not sent.
        return connection->isConnected() ? connection->sendCommand(QStringLiteral("CMSG"), argument) : -1;
    });
    connect(connection, &ZemvikDPConnection::receivedMemoCTOC, this, [this](const QString &sender, const MimeMessage &message) {
        slotViewMemoPopup(ReceivedMemo::fromMessage(sender, message));
    });
    connect(connection, &ZemvikDPConnection::memoAccepted, this, &MemoManager::memoAccepted);
    connect(session, &ClientSession::serverError, this, [this](const ServerError &error) {
        // Only errors for memos in flight are taken. The fields are built as code, tid, then the
        // details, so the details start at index 2, where memoRefused() reads them.
        if (m_pending.contains(error.tid)) {
            memoRefused(error.tid, error.code, QStringList{QString::number(error.code), QString::number(error.tid)} + error.details);
        }
    });
    connect(session, &ClientSession::signedIn, this, &MemoManager::sessionStarted);
    connect(session, &ClientSession::signedOut, this, &MemoManager::sessionEnded);
    connect(session, &ClientSession::connectionLost, this, &MemoManager::sessionEnded);
}

MemoManager::~MemoManager() = default;

void MemoManager::setBuddies(BuddyList *buddies)
{
    m_pBuddies = buddies;
}

void MemoManager::setAccount(CurrentAccount *account)
{
    m_pAccount = account;
}

void MemoManager::setSender(const Sender &sender)
{
    m_sender = sender;
}

void MemoManager::setNetwork(QNetworkAccessManager *network)
{
    m_pNetwork = network;
}

void MemoManager::setReminderDelay(int milliseconds)
{
    m_pReminder->setInterval(milliseconds);
}

void MemoManager::setAnswerTimeout(int milliseconds)
{
    m_answerTimeoutMs = milliseconds;
}

SQLiteDB *MemoManager::store() const
{
    return m_pStore;
}

QString MemoManager::ownId() const
{
    return m_pAccount ? m_pAccount->ownId() : QString();
}

QString MemoManager::nameOf(const QString &id) const
{
    // The buddy's name comes first, then the account's own name when the ID is ours. Otherwise a
    // null text, which makes addressText() show the ID plain.
    if (const Buddy *buddy = m_pBuddies ? m_pBuddies->findByLoginId(id) : nullptr) {
        return buddy->name;
    }
    if (m_pAccount && !id.isEmpty() && id.compare(ownId(), Qt::CaseInsensitive) == 0) {
        return m_pAccount->name;
    }
    return QString();
}

bool MemoManager::isBuddy(const QString &id) const
{
    return m_pBuddies && m_pBuddies->findByLoginId(id);
}

QString MemoManager::memoAddressText(const QString &ids, bool buddiesOnly) const
{
    return MemoAddress::addressText(
        ids,
        [this](const QString &id) {
            return nameOf(id);
        },
        buddiesOnly);
}

int MemoManager::unreadCount()
{
    return m_pStore->countUnreadMemos();
}

int MemoManager::sendMemoText(const QString &recipientsText, const QString &body, QString *error)
{
    // Parsing already leaves each ID once, so the join below carries no duplicates.
    const QStringList recipients = MemoAddress::recipients(recipientsText);
    if (recipients.isEmpty()) {
        *error = QStringLiteral("받는 사람이 없습니다. 받는 사람의 아이디를 입력해 주세요.");
        return -1;
    }
    if (body.isEmpty() || body.size() > MaxBodyLength) {
        *error = QStringLiteral("쪽지 내용이 없거나 2000자를 넘었습니다.");
        return -1;
    }
    const QString to = recipients.join(QLatin1Char(';'));
    const QString payload = MimeMessage::buildMemo(ownId(), to, body, QDateTime::currentDateTime(), QUuid::createUuid());
    // The sender is not called when none is set or no own ID is known.
    const int tid = m_sender && !ownId().isEmpty() ? m_sender(MimeMessage::memoCommandArgument(payload)) : -1;
    if (tid < 0) {
        *error = QStringLiteral("서버에 연결되어 있지 않아 쪽지를 보내지 못했습니다. 로그인한 뒤 다시 보내 주세요.");
        return -1;
    }
    Pending pending;
    pending.recipients = to;
    pending.body = body;
    // Each memo in flight has its own timer. The timeout reads the recipients from m_pending when
    // it fires and reports the memo as unconfirmed through fail().
    pending.pTimer = new QTimer(this);
    pending.pTimer->setSingleShot(true);
    connect(pending.pTimer, &QTimer::timeout, this, [this, tid] {
        fail(tid, QStringLiteral("서버가 응답하지 않아 쪽지가 전달되었는지 확인하지 못했습니다."), m_pending.value(tid).recipients);
    });
    pending.pTimer->start(m_answerTimeoutMs);
    m_pending.insert(tid, pending);
    return tid;
}

void MemoManager::finish(int tid)
{
    // take() removes the entry, and deleting its timer stops it, so no timeout follows an answer.
    const Pending pending = m_pending.take(tid);
    delete pending.pTimer;
}

void MemoManager::fail(int tid, const QString &message, const QString &unsent)
{
    // fail() reports only memos still in flight, so each tid is reported at most once. A late
    // answer or timeout emits nothing.
    if (!m_pending.contains(tid)) {
        return;
    }
    finish(tid);
    Q_EMIT memoFailed(tid, message, unsent);
}

void MemoManager::memoAccepted(int tid)
{
    if (!m_pending.contains(tid)) {
        return;
    }
    const Pending pending = m_pending.value(tid);
    finish(tid);
    // The whole recipient list goes to the outbox. A failed store is only logged, and memoSent is
    // emitted anyway.
    if (!m_pStore->insertOutboxMemo(ownId(), pending.recipients, pending.body)) {
        qCWarning(KZEMVIK_CHAT) << "a sent memo could not be kept in the outbox:" << m_pStore->lastError();
    }
    Q_EMIT memoSent(tid);
}

void MemoManager::memoRefused(int tid, int code, const QStringList &fields)
{
    if (!m_pending.contains(tid)) {
        return;
    }
    const Pending pending = m_pending.value(tid);
    // Every code except the partial refusal fails the memo for all of its recipients, with a
    // message chosen by code.
    if (code != s_memoRefused) {
        QString message;
        if (code == s_invalidArgument) {
            message = QStringLiteral("쪽지를 보내지 못했습니다. 받는 사람이 너무 많거나 쪽지가 너무 깁니다.");
        } else if (code == s_notSignedIn) {
            message = QStringLiteral("로그인되어 있지 않아 쪽지를 보내지 못했습니다.");
        } else if (code == s_serviceTrouble) {
            message = QStringLiteral("서버에 문제가 있어 쪽지를 보내지 못했습니다. 잠시 후 다시 보내 주세요.");
        } else {
            message = QStringLiteral("쪽지를 보내지 못했습니다. (오류 %1)").arg(code);
        }
        fail(tid, message, pending.recipients);
        return;
    }
    // Some got it: those are sent; the others are named.
    const QStringList full = listField(fields, 2);
    const QStringList unknown = listField(fields, 3);
    QStringList delivered;
    // Delivered means named in neither list, compared without regard to case. With "a@x;b@y;c@z"
    // and full = [b@y], a@x and c@z go to the outbox, the message counts 2, and b@y is reported
    // unsent.
    const QStringList all = pending.recipients.split(QLatin1Char(';'));
    for (const QString &id : all) {
        const auto same = [&id](const QString &other) {
            return other.compare(id, Qt::CaseInsensitive) == 0;
        };
        if (std::none_of(full.cbegin(), full.cend(), same) && std::none_of(unknown.cbegin(), unknown.cend(), same)) {
            delivered.append(id);
        }
    }
    if (!delivered.isEmpty() && !m_pStore->insertOutboxMemo(ownId(), delivered.join(QLatin1Char(';')), pending.body)) {
        qCWarning(KZEMVIK_CHAT) << "a sent memo could not be kept in the outbox:" << m_pStore->lastError();
    }
    QStringList lines;
    if (!full.isEmpty()) {
        lines.append(QStringLiteral("쪽지함이 가득 차서 받지 못한 사람: %1").arg(full.join(QStringLiteral(", "))));
    }
    if (!unknown.isEmpty()) {
        lines.append(QStringLiteral("없는 아이디: %1").arg(unknown.join(QStringLiteral(", "))));
    }
    if (!delivered.isEmpty()) {
        lines.prepend(QStringLiteral("쪽지를 %1명에게 보냈지만, 다음 사람에게는 보내지 못했습니다.").arg(delivered.size()));
    } else {
        lines.prepend(QStringLiteral("쪽지를 보내지 못했습니다."));
    }
    // The unsent text holds the IDs the service named, not the pending list.
    fail(tid, lines.join(QLatin1Char('\n')), (full + unknown).join(QLatin1Char(';')));
}

void MemoManager::sessionEnded()
{
    // The web calls are released and their pointers cleared, so the next sessionStarted() creates
    // new ones and a late result from the old session reaches no slot.
    m_pReminder->stop();
    if (m_pCountCall) {
        m_pCountCall->deleteLater();
        m_pCountCall = nullptr;
    }
    if (m_pDownloadCall) {
        m_pDownloadCall->deleteLater();
        m_pDownloadCall = nullptr;
    }
    // The loop runs over a copy of the keys because fail() removes entries from m_pending.
    const QList<int> tids = m_pending.keys();
    for (const int tid : tids) {
        fail(tid, QStringLiteral("연결이 끊겨 쪽지가 전달되었는지 확인하지 못했습니다. 다시 로그인한 뒤 보내 주세요."), m_pending.value(tid).recipients);
    }
}

void MemoManager::sessionStarted()
{
    m_pReminder->start();
    // The header counts what the inbox already holds, before anything new arrives.
    Q_EMIT unreadCountChanged(unreadCount());
    // Waiting memos are fetched only for an account with a member number; the web calls are
    // created once and reused.
    if (!m_pAccount || m_pAccount->cmn.isEmpty()) {
        return;
    }
    if (!m_pCountCall) {
        m_pCountCall = new WebCGI(m_pNetwork, this);
        connect(m_pCountCall, &WebCGI::gotResult, this, &MemoManager::slotMemoCount);
    }
    m_pCountCall->request(WebCalls::memoCountUrl(m_pAccount->cmn, m_pAccount->ticket, m_pAccount->tirnID));
}

void MemoManager::slotMemoCount(const QStringList &lines)
{
    // The download follows only a positive count.
    if (WebCalls::memoCountOf(lines) <= 0 || !m_pAccount) {
        return;
    }
    if (!m_pDownloadCall) {
        m_pDownloadCall = new WebCGI(m_pNetwork, this);
        connect(m_pDownloadCall, &WebCGI::gotResult, this, &MemoManager::slotSaveMemo);
    }
    m_pDownloadCall->request(WebCalls::memoDownloadUrl(m_pAccount->cmn, m_pAccount->ticket, m_pAccount->tirnID));
}

void MemoManager::slotSaveMemo(const QStringList &lines)
{
    const QList<WebCalls::MemoRecord> records = WebCalls::memoRecordsOf(lines);
    int kept = 0;
    for (WebCalls::MemoRecord record : records) {
        // The sender is the buddy found by the record's from_cmn; without one it is the record's
        // from_id.
        const Buddy *buddy = m_pBuddies ? m_pBuddies->findByHandle(record.value(QStringLiteral("from_cmn"))) : nullptr;
        const QString sender = buddy ? buddy->loginId : record.value(QStringLiteral("from_id"));
        if (!buddy && Settings::allowOnlyFriendMemo()) {
            qCDebug(KZEMVIK_CHAT).noquote() << QStringLiteral("비버디 대화자가 메시지를 보내서 차단되었습니다. ID:[") + sender + QLatin1Char(']');
            continue;
        }
        if (!MemoAddress::isLoginId(sender)) {
            qCDebug(KZEMVIK_CHAT) << "a waiting memo names no sender; not kept";
            continue;
        }
        // A record without a uuid gets a new one before the duplicate check.
        record.insert(QStringLiteral("from_full_id"), sender);
        QString uuid = record.value(QStringLiteral("uuid"));
        if (uuid.isEmpty()) {
            uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            record.insert(QStringLiteral("uuid"), uuid);
        }
        // Memos already in the inbox are skipped.
        if (m_pStore->containsInboxMemo(uuid)) {
            continue;
        }
        if (record.value(QStringLiteral("subject")).isEmpty()) {
            record.insert(QStringLiteral("subject"), SQLiteDB::subjectOf(record.value(QStringLiteral("content"))));
        }
        if (m_pStore->insertInboxMemo(record)) {
            ++kept;
        }
    }
    qCDebug(KZEMVIK_CHAT) << "waiting memos kept:" << kept << "of" << records.size();
    // Emitted even when nothing was kept.
    Q_EMIT unreadCountChanged(unreadCount());
}

void MemoManager::slotShowMemoPopup()
{
    const int unread = unreadCount();
    if (unread > 0) {
        Q_EMIT reminder(unread);
    }
}

void MemoManager::slotViewMemoPopup(const ReceivedMemo &memo)
{
    const QString sender = memo.sender.trimmed();
    // A differing claimed sender is only logged. From here on the sender the connection reported
    // is used.
    if (!memo.claimedFrom.isEmpty() && memo.claimedFrom.trimmed().compare(sender, Qt::CaseInsensitive) != 0) {
        qCWarning(KZEMVIK_CHAT) << "a memo says it is from" << memo.claimedFrom << "but came from" << sender;
    }
    const Buddy *buddy = m_pBuddies ? m_pBuddies->findByLoginId(sender) : nullptr;
    if (!buddy && Settings::allowOnlyFriendMemo()) {
        qCDebug(KZEMVIK_CHAT).noquote() << QStringLiteral("비버디 대화자가 메시지를 보내서 차단되었습니다. ID:[") + sender + QLatin1Char(']');
        return;
    }
    const QString uuid = memo.uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : memo.uuid;
    if (m_pStore->containsInboxMemo(uuid)) {
        // The service may hand a memo over twice when it could not be sure the first one arrived.
        qCDebug(KZEMVIK_CHAT) << "a memo already in the inbox came again";
        return;
    }
    // With setting 0 the memo opens at once and is stored with "0". Otherwise it is stored with
    // "1" and only announced.
    const bool openNow = Settings::actionReceiveMemo() == 0;
    // Kept first: whatever happens to the window or the popup, the memo is in the inbox.
    if (!m_pStore->storeInboxMemo(uuid, sender, memo.recipients, memo.body, openNow ? QStringLiteral("0") : QStringLiteral("1"))) {
        qCWarning(KZEMVIK_CHAT) << "a received memo could not be kept in the inbox:" << m_pStore->lastError();
    }
    qCDebug(KZEMVIK_CHAT).noquote() << QStringLiteral("Title : [") + memo.title + QLatin1Char(']');
    qCDebug(KZEMVIK_CHAT).noquote() << QStringLiteral("Date : [") + memo.date + QLatin1Char(']');
    if (openNow) {
        MemoDisplay display;
        display.uuid = uuid;
        display.senderText = memoAddressText(sender);
        display.recipientsText = memoAddressText(memo.recipients);
        display.subject = memo.title;
        display.date = MemoAddress::displayDate(memo.date);
        display.body = memo.body;
        Q_EMIT showMemo(display);
    } else {
        MemoNotice notice;
        notice.uuid = uuid;
        notice.senderId = sender;
        if (buddy) {
            notice.name = buddy->name;
            // Nicks longer than 10 characters are cut to 10 and followed by "...".
            notice.nick = buddy->nick.size() > 10 ? buddy->nick.left(10) + QStringLiteral("...") : buddy->nick;
        }
        Q_EMIT announceMemo(notice);
    }
    Q_EMIT unreadCountChanged(unreadCount());
}

MemoDraft MemoManager::draft(ReplyType type, const QString &ids, const QString &quotedMessage) const
{
    MemoDraft draft;
    // The user's own entry is removed from the reply's recipients. The body quotes the memo only
    // when the setting for this kind of reply is on; otherwise it stays empty.
    draft.recipients = MemoAddress::withoutOwn(ids, ownId());
    bool quote = false;
    switch (type) {
    case ReplyType::Reply:
        quote = Settings::attachReplyMemo();
        break;
    case ReplyType::ReplyAll:
        quote = Settings::attachAllReplyMemo();
        break;
    case ReplyType::Forward:
        quote = Settings::attachForwardMemo();
        break;
    }
    if (quote) {
        draft.body = MemoAddress::quoted(quotedMessage);
    }
    return draft;
}

bool MemoManager::readRow(bool inbox, const QString &uuid, MemoDisplay *display)
{
    // Both boxes are read with the same five columns, each from its own database file; only the
    // first matching row is used.
    const QString statement = inbox ? QStringLiteral("SELECT SUSER, RUSER, BODYDATA, SUBJECT, DATE FROM tb_local_inbox WHERE UUID=?;")
                                    : QStringLiteral("SELECT SUSER, RUSER, BODYDATA, SUBJECT, DATE FROM tb_local_outbox WHERE UUID=?;");
    const SQLiteDB::Rows rows = m_pStore->query(inbox ? m_pStore->inboxFile() : m_pStore->outboxFile(), statement, {uuid});
    if (rows.isEmpty()) {
        qCDebug(KZEMVIK_CHAT).noquote() << QStringLiteral("[NOTICE] Not Found UUID : [") + uuid + QLatin1Char(']');
        return false;
    }
    const QStringList &row = rows.first();
    display->uuid = uuid;
    display->senderText = memoAddressText(row.value(0));
    display->recipientsText = memoAddressText(row.value(1));
    display->body = row.value(2);
    display->subject = row.value(3);
    display->date = MemoAddress::displayDate(row.value(4));
    return true;
}

bool MemoManager::readReceived(const QString &uuid, MemoDisplay *display)
{
    return readRow(true, uuid, display);
}

bool MemoManager::readSent(const QString &uuid, MemoDisplay *display)
{
    return readRow(false, uuid, display);
}

bool MemoManager::openStored(const QString &uuid, MemoDisplay *display)
{
    if (!readRow(true, uuid, display)) {
        return false;
    }
    // Marks the memo read; the count is emitted again only when the update succeeds.
    if (m_pStore->execute(m_pStore->inboxFile(), QStringLiteral("UPDATE tb_local_inbox SET UNREAD=0 WHERE UUID=? AND UNREAD<>0;"), {uuid})) {
        Q_EMIT unreadCountChanged(unreadCount());
    }
    return true;
}

QString MemoManager::firstUnread()
{
    // The unread memo with the lowest MID; an empty text when there is none.
    return m_pStore->query(m_pStore->inboxFile(), QStringLiteral("SELECT UUID FROM tb_local_inbox WHERE UNREAD=1 ORDER BY MID LIMIT 1;")).value(0).value(0);
}

bool MemoManager::deleteMemo(const QString &uuid)
{
    if (uuid.isEmpty()) {
        return false;
    }
    const bool ok = m_pStore->deleteInboxMemo(uuid);
    // The count is emitted again even when the delete failed.
    Q_EMIT unreadCountChanged(unreadCount());
    return ok;
}
