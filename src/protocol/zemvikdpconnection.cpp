// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "zemvikdpconnection.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "commandline.h"
#include "contactmodel.h"
#include "group.h"
#include "grouplist.h"
#include "mimemessage.h"
#include "protocol_debug.h"
#include "settings.h"
#include "signindigest.h"
#include "ssconnection.h"

#include <QRegularExpression>

using CommandLine::field;

namespace
{
// Every argument handed to sendCommand must already end in CR LF; this is that ending.
const QString s_crlf = QStringLiteral("\r\n");

// True only when field i equals the literal word exactly.
bool isWord(const QStringList &command, int i, const char *word)
{
    return field(command, i) == QLatin1String(word);
}

//! A decimal field; ok is false when it is missing or not a number.
int number(const QStringList &command, int i, bool *ok)
{
    *ok = false;
    // A missing field gives 0 with ok false, and so does a non-number such as "12x"; "7" gives 7
    // with ok true.
    return i < command.size() ? command.at(i).toInt(ok) : 0;
}

//! Index and count of a list line say whether it was the last one.
bool isLastLine(const QStringList &command)
{
    // Fields 2 and 3 hold a zero-based index and a count: "GLST 9 4 5 ..." has index 4 of 5 and is
    // last, while "GLST 9 3 5 ..." is not.
    bool indexOk = false;
    bool countOk = false;
    const int index = number(command, 2, &indexOk);
    const int count = number(command, 3, &countOk);
    return indexOk && countOk && index >= 0 && index + 1 == count;
}
}

ZemvikDPConnection::ZemvikDPConnection(QObject *parent)
    : ZemvikConnection(QStringLiteral("zemvikdpconnection"), parent)
    , m_pContacts(new ContactModel(this))
{
    // Registering each struct lets it be carried by queued signal connections; the static array
    // makes the registration happen once per process rather than once per connection object.
    static const int types[] = {
        qRegisterMetaType<ServerError>(),
        qRegisterMetaType<PendingRequest>(),
        qRegisterMetaType<GroupEdit>(),
        qRegisterMetaType<BuddyRequestAnswer>(),
        qRegisterMetaType<BuddyRequestOutcome>(),
        qRegisterMetaType<ListAddition>(),
        qRegisterMetaType<ChatInvitation>(),
        qRegisterMetaType<FileRequest>(),
        qRegisterMetaType<RelayAddress>(),
        qRegisterMetaType<ProfileAnswer>(),
        qRegisterMetaType<ProfileNotice>(),
        qRegisterMetaType<SisterNotice>(),
        qRegisterMetaType<BuddyNotice>(),
        qRegisterMetaType<RequestDecision>(),
        qRegisterMetaType<MembershipEdit>(),
        qRegisterMetaType<ListEdit>(),
    };
    Q_UNUSED(types)
    connect(this, &ZemvikConnection::disconnected, this, &ZemvikDPConnection::forgetPendingEdits);
}

// The account's list pointers are cleared only while they still point into this object's model,
// whose lists are destroyed along with it; lists that some other object put there are left alone.
ZemvikDPConnection::~ZemvikDPConnection()
{
    if (m_pCurrentAccount) {
        if (m_pCurrentAccount->buddyList == m_pContacts->buddies()) {
            m_pCurrentAccount->buddyList = nullptr;
        }
        if (m_pCurrentAccount->groupList == m_pContacts->groups()) {
            m_pCurrentAccount->groupList = nullptr;
        }
    }
}

// The lists are handed to the account only when the base class has bound it, which succeeds only
// on the first call.
bool ZemvikDPConnection::initialize()
{
    if (!ZemvikConnection::initialize()) {
        return false;
    }
    m_pCurrentAccount->buddyList = m_pContacts->buddies();
    m_pCurrentAccount->groupList = m_pContacts->groups();
    return true;
}

// Host and port come from the bound account, so initialize() must have succeeded first.
bool ZemvikDPConnection::connectToServer()
{
    if (!m_pCurrentAccount) {
        qCWarning(KZEMVIK_PROTOCOL) << "session connection used before initialize()";
        return false;
    }
    return connectToServer(m_pCurrentAccount->serverHost(), m_pCurrentAccount->serverPort());
}

void ZemvikDPConnection::disconnectFromServer()
{
    setSendPings(false);
    closeConnection(false);
}

ContactModel *ZemvikDPConnection::contactModel() const
{
    return m_pContacts;
}

BuddyList *ZemvikDPConnection::buddyList() const
{
    return m_pContacts->buddies();
}

GroupList *ZemvikDPConnection::groupList() const
{
    return m_pContacts->groups();
}

int ZemvikDPConnection::groupListVersion() const
{
    return m_groupListVersion;
}

QStringList ZemvikDPConnection::ungroupedList() const
{
    return m_ungroupedList;
}

