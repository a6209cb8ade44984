// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "profilelink.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "protocol_debug.h"
#include "settings.h"
#include "signindigest.h"
#include "weblinks.h"
#include "zemvikdpconnection.h"

#include <QUrlQuery>

namespace
{
// The marker the account fields carry for "no value"; unlinking writes it back so that isSet()
// reports false afterwards, just as it does for an empty string.
const QString s_none = QStringLiteral("%00");

// Both an empty value and the "%00" marker count as unset, so callers never need to test for
// either one on its own.
bool isSet(const QString &value)
{
    return !value.isEmpty() && value != s_none;
}

//! "O", "B" or "C" as the publicity index; -1 for anything else.
int publicityIndex(const QString &text)
{
    // Only the first character is looked up: "Cxyz" gives 2, "B" gives 1 and "O..." gives 0.
    return QStringLiteral("OBC").indexOf(text.left(1));
}

// One notice kind the service may send: its four-letter kind, the portal page code a click opens,
// and whether it sets the user's own new-article mark.
struct NoticeKind {
    const char *kind;
    const char *code;
    bool isNew;
};

// Notices while the user has no main personal page.
const NoticeKind s_linkedKinds[] = {
    {"MVRP", "B003", true},
    {"MVME", "B004", true},
    {"MVRG", "B012", false},
    {"MVHP", "B013", true},
    {"MVFR", "B014", true},
    {"MVPC", "B015", true},
    {"CLRP", "G032", false},
    {"CLSC", "G032", false},
    {"CLAP", "G032", false},
};

// Notices about the user's main personal page.
const NoticeKind s_mainPageKinds[] = {
    {"2CRP", "D013", false},
    {"2CSC", "D013", false},
    {"2CAP", "D013", false},
    {"C2RP", "D014", false},
    {"C2ME", "D015", true},
    {"C2RG", "D016", false},
    {"C2HP", "D017", true},
    {"C2FR", "D018", true},
    {"C2PC", "D019", true},
    {"C2GF", "D020", false},
    {"C2GR", "D021", false},
    {"C2ML", "D022", false},
};

// A linear search for the exact kind text. It returns a pointer into the static table, which stays
// valid, or null when the kind is not listed; the caller logs that case as unknown.
template<size_t N>
const NoticeKind *findKind(const NoticeKind (&table)[N], const QString &kind)
{
    for (const NoticeKind &entry : table) {
        if (kind == QLatin1String(entry.kind)) {
            return &entry;
        }
    }
    return nullptr;
}
}

// Link state is not read here but on every sign-in. A failed link sign-in reaches the UI as a
// failed link answer, the same signal a refused link() request gives.
ProfileLink::ProfileLink(ClientSession *session, QObject *parent)
    : QObject(parent)
    , m_pSession(session)
{
    ZemvikDPConnection *connection = session->connection();
    connect(connection, &ZemvikDPConnection::receivedCPRF, this, &ProfileLink::handleProfileAnswer);
    connect(connection, &ZemvikDPConnection::receivedALRM, this, &ProfileLink::handleSisterNotice);
    connect(connection, &ZemvikDPConnection::receivedCALM, this, &ProfileLink::handleBuddyNotice);
    connect(session, &ClientSession::signedIn, this, &ProfileLink::signedIn);
    connect(session, &ClientSession::linkAuthFailed, this, [this]() {
        Q_EMIT linkAnswered(true);
    });
}

// The account is read again at each sign-in. The Mavrelo ID is kept only when the link value is
// set, so an account whose link is "%00" reports no ID even if one is stored.
void ProfileLink::signedIn()
{
    const CurrentAccount *account = m_pSession->account();
    m_type = account->accountType;
    m_mavreloLink = account->mvCmn;
    m_mavreloId = isSet(account->mvCmn) ? account->mvID : QString();
    m_portalId = account->tirnID;
}

char ProfileLink::accountType() const
{
    return m_type;
}

bool ProfileLink::isMavreloLinked() const
{
    return isSet(m_mavreloLink);
}

QString ProfileLink::mavreloId() const
{
    // Both parts must hold: a stored ID without a set link still gives an empty string.
    return isMavreloLinked() ? m_mavreloId : QString();
}

bool ProfileLink::isPortalLinked() const
{
    return isSet(m_portalId);
}

QString ProfileLink::portalId() const
{
    return isPortalLinked() ? m_portalId : QString();
}

