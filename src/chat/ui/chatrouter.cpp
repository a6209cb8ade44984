// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatrouter.h"

#include "account.h"
#include "addbuddyselector.h"
#include "app_debug.h"
#include "buddy.h"
#include "buddylist.h"
#include "chatlist.h"
#include "chatlog.h"
#include "chatsession.h"
#include "chatview.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "desktopalerts.h"
#include "featureset.h"
#include "group.h"
#include "grouplist.h"
#include "kzemvikmainview.h"
#include "messageboxes.h"
#include "mutelist.h"
#include "myedit.h"
#include "networkwindow.h"
#include "popupstack.h"
#include "popuptexts.h"
#include "popupwindow.h"
#include "settings.h"
#include "sqlitedb.h"
#include "ssconnection.h"
#include "status.h"
#include "weblinks.h"
#include "zemvikdpconnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

// The router is a child of window and is deleted with it; its ChatList is the router's own child.
ChatRouter::ChatRouter(ClientSession *session, QWidget *window, KZemvikMainview *view, NetworkWindow *log)
    : QObject(window)
    , m_pSession(session)
    , m_pWindow(window)
    , m_pView(view)
    , m_pLog(log)
    , m_pChatList(new ChatList(this))
{
    ZemvikDPConnection *dp = session->connection();
    // Switchboard answers arrive as RESS and are matched to a window by request number in
    // slotViewChat; INVT carries another user's invitation into gotINVT.
    connect(dp, &ZemvikDPConnection::ReceiveRESS, this, &ChatRouter::slotViewChat);
    connect(dp, &ZemvikDPConnection::receivedINVT, this, &ChatRouter::gotINVT);
    ContactModel *contacts = session->contacts();
    connect(contacts, &ContactModel::presenceChanged, this, &ChatRouter::presenceChanged);
    // Only windows that have this buddy among their participants relabel; the others are
    // untouched.
    connect(contacts, &ContactModel::nicknameChanged, this, [this](Buddy *buddy) {
        const QList<ChatView *> views = m_pChatList->views();
        for (ChatView *chat : views) {
            if (chat->session()->findParticipant(buddy->loginId)) {
                chat->slotBuddyChangeNick();
            }
        }
    });
    // Every window is told, not only those with this participant; slotParticipantStatus itself
    // ignores a login ID outside its conversation.
    connect(contacts, &ContactModel::buddyChanged, this, [this](Buddy *buddy) {
        // Blocked or not: the window's notice and block entry follow.
        const QList<ChatView *> views = m_pChatList->views();
        for (ChatView *chat : views) {
            chat->slotParticipantStatus(buddy->loginId, buddy->status);
        }
    });
    // Our own status goes to every open window, which records it and turns typing off for the
    // offline status.
    connect(session, &ClientSession::statusChanged, this, [this](int number) {
        const QList<ChatView *> views = m_pChatList->views();
        for (ChatView *chat : views) {
            chat->slotChangeStatus(number);
        }
    });
    // Without a main view the list's chat and memo-box requests are simply not wired.
    if (view) {
        connect(view, qOverload<Buddy *>(&KZemvikMainview::startChat), this, qOverload<Buddy *>(&ChatRouter::startChat));
        connect(view, qOverload<const QList<Buddy *> &>(&KZemvikMainview::startChat), this, qOverload<const QList<Buddy *> &>(&ChatRouter::startChat));
        connect(view, &KZemvikMainview::startGroupChat, this, &ChatRouter::slotStartChat);
    }
    // A stored chat request uses the list overload: one buddy takes the one-on-one path, several
    // get a new window.
    connect(session, &ClientSession::storedChatRequested, this, qOverload<const QList<Buddy *> &>(&ChatRouter::startChat));
    if (view) {
        connect(view, &KZemvikMainview::viewMemoBox, this, [this] {
            startViewer(QString());
        });
    }
    // The viewer feature is announced only when the program is found while the router is being
    // built.
    if (!viewerProgram().isEmpty()) {
        FeatureSet::instance()->provide(FeatureSet::MessageViewer);
    }
}