int ZemvikDPConnection::requestSwitchboard()
{
    // RESS carries no arguments; the address comes back with the same TID and is handled in
    // handleSwitchboard.
    return sendCommand(QStringLiteral("RESS"), s_crlf);
}

void ZemvikDPConnection::addToDefaultGroup(const QString &cmn)
{
    // A CMN that the group download already placed in some group is left alone; any other CMN is
    // put into group "0" in the local model only, and nothing is sent.
    if (m_memberSet.contains(cmn)) {
        return;
    }
    m_pContacts->addMember(QStringLiteral("0"), cmn);
    qCDebug(KZEMVIK_PROTOCOL) << "Add New Buddy on 0-Group :" << cmn;
}

int ZemvikDPConnection::sendAddGroup(const QString &name)
{
    // A name made only of blanks is refused; -1 tells the caller that nothing was sent.
    if (name.trimmed().isEmpty()) {
        qCWarning(KZEMVIK_PROTOCOL) << "a group needs a name; nothing sent";
        return -1;
    }
    // Every group edit carries the list version last seen; group and membership answers update
    // that version.
    return sendCommand(QStringLiteral("ADDG"), QString::number(m_groupListVersion) + QLatin1Char(' ') + CommandLine::escape(name) + s_crlf);
}

int ZemvikDPConnection::sendRemoveGroup(const QString &groupId)
{
    return sendCommand(QStringLiteral("RMVG"), QString::number(m_groupListVersion) + QLatin1Char(' ') + CommandLine::escape(groupId) + s_crlf);
}

int ZemvikDPConnection::sendRenameGroup(const QString &groupId, const QString &name)
{
    if (name.trimmed().isEmpty()) {
        qCWarning(KZEMVIK_PROTOCOL) << "a group needs a name; nothing sent";
        return -1;
    }
    return sendCommand(QStringLiteral("RENG"),
                       QString::number(m_groupListVersion) + QLatin1Char(' ') + CommandLine::escape(groupId) + QLatin1Char(' ') + CommandLine::escape(name)
                           + s_crlf);
}

int ZemvikDPConnection::sendBuddyRequest(const QString &id, const QString &message)
{
    // Every line break travels as CR LF.
    QString text = message;
    // The order matters: CR LF first becomes LF, then a lone CR becomes LF, then every LF becomes
    // CR LF, so "a\r\nb\rc\nd" comes out as "a\r\nb\r\nc\r\nd" and no CR LF is doubled.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return sendCommand(QStringLiteral("ADSB"),
                       QStringLiteral("REQST %00 ") + CommandLine::escape(id) + QStringLiteral(" 0 ") + CommandLine::escape(text) + s_crlf);
}

int ZemvikDPConnection::sendMembershipEdit(MembershipEdit::Kind kind, const QList<MembershipEntry> &entries)
{
    // An empty edit sends nothing and leaves nothing pending.
    if (entries.isEmpty()) {
        return -1;
    }
    // One line per buddy: running number, CMN, ID, source group and (not for a removal) target group.
    QString payload;
    // For a move of two buddies this gives "0 h1 id1 g1 g2\r\n1 h2 id2 g1 g3\r\n".
    for (int i = 0; i < entries.size(); ++i) {
        const MembershipEntry &e = entries.at(i);
        payload += QString::number(i) + QLatin1Char(' ') + e.handle + QLatin1Char(' ') + e.loginId + QLatin1Char(' ') + e.from;
        if (kind != MembershipEdit::Remove) {
            payload += QLatin1Char(' ') + e.to;
        }
        payload += s_crlf;
    }
    // The command word is picked by using kind's value as an index: 0 gives CPBG, 1 gives MVBG and
    // 2 gives RMBG.
    static const char *const words[] = {"CPBG", "MVBG", "RMBG"};
    const int tid = sendPayloadCommand(QLatin1String(words[kind]), QString::number(m_groupListVersion), payload);
    // The edit is kept by its TID and reaches the local model only when handleMembershipAnswer
    // sees the answer; an error line or a disconnect forgets it instead.
    m_pendingMemberships.insert(tid, MembershipEdit{tid, kind, entries});
    return tid;
}

int ZemvikDPConnection::sendListEdit(bool add, const QString &list, const QString &cmn, const QString &id)
{
    // The buddy list itself carries a trailing "0".
    const QString tail = list == QLatin1String("FL") ? QStringLiteral(" 0") : QString();
    // For example sendListEdit(true, "FL", "c1", "x") sends "ADDB <tid> FL c1 x 0", while "BL" and
    // "AL" edits end at the ID.
    const int tid = sendCommand(add ? QStringLiteral("ADDB") : QStringLiteral("RMVB"), list + QLatin1Char(' ') + cmn + QLatin1Char(' ') + id + tail + s_crlf);
    // Only TIDs recorded here let handleListAnswer change a list flag, so answers to edits made
    // elsewhere change nothing.
    m_pendingListEdits.insert(tid);
    return tid;
}

