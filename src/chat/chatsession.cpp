// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatsession.h"
#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "chat_debug.h"
#include "commandline.h"
#include "proxynegotiator.h"
#include "sendfileinfo.h"
#include "settings.h"
#include "transfernames.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

namespace
{
// Interval for the typing notice, and for the queue timer unless setTimeouts sets another.
constexpr int DefaultTimeoutMs = 5000;
// Separates the elements of a FILE whisper body, as in "REQUEST%091%09name|size|cookie".
const QString s_separator = QStringLiteral("%09");

//! One generator for the whole process, seeded once: two offers in the same second still differ.
QRandomGenerator &cookieGenerator()
{
    static QRandomGenerator generator(QRandomGenerator::system()->generate());
    return generator;
}

// The default style provider reads the chat font and colour from Settings on every call, so a
// changed setting applies to the next message sent.
ChatStyle configuredStyle()
{
    return ChatStyle::fromFont(Settings::chatFont(), Settings::chatFontColor());
}

// The reply is enabled only for status 'A' with useAwayMessage or status 'B' with
// useAwayMessageBusy. In every other case style and text keep their defaults.
ChatSession::AwayReply configuredAwayReply(char ownStatus)
{
    ChatSession::AwayReply reply;
    reply.enabled = (ownStatus == 'A' && Settings::useAwayMessage()) || (ownStatus == 'B' && Settings::useAwayMessageBusy());
    if (reply.enabled) {
        reply.style = ChatStyle::fromFont(Settings::awayMessageFont(), Settings::awayMessageFontColor());
        reply.text = Settings::awayMessage();
    }
    return reply;
}
}

// The typing timer exists from the start. The queue timer is created only when setTimeouts or
// startQueueTimer first needs it.
ChatSession::ChatSession(QObject *parent)
    : QObject(parent)
    , m_pChannel(new LineChannel(this))
    , m_pTypingTimer(new QTimer(this))
    , m_styleProvider(configuredStyle)
    , m_awayReplyProvider(configuredAwayReply)
    , m_emoticonsProvider(&Settings::useChatEmoticon)
{
    // The transfer signals carry records that queued connections and signal spies must know.
    qRegisterMetaType<SendFileInfo *>();
    m_pTypingTimer->setSingleShot(true);
    m_pTypingTimer->setInterval(DefaultTimeoutMs);
    connect(m_pTypingTimer, &QTimer::timeout, this, &ChatSession::slotTypeTimeOut);
    // Registers LOUT as the line the channel writes on closing, which is why the destructor's
    // close sends it after any QUIT.
    m_pChannel->setGoodbye(QStringLiteral("LOUT\r\n"));
    connect(m_pChannel, &LineChannel::connected, this, &ChatSession::slotConnected);
    connect(m_pChannel, &LineChannel::frameReceived, this, &ChatSession::onFrame);
    connect(m_pChannel, &LineChannel::closed, this, &ChatSession::onChannelClosed);
    // chopped(2) removes the trailing "\r\n" that every writeCommand caller puts on its arguments.
    connect(m_pChannel, &LineChannel::textWritten, this, [this](const QString &line) {
        Q_EMIT OutgoingMessage(QStringLiteral("[ Chat ] {") + line.chopped(2) + QLatin1Char('}'));
    });
}

ChatSession::~ChatSession()
{
    // What was written (QUIT, then LOUT) is handed to the system; nobody is told any more.
    m_pChannel->disconnect(this);
    // Detaching first means the channel's closing cannot call back into a session that is being
    // destroyed.
    m_pChannel->close(LineChannel::CloseMode::Now, true);
}

void ChatSession::setSwitchboard(const QString &host, quint16 port, const QString &key)
{
    m_host = host;
    m_port = port;
    m_key = key;
}

QString ChatSession::host() const
{
    return m_host;
}

quint16 ChatSession::port() const
{
    return m_port;
}

QString ChatSession::key() const
{
    return m_key;
}

void ChatSession::setOwnId(const QString &ownId)
{
    m_ownId = ownId;
}

QString ChatSession::ownId() const
{
    return m_ownId;
}

void ChatSession::setIdentity(const Identity &identity)
{
    m_identity = identity;
    m_hasIdentity = true;
}

// Until setIdentity has been called, the identity is read from the current account on every call.
// Afterwards the stored value wins, even if the account changes.
ChatSession::Identity ChatSession::identity() const
{
    if (m_hasIdentity) {
        return m_identity;
    }
    const CurrentAccount *account = CurrentAccount::instance();
    return {account->name, account->nick, account->cmn, account->status};
}