// The payload becomes the body of a CPRF command with CRLF appended. The result is the
// connection's transaction id, or -1 while not connected; link() relies on that -1 to record
// nothing.
int ProfileLink::sendProfile(const QString &payload)
{
    if (!m_pSession->isConnected()) {
        return -1;
    }
    return m_pSession->connection()->sendPayloadCommand(QStringLiteral("CPRF"), QString(), payload + QStringLiteral("\r\n"));
}

// ---- privacy

int ProfileLink::setOnlyPermittedChat(bool on)
{
    // The wire value is inverted: on (only permitted people may chat) sends N, and off sends Y.
    return sendProfile(QStringLiteral("allow_nonbuddy_chat=") + (on ? QLatin1Char('N') : QLatin1Char('Y')));
}

int ProfileLink::setOnlyBuddyMemos(bool on)
{
    return sendProfile(QStringLiteral("allow_buddy_only=") + (on ? QLatin1Char('Y') : QLatin1Char('N')));
}

// Lines without "=" and keys other than the two privacy keys are skipped. Keys and values are
// trimmed, and values are compared without regard to case.
void ProfileLink::applyProfileAnswer(const QStringList &lines)
{
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        // Split at the first "=" only: a value may hold one itself.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("allow_buddy_only")) {
            Settings::setAllowOnlyFriendMemo(value.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0);
        } else if (key == QLatin1String("allow_nonbuddy_chat")) {
            // N means buddies only, so chats from others are turned off and permit-only chat is
            // turned on. Any other value, including an empty one, sets both the other way.
            const bool buddiesOnly = value.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0;
            Settings::setAllowOther(!buddiesOnly);
            Settings::setAllowOnlyPermitChat(buddiesOnly);
        }
    }
}

// ---- link

int ProfileLink::link(const QString &id, const QString &password)
{
    // A portal account ('N') links a Mavrelo ID, and every other type uses the tirn keys. For
    // example, type 'N' with id "abc" sends "mavrelo_id=abc&mavrelo_pw2=<digest>", while an empty
    // id sends "mavrelo_id=" alone, which unlinks.
    const QString key = m_type == 'N' ? QStringLiteral("mavrelo") : QStringLiteral("tirn");
    QString payload = key + QStringLiteral("_id=") + id;
    if (!id.isEmpty()) {
        payload += QLatin1Char('&') + key + QStringLiteral("_pw2=") + SignInDigest::linkDigest(password, id);
    }
    // The ID and tid are recorded only when the request was actually sent. handleProfileAnswer
    // matches its answer by this tid and uses m_requestedId to tell a link from an unlink.
    const int tid = sendProfile(payload);
    if (tid >= 0) {
        m_requestedId = id;
        m_pSession->setLinkTid(tid);
    }
    return tid;
}

int ProfileLink::updateMavreloInfo(const QString &text)
{
    return sendProfile(text);
}

void ProfileLink::handleProfileAnswer(const ProfileAnswer &answer)
{
    // Only the answer to the latest link() request is handled, matched by the tid stored in the
    // session; an answer with no tid is never taken.
    if (answer.tid < 0 || answer.tid != m_pSession->linkTid()) {
        return; // privacy and personal-page answers change nothing here
    }
    CurrentAccount *account = m_pSession->account();
    // A third flag character of "1" marks the request done. The link value counts only when the
    // answer carried more than eight fields: flags "001" with nine fields and a set link give both
    // done and linked.
    const bool done = answer.flags.size() > 2 && answer.flags.at(2) == QLatin1Char('1');
    const bool linked = answer.fieldCount > 8 && isSet(answer.mavreloLink);
    // For a portal account, an unfinished answer is dropped without any signal. A finished one
    // either stores the new link or resets the link and ID to "%00" and reports the link gone.
    if (m_type == 'N') {
        if (!done) {
            return;
        }
        if (linked) {
            // The answer names the link; the ID is the one this request asked for.
            m_mavreloLink = answer.mavreloLink;
            m_mavreloId = m_requestedId;
            account->mvCmn = answer.mavreloLink;
            account->mvID = m_requestedId;
            // The publicity setting changes only when the answer's text starts with O, B or C; any
            // other text leaves it as it was.
            const int publicity = publicityIndex(answer.publicity);
            if (publicity >= 0) {
                Settings::setMiniKivraPublic(publicity);
            }
            Q_EMIT linkAnswered(false);
        } else {
            m_mavreloLink = s_none;
            m_mavreloId.clear();
            account->mvCmn = s_none;
            account->mvID = s_none;
            Q_EMIT linkCanceled();
        }
        return;
    }
    // A Mavrelo account: the answer itself says whether the portal ID is now linked.
    if (m_requestedId.isEmpty()) {
        m_portalId = s_none;
        account->tirnID = s_none;
        Q_EMIT linkCanceled();
    } else if (done && linked) {
        m_portalId = m_requestedId;
        account->tirnID = m_requestedId;
        Q_EMIT linkAnswered(false);
    } else {
        Q_EMIT linkAnswered(true);
    }
}