// Runs on disconnect and at the start of each group download, since answers to earlier edits
// cannot be matched to a freshly loaded list.
void ZemvikDPConnection::forgetPendingEdits()
{
    m_pendingMemberships.clear();
    m_pendingListEdits.clear();
}

int ZemvikDPConnection::sendClientMessage(const QString &argument)
{
    return sendCommand(QStringLiteral("CTOC"), argument);
}

int ZemvikDPConnection::sendClientPayload(const QString &recipient, const QString &payload)
{
    // The recipient and "N" make up the arguments, and sendPayloadCommand adds the payload's UTF-8
    // length.
    return sendPayloadCommand(QStringLiteral("CTOC"), recipient + QStringLiteral(" N"), payload);
}

void ZemvikDPConnection::sendClientLine(const QString &text)
{
    // The TID is thrown away, so an answer to this line cannot be matched to it.
    sendCommand(QStringLiteral("CTOC"), text + s_crlf);
}

void ZemvikDPConnection::changeStatus(const QString &letter)
{
    // Only the letter changes from one status to another; the fields after it are always the same.
    sendCommand(QStringLiteral("ONST"), letter + QStringLiteral(" 0 %00 1\r\n"));
}

void ZemvikDPConnection::slotChangeStatusOnline()
{
    changeStatus(QStringLiteral("O"));
}

void ZemvikDPConnection::slotChangeStatusAway()
{
    changeStatus(QStringLiteral("A"));
}

void ZemvikDPConnection::slotChangeStatusBusy()
{
    changeStatus(QStringLiteral("B"));
}

void ZemvikDPConnection::slotChangeStatusPhone()
{
    changeStatus(QStringLiteral("P"));
}

void ZemvikDPConnection::slotChangeStatusMeeting()
{
    changeStatus(QStringLiteral("M"));
}

void ZemvikDPConnection::slotChangeStatusOffline()
{
    changeStatus(QStringLiteral("F"));
}

void ZemvikDPConnection::slotPutLockList(const QStringList &entries)
{
    for (const QString &entry : entries) {
        // Each entry is "CMN ID": "c1 a b" gives CMN "c1" and ID "a b", and an entry without a
        // blank gives an empty ID.
        sendListEdit(true, QStringLiteral("BL"), entry.section(QLatin1Char(' '), 0, 0), entry.section(QLatin1Char(' '), 1));
    }
}

void ZemvikDPConnection::slotPutUnlockList(const QStringList &entries)
{
    for (const QString &entry : entries) {
        sendListEdit(true, QStringLiteral("AL"), entry.section(QLatin1Char(' '), 0, 0), entry.section(QLatin1Char(' '), 1));
    }
}

void ZemvikDPConnection::slotRealDelete(const QString &id)
{
    // This removal goes out directly rather than through sendListEdit, so it is not pending and
    // its answer changes nothing; the buddy leaves the local model right away instead.
    sendCommand(QStringLiteral("RMVB"), QStringLiteral("BL %00 ") + id + s_crlf);
    m_pContacts->removeBuddy(m_pContacts->buddyByLoginId(id));
}

void ZemvikDPConnection::slotSendLock(const QString &id)
{
    // Only a buddy the model knows by this ID gets a request; an unknown ID sends nothing.
    if (Buddy *buddy = m_pContacts->buddyByLoginId(id)) {
        sendListEdit(true, QStringLiteral("BL"), buddy->handle, id);
    }
}

void ZemvikDPConnection::slotSendUnlock(const QString &id)
{
    if (Buddy *buddy = m_pContacts->buddyByLoginId(id)) {
        sendListEdit(true, QStringLiteral("AL"), buddy->handle, id);
    }
}

// The connection time-out stops first so it cannot fire during sign-in; the password itself is
// never sent, only the digest made from it, the login ID and the service domain.
void ZemvikDPConnection::connectionSuccess()
{
    stopConnectionTimer();
    if (!m_pCurrentAccount) {
        qCWarning(KZEMVIK_PROTOCOL) << "session connection used before initialize()";
        return;
    }
    const QString loginId = m_pCurrentAccount->loginID();
    const QString digest = SignInDigest::digest(m_pCurrentAccount->password(), loginId, Settings::serviceDomain());
    sendCommand(QStringLiteral("LSIN"), loginId + QLatin1Char(' ') + digest + QStringLiteral(" MD5 3.871 UTF8\r\n"));
}

int ZemvikDPConnection::slotAddAccept(const QString &cmn, const QString &id)
{
    // An acceptance puts the CMN into group "0" locally at once, without waiting for the answer; a
    // rejection changes nothing locally.
    const int tid = sendCommand(QStringLiteral("ADSB"), QStringLiteral("ACCPT ") + cmn + QLatin1Char(' ') + id + QStringLiteral(" 0 %00 \r\n"));
    m_pContacts->addMember(QStringLiteral("0"), cmn);
    return tid;
}