void ChatSession::setBuddyList(BuddyList *buddies)
{
    m_pBuddyList = buddies;
}

// Falls back to the current account's list whenever no list has been set.
BuddyList *ChatSession::buddyList() const
{
    if (m_pBuddyList) {
        return m_pBuddyList;
    }
    return CurrentAccount::instance()->buddyList;
}

void ChatSession::setFileOfferHandler(FileOfferHandler handler)
{
    m_fileOfferHandler = std::move(handler);
}

void ChatSession::setNickFitter(NickFitter fitter)
{
    m_nickFitter = std::move(fitter);
}

void ChatSession::setStyleProvider(StyleProvider provider)
{
    m_styleProvider = std::move(provider);
}

void ChatSession::setAwayReplyProvider(AwayReplyProvider provider)
{
    m_awayReplyProvider = std::move(provider);
}

void ChatSession::setEmoticonsProvider(std::function<bool()> provider)
{
    m_emoticonsProvider = std::move(provider);
}

// The queue timer is created and connected only on the first call; later calls only change the two
// intervals.
void ChatSession::setTimeouts(int queueMs, int typingMs)
{
    if (!m_pQueueTimer) {
        m_pQueueTimer = new QTimer(this);
        m_pQueueTimer->setSingleShot(true);
        connect(m_pQueueTimer, &QTimer::timeout, this, &ChatSession::slotMessageQueueFail);
    }
    m_pQueueTimer->setInterval(queueMs);
    m_pTypingTimer->setInterval(typingMs);
}

// ---- connection

bool ChatSession::connectToSwitchboard()
{
    // An active channel, whether connecting or open, is dropped first, which emits disconnectedSS.
    // Without a host, or with port 0, nothing is started and the result is false.
    if (m_pChannel->isActive()) {
        disconnectFromSwitchboard(false);
    }
    if (m_host.isEmpty() || m_port == 0) {
        return false;
    }
    if (ProxyNegotiator::isUsed()) {
        return connectThroughProxy();
    }
    return m_pChannel->connectToHost(m_host, m_port);
}

// Each negotiator is checked against m_pProxy in its handlers, so signals from a negotiator that a
// later attempt or stopProxy has replaced are ignored.
bool ChatSession::connectThroughProxy()
{
    // The channel watches the socket from the start; lines flow once the tunnel stands, and
    // errors and closing reach the session as on a direct connection.
    stopProxy();
    auto *socket = new QTcpSocket;
    m_pChannel->attach(socket, LineChannel::Start::Later);
    auto *proxy = new ProxyNegotiator(socket, this);
    m_pProxy = proxy;
    connect(proxy, &ProxyNegotiator::succeeded, this, [this, proxy] {
        if (m_pProxy != proxy) {
            return;
        }
        stopProxy();
        m_pChannel->start();
        // Once the tunnel stands, the channel starts reading and slotConnected sends ENTR, just as
        // after a direct connection.
        slotConnected();
    });
    connect(proxy, &ProxyNegotiator::failed, this, [this, proxy](int result) {
        if (m_pProxy != proxy) {
            return;
        }
        qCDebug(KZEMVIK_CHAT) << "switchboard proxy failed with" << result;
        stopProxy();
        disconnectFromSwitchboard(false);
    });
    // If negotiation cannot even start, the channel is aborted silently and the caller gets false
    // without disconnectedSS.
    if (!proxy->start(ProxyNegotiator::configured(), m_host, m_port)) {
        stopProxy();
        m_pChannel->close(LineChannel::CloseMode::Abort, true);
        return false;
    }
    return true;
}

void ChatSession::stopProxy()
{
    // m_pProxy is cleared before abort, so any signal the abort raises fails the handlers'
    // identity check. deleteLater is used because the negotiator may be the sender currently being
    // handled.
    if (ProxyNegotiator *proxy = m_pProxy.data()) {
        m_pProxy = nullptr;
        proxy->abort();
        proxy->disconnect(this);
        proxy->deleteLater(); // it may be the sender we are called from
    }
}