ChatRouter::~ChatRouter()
{
    // Every remaining window is closed with its switchboard, without asking or saving.
    closeAllChats();
}

ChatList *ChatRouter::chatList() const
{
    return m_pChatList;
}

int ChatRouter::openChatCount() const
{
    return m_pChatList->count();
}

int ChatRouter::popupCount() const
{
    if (!m_pAlerts) {
        return 0;
    }
    int shown = 0;
    // Each of the two slots counts at most once, so the result is 0, 1 or 2.
    for (const PopupStack::Slot slot : {PopupStack::BuddySignIn, PopupStack::ChatMessage}) {
        const PopupWindow *window = m_pAlerts->popups()->popup(slot);
        shown += window && window->isVisible() ? 1 : 0;
    }
    return shown;
}

PopupWindow *ChatRouter::popup() const
{
    if (!m_pAlerts) {
        return nullptr;
    }
    const PopupStack *popups = m_pAlerts->popups();
    const QList<QWidget *> shown = popups->visibleStack();
    // The visible stack is walked from its end, so the popup shown last wins among the sign-in and
    // chat slots.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (*it == popups->popup(PopupStack::BuddySignIn) || *it == popups->popup(PopupStack::ChatMessage)) {
            return static_cast<PopupWindow *>(*it);
        }
    }
    return nullptr;
}

void ChatRouter::setAlerts(DesktopAlerts *alerts)
{
    m_pAlerts = alerts;
    connect(alerts->popups(), &PopupStack::popupHidden, this, &ChatRouter::slotHidePopup);
    connect(alerts, &DesktopAlerts::buddySignInClicked, this, [this](const QString &id) {
        // A sign-in popup click opens or raises a chat with that buddy; a message popup click only
        // raises a window that already exists.
        slotClickChatPopup(0, id);
    });
    connect(alerts, &DesktopAlerts::chatMessageClicked, this, [this](const QString &id) {
        slotIncomingChat(1, id);
    });
}

void ChatRouter::closeAllChats()
{
    // A copy is iterated because each window is taken out of the list inside the loop.
    const QList<ChatView *> views = m_pChatList->views();
    for (ChatView *chat : views) {
        m_pChatList->remove(chat);
        chat->session()->disconnectFromSwitchboard(true);
        // Deleted at once rather than with deleteLater(), so no window outlives the router when
        // this runs from its destructor.
        delete chat;
    }
}

ChatView *ChatRouter::createChatView(int chatID)
{
    // An existing window with this number is returned as it is, so none of the connections below
    // is made twice.
    if (ChatView *known = m_pChatList->findChatByKey(chatID)) {
        return known;
    }
    ChatView *chat = m_pChatList->chatFor(chatID);
    if (!chat) {
        MessageBoxes::instance()->information(m_pWindow, QStringLiteral("창을 생성하지 못했습니다. 개발자에게 말씀 부탁드립니다."), QStringLiteral("오류"));
        return nullptr;
    }
    // The session resolves participant IDs against the same buddy list the contact model holds.
    chat->session()->setBuddyList(m_pSession->contacts()->buddies());
    connect(chat, &ChatView::putINVT, this, &ChatRouter::slotSendINVT);
    connect(chat, &ChatView::newConnectSS, this, &ChatRouter::slotNewConnectSS);
    if (m_pLog) {
        connect(chat, &ChatView::OutgoingMessage, m_pLog, &NetworkWindow::addOutgoingServerMessage);
        connect(chat, &ChatView::IncomingMessage, m_pLog, &NetworkWindow::addIncomingServerMessage);
    }
    connect(chat, &ChatView::hideChat, this, &ChatRouter::slotChatRemove);
    connect(chat, &ChatView::saveChatLog, this, &ChatRouter::slotSaveChatLog);
    connect(chat, &ChatView::showChatLog, this, &ChatRouter::slotViewChatLog);
    // The download folder is opened by a static function; this serves only as the connection's
    // context.
    connect(chat, &ChatView::showDownDir, this, &WebLinks::openDownloadFolder);
    connect(chat, &ChatView::sendMemo, this, &ChatRouter::memoRequested);
    connect(chat, &ChatView::showSetup, this, &ChatRouter::setupRequested);
    connect(chat, &ChatView::changeStatus, this, &ChatRouter::statusRequested);
    // Picks the first participant who is not in the contact model or not on the forward list; when
    // every participant is listed the signal carries an empty ID.
    connect(chat, &ChatView::addBuddy, this, [this, chat] {
        QString stranger;
        const QList<Buddy *> participants = chat->participants();
        for (const Buddy *buddy : participants) {
            const Buddy *listed = m_pSession->contacts()->buddyByLoginId(buddy->loginId);
            if (!listed || !listed->onForwardList) {
                stranger = buddy->loginId;
                break;
            }
        }
        Q_EMIT addBuddyRequested(stranger);
    });
    connect(chat, &ChatView::lockToggle, this, &ChatRouter::blockToggleRequested);
    connect(chat, &ChatView::changeNick, this, &ChatRouter::changeNickRequested);
    connect(chat, &ChatView::updateInviteData, this, &ChatRouter::slotChatInviteData);
    connect(chat, &ChatView::putINVT_Invite, this, &ChatRouter::slotInviteINVT);
    connect(chat, &ChatView::gotChatMessage, this, &ChatRouter::slotChatMessage);
    // A new window starts from our current status and the current mute list, since it missed every
    // earlier change.
    chat->slotChangeStatus(m_pSession->statusNumber());
    chat->setMuteList(m_pAlerts ? m_pAlerts->mutes() : nullptr);
    // Emitted once the window is fully wired, before the callers add any participant.
    Q_EMIT chatCreated(chat);
    return chat;
}