// ---- notices

void ProfileLink::handleSisterNotice(const SisterNotice &sister)
{
    // An MVLD notice carries the whole current link state. It overwrites the ID, the link and the
    // personal-page settings, and when its link value is unset the link is reported gone.
    CurrentAccount *account = m_pSession->account();
    if (sister.kind == QLatin1String("MVLD")) {
        m_mavreloId = sister.mavreloId;
        m_mavreloLink = sister.linkValue;
        Settings::setUseMiniKivraNew(sister.useNew);
        Settings::setUseMiniKivraEtc(sister.useEtc);
        const int publicity = publicityIndex(sister.publicity);
        if (publicity >= 0) {
            Settings::setMiniKivraPublic(publicity);
        }
        account->mvID = sister.mavreloId;
        account->mvCmn = sister.linkValue;
        if (!isSet(sister.linkValue)) {
            Q_EMIT linkCanceled();
        }
        return;
    }
    // C2ID notices and notices with fewer than six fields are never shown to the user.
    if (sister.kind == QLatin1String("C2ID") || sister.fieldCount < 6) {
        return;
    }
    const NoticeKind *kind = nullptr;
    QString flag;
    // Without a main personal page, a notice needs a linked Mavrelo account and is looked up in
    // the first table with h_flag 1. With one, only notices for that page ID count, and they use
    // the second table with h_flag 2.
    if (!account->mainPageState) {
        if (!isMavreloLinked()) {
            return;
        }
        kind = findKind(s_linkedKinds, sister.kind);
        flag = QStringLiteral("1");
    } else {
        if (sister.pageId != account->mainPageID) {
            return;
        }
        kind = findKind(s_mainPageKinds, sister.kind);
        flag = QStringLiteral("2");
    }
    // An unknown kind is logged and dropped, and the new-article mark stays unchanged.
    if (!kind) {
        qCDebug(KZEMVIK_PROTOCOL).noquote() << QStringLiteral("Unknown Command : ") + sister.kind;
        return;
    }
    // The mark is stored on the account and announced before the notice itself is emitted.
    account->kivraNew = kind->isNew;
    Q_EMIT ownKivraNewChanged(kind->isNew);

    // The return address comes encoded twice; the page gets it once, properly encoded.
    const QString returnAddress = QUrl::fromPercentEncoding(QUrl::fromPercentEncoding(sister.returnAddress.toUtf8()).toUtf8());
    // The page gets r_url, h_flag and the percent-encoded ticket as query items, in that order.
    // For example, MVHP without a main page opens the B013 page with h_flag=1.
    QUrl page = WebLinks::portalCode(QLatin1String(kind->code));
    QUrlQuery query(page);
    query.addQueryItem(QStringLiteral("r_url"), QString::fromLatin1(QUrl::toPercentEncoding(returnAddress)));
    query.addQueryItem(QStringLiteral("h_flag"), flag);
    query.addQueryItem(QStringLiteral("t"), QString::fromLatin1(QUrl::toPercentEncoding(account->ticket)));
    page.setQuery(query);
    Q_EMIT notice(sister.text, page);
}

// A notice without a kivra key, or for someone not in the buddy list, is ignored. MVHP and C2HP
// set that buddy's new mark, C2ID with a new key re-keys the buddy, and any other kind changes
// nothing.
void ProfileLink::handleBuddyNotice(const BuddyNotice &notice)
{
    ContactModel *contacts = m_pSession->contacts();
    Buddy *buddy = notice.kivraKey.isEmpty() ? nullptr : contacts->buddies()->findByKivraKey(notice.kivraKey);
    if (!buddy) {
        return;
    }
    if (notice.kind == QLatin1String("MVHP") || notice.kind == QLatin1String("C2HP")) {
        contacts->setKivraNew(buddy, true);
    } else if (notice.kind == QLatin1String("C2ID") && !notice.newKivraKey.isEmpty()) {
        contacts->setKivraKey(buddy, notice.newKivraKey);
    }
}