int ZemvikDPConnection::slotAddReject(const QString &cmn, const QString &id)
{
    return sendCommand(QStringLiteral("ADSB"), QStringLiteral("REJCT ") + cmn + QLatin1Char(' ') + id + QStringLiteral(" 0 %00 \r\n"));
}

int ZemvikDPConnection::slotChangeNick(const QString &nick)
{
    return sendCommand(QStringLiteral("CNIK"), CommandLine::escape(nick) + s_crlf);
}

// A line with fewer than needed fields is logged and reported short: needing 5 means that indexes
// 0 to 4 must exist, and callers then drop the line.
bool ZemvikDPConnection::isShort(const QStringList &command, int needed) const
{
    if (command.size() >= needed) {
        return false;
    }
    qCWarning(KZEMVIK_PROTOCOL) << "ignoring a short" << field(command, 0) << "line:" << command.size() << "fields, needs" << needed;
    return true;
}

// Dispatches on the first field; words not named here are dropped without a log line.
void ZemvikDPConnection::parseCommand(const QStringList &command)
{
    const QString word = field(command, 0);
    if (word.isEmpty()) {
        return;
    }
    if (word == QLatin1String("LSIN")) {
        handleSignIn(command);
    } else if (word == QLatin1String("GLST")) {
        handleGroupLine(command);
    } else if (word == QLatin1String("LIST")) {
        handleBuddyLine(command);
    } else if (word == QLatin1String("PING")) {
        // A server PING is answered with a PING under a new TID of our own.
        sendCommand(QStringLiteral("PING"), s_crlf);
    } else if (word == QLatin1String("PACK")) {
        // A PACK is answered with a PNAK that echoes its TID, which is why writeLine is used
        // instead of sendCommand with a fresh number.
        bool ok = false;
        number(command, 1, &ok);
        if (!ok) {
            qCWarning(KZEMVIK_PROTOCOL) << "PACK without a transaction number";
            return;
        }
        writeLine(QStringLiteral("PNAK "), command.at(1) + s_crlf);
    } else if (word == QLatin1String("RESS")) {
        handleSwitchboard(command);
    } else if (word == QLatin1String("INFY") || word == QLatin1String("NTFY")) {
        if (!isShort(command, 4)) {
            // Both words update presence from fields 2 and 3; only the last argument tells NTFY
            // apart from INFY.
            m_pContacts->setPresence(command.at(2), command.at(3), word == QLatin1String("NTFY"));
        }
    } else if (word == QLatin1String("ADDG") || word == QLatin1String("RMVG") || word == QLatin1String("RENG")) {
        handleGroupEdit(word, command);
    } else if (word == QLatin1String("ADSB")) {
        handleBuddyRequest(command);
    } else if (word == QLatin1String("ADDB")) {
        // TID "0" marks the service's own notice about the lists, while any other TID answers an
        // edit of ours.
        if (isWord(command, 1, "0")) {
            handleListAddition(command);
        } else {
            handleListAnswer(true, command);
        }
    } else if (word == QLatin1String("CPBG") || word == QLatin1String("MVBG") || word == QLatin1String("RMBG")) {
        handleMembershipAnswer(command);
    } else if (word == QLatin1String("CNIK")) {
        handleNickAnswer(command);
    } else if (word.size() == 3 && word.at(0).isDigit()) {
        bool codeOk = false;
        const int code = word.toInt(&codeOk);
        if (codeOk) {
            bool tidOk = false;
            const int tid = number(command, 1, &tidOk);
            if (tidOk) {
                // A refused edit leaves the list as it was.
                m_pendingMemberships.remove(tid);
                m_pendingListEdits.remove(tid);
            }
            // Without a numeric TID the error is reported with TID -1.
            Q_EMIT serverError(ServerError{code, tidOk ? tid : -1, command.mid(2)});
        }
    } else if (word == QLatin1String("REFR")) {
        handleRelayAnswer(command);
    } else if (word == QLatin1String("CPRF")) {
        handleProfileAnswer(command);
    } else if (word == QLatin1String("NNIK")) {
        if (!isShort(command, 4)) {
            m_pContacts->setNickname(command.at(2), CommandLine::unescape(command.at(3)));
        }
    } else if (word == QLatin1String("NPRF")) {
        handleProfileNotice(command);
    } else if (word == QLatin1String("ALRM")) {
        handleSisterNotice(command);
    } else if (word == QLatin1String("CALM")) {
        if (!isShort(command, 4)) {
            Q_EMIT receivedCALM(BuddyNotice{command.at(2), command.at(3), field(command, 7)});
        }
    } else if (word == QLatin1String("TICK")) {
        // A new ticket replaces the old one, but only once an account is bound.
        if (!isShort(command, 3) && m_pCurrentAccount) {
            m_pCurrentAccount->ticket = command.at(2);
        }
    } else if (word == QLatin1String("CMSG")) {
        bool tidOk = false;
        const int tid = number(command, 1, &tidOk);
        if (tidOk) {
            Q_EMIT memoAccepted(tid);
        }
    } else if (word == QLatin1String("KILL")) {
        Q_EMIT kill();
    } else if (word == QLatin1String("RMVB")) {
        if (isWord(command, 1, "0")) {
            handleListRemoval(command);
        } else {
            handleListAnswer(false, command);
        }
    }
}