void ChatSession::disconnectFromSwitchboard(bool silent)
{
    stopProxy();
    // Our own close is silent on the channel, so it never runs the "connection dropped" path.
    m_pChannel->close(LineChannel::CloseMode::Now, true);
    // After our own disconnect nobody counts as present, so the next send queues and asks for a
    // new session.
    m_entered = false;
    markAllAbsent();
    if (!silent) {
        Q_EMIT disconnectedSS();
    }
}

bool ChatSession::isConnected() const
{
    return m_pChannel->isOpen();
}

bool ChatSession::isEntered() const
{
    return isConnected() && m_entered;
}

// ENTR carries the escaped own ID, nick, name and key, then "UTF8 P". An enabled away reply is
// written right after, without waiting for the switchboard's ENTR answer.
void ChatSession::slotConnected()
{
    const Identity me = identity();
    writeCommand(QStringLiteral("ENTR"),
                 CommandLine::escape(m_ownId) + QLatin1Char(' ') + CommandLine::escape(me.nick) + QLatin1Char(' ') + CommandLine::escape(me.name)
                     + QLatin1Char(' ') + CommandLine::escape(m_key) + QStringLiteral(" UTF8 P\r\n"));
    if (m_awayReplyProvider) {
        const AwayReply reply = m_awayReplyProvider(me.status);
        if (reply.enabled) {
            sendAwayReply(reply);
        }
    }
}

// A remote close keeps the connection state quiet, with no disconnectedSS. Any other reason, such
// as an error, goes through the full disconnect, which emits it.
void ChatSession::onChannelClosed(LineChannel::CloseReason reason)
{
    if (reason == LineChannel::CloseReason::RemoteClosed) {
        // The switchboard went away: nobody is in a session with us any more, so what is typed
        // next waits in the queue and the controller invites everyone into the next session.
        m_entered = false;
        markAllAbsent();
        return;
    }
    qCDebug(KZEMVIK_CHAT) << "switchboard connection lost:" << reason << m_pChannel->errorString();
    disconnectFromSwitchboard(false);
}