void ChatRouter::bringForward(ChatView *chat)
{
    // show() only for a hidden window; showNormal() also lifts a minimized one before it is raised
    // and the input field takes focus.
    if (!chat->isVisible()) {
        chat->show();
    }
    chat->showNormal();
    chat->raise();
    chat->setFocus();
    chat->activateWindow();
    chat->inputField()->setFocus();
}

void ChatRouter::startChat(Buddy *buddy)
{
    if (!buddy) {
        return;
    }
    // Reuses the first window that already has this buddy, which can be a group conversation; only
    // without one is a new switchboard requested.
    ChatView *chat = m_pChatList->findChatByParticipant(buddy->loginId);
    if (!chat) {
        // The returned request number becomes the window's chat number, which slotViewChat later
        // matches against the answer's tid.
        chat = createChatView(m_pSession->connection()->requestSwitchboard());
        if (!chat) {
            return;
        }
        // Added as absent, that is not yet in the switchboard, so slotSendINVT counts this buddy
        // among those to invite.
        chat->addParticipant(buddy->loginId, true);
    }
    bringForward(chat);
}

void ChatRouter::startChat(const QList<Buddy *> &buddies)
{
    // One buddy takes the one-on-one path, which may reuse a window; an empty list does nothing.
    if (buddies.size() == 1) {
        startChat(buddies.first());
        return;
    }
    if (buddies.isEmpty()) {
        return;
    }
    // Several people always make a conversation of their own.
    ChatView *chat = createChatView(m_pSession->connection()->requestSwitchboard());
    if (!chat) {
        return;
    }
    for (const Buddy *buddy : buddies) {
        if (buddy) {
            chat->addParticipant(buddy->loginId, true);
        }
    }
    bringForward(chat);
}

void ChatRouter::slotStartChat(const QString &groupId)
{
    const ContactModel *contacts = m_pSession->contacts();
    const Group *group = contacts->group(groupId);
    QList<Buddy *> online;
    if (group) {
        // Members are looked up by handle, while windows and invitations work with login IDs.
        for (const QString &handle : group->members()) {
            // A member the buddy list does not know is left out.
            Buddy *buddy = contacts->buddyByHandle(handle);
            // "F" is the offline letter; every other status, away or busy included, is invited.
            if (buddy && buddy->status != QLatin1String("F")) {
                online.append(buddy);
            }
        }
    }
    // Also shown for an unknown group ID, since group is then null and the list stays empty.
    if (online.isEmpty()) {
        MessageBoxes::instance()->information(m_pWindow, QStringLiteral("빈 그룹 입니다."), QStringLiteral("그룹 대화"));
        return;
    }
    startChat(online);
}