void ZemvikDPConnection::handleSignIn(const QStringList &command)
{
    // Sixteen fields (indexes 0 to 15) are required; fields 16 and 17 are only tested for "Y"
    // through isWord, so both flags end up false when the value there is anything else.
    if (isShort(command, 16) || !m_pCurrentAccount) {
        return;
    }
    CurrentAccount *account = m_pCurrentAccount;
    account->cmn = command.at(2);
    account->name = CommandLine::unescape(command.at(3));
    // A nick of "%00" stands for none, and the name is used in its place.
    account->nick = command.at(4) == QLatin1String("%00") ? account->name : CommandLine::unescape(command.at(4));
    account->loginText5 = command.at(5);
    account->loginText6 = command.at(6);
    account->ticket = command.at(7);
    account->mvCmn = command.at(8);
    account->loginNumber9 = CommandLine::intField(command, 9);
    account->loginText10 = command.at(10);
    account->loginText11 = command.at(11);
    // Only the first character of field 12 counts; an empty field, or a character beyond Latin-1,
    // makes the type 0.
    const QChar type = command.at(12).isEmpty() ? QChar() : command.at(12).at(0);
    account->accountType = type.unicode() < 256 ? char(type.unicode()) : 0;
    account->loginText13 = command.at(13);
    account->tirnID = command.at(14);
    account->mvID = command.at(15);
    account->loginFlag16 = isWord(command, 16, "Y");
    account->loginFlag17 = isWord(command, 17, "Y");
    account->kivraNew = false;

    // The CONF request starts a fixed chain: its payload answer reaches parseMimeMessage, which
    // starts the group download; the last GLST line asks for LIST, and the last LIST line reports
    // connected.
    sendCommand(QStringLiteral("CONF"), QStringLiteral("0 0\r\n"));
    Q_EMIT receivedLSIN();
    Q_EMIT updateStatusText(QStringLiteral("인증 성공"));
}

void ZemvikDPConnection::startGroupDownload()
{
    // Everything left from an earlier download is cleared before GLST is asked for, so memberships
    // and ungrouped buddies are only ever counted from this download.
    forgetPendingEdits();
    m_memberSet.clear();
    m_ungroupedList.clear();
    m_pContacts->beginDownload();
    sendCommand(QStringLiteral("GLST"), QStringLiteral("0\r\n"));
}

void ZemvikDPConnection::handleGroupLine(const QStringList &command)
{
    Q_EMIT updateStatusText(QStringLiteral("그룹 목록 받음"));
    // The number of fields tells the kind of line: 3 fields carry the list version, 8 fields a
    // group (ID at 5, escaped name at 6), and 7 fields a membership (CMN at 5, group at 6).
    switch (command.size()) {
    case 3:
        m_groupListVersion = CommandLine::intField(command, 2, m_groupListVersion);
        break;
    case 8:
        m_pContacts->addDownloadedGroup(command.at(5), CommandLine::unescape(command.at(6)));
        break;
    case 7:
        // A CMN is counted as grouped only when its group is known; otherwise it later ends up in
        // the ungrouped list.
        if (m_pContacts->addDownloadedMembership(command.at(5), command.at(6))) {
            m_memberSet.insert(command.at(5));
        } else {
            qCDebug(KZEMVIK_PROTOCOL) << "membership line for an unknown group" << command.at(6);
        }
        break;
    default:
        qCDebug(KZEMVIK_PROTOCOL) << "GLST line with" << command.size() << "fields ignored";
        break;
    }
    // The version line has no index or count, so only longer lines are checked; LIST is asked for
    // after the last GLST line, so every membership is known before any buddy line arrives.
    if (command.size() > 3 && isLastLine(command)) {
        sendCommand(QStringLiteral("LIST"), s_crlf);
    }
}

void ZemvikDPConnection::handleBuddyLine(const QStringList &command)
{
    Q_EMIT updateStatusText(QStringLiteral("버디 목록 받음"));
    // When the line yields no buddy it still counts toward the end check below.
    if (Buddy *buddy = Buddy::fromListLine(command)) {
        // Field 4 equal to "0001" marks a buddy whose request is still waiting, and it is reported
        // besides being listed.
        if (command.at(4) == QLatin1String("0001")) {
            Q_EMIT pendingRequestListed(PendingRequest{buddy->handle, buddy->loginId});
        }
        // A buddy with no membership line is added as ungrouped and its CMN is remembered, so
        // ungroupedList() can name it after the download.
        const bool grouped = m_memberSet.contains(buddy->handle);
        if (!grouped) {
            qCDebug(KZEMVIK_PROTOCOL) << "Error No Group :" << buddy->handle;
            m_ungroupedList.append(buddy->handle);
        }
        m_pContacts->addDownloadedBuddy(buddy, grouped);
    }
    // The connected signal and the keep-alive wait for the last LIST line, so both start only once
    // the whole list is in the model.
    if (isLastLine(command)) {
        m_pContacts->endDownload();
        Q_EMIT connected();
        setSendPings(true);
    }
}