// participantsChanged is emitted only when at least one live participant newly became absent;
// deleted buddies are skipped.
void ChatSession::markAllAbsent()
{
    bool changed = false;
    for (const QPointer<Buddy> &buddy : qAsConst(m_participants)) {
        if (buddy && !m_absent.contains(buddy)) {
            m_absent.insert(buddy);
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT participantsChanged();
    }
}

bool ChatSession::writeCommand(const QString &command, const QString &arguments)
{
    // The transaction number is taken before the connection check, so every attempt, written or
    // not, uses one number, e.g. "MESG 7 MSG ...".
    const QString line = command + QLatin1Char(' ') + QString::number(m_tid++) + QLatin1Char(' ') + arguments;
    // Not connected: a session is requested (see askForSession) and false tells the caller to
    // queue or give up.
    if (!isConnected()) {
        askForSession();
        qCDebug(KZEMVIK_CHAT) << "[SS] Connection: WARNING - Attempting to write data to a disconnected socket." << command;
        return false;
    }
    // OutgoingMessage follows once the line has really been written.
    return m_pChannel->writeText(line);
}

// ---- reading

void ChatSession::onFrame(const LineFramer::Frame &frame)
{
    // A handler may spin a nested event loop (the file offer question): the channel holds
    // back what arrives meanwhile until the handler returns.
    Q_EMIT IncomingMessage(QStringLiteral("[ Chat ] {") + frame.line + QLatin1Char('}'));
    if (!frame.fields.isEmpty()) {
        dispatch(frame.fields);
    }
}

// Field 0 is the command, and unknown commands are ignored. The ENTR answer marks the session
// entered and emits putINVT so the controller can invite the others; the queues flush only if
// nobody is absent.
void ChatSession::dispatch(const QStringList &fields)
{
    const QString command = fields.first();
    if (command == QLatin1String("WHSP")) {
        handleWhsp(fields);
    } else if (command == QLatin1String("MESG")) {
        handleMesg(fields);
    } else if (command == QLatin1String("ENTR")) {
        m_entered = true;
        Q_EMIT putINVT(this);
        if (allPresent()) {
            flushQueues();
        }
    } else if (command == QLatin1String("QUIT")) {
        handleQuit(fields);
    } else if (command == QLatin1String("JOIN")) {
        handleJoin(fields);
    } else if (command == QLatin1String("USER")) {
        handleUser(fields);
    }
}

void ChatSession::handleWhsp(const QStringList &fields)
{
    // Fields are WHSP, transaction, sender, "FILE", body; anything shorter or not a FILE whisper
    // is ignored.
    if (fields.size() < 5 || fields.at(3) != QLatin1String("FILE")) {
        return;
    }
    const QStringList elements = fields.at(4).split(s_separator, Qt::SkipEmptyParts);
    const QString kind = elements.value(0);
    Buddy *sender = findParticipant(fields.at(2));
    if (kind == QLatin1String("REQUEST")) {
        handleFileOffer(fields, elements);
    } else if (kind == QLatin1String("NACK")) {
        if (sender) {
            appendHtml(m_renderer.offerCancelledNotice(peerOf(sender)));
        }
        // cancelReceive is emitted even for an unknown sender; only the notice needs a
        // participant.
        Q_EMIT cancelReceive(fields);
    } else if (kind == QLatin1String("CANCEL")) {
        if (sender) {
            appendHtml(m_renderer.offerCancelledNotice(peerOf(sender)));
            // For a known sender, the third element (index 2) names the transfer to cancel.
            // cancelReceiveAll is emitted in every case.
            Q_EMIT cancelFileTransfer(elements.value(2));
        }
        Q_EMIT cancelReceiveAll(fields);
    }
}

void ChatSession::handleFileOffer(const QStringList &fields, const QStringList &elements)
{
    const QString senderId = fields.at(2);
    // The window is asked to show itself before any question about the offer.
    Q_EMIT showRequested();
    if (Buddy *sender = findParticipant(senderId)) {
        appendHtml(m_renderer.fileOfferedNotice(peerOf(sender)));
    }
    // The count is the peer's claim; only the specifications that are really there are read.
    const int claimed = CommandLine::intField(elements, 1, 0);
    // For the body "REQUEST%093%09a|1|c", the elements are ["REQUEST","3","a|1|c"]. The claimed 3
    // is bounded by 3-2=1 specification, so count is 1; negative claims give 0.
    const int count = qBound(0, claimed, qMax(0, int(elements.size()) - 2));
    const QString body = fields.at(4);
    QString refusal = body;
    // Each refusal resends the whole original body with its first "REQUEST" turned into "NACK".
    refusal.replace(body.indexOf(QLatin1String("REQUEST")), int(qstrlen("REQUEST")), QStringLiteral("NACK"));
    // The handler may run a nested event loop in which the session is deleted. The guard lets the
    // loop stop without touching any member.
    const QPointer<ChatSession> guard(this);
    for (int i = 0; i < count; ++i) {
        const QStringList element = elements.at(i + 2).split(QLatin1Char('|'));
        if (element.size() < 3) {
            continue;
        }
        // A specification is name|size|cookie. "%20" in the name becomes a space before
        // TransferNames::safeFileName cleans it.
        const QString fileName = TransferNames::safeFileName(QString(element.at(0)).replace(QStringLiteral("%20"), QStringLiteral(" ")));
        bool ok = false;
        // A size that does not parse as unsigned 32-bit skips the file with neither a record nor a
        // refusal.
        const quint32 size = element.at(1).toUInt(&ok); // a transfer record holds 32 bits
        if (!ok) {
            continue;
        }
        // With no handler set, every file is refused.
        const bool accepted = m_fileOfferHandler && m_fileOfferHandler(senderId, fileName, size);
        if (!guard) {
            return;
        }
        if (accepted) {
            // An accepted file gets a receiving record owned by the session, tracked in
            // m_transfers and handed out through sendRECQNEW.
            auto *info = new SendFileInfo(m_ownId, senderId, fileName, size, this);
            info->cookie = element.at(2);
            info->sending = false;
            m_transfers.append(info);
            Q_EMIT sendRECQNEW(this, info);
        } else {
            writeCommand(QStringLiteral("WHSP"), senderId + QStringLiteral(" FILE ") + refusal + QStringLiteral("\r\n"));
        }
    }
}

void ChatSession::handleMesg(const QStringList &fields)
{
    // Fields are MESG, transaction, sender, kind, body.
    const QString kind = CommandLine::field(fields, 3);
    if (kind == QLatin1String("TYPING")) {
        Buddy *sender = findParticipant(CommandLine::field(fields, 2));
        // Only "TYPING 1" from a known participant shows the notice; other typing values are
        // ignored here.
        if (!sender || CommandLine::field(fields, 4) != QLatin1String("1")) {
            return;
        }
        // The info text is saved only when no typing notice is showing, so repeated notices never
        // save a typing notice as the text to restore.
        if (!m_typingShown) {
            m_savedInfoText = m_infoText;
        }
        const ChatPeer peer = peerOf(sender);
        m_infoText = ChatRenderer::typingNotice(peer, m_nickFitter ? m_nickFitter(peer.nick) : peer.nick);
        m_typingShown = true;
        m_pTypingTimer->start();
        Q_EMIT infoTextChanged(m_infoText);
        return;
    }
    const bool away = kind == QLatin1String("AWAYMSG");
    if (!away && kind != QLatin1String("MSG")) {
        return;
    }
    if (fields.size() < 5) {
        return;
    }
    if (Buddy *sender = findParticipant(fields.at(2))) {
        // The emoticon setting is read for each message; with no provider, emoticons are on.
        m_renderer.setEmoticonsEnabled(!m_emoticonsProvider || m_emoticonsProvider());
        const ChatRenderer::Message message = m_renderer.incomingMessage(peerOf(sender), fields.at(4), away);
        appendHtml(message.html);
        // m_content lets closeConversation and ChatLog treat the session as worth closing and
        // saving.
        m_plainText += message.plain;
        m_content = true;
        Q_EMIT chatMessage(fields, away);
    } else {
        qCDebug(KZEMVIK_CHAT) << "pBuddy is 0 [" << fields.at(2) << "]";
    }
    // The reception time replaces the info text even when the sender is unknown. This ends any
    // typing notice, and the saved text is not restored.
    m_infoText = ChatText::receptionTime(QDateTime::currentDateTime());
    m_typingShown = false;
    m_pTypingTimer->stop();
    Q_EMIT infoTextChanged(m_infoText);
}

void ChatSession::handleQuit(const QStringList &fields)
{
    Buddy *buddy = findParticipant(CommandLine::field(fields, 2));
    if (!buddy) {
        return;
    }
    // The sender is always marked absent. Only a bare three-field QUIT in a session of two or more
    // removes them; otherwise they stay listed as absent, so the next message asks for a session.
    m_absent.insert(buddy);
    if (fields.size() != 3 || m_participants.size() < 2) {
        Q_EMIT participantsChanged();
        return;
    }
    appendHtml(m_renderer.quitNotice(peerOf(buddy)));
    m_participants.removeAll(QPointer<Buddy>(buddy));
    m_absent.remove(buddy);
    // Only buddies the session created itself, the non-buddy placeholders, are deleted; entries
    // from the buddy list are left to their owner.
    if (buddy->parent() == this) {
        buddy->deleteLater();
    }
    Q_EMIT participantsChanged();
}

void ChatSession::handleJoin(const QStringList &fields)
{
    const QString loginId = CommandLine::field(fields, 2);
    if (loginId.isEmpty()) {
        return;
    }
    // The join notice appears only when the conversation already has more than one participant,
    // with field 4 as the name and field 3 as the nick.
    if (m_participants.size() > 1) {
        // "%00" stands for an empty name; the other escapes are decoded by the renderer.
        const auto shown = [&fields](int i) {
            const QString field = CommandLine::field(fields, i);
            return field == QLatin1String("%00") ? QString() : field;
        };
        appendHtml(m_renderer.joinNotice(shown(4), shown(3)));
    }
    if (Buddy *buddy = findParticipant(loginId)) {
        m_absent.remove(buddy);
        Q_EMIT participantsChanged();
    } else {
        addParticipant(loginId, false);
    }
    if (allPresent()) {
        flushQueues();
    }
}

// A known participant in field 2 becomes present again. Otherwise the login ID in field 4 is added
// as a present participant, and an empty one is ignored.
void ChatSession::handleUser(const QStringList &fields)
{
    if (Buddy *buddy = findParticipant(CommandLine::field(fields, 2))) {
        m_absent.remove(buddy);
        Q_EMIT participantsChanged();
    } else {
        const QString loginId = CommandLine::field(fields, 4);
        if (loginId.isEmpty()) {
            return;
        }
        addParticipant(loginId, false);
    }
    if (allPresent()) {
        flushQueues();
    }
}

// ---- participants

Buddy *ChatSession::findParticipant(const QString &loginId) const
{
    // An empty ID returns null, so a missing field never matches a participant.
    if (loginId.isEmpty()) {
        return nullptr;
    }
    for (const QPointer<Buddy> &buddy : m_participants) {
        if (buddy && buddy->loginId == loginId) {
            return buddy;
        }
    }
    return nullptr;
}

QList<Buddy *> ChatSession::participants() const
{
    QList<Buddy *> out;
    for (const QPointer<Buddy> &buddy : m_participants) {
        if (buddy) {
            out.append(buddy);
        }
    }
    return out;
}

// Deleted buddies do not count; with no participants at all the result is true.
bool ChatSession::allPresent() const
{
    for (const QPointer<Buddy> &buddy : m_participants) {
        if (buddy && m_absent.contains(buddy)) {
            return false;
        }
    }
    return true;
}

bool ChatSession::isAbsent(const Buddy *buddy) const
{
    return buddy && m_absent.contains(buddy);
}

// Emits nothing; callers send participantsChanged themselves.
void ChatSession::setAbsent(const Buddy *buddy, bool absent)
{
    if (absent) {
        m_absent.insert(buddy);
    } else {
        m_absent.remove(buddy);
    }
}

bool ChatSession::isNonBuddyConversation() const
{
    return m_nonBuddy;
}

// A known participant only has its absence updated, and a buddy-list entry is added as it is. Any
// other ID gets a placeholder owned by the session with status "X", which peerOf reads as off the
// buddy list, and flags the conversation as non-buddy. Both signals are emitted in all three
// cases.
Buddy *ChatSession::addParticipant(const QString &loginId, bool absent)
{
    Buddy *buddy = findParticipant(loginId);
    if (buddy) {
        setAbsent(buddy, absent);
    } else if (BuddyList *list = buddyList(); list && (buddy = list->findByLoginId(loginId))) {
        setAbsent(buddy, absent);
        m_participants.append(buddy);
    } else {
        buddy = new Buddy(this);
        buddy->status = QStringLiteral("X");
        buddy->setItemId(QStringLiteral("9999"));
        buddy->loginId = loginId;
        buddy->handle = QStringLiteral("9999999999");
        setAbsent(buddy, absent);
        qCDebug(KZEMVIK_CHAT) << "비버디 대화 ID : [" << loginId << "]";
        m_participants.append(buddy);
        m_nonBuddy = true;
        Q_EMIT nonBuddyParticipant(loginId);
    }
    Q_EMIT participantsChanged();
    Q_EMIT BuddyAdded(buddy);
    return buddy;
}

ChatPeer ChatSession::peerOf(const Buddy *buddy) const
{
    // onBuddyList is derived only from the status: "X" means off the list.
    return {buddy->loginId, buddy->name, buddy->nick, buddy->status != QLatin1String("X")};
}

// ---- sending

void ChatSession::sendMessage(const QString &text)
{
    // The typing flag is reset even for empty text, so the next keystroke announces typing again.
    m_typingSent = false;
    if (text.isEmpty()) {
        return;
    }
    // A message is sent at once only when everyone is present, the session is entered and the
    // write succeeds; anything else queues it.
    if (allPresent() && isEntered() && sendNow(text)) {
        return;
    }
    // Nobody must lose a message: it waits for the session, and the queue timer ends the wait.
    m_pendingMessages.append(text);
    if (!isConnected()) {
        qCDebug(KZEMVIK_CHAT) << "XXX>> Socket is Not Connected!!! [" << m_host << "] [" << m_port << "]";
    }
    startQueueTimer();
    // With someone absent, a new session is always requested; otherwise only when the channel is
    // not already connecting.
    if (!allPresent()) {
        Q_EMIT newConnectSS(this);
    } else {
        askForSession();
    }
}

void ChatSession::askForSession()
{
    // While a connection is being made the session is already on its way.
    if (!m_pChannel->isActive()) {
        Q_EMIT newConnectSS(this);
    }
}

bool ChatSession::sendNow(const QString &text)
{
    // With no provider, the default ChatStyle is used.
    const ChatStyle style = m_styleProvider ? m_styleProvider() : ChatStyle();
    if (!writeCommand(QStringLiteral("MESG"), QStringLiteral("MSG ") + ChatText::encodeBody(style, text) + QStringLiteral("\r\n"))) {
        return false;
    }
    const Identity me = identity();
    m_renderer.setEmoticonsEnabled(!m_emoticonsProvider || m_emoticonsProvider());
    const ChatRenderer::Message echo = m_renderer.ownMessage(me.name, me.nick, style, text);
    appendHtml(echo.html);
    m_plainText += echo.plain;
    m_content = true;
    return true;
}

void ChatSession::sendAwayReply(const AwayReply &reply)
{
    const ChatStyle &style = reply.style;
    const QString &text = reply.text;
    // An away reply is never queued; if the write fails, it is not sent.
    if (!writeCommand(QStringLiteral("MESG"), QStringLiteral("AWAYMSG ") + ChatText::encodeBody(style, text) + QStringLiteral("\r\n"))) {
        qCDebug(KZEMVIK_CHAT) << "XXX>> Socket is Not Connected!!! [" << m_host << "] [" << m_port << "]";
        return;
    }
    const Identity me = identity();
    // The emoticon flag is not refreshed here, so the echo uses whatever the last message set.
    const ChatRenderer::Message echo = m_renderer.ownMessage(me.name, me.nick, style, text);
    appendHtml(echo.html);
    m_plainText += echo.plain;
    m_content = true;
}

void ChatSession::sendTyping()
{
    // TYPING is written once per message; sendMessage clears the flag.
    if (m_typingSent) {
        return;
    }
    m_typingSent = true;
    writeCommand(QStringLiteral("MESG"), QStringLiteral("TYPING 1\r\n"));
}

void ChatSession::startQueueTimer()
{
    // Creates the queue timer with the default 5000 ms and keeps the current typing interval.
    if (!m_pQueueTimer) {
        setTimeouts(DefaultTimeoutMs, m_pTypingTimer->interval());
    }
    m_pQueueTimer->start();
}

// The queue timer stops first. When not connected, both queues are kept unchanged.
void ChatSession::flushQueues()
{
    if (m_pQueueTimer) {
        m_pQueueTimer->stop();
    }
    if (!isConnected()) {
        return;
    }
    // The queue is taken out before sending, and on failure the unsent messages go back in front
    // of anything queued meanwhile: with [a,b,c], if b fails the queue becomes [b,c] followed by
    // the newer entries.
    QStringList messages = std::exchange(m_pendingMessages, {});
    while (!messages.isEmpty()) {
        if (!sendNow(messages.first())) {
            // The connection broke while flushing: the rest waits for the next session.
            m_pendingMessages = messages + m_pendingMessages;
            startQueueTimer();
            return;
        }
        messages.removeFirst();
    }
    // Files are offered only after every queued message has gone out.
    const QStringList files = std::exchange(m_pendingFiles, {});
    if (!files.isEmpty()) {
        offerNow(files);
    }
}

// Missing participants are named by name, or by login ID when the name is empty. If the session is
// entered, the queues go to whoever is present; otherwise both queues are emptied and reported.
void ChatSession::slotMessageQueueFail()
{
    QStringList missing;
    for (const QPointer<Buddy> &buddy : qAsConst(m_participants)) {
        if (buddy && m_absent.contains(buddy)) {
            missing.append(buddy->name.isEmpty() ? buddy->loginId : buddy->name);
        }
    }
    if (isEntered()) {
        // Whoever is in the session gets what was queued; the window names the others.
        if (!missing.isEmpty()) {
            Q_EMIT participantsUnavailable(missing);
        }
        flushQueues();
        return;
    }
    // No session came up: stop waiting and say what did not go out.
    const QStringList messages = std::exchange(m_pendingMessages, {});
    const QStringList files = std::exchange(m_pendingFiles, {});
    if (!missing.isEmpty()) {
        Q_EMIT participantsUnavailable(missing);
    }
    if (!messages.isEmpty()) {
        Q_EMIT messagesFailed(messages);
    }
    if (!files.isEmpty()) {
        Q_EMIT filesFailed(files);
    }
}

void ChatSession::offerFiles(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return;
    }
    if (allPresent() && isEntered()) {
        offerNow(paths);
        return;
    }
    if (!isConnected()) {
        qCDebug(KZEMVIK_CHAT) << "XXX>> Socket is Not Connected!!! [" << m_host << "] [" << m_port << "]";
    }
    // The pending list is replaced by the new paths, not appended to.
    m_pendingFiles = paths;
    startQueueTimer();
    if (!allPresent()) {
        Q_EMIT newConnectSS(this);
    } else {
        askForSession();
    }
}