void ChatRouter::slotViewChat(SSConnection *switchboard)
{
    if (!switchboard) {
        return;
    }
    // Only scheduled: the object stays valid for the rest of this call, and it is dropped even
    // when no window claims it.
    switchboard->deleteLater();
    ChatView *chat = m_pChatList->findChatByKey(switchboard->tid);
    if (!chat) {
        return; // an answer nobody waits for any more
    }
    // The port is narrowed to 16 bits; our own login ID is what the window signs in with.
    const bool ok = chat->connectToSwitchboard(switchboard->serverHost, quint16(switchboard->serverPort), switchboard->key, m_pSession->account()->loginID());
    qCDebug(KZEMVIK_APP) << (ok ? "Connection Success!!!" : "1. Connection Error!!!");
}

void ChatRouter::slotNewConnectSS(ChatView *chat)
{
    if (chat) {
        // A fresh request number replaces the chat number, so the answer to this new request finds
        // the same window.
        chat->setChatID(m_pSession->connection()->requestSwitchboard());
    }
}

void ChatRouter::slotSendINVT(ChatView *chat)
{
    qCDebug(KZEMVIK_APP) << "[ENTER] slotSendINVT(ChatView* pChatView)";
    const ChatSession *s = chat->session();
    // Example: own ID "me", host "h", port 7000 and key "k" give "INVT me h 7000 k".
    const QString payload = QStringLiteral("INVT ") + m_pSession->account()->loginID() + QLatin1Char(' ') + s->host() + QLatin1Char(' ')
        + QString::number(s->port()) + QLatin1Char(' ') + s->key();
    const QList<Buddy *> participants = chat->participants();
    for (const Buddy *buddy : participants) {
        // Only participants the session marks absent get the invitation; those already in the
        // switchboard are skipped.
        if (s->isAbsent(buddy)) {
            m_pSession->connection()->sendClientPayload(buddy->loginId, payload);
            qCDebug(KZEMVIK_APP) << "INVT to" << buddy->loginId; // the key stays out of the log
        }
    }
    qCDebug(KZEMVIK_APP) << "[EXIT] slotSendINVT(ChatView* pChatView)";
}

void ChatRouter::slotInviteINVT(ChatView *chat, const QStringList &ids)
{
    // The invited IDs join as absent participants first, so the INVT sent afterwards reaches them.
    for (const QString &id : ids) {
        chat->addParticipant(id, true);
    }
    // An entered session can invite at once.
    if (chat->session()->isEntered()) {
        slotSendINVT(chat);
    } else {
        slotNewConnectSS(chat); // the invitations go out once the new session is entered
    }
}

void ChatRouter::gotINVT(const ChatInvitation &invitation)
{
    const QString &inviter = invitation.sender;
    // The claimed inviter must equal the sender ignoring case, e.g. "Kim" matches "kim".
    if (invitation.inviter.compare(inviter, Qt::CaseInsensitive) != 0) {
        // Only the service knows who sent it; an invitation that claims someone else is forged.
        qCWarning(KZEMVIK_APP) << "chat invitation from" << invitation.sender << "claiming" << invitation.inviter << "ignored";
        return;
    }
    // With a window already open for the inviter, that window leaves its current switchboard and
    // joins the offered one instead of a second window opening.
    if (ChatView *chat = m_pChatList->findChatByParticipant(inviter)) {
        chat->session()->disconnectFromSwitchboard(false);
        const bool ok = chat->connectToSwitchboard(invitation.host, invitation.port, invitation.key, m_pSession->account()->loginID());
        qCDebug(KZEMVIK_APP) << (ok ? "Connection Success!!!" : "2. Connection Error!!!");
        return;
    }
    // With only permitted chats allowed, anyone not in the contact model is refused.
    if (Settings::allowOnlyPermitChat() && !m_pSession->contacts()->buddyByLoginId(inviter)) {
        // Refused without a window; the inviter learns it from the session server.
        m_pSession->connection()->sendClientPayload(inviter, QStringLiteral("INCK ") + m_pSession->account()->loginID() + QLatin1Char(' ') + invitation.key);
        return;
    }
    // A number of our own session's counter, so that no request's answer can ever find this window.
    ChatView *chat = createChatView(m_pSession->connection()->nextTrid());
    if (!chat) {
        return;
    }
    chat->addParticipant(inviter, true);
    const bool ok = chat->connectToSwitchboard(invitation.host, invitation.port, invitation.key, m_pSession->account()->loginID());
    qCDebug(KZEMVIK_APP) << (ok ? "Connection Success!!!" : "3. Connection Error!!!");
}