void ZemvikDPConnection::handleGroupEdit(const QString &word, const QStringList &command)
{
    if (isShort(command, 3)) {
        return;
    }
    bool tidOk = false;
    const int tid = number(command, 1, &tidOk);
    // Field 2 updates the version; when it is missing or not a number, the current version stays.
    m_groupListVersion = CommandLine::intField(command, 2, m_groupListVersion);
    // The TID is -1 when it is not a number; the group ID is field 3 and the unescaped name is
    // field 4.
    const GroupEdit edit{tidOk ? tid : -1, m_groupListVersion, field(command, 3), CommandLine::unescape(field(command, 4))};
    // The service confirmed the edit (or another client of ours made it): it is true now.
    if (word == QLatin1String("ADDG")) {
        // An ADDG without a group ID is still passed on but adds nothing to the model.
        if (!edit.groupId.isEmpty()) {
            m_pContacts->addGroup(edit.groupId, edit.name);
        }
        Q_EMIT receivedADDG(edit);
    } else if (word == QLatin1String("RMVG")) {
        m_pContacts->removeGroup(edit.groupId);
        Q_EMIT receivedRMVG(edit);
    } else {
        // A rename that comes with an empty name keeps the old one.
        if (!edit.name.isEmpty()) {
            m_pContacts->renameGroup(edit.groupId, edit.name);
        }
        Q_EMIT receivedRENG(edit);
    }
}

void ZemvikDPConnection::handleMembershipAnswer(const QStringList &command)
{
    // "MVBG <tid> <version>": only an answer to an edit of ours changes anything.
    bool tidOk = false;
    const int tid = number(command, 1, &tidOk);
    if (!tidOk || !m_pendingMemberships.contains(tid)) {
        return;
    }
    // take() removes the edit, so a repeated answer with the same TID changes nothing the second
    // time.
    const MembershipEdit edit = m_pendingMemberships.take(tid);
    m_groupListVersion = CommandLine::intField(command, 2, m_groupListVersion);
    QList<ContactModel::MemberChange> changes;
    changes.reserve(edit.entries.size());
    for (const MembershipEntry &e : edit.entries) {
        // A copy keeps the buddy where it was; a move into its own group leaves it there.
        const bool leaves = edit.kind != MembershipEdit::Copy && e.from != e.to;
        // For example, moving from "1" to "2" gives {h, "1", "2"}, copying from "1" to "2" gives
        // {h, "", "2"}, and moving from "1" to "1" gives {h, "", "1"}.
        changes.append(ContactModel::MemberChange{e.handle, leaves ? e.from : QString(), e.to});
    }
    m_pContacts->changeMembers(changes);
    Q_EMIT membershipsEdited(edit);
}

void ZemvikDPConnection::handleListAnswer(bool added, const QStringList &command)
{
    // "ADDB <tid> <list> <CMN> <ID>": the answer to a list edit of ours.
    bool tidOk = false;
    const int tid = number(command, 1, &tidOk);
    // The pending TID is removed before the length check, so even a short answer to an edit of
    // ours ends its wait.
    if (!tidOk || !m_pendingListEdits.remove(tid) || isShort(command, 5)) {
        return;
    }
    const ListEdit edit{tid, added, command.at(2), command.at(3), command.at(4)};
    // The flag is set on the buddy found by its ID (field 4) in the list named by field 2.
    m_pContacts->setListFlag(edit.id, edit.list, added);
    Q_EMIT listEdited(edit);
}

void ZemvikDPConnection::handleNickAnswer(const QStringList &command)
{
    if (isShort(command, 3) || !m_pCurrentAccount) {
        return;
    }
    // The confirmed nick replaces the account's one, and only after the service has answered.
    m_pCurrentAccount->nick = CommandLine::unescapeField(command.at(2));
    Q_EMIT ownNickChanged(m_pCurrentAccount->nick);
}

void ZemvikDPConnection::handleSwitchboard(const QStringList &command)
{
    if (isShort(command, 5)) {
        return;
    }
    bool tidOk = false;
    bool portOk = false;
    const int tid = number(command, 1, &tidOk);
    const int port = number(command, 3, &portOk);
    // The port must be a number from 1 to 65535; anything else drops the whole answer.
    if (!tidOk || !portOk || port < 1 || port > 65535) {
        qCWarning(KZEMVIK_PROTOCOL) << "RESS answer without a usable address ignored";
        return;
    }
    // Each answer creates a new SSConnection, and m_pSwitchboard keeps only the latest one.
    auto *switchboard = new SSConnection;
    switchboard->tid = tid;
    switchboard->serverHost = command.at(2);
    switchboard->serverPort = port;
    switchboard->key = command.at(4);
    m_pSwitchboard = switchboard;
    Q_EMIT ReceiveRESS(switchboard);
}