// Each side is a random 0..999 plus k around the own cmn: with k=2 and draws 17 and 940, the
// cookie is "19:<cmn>:942".
QString ChatSession::newCookie(int k) const
{
    QRandomGenerator &generator = cookieGenerator();
    const int a = int(generator.bounded(1000)) + k;
    const int b = int(generator.bounded(1000)) + k;
    return QString::number(a) + QLatin1Char(':') + identity().cmn + QLatin1Char(':') + QString::number(b);
}

void ChatSession::offerNow(const QStringList &paths)
{
    QStringList tooLarge;
    // k starts at 2 and grows by one for each file, too-large ones included.
    int k = 2;
    for (const QString &path : paths) {
        const QString cookie = newCookie(k++);
        const qint64 size = QFileInfo(path).size();
        // Files above 4294967295 bytes cannot fit the 32-bit record and are reported through
        // filesFailed.
        if (size > qint64(std::numeric_limits<quint32>::max())) {
            tooLarge.append(path);
            continue;
        }
        QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // '|' separates name, size and cookie on the wire, so it cannot stay in a name.
        name.replace(QLatin1Char('|'), QLatin1Char('_'));
        name = ChatText::wireText(name);
        // Each participant gets its own WHSP with the same cookie, and each successful write its
        // own sending record. A failed write is skipped; writeCommand has already asked for a
        // session.
        for (Buddy *buddy : participants()) {
            if (!writeCommand(QStringLiteral("WHSP"),
                              buddy->loginId + QStringLiteral(" FILE REQUEST%091%09") + name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|')
                                  + cookie + QStringLiteral("\r\n"))) {
                continue;
            }
            auto *info = new SendFileInfo(m_ownId, buddy->loginId, path, quint32(size), this);
            info->cookie = cookie;
            info->sending = true;
            appendHtml(m_renderer.ownFileOfferNotice(peerOf(buddy)));
            m_transfers.append(info);
            Q_EMIT sendFile(info);
        }
    }
    if (!tooLarge.isEmpty()) {
        Q_EMIT filesFailed(tooLarge);
    }
}