void ChatRouter::slotChatInviteData(ChatView *chat)
{
    // The chat window is the dialog's parent, so the dialog goes with it.
    auto *selector = new AddBuddySelector(chat);
    selector->setObjectName(QStringLiteral("XXX"));
    selector->setGroups(m_pSession->contacts()->groups());
    selector->setBuddies(m_pSession->contacts()->buddies());
    // Current participants are excluded by login ID; offline, blocked and not forward-listed
    // buddies by handle, since the selector accepts either.
    QStringList excluded;
    const QList<Buddy *> participants = chat->participants();
    for (const Buddy *buddy : participants) {
        excluded.append(buddy->loginId);
    }
    for (const Buddy *buddy : *m_pSession->contacts()->buddies()) {
        if (buddy->status == QLatin1String("F") || buddy->blocked || !buddy->onForwardList) {
            excluded.append(buddy->handle);
        }
    }
    selector->setExcluded(excluded);
    // Handed to the window before filling; the window connects its pick to slotAddBuddies and
    // drops any earlier selector.
    chat->setBuddySelector(selector);
    // Filled only after the exclusions are set, so excluded buddies never appear.
    selector->fillAllBuddies();
    selector->show();
}

bool ChatRouter::storeChatLog(ChatView *chat)
{
    // Stores the window's conversation in the session's database; the result tells whether that
    // worked.
    return ChatLog::store(*m_pSession->store(), *chat->session());
}

void ChatRouter::slotChatRemove(ChatView *chat, bool save)
{
    if (!chat) {
        return;
    }
    // A failed save is reported, but the window still closes.
    if (save && !storeChatLog(chat)) {
        MessageBoxes::instance()->error(m_pWindow, QStringLiteral("대화 내용을 저장하지 못했습니다."), QStringLiteral("대화 내용 저장"));
    }
    qCDebug(KZEMVIK_APP) << "before chat count :" << m_pChatList->count();
    // Taken off the list first so lookups no longer find it; deleted later because this runs
    // inside the signal the window emits from its own closeEvent.
    m_pChatList->remove(chat);
    qCDebug(KZEMVIK_APP) << "after chat count :" << m_pChatList->count();
    chat->session()->disconnectFromSwitchboard(true);
    chat->deleteLater();
}

void ChatRouter::slotSaveChatLog(ChatView *chat, bool save)
{
    Q_UNUSED(save)
    chat->reportChatLogSaved(storeChatLog(chat));
}

QString ChatRouter::viewerProgram()
{
    // KZEMVIK_MESSAGEBOX names another program (empty: none at all).
    if (qEnvironmentVariableIsSet("KZEMVIK_MESSAGEBOX")) {
        const QString chosen = qEnvironmentVariable("KZEMVIK_MESSAGEBOX");
        return !chosen.isEmpty() && QFileInfo(chosen).isExecutable() ? chosen : QString();
    }
    // Beside our own binary (the build tree, an install prefix of our own), else on PATH.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/messagebox");
    return QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable(QStringLiteral("messagebox"));
}

void ChatRouter::openViewer()
{
    startViewer(QString());
}

