// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "bot.h"
#include "buddy.h"
#include "chatsession.h"
#include "chattext.h"
#include "commandline.h"
#include "linechannel.h"
#include "memopostbox.h"
#include "mimemessage.h"
#include "sendfileinfo.h"
#include "server_debug.h"
#include "sessionserver.h"
#include "transfermanager.h"
#include "transfernames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace
{
//! What a scripted buddy says; some answers carry an emoticon code.
const char *const s_replies[] = {
    "안녕하세요! 반가워요.",
    "네, 그렇게 해요.",
    "ㅎㅎ 재밌네요 /방긋/",
    "잠시만요, 금방 올게요.",
    "좋아요! /짱/",
    "음... 생각해 볼게요.",
    "오늘 날씨 정말 좋네요 /해/",
    "저도 그렇게 생각해요.",
};

//! What a scripted buddy answers to a memo.
const char *const s_memoReplies[] = {
    "쪽지 잘 받았어요! 고마워요.",
    "쪽지 봤어요. 이따가 대화창에서 얘기해요 /방긋/",
    "네, 알겠어요. 나중에 또 연락해요.",
};
}

// The server hands the bot bytes through deliver, its own line channel frames them, and onFrame
// defers each frame to handleLine or handleClientMessage; status changes, chats and file transfers
// are driven from the timers and child objects made here.
Bot::Bot(const StoredAccount &account, SessionServer *server, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_pServer(server)
    , m_pStatusTimer(new QTimer(this))
    , m_pChannel(new LineChannel(this))
    , m_pTransfers(new TransferManager(this))
{
    // Only CTOC is registered as a payload command, so only its frames carry the counted bytes
    // that follow the line.
    m_pChannel->setPayloadCommands({QStringLiteral("CTOC")});
    connect(m_pChannel, &LineChannel::frameReceived, this, &Bot::onFrame);
    // A closed channel is only logged; the bot's sign-in state is left as it is.
    connect(m_pChannel, &LineChannel::closed, this, [this] {
        qCWarning(KZEMVIK_SERVER) << "bot" << m_account.loginId << "dropped what the server sent:" << m_pChannel->errorString();
    });
    // Single-shot on purpose: when the bot is signed in, changeStatus re-arms the timer with a
    // fresh random delay.
    m_pStatusTimer->setSingleShot(true);
    connect(m_pStatusTimer, &QTimer::timeout, this, &Bot::changeStatus);

    // Files travel straight between the member's client and the service; the bot never connects
    // anywhere but to this machine.
    TransferManager::Signalling signalling;
    // These lambdas read the account and server when the transfer manager calls them, not when
    // they are set up.
    signalling.ownId = [this] {
        return m_account.loginId;
    };
    signalling.cmn = [this] {
        return QString::number(m_account.cmn);
    };
    signalling.localAddress = [this] {
        return m_pServer ? m_pServer->address().toString() : QString();
    };
    // File-transfer signalling goes out as a client message, so it passes the same sign-in and
    // block checks as any other.
    signalling.sendPayload = [this](const QString &peerId, const QString &payload) {
        return sendClientMessage(peerId, payload.toUtf8());
    };
    m_pTransfers->setSignalling(signalling);
    // With no server address the listener falls back to loopback, which the address filter below
    // also accepts.
    m_pTransfers->setListenAddress(server->address().isNull() ? QHostAddress(QHostAddress::LocalHost) : server->address());
    m_pTransfers->setListenPort(0);
    m_pTransfers->setDirectConnections(true);
    m_pTransfers->setAddressFilter([this](const QHostAddress &address) {
        return address.isLoopback() || (m_pServer && address == m_pServer->address());
    });
    // Evaluated at each use, so a later setFileDirectory changes where received files go.
    m_pTransfers->setDownloadDirectory([this] {
        return QDir(m_fileDirectory).filePath(QStringLiteral("received"));
    });
    connect(m_pTransfers, &TransferManager::transferEnded, this, &Bot::transferEnded);
    // kill leaves m_stopped false and m_signedIn false, so once the client that took the account
    // signs out, the bot resumes after ResumeDelayMs. The conditions are checked again at that
    // time, since the account may be online again or the bot stopped in the meantime; IDs are
    // compared without case.
    connect(server, &SessionServer::signedOut, this, [this](const QString &userId) {
        if (!m_stopped && !m_signedIn && userId.compare(m_account.loginId, Qt::CaseInsensitive) == 0) {
            QTimer::singleShot(ResumeDelayMs, this, [this] {
                if (!m_stopped && !m_signedIn && m_pServer && !m_pServer->isOnline(m_account.cmn)) {
                    start();
                }
            });
        }
    });
}

Bot::~Bot()
{
    stop();
}

void Bot::setMemoReplyDelay(int milliseconds)
{
    // Negative delays are clamped to zero.
    m_memoReplyDelayMs = qMax(0, milliseconds);
}

bool Bot::receivesInstantly() const
{
    return true;
}

void Bot::setChatDelays(int typingMs, int replyMs)
{
    m_typingDelayMs = qMax(0, typingMs);
    m_replyDelayMs = qMax(0, replyMs);
}

int Bot::chatCount() const
{
    // m_chats keeps guarded pointers, so a deleted chat leaves a null entry until joinChat prunes
    // it; only live chats are counted.
    int count = 0;
    for (const QPointer<ChatSession> &chat : m_chats) {
        count += chat ? 1 : 0;
    }
    return count;
}

void Bot::setFileDirectory(const QString &directory)
{
    m_fileDirectory = directory;
}

QString Bot::fileDirectory() const
{
    return m_fileDirectory;
}

TransferManager *Bot::transfers() const
{
    return m_pTransfers;
}

QString Bot::loginId() const
{
    return m_account.loginId;
}

bool Bot::isSignedIn() const
{
    return m_signedIn;
}

void Bot::start()
{
    // Does nothing while already signed in or without a server; otherwise clears m_stopped so the
    // signed-out handler may resume the account later.
    if (m_signedIn || !m_pServer) {
        return;
    }
    m_stopped = false;
    m_pServer->signIn(this, m_account);
    m_signedIn = true;
    m_pServer->setStatus(m_account.cmn, QStringLiteral("O"));
    m_pServer->memoPostbox()->listSent(m_account.cmn);
    scheduleStatusChange();
    // Requests that came while nobody was signed in for us.
    const QList<StoredEntry> entries = m_pServer->store()->entries(m_account.cmn);
    // Entries with rl set and neither fl nor bl are accepted after the request reply delay, the
    // same test acceptRequest repeats when it runs.
    for (const StoredEntry &e : entries) {
        if (e.rl && !e.fl && !e.bl) {
            acceptRequestLater(e.loginId);
        }
    }
    sendAwayMemo();
}

void Bot::stop()
{
    // m_stopped is set before signOut so that any signed-out notification it causes schedules no
    // resume.
    m_stopped = true;
    m_pStatusTimer->stop();
    if (m_signedIn && m_pServer) {
        m_signedIn = false;
        m_pServer->signOut(this);
    }
    m_signedIn = false;
}

void Bot::kill()
{
    // A real client signed in with this account; it has the account now.
    m_signedIn = false;
    // Unlike stop, kill neither signs out nor sets m_stopped, so the signed-out handler resumes
    // the bot once that client leaves; input still buffered in the channel is dropped.
    m_pStatusTimer->stop();
    m_pChannel->discardInput();
}

void Bot::scheduleStatusChange()
{
    // bounded's upper end is exclusive, so the + 1 makes MaxStatusIntervalMs itself reachable.
    m_pStatusTimer->start(int(QRandomGenerator::global()->bounded(MinStatusIntervalMs, MaxStatusIntervalMs + 1)));
}

void Bot::changeStatus()
{
    if (!m_signedIn || !m_pServer) {
        return;
    }
    // Mostly online, sometimes away or busy for a while.
    static const char *const s_letters[] = {"O", "O", "O", "A", "B", "P", "M"};
    const QString current = m_pServer->status(m_account.cmn);
    QString next = current;
    // Redraws until the letter differs: from O, each of A, B, P and M follows with equal chance,
    // while from A the three O entries give O a one-in-two chance.
    while (next == current) {
        next = QLatin1String(s_letters[QRandomGenerator::global()->bounded(int(std::size(s_letters)))]);
    }
    m_pServer->setStatus(m_account.cmn, next);
    scheduleStatusChange();
}

void Bot::deliver(const QByteArray &bytes)
{
    m_pChannel->feed(bytes);
}

void Bot::onFrame(const LineFramer::Frame &frame)
{
    // Bytes arrive while the server is in the middle of another member's command: answer later.
    if (frame.hasPayload && CommandLine::field(frame.fields, 0) == QLatin1String("CTOC")) {
        const QString sender = CommandLine::field(frame.fields, 2);
        // The deferred call keeps its own copies of the sender and payload, since the frame is
        // only a reference for this call.
        const QByteArray payload = frame.payload;
        QTimer::singleShot(0, this, [this, sender, payload] {
            handleClientMessage(sender, payload);
        });
    } else {
        const QStringList fields = frame.fields;
        QTimer::singleShot(0, this, [this, fields] {
            handleLine(fields);
        });
    }
}

void Bot::handleClientMessage(const QString &senderId, const QByteArray &payload)
{
    qCDebug(KZEMVIK_SERVER) << "bot" << m_account.loginId << "got a message from" << senderId << "kind" << payload.left(4);
    // Dispatch by the payload's leading word: INVT goes to joinChat, IMSG must be followed
    // directly by CRLF, and REQC passes its second word and the rest to the transfer manager;
    // anything else is dropped.
    if (payload.startsWith("INVT ")) {
        joinChat(senderId, CommandLine::split(QString::fromUtf8(payload)));
    } else if (payload.startsWith("IMSG\r\n")) {
        answerMemo(senderId, payload);
    } else if (payload.startsWith("REQC ")) {
        const QStringList words = CommandLine::split(QString::fromUtf8(payload).trimmed());
        if (words.size() >= 2) {
            m_pTransfers->handleRequest(FileRequest{senderId, words.at(1), words.mid(2)});
        }
    }
}

void Bot::answerMemo(const QString &senderId, const QByteArray &payload)
{
    // The memo's text is not read; a random canned reply answers any memo.
    Q_UNUSED(payload)
    if (!m_pServer) {
        return;
    }
    // Two bots would write to each other for ever.
    const StoredAccount sender = m_pServer->store()->account(senderId);
    if (!sender.isValid() || sender.bot) {
        return;
    }
    const QString text = QString::fromUtf8(s_memoReplies[QRandomGenerator::global()->bounded(int(std::size(s_memoReplies)))]);
    // m_signedIn is checked again when the timer fires, since the bot may have been stopped or
    // killed during the delay.
    QTimer::singleShot(m_memoReplyDelayMs, this, [this, senderId, text] {
        if (m_signedIn) {
            sendMemo(senderId, text);
        }
    });
}

bool Bot::sendMemo(const QString &recipientId, const QString &text)
{
    if (!m_pServer) {
        return false;
    }
    const QByteArray payload = MimeMessage::buildMemo(m_account.loginId, recipientId, text, QDateTime::currentDateTime(), QUuid::createUuid()).toUtf8();
    // The first line of the built text is dropped, and only what follows the first CRLF is posted
    // as the memo.
    const QByteArray memo = payload.mid(payload.indexOf("\r\n") + 2);
    const MemoPostbox::Outcome outcome = m_pServer->memoPostbox()->post(m_account, {recipientId}, memo);
    return outcome.isComplete();
}

void Bot::sendAwayMemo()
{
    // start checks m_pServer before calling this.
    ServiceStore *store = m_pServer->store();
    const QString to = store->profileValue(m_account.cmn, QStringLiteral("away_memo_to"));
    const QString text = store->profileValue(m_account.cmn, QStringLiteral("away_memo_text"));
    const StoredAccount recipient = store->account(to);
    // Nothing is sent to an unknown recipient, with empty text, or while the recipient is online.
    if (!recipient.isValid() || text.isEmpty() || m_pServer->isOnline(recipient.cmn)) {
        return;
    }
    // Once per data directory: the memo waits in the recipient's box from now on.
    if (sendMemo(recipient.loginId, text)) {
        // The recipient is cleared only after a complete post, so a failed post is tried again at
        // the next start.
        store->setProfileValue(m_account.cmn, QStringLiteral("away_memo_to"), QString());
    }
}

void Bot::joinChat(const QString &inviterId, const QStringList &fields)
{
    // INVT inviter host port key
    if (fields.size() < 5 || !m_signedIn || !m_pServer) {
        return;
    }
    // Null entries of deleted chats are pruned first so they do not count toward MaxChats.
    m_chats.removeAll(QPointer<ChatSession>());
    if (m_chats.size() >= MaxChats) {
        return;
    }
    // Only our own switchboard: an invitation must not make the service connect anywhere else.
    const QHostAddress host(fields.at(2));
    // A missing port reads as 0 and is rejected along with out-of-range ones; a host name rather
    // than an address parses to a null QHostAddress and is rejected too.
    const int port = CommandLine::intField(fields, 3, 0);
    if (host.isNull() || !(host.isLoopback() || host == m_pServer->address()) || port <= 0 || port > 65535) {
        qCDebug(KZEMVIK_SERVER) << "bot" << m_account.loginId << "ignores an invitation to" << fields.at(2);
        return;
    }
    auto *chat = new ChatSession(this);
    ChatSession::Identity me;
    me.name = m_account.name;
    me.nick = m_account.nick.isEmpty() ? m_account.name : m_account.nick;
    me.cmn = QString::number(m_account.cmn);
    chat->setIdentity(me);
    chat->setOwnId(m_account.loginId);
    chat->setSwitchboard(fields.at(2), quint16(port), fields.at(4));
    chat->setStyleProvider([] {
        ChatStyle style;
        style.family = QStringLiteral("굴림");
        style.color = QColor(0, 0, 160);
        return style;
    });
    // The away reply is on only while the bot's status is A or B.
    chat->setAwayReplyProvider([this](char) {
        ChatSession::AwayReply reply;
        const QString status = m_pServer ? m_pServer->status(m_account.cmn) : QString();
        reply.enabled = status == QLatin1String("A") || status == QLatin1String("B");
        reply.style.family = QStringLiteral("굴림");
        reply.text = QStringLiteral("지금은 자리에 없어요. 돌아오면 답할게요.");
        return reply;
    });
    chat->setEmoticonsProvider([] {
        return false;
    });
    // An offer is accepted only with a file directory set and a size of at most
    // MaxReceivedFileBytes.
    chat->setFileOfferHandler([this](const QString &, const QString &, qint64 size) {
        return !m_fileDirectory.isEmpty() && size <= MaxReceivedFileBytes;
    });
    m_pTransfers->watchChat(chat);
    connect(chat, &ChatSession::chatMessage, this, [this, chat](const QStringList &line, bool away) {
        // Scripted buddies answer people only: two of them in one chat would talk for ever.
        if (!away && !isBot(CommandLine::field(line, 2))) {
            // Field 2 of the line is the speaker's ID and field 4 the encoded body.
            answer(chat, ChatText::decodeBody(CommandLine::field(line, 4)).text);
        }
    });
    connect(chat, &ChatSession::participantsChanged, this, [this, chat] {
        // Once somebody was here and now nobody is, the conversation is over.
        const QList<Buddy *> people = chat->participants();
        const bool anybody = std::any_of(people.cbegin(), people.cend(), [chat](const Buddy *buddy) {
            return !chat->isAbsent(buddy);
        });
        if (anybody) {
            // The property records that someone was present, so an empty chat is ended only after
            // that has happened.
            chat->setProperty("kzemvikBotTalking", true);
        } else if (chat->property("kzemvikBotTalking").toBool()) {
            // endChat runs after this signal handler returns, not inside the chat's own signal.
            QTimer::singleShot(0, this, [this, chat] {
                endChat(chat);
            });
        }
    });
    chat->addParticipant(inviterId, true);
    m_chats.append(chat);
    // A failed connection ends the chat at once, which removes it from m_chats again.
    if (!chat->connectToSwitchboard()) {
        endChat(chat);
    }
}

bool Bot::isBot(const QString &loginId) const
{
    return m_pServer && m_pServer->store()->account(loginId).bot;
}

void Bot::answer(ChatSession *chat, const QString &text)
{
    Q_UNUSED(text)
    const QPointer<ChatSession> target(chat);
    QTimer::singleShot(m_typingDelayMs, chat, [this, target] {
        if (!target) {
            return;
        }
        target->sendTyping();
        QTimer::singleShot(m_replyDelayMs, target, [target] {
            if (target) {
                target->sendMessage(QString::fromUtf8(s_replies[QRandomGenerator::global()->bounded(int(std::size(s_replies)))]));
            }
        });
    });
}

void Bot::endChat(ChatSession *chat)
{
    // Only chats still listed are ended, so a second call for the same chat does nothing.
    if (!m_chats.contains(chat)) {
        return;
    }
    m_chats.removeAll(chat);
    chat->closeConversation();
    chat->disconnectFromSwitchboard(true);
    chat->deleteLater();
}

bool Bot::sendClientMessage(const QString &recipientId, const QByteArray &payload)
{
    if (!m_signedIn || !m_pServer) {
        return false;
    }
    const StoredAccount recipient = m_pServer->store()->account(recipientId);
    // The entry is the recipient's own entry for the bot; if it has bl set, nothing is delivered.
    if (!recipient.isValid() || m_pServer->store()->entry(recipient.cmn, m_account.cmn).bl) {
        return false;
    }
    // The line carries the payload's byte count: a 6-byte payload gives "CTOC 0 <bot ID> 6" and
    // CRLF, followed directly by the payload.
    const QByteArray line = QStringLiteral("CTOC 0 %1 %2\r\n").arg(m_account.loginId).arg(payload.size()).toUtf8();
    return m_pServer->deliver(recipient.cmn, line + payload);
}

void Bot::setRequestReplyDelay(int milliseconds)
{
    m_requestReplyDelayMs = qMax(0, milliseconds);
}

void Bot::transferEnded(SendFileInfo *info)
{
    // Only files received to completion get a note; sent files and transfers in any other state
    // are ignored.
    if (info->sending || info->state != SendFileInfo::State::Finished) {
        return;
    }
    ChatSession *chat = info->chat;
    if (!chat || !m_chats.contains(chat)) {
        return; // the conversation is over: nobody to offer the note to
    }
    QFile received(info->localPath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The whole received file is hashed from disk; if it cannot be read, no note is written.
    if (!received.open(QIODevice::ReadOnly) || !hash.addData(&received)) {
        return;
    }
    const QString sent = QDir(m_fileDirectory).filePath(QStringLiteral("sent"));
    if (!QDir().mkpath(sent)) {
        return;
    }
    // The note's name comes from the received file's name, made safe and then made unique among
    // the files already in the sent directory.
    const QString name = TransferNames::safeFileName(info->fileName() + QStringLiteral(" 받았어요.txt"));
    QSaveFile note(QDir(sent).filePath(TransferNames::freeFileName(sent, name)));
    const QString text = QStringLiteral("%1: 파일을 잘 받았어요.\n파일: %2\n크기: %3 바이트\nSHA-256: %4\n")
                             .arg(m_account.name, info->fileName())
                             .arg(info->fileSize)
                             .arg(QString::fromLatin1(hash.result().toHex()));
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial note and
    // nothing is offered.
    if (!note.open(QIODevice::WriteOnly) || note.write(text.toUtf8()) < 0 || !note.commit()) {
        return;
    }
    chat->offerFiles({note.fileName()});
}

void Bot::handleLine(const QStringList &fields)
{
    // "ADDB 0 RL <CMN> <ID> [GREETING]": somebody put the bot on their list.
    if (CommandLine::field(fields, 0) == QLatin1String("ADDB") && CommandLine::field(fields, 1) == QLatin1String("0")
        && CommandLine::field(fields, 2) == QLatin1String("RL") && fields.size() >= 5) {
        acceptRequestLater(fields.at(4));
    }
}

void Bot::acceptRequestLater(const QString &requesterId)
{
    // Delayed by the request reply delay; acceptRequest checks everything again when it runs.
    QTimer::singleShot(m_requestReplyDelayMs, this, [this, requesterId] {
        acceptRequest(requesterId);
    });
}

void Bot::acceptRequest(const QString &requesterId)
{
    if (!m_signedIn || !m_pServer) {
        return;
    }
    ServiceStore *store = m_pServer->store();
    const StoredAccount requester = store->account(requesterId);
    if (!requester.isValid() || requester.cmn == m_account.cmn) {
        return;
    }
    // Only an open request: the member lists the bot, the bot neither lists nor blocks them.
    const StoredEntry mine = store->entry(m_account.cmn, requester.cmn);
    if (!mine.rl || mine.fl || mine.bl) {
        return;
    }
    // A failed accept is only logged; the request stays open and is replayed at the next start.
    if (!m_pServer->acceptBuddyRequest(m_account, requester)) {
        qCWarning(KZEMVIK_SERVER) << "bot" << m_account.loginId << "could not accept a buddy request";
    }
}