void ChatSession::sendFileCancel(const QString &fileSpec, const QString &recipient)
{
    for (Buddy *buddy : participants()) {
        // An empty recipient sends the cancel to everyone; otherwise the IDs are compared
        // case-insensitively.
        if (!recipient.isEmpty() && buddy->loginId.compare(recipient, Qt::CaseInsensitive) != 0) {
            continue;
        }
        writeCommand(QStringLiteral("WHSP"), buddy->loginId + QStringLiteral(" FILE CANCEL%091%09") + fileSpec + QStringLiteral("\r\n"));
    }
}

void ChatSession::closeConversation()
{
    // A conversation with no content writes nothing on close.
    if (!m_content) {
        return;
    }
    writeCommand(QStringLiteral("MESG"), m_ownId + QStringLiteral(" TYPING 2\r\n"));
    writeCommand(QStringLiteral("QUIT"), m_ownId + QStringLiteral("\r\n"));
}

void ChatSession::slotTypeTimeOut()
{
    // The saved text comes back only while the typing notice still shows; an arriving message has
    // already replaced it.
    if (m_typingShown) {
        m_typingShown = false;
        m_infoText = m_savedInfoText;
        Q_EMIT infoTextChanged(m_infoText);
    }
}

void ChatSession::appendHtml(const QString &html)
{
    Q_EMIT htmlAppended(html);
}

// ---- accessors

bool ChatSession::hasContent() const
{
    return m_content;
}

QString ChatSession::plainText() const
{
    return m_plainText;
}

QString ChatSession::infoText() const
{
    return m_infoText;
}

QStringList ChatSession::pendingMessages() const
{
    return m_pendingMessages;
}

QStringList ChatSession::pendingFiles() const
{
    return m_pendingFiles;
}

QList<SendFileInfo *> ChatSession::transfers() const
{
    QList<SendFileInfo *> out;
    // Records already deleted are left out.
    for (const QPointer<SendFileInfo> &info : m_transfers) {
        if (info) {
            out.append(info);
        }
    }
    return out;
}

ChatRenderer &ChatSession::renderer()
{
    return m_renderer;
}

// Collects addresses written in angle brackets, as in "Name <id@host>" giving "id@host". The part
// before '@' cannot itself hold '@', and results keep the order of first appearance without
// duplicates.
QStringList ChatSession::idsFromPickedText(const QString &text)
{
    static const QRegularExpression bracketed(QStringLiteral("<([^<>@\\s]+@[^<>\\s]+)>"));
    QStringList ids;
    auto it = bracketed.globalMatch(text);
    while (it.hasNext()) {
        const QString id = it.next().captured(1);
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}