// ---- lists and nickname

void ProfileLink::lockBuddy(const QString &loginId)
{
    // The BL flag is set locally right after sending, without waiting for any answer; nothing
    // happens while disconnected.
    if (!m_pSession->isConnected()) {
        return;
    }
    m_pSession->connection()->slotSendLock(loginId);
    m_pSession->contacts()->setListFlag(loginId, QStringLiteral("BL"), true);
}

void ProfileLink::unlockBuddy(const QString &loginId)
{
    // Like lockBuddy, but the local flag set is AL.
    if (!m_pSession->isConnected()) {
        return;
    }
    m_pSession->connection()->slotSendUnlock(loginId);
    m_pSession->contacts()->setListFlag(loginId, QStringLiteral("AL"), true);
}

void ProfileLink::deleteBuddy(const QString &loginId)
{
    // Only the command is sent; the local contact model is not touched here.
    if (m_pSession->isConnected()) {
        m_pSession->connection()->slotRealDelete(loginId);
    }
}

void ProfileLink::showOnList(const QString &loginId)
{
    if (!m_pSession->isConnected()) {
        return;
    }
    // The command always goes out, but the local model changes only when the login ID already
    // belongs to a known buddy. In that case the FL flag is set and the buddy's handle is added to
    // group "0".
    m_pSession->connection()->sendCommand(QStringLiteral("ADDB"), QStringLiteral("FL %00 ") + loginId + QStringLiteral(" 0\r\n"));
    ContactModel *contacts = m_pSession->contacts();
    if (Buddy *buddy = contacts->buddyByLoginId(loginId)) {
        contacts->setListFlag(loginId, QStringLiteral("FL"), true);
        contacts->addMember(QStringLiteral("0"), buddy->handle);
    }
}

void ProfileLink::setNick(const QString &nick)
{
    if (!m_pSession->isConnected()) {
        return;
    }
    // The nickname is stored on the account as soon as the change has been sent.
    m_pSession->connection()->slotChangeNick(nick);
    m_pSession->account()->nick = nick;
}

// ---- pages

QUrl ProfileLink::portalPage(const QString &code, const QString &param, bool withParam) const
{
    // Every portal page carries the session ticket as "t". The param is percent-encoded before it
    // is added, and withParam set to false leaves the item out entirely rather than sending it
    // empty.
    QUrl url = WebLinks::portalCode(code);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("t"), QString::fromLatin1(QUrl::toPercentEncoding(m_pSession->account()->ticket)));
    if (withParam) {
        query.addQueryItem(QStringLiteral("param"), QString::fromLatin1(QUrl::toPercentEncoding(param)));
    }
    url.setQuery(query);
    return url;
}

QUrl ProfileLink::ownProfilePage() const
{
    // Both profile pages pass the account's own cmn value as their param.
    return m_pSession->isConnected() ? portalPage(QStringLiteral("F009"), m_pSession->account()->cmn) : QUrl();
}

QUrl ProfileLink::editProfilePage() const
{
    return m_pSession->isConnected() ? portalPage(QStringLiteral("F010"), m_pSession->account()->cmn) : QUrl();
}

QUrl ProfileLink::mavreloMainPage() const
{
    return m_pSession->isConnected() ? portalPage(QStringLiteral("D007"), QString(), false) : QUrl();
}

QUrl ProfileLink::myMiniKivraPage() const
{
    const CurrentAccount *account = m_pSession->account();
    // No page is built unless the session is connected and a link value is set. With a main page,
    // D011 opens with that page's param; otherwise D023 opens with the link value.
    if (!m_pSession->isConnected() || !isSet(account->mvCmn)) {
        return QUrl();
    }
    if (account->mainPageState) {
        return portalPage(QStringLiteral("D011"), account->mainPageParam);
    }
    return portalPage(QStringLiteral("D023"), account->mvCmn);
}

QUrl ProfileLink::buddyProfilePage(const QString &loginId) const
{
    // A login ID that is not in the contact list gives an empty URL, just as being disconnected
    // does.
    const Buddy *buddy = m_pSession->contacts()->buddyByLoginId(loginId);
    if (!m_pSession->isConnected() || !buddy) {
        return QUrl();
    }
    return WebLinks::buddyProfile(*buddy, m_pSession->account()->ticket);
}