Buddy *ZemvikDPConnection::requestedBuddy(const QStringList &command) const
{
    // "ADSB 0 ACCPT|REJCT <CMN> <ID> ...": a request in flight has a provisional CMN, so
    // fall back to the ID.
    if (Buddy *buddy = m_pContacts->buddyByHandle(field(command, 3))) {
        return buddy;
    }
    // When neither the CMN nor the ID finds a buddy, the result is null.
    const QString id = field(command, 4);
    return id.isEmpty() ? nullptr : m_pContacts->buddyByLoginId(id);
}

void ZemvikDPConnection::handleBuddyRequest(const QStringList &command)
{
    if (isShort(command, 3)) {
        return;
    }
    const QString kind = command.at(2);
    // TID "0" marks a notice from the service rather than an answer to a command of ours.
    const bool serverInitiated = command.at(1) == QLatin1String("0");
    if (kind == QLatin1String("REQST")) {
        if (isShort(command, 5)) {
            return;
        }
        bool tidOk = false;
        const int tid = number(command, 1, &tidOk);
        const BuddyRequestAnswer answer{tidOk ? tid : -1, command.at(3), CommandLine::unescape(command.at(4)), field(command, 5)};
        // A buddy whose handle is "TID:" plus this line's TID is replaced by the member the answer
        // names; for example, a request sent under TID 42 is found as "TID:42".
        if (Buddy *provisional = m_pContacts->buddyByHandle(QStringLiteral("TID:") + command.at(1))) {
            m_pContacts->confirmBuddy(provisional, answer.cmn, answer.id, answer.name);
        }
        Q_EMIT receivedREQST(answer);
    } else if ((kind == QLatin1String("ACCPT") || kind == QLatin1String("REJCT")) && serverInitiated) {
        const bool accepted = kind == QLatin1String("ACCPT");
        const BuddyRequestOutcome outcome{accepted, field(command, 3), field(command, 4), CommandLine::unescapeField(field(command, 5))};
        if (Buddy *buddy = requestedBuddy(command); accepted && buddy && buddy->handle.startsWith(QLatin1String("TID:")) && !outcome.cmn.isEmpty()) {
            m_pContacts->confirmBuddy(buddy, outcome.cmn, QString(), QString());
        }
        Q_EMIT buddyRequestOutcome(outcome);
    } else if (kind == QLatin1String("ACCPT")) {
        if (isShort(command, 5)) {
            return;
        }
        bool tidOk = false;
        const int tid = number(command, 1, &tidOk);
        if (Buddy *buddy = m_pContacts->buddyByHandle(command.at(3))) {
            m_pContacts->setName(buddy, CommandLine::unescape(command.at(4)));
            Q_EMIT acceptanceConfirmed(buddy);
        }
        Q_EMIT requestDecided(RequestDecision{tidOk ? tid : -1, true, command.at(3), CommandLine::unescape(command.at(4)), field(command, 5)});
    } else if (kind == QLatin1String("REJCT")) {
        if (isShort(command, 4)) {
            return;
        }
        bool tidOk = false;
        const int tid = number(command, 1, &tidOk);
        Q_EMIT requestDecided(RequestDecision{tidOk ? tid : -1, false, command.at(3), QString(), field(command, 4)});
    } else {
        qCDebug(KZEMVIK_PROTOCOL) << "ADSB of an unknown kind:" << kind;
    }
}

void ZemvikDPConnection::handleListAddition(const QStringList &command)
{
    // Only the service's own notice (TID "0") with the CMN and the ID present is handled here.
    if (!isWord(command, 1, "0") || isShort(command, 5)) {
        return;
    }
    const QString list = command.at(2);
    m_pContacts->setListFlag(command.at(4), list, true);
    // Somebody put the user on their list whom the user has not listed: the user is asked,
    // also when the member is known from before (a deleted buddy, an earlier request).
    const Buddy *buddy = m_pContacts->buddyByLoginId(command.at(4));
    // Additions to any list other than "RL" only set the flag.
    if (list == QLatin1String("RL") && (!buddy || !buddy->onForwardList)) {
        Q_EMIT showAddConfirm(ListAddition{command.at(3), command.at(4), CommandLine::unescapeField(field(command, 5))});
    }
}

void ZemvikDPConnection::handleListRemoval(const QStringList &command)
{
    if (isShort(command, 5)) {
        return;
    }
    // The flag of list field 2 is cleared on the buddy with ID field 4; nothing is asked of the
    // user.
    m_pContacts->setListFlag(command.at(4), command.at(2), false);
}