void ChatRouter::startViewer(const QString &loginId)
{
    const QString program = viewerProgram();
    // Started detached with no arguments; a failed start is only logged.
    if (program.isEmpty() || !QProcess::startDetached(program, {})) {
        qCWarning(KZEMVIK_APP) << "the message viewer could not be started";
        return;
    }
    if (!loginId.isEmpty()) {
        // The search for this buddy's conversations is handed over through the session, not on the
        // command line.
        m_pSession->setViewerCommand(QStringLiteral("SEARCH:CHAT:") + loginId);
    }
}

void ChatRouter::slotViewChatLog(const ChatView *chat)
{
    const QList<Buddy *> participants = chat->participants();
    // The first participant's conversations are searched; a window without participants opens the
    // viewer plain.
    startViewer(participants.isEmpty() ? QString() : participants.first()->loginId);
}

void ChatRouter::slotViewChatBox()
{
    // Only the setting value 1 opens the viewer, on the main view's current buddy if any;
    // otherwise the user is offered the preference page.
    if (Settings::saveChatLog() == 1) {
        const Buddy *buddy = m_pView ? m_pView->currentBuddy() : nullptr;
        startViewer(buddy ? buddy->loginId : QString());
        return;
    }
    if (MessageBoxes::instance()->questionYesNo(
            m_pWindow,
            QStringLiteral("지난 대화를 보시려면 환경설정에서 대화 내용 자동저장을 설정하셔야합니다. 지금 설정하시겠습니까?"),
            QStringLiteral("대화 저장 설정"))) {
        Q_EMIT chatLogSetupRequested();
    }
}

void ChatRouter::presenceChanged(Buddy *buddy, const QString &previous, bool announced)
{
    // The sign-in popup and sound of an arrival are the desktop alerts' (they hear the model too).
    Q_UNUSED(previous)
    Q_UNUSED(announced)
    const QList<ChatView *> views = m_pChatList->views();
    // Only windows whose conversation includes this buddy refresh their notice.
    for (ChatView *chat : views) {
        if (chat->session()->findParticipant(buddy->loginId)) {
            chat->slotParticipantStatus(buddy->loginId, buddy->status);
        }
    }
}

void ChatRouter::slotChatMessage(const QStringList &fields)
{
    // At least five fields are needed: index 2 is the sender and index 4 the text; without alerts
    // nothing is shown.
    if (fields.size() < 5 || !m_pAlerts) {
        return;
    }
    const QString sender = fields.at(2);
    QStringList conversation;
    // The sender's window contributes its participant IDs; with no such window the list stays
    // empty.
    if (const ChatView *chat = m_pChatList->findChatByParticipant(sender)) {
        const QList<Buddy *> participants = chat->participants();
        for (const Buddy *buddy : participants) {
            conversation.append(buddy->loginId);
        }
    }
    const Buddy *buddy = m_pSession->contacts()->buddyByLoginId(sender);
    // An unknown sender passes a null buddy and an empty name.
    m_pAlerts->chatMessage(sender, conversation, PopupTexts::chat(buddy, buddy ? buddy->name : QString(), sender, fields.at(4)));
}

void ChatRouter::slotHidePopup()
{
    // Nothing is counted: popupCount() reads what is up.
}

void ChatRouter::slotIncomingChat(int kind, const QString &id)
{
    Q_UNUSED(kind)
    ChatView *chat = m_pChatList->findChatByParticipant(id);
    // Only an existing window is raised; an unknown ID does nothing.
    if (!chat) {
        return;
    }
    chat->show();
    chat->showNormal();
    // Clears the minimized bit while keeping other state bits such as maximized.
    chat->setWindowState((chat->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (const QScreen *screen = chat->screen()) {
        const QRect area = screen->availableGeometry();
        // Centred on the available area: a 380×400 window on an area centred at (960, 520) moves
        // to (770, 320).
        chat->move(area.center() - QPoint(chat->width() / 2, chat->height() / 2));
    }
    chat->raise();
    chat->activateWindow();
    chat->inputField()->setFocus();
}

void ChatRouter::slotClickChatPopup(int kind, const QString &id)
{
    Q_UNUSED(kind)
    if (Buddy *buddy = m_pSession->contacts()->buddyByLoginId(id)) {
        startChat(buddy);
    }
}