void ZemvikDPConnection::handleRelayAnswer(const QStringList &command)
{
    if (isShort(command, 5)) {
        return;
    }
    bool tidOk = false;
    bool portOk = false;
    const int tid = number(command, 1, &tidOk);
    const int port = number(command, 3, &portOk);
    // The same checks as for RESS; once the port has passed the range check it fits in a quint16.
    if (!tidOk || !portOk || port < 1 || port > 65535) {
        qCWarning(KZEMVIK_PROTOCOL) << "REFR answer without a usable address ignored";
        return;
    }
    Q_EMIT receivedREFR(RelayAddress{tid, command.at(2), quint16(port), command.at(4)});
}

void ZemvikDPConnection::handleProfileAnswer(const QStringList &command)
{
    if (isShort(command, 2)) {
        return;
    }
    bool tidOk = false;
    const int tid = number(command, 1, &tidOk);
    // Fields 7 and 8 may be missing, and the field count goes along with them so receivers can
    // tell short lines from long ones.
    Q_EMIT receivedCPRF(ProfileAnswer{tidOk ? tid : -1, field(command, 2), field(command, 7), field(command, 8), int(command.size())});
}

void ZemvikDPConnection::handleProfileNotice(const QStringList &command)
{
    if (isShort(command, 4)) {
        return;
    }
    const ProfileNotice notice{command.at(2), command.at(3), field(command, 6)};
    // The third flag says the personal page changed.
    if (notice.flags.size() > 2 && notice.flags.at(2) == QLatin1Char('1')) {
        m_pContacts->setKivraId(notice.id, notice.kivraId);
    }
    Q_EMIT receivedNPRF(notice);
}

void ZemvikDPConnection::handleSisterNotice(const QStringList &command)
{
    if (isShort(command, 3)) {
        return;
    }
    // Only the kind is required; every other field may be missing, and fieldCount records how many
    // there were.
    SisterNotice notice;
    notice.kind = command.at(2);
    notice.pageId = field(command, 3);
    notice.text = CommandLine::unescape(field(command, 4));
    notice.returnAddress = field(command, 6);
    notice.mavreloId = field(command, 7);
    notice.linkValue = field(command, 10);
    notice.useNew = isWord(command, 11, "Y");
    notice.useEtc = isWord(command, 12, "Y");
    notice.publicity = field(command, 13);
    notice.fieldCount = command.size();
    Q_EMIT receivedALRM(notice);
}

void ZemvikDPConnection::parseMimeMessage(const QString &kind, const QStringList &command, const QByteArray &payload)
{
    const QString word = field(command, 0);
    // A CONF payload is the answer to the request sent at sign-in, and its arrival starts the
    // group download.
    if (word == QLatin1String("CONF")) {
        startGroupDownload(); // the configuration itself is not interpreted
        return;
    }
    if (word != QLatin1String("CTOC") || isShort(command, 3)) {
        return;
    }
    // Only "IMSG" payloads are read as memos; other kinds are only logged.
    if (kind == QLatin1String("IMSG")) {
        const MimeMessage message(payload);
        qCDebug(KZEMVIK_PROTOCOL) << "memo from" << command.at(2) << payload.size() << "bytes";
        Q_EMIT receivedMemoCTOC(command.at(2), message);
    } else {
        qCDebug(KZEMVIK_PROTOCOL) << "MESSAGE : [" << kind << "]";
    }
}

void ZemvikDPConnection::parsePayloadMessage(const QStringList &command, const QString &payload)
{
    if (!isWord(command, 0, "CTOC") || isShort(command, 3)) {
        return;
    }
    // Split on runs of whitespace: "INVT a b 5000 k" gives words[1] "a", words[2] "b", port "5000"
    // and words[4] "k".
    const QStringList words = payload.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString kind = field(words, 0);
    if (kind == QLatin1String("INVT")) {
        if (words.size() < 5) {
            qCWarning(KZEMVIK_PROTOCOL) << "short chat invitation ignored";
            return;
        }
        bool portOk = false;
        const uint port = words.at(3).toUInt(&portOk);
        // toUInt rejects signs and other non-digits, and the checks rule out port 0 and ports
        // above 65535.
        if (!portOk || port == 0 || port > 65535) {
            qCWarning(KZEMVIK_PROTOCOL) << "chat invitation without a usable address ignored";
            return;
        }
        Q_EMIT receivedINVT(ChatInvitation{command.at(2), words.at(1), words.at(2), quint16(port), words.at(4)});
    } else if (kind == QLatin1String("REQC")) {
        if (words.size() < 2) {
            qCWarning(KZEMVIK_PROTOCOL) << "malformed file transfer request ignored";
            return;
        }
        // Everything after the second word is passed on as a list.
        Q_EMIT fileRequest(FileRequest{command.at(2), words.at(1), words.mid(2)});
    } else {
        // The log shows at most 16 characters of an unknown kind.
        qCDebug(KZEMVIK_PROTOCOL) << "MESSAGE : [" << kind.left(16) << "]";
    }
}
