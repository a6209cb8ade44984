// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopalerts.h"

#include "buddy.h"
#include "buddylist.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "desktopnotifier.h"
#include "emoticontable.h"
#include "eventsounds.h"
#include "mutelist.h"
#include "popupstack.h"
#include "popuptexts.h"
#include "settings.h"
#include "soundeffectplayer.h"

// The mute list, notifier and popup stack are children of this object; the sound player is owned
// here only when none is passed in.
DesktopAlerts::DesktopAlerts(ClientSession *session, SoundPlayer *player, QObject *parent)
    : QObject(parent)
    , m_pSession(session)
    , m_pMutes(new MuteList(this))
    , m_pNotifier(new DesktopNotifier(this))
    , m_pPopups(new PopupStack(this))
{
    if (!player) {
        // Created without a parent and held in m_pOwnPlayer, so it is deleted after the destructor
        // body, once the sounds object that uses it is gone.
        auto *own = new SoundEffectPlayer;
        m_pOwnPlayer.reset(own);
        player = own;
    }
    m_pSounds = new EventSounds(player, this);
    // Sounds and notifier share one mute list, so muting a buddy silences both channels at once.
    m_pSounds->setMuteList(m_pMutes);
    m_pNotifier->setMuteList(m_pMutes);

    // Clicks on popups come out as this object's own signals, so callers connect here and not to
    // the popup stack.
    connect(m_pPopups, &PopupStack::buddySignInClicked, this, &DesktopAlerts::buddySignInClicked);
    connect(m_pPopups, &PopupStack::chatMessageClicked, this, &DesktopAlerts::chatMessageClicked);
    connect(m_pPopups, &PopupStack::memoClicked, this, &DesktopAlerts::memoClicked);
    connect(m_pPopups, &PopupStack::memoCountClicked, this, &DesktopAlerts::memoCountClicked);

    // Sign-in gets a sound and a desktop notification but no popup.
    connect(session, &ClientSession::signedIn, this, [this] {
        m_pSounds->play(Settings::Login);
        m_pNotifier->notify(Settings::Login, QStringLiteral("Zemvik"), QStringLiteral("로그인 되었습니다."));
    });
    connect(session, &ClientSession::signedOut, this, [this] {
        m_pPopups->hideAll();
    });
    // Presence, buddy changes and list resets are heard from the session's contact model, which
    // must already exist when this object is built.
    ContactModel *contacts = session->contacts();
    connect(contacts, &ContactModel::presenceChanged, this, &DesktopAlerts::presenceChanged);
    connect(contacts, &ContactModel::buddyChanged, this, &DesktopAlerts::buddyChanged);
    connect(contacts, &ContactModel::reset, this, &DesktopAlerts::pagesReset);
}

DesktopAlerts::~DesktopAlerts()
{
    // The sounds object refers to the player: it goes first.
    delete m_pSounds;
    // Deleting the child also removes it from this object's children, so the QObject destructor
    // does not delete it a second time.
    m_pSounds = nullptr;
}

PopupStack *DesktopAlerts::popups() const
{
    return m_pPopups;
}

EventSounds *DesktopAlerts::sounds() const
{
    return m_pSounds;
}

MuteList *DesktopAlerts::mutes() const
{
    return m_pMutes;
}

DesktopNotifier *DesktopAlerts::notifier() const
{
    return m_pNotifier;
}

// The table is built on the first popup that needs it and handed to the popup stack once; later
// calls return the same table.
const EmoticonTable *DesktopAlerts::emoticons()
{
    if (!m_pEmoticons) {
        m_pEmoticons = std::make_unique<EmoticonTable>();
        m_pPopups->setEmoticons(m_pEmoticons.get());
    }
    return m_pEmoticons.get();
}

void DesktopAlerts::presenceChanged(Buddy *buddy, const QString &previous, bool announced)
{
    // Only a buddy who was offline until this notice has just signed in; the list at sign-in is no news.
    if (!announced || previous != QLatin1String("F") || !buddy->isOnline() || m_pMutes->isBuddyMuted(buddy->loginId)) {
        return;
    }
    // The same text serves the notification and the popup; a muted buddy gets neither, nor a
    // sound.
    const QString text = PopupTexts::login(buddy->name, buddy->nick);
    m_pSounds->play(Settings::FriendConnect, buddy->loginId);
    m_pNotifier->notify(Settings::FriendConnect, QStringLiteral("친구 접속"), text, buddy->loginId);
    // The popup is left to a setting while sound and notification are always tried; emoticons() is
    // called first so the popup stack has its table.
    if (Settings::alarmBuddyConnect()) {
        emoticons();
        m_pPopups->showBuddySignIn(buddy->loginId, text);
    }
}

void DesktopAlerts::chatMessage(const QString &senderId, const QStringList &conversation, const QString &text)
{
    // The mute list decides from both the sender and the conversation; a silenced message gets no
    // sound, notification or popup.
    if (m_pMutes->silences(senderId, conversation)) {
        return;
    }
    m_pSounds->play(Settings::ChatRequest, senderId, conversation);
    m_pNotifier->notify(Settings::ChatRequest, QStringLiteral("대화 메시지"), text, senderId, conversation);
    if (Settings::alarmChatStart()) {
        emoticons();
        m_pPopups->showChatMessage(senderId, text);
    }
}

void DesktopAlerts::memoArrived(const QString &uuid, const QString &senderId, const QString &name, const QString &nick, bool withPopup)
{
    if (m_pMutes->isBuddyMuted(senderId)) {
        return;
    }
    m_pSounds->play(Settings::ReceiveMemo, senderId);
    m_pNotifier->notify(Settings::ReceiveMemo, QStringLiteral("쪽지"), PopupTexts::memoArrived(name, nick, senderId), senderId);
    // Without a popup the memo is still announced by sound and notification.
    if (withPopup) {
        emoticons();
        m_pPopups->showMemo(uuid, name, nick, senderId);
    }
}

void DesktopAlerts::memosWaiting(int unread)
{
    // A count of zero or less announces nothing and leaves the unread count as it was.
    if (unread <= 0) {
        return;
    }
    m_pSounds->play(Settings::ReceiveMemo);
    m_pNotifier->notify(Settings::ReceiveMemo, QStringLiteral("쪽지"), PopupTexts::memoCount(unread));
    m_pPopups->showMemoCount(unread);
    // Also sets the count popup's text and emits the count for the tray.
    setUnreadMemos(unread);
}

void DesktopAlerts::setUnreadMemos(int unread)
{
    m_pPopups->updateMemoCount(unread);
    // Listeners never see a negative count: -2 is reported as 0, while the popup gets the value as
    // given.
    Q_EMIT unreadMemosChanged(qMax(0, unread));
}

void DesktopAlerts::transferDone(const QString &peerId, const QString &fileName)
{
    m_pSounds->play(Settings::FileTransferDone, peerId);
    m_pNotifier->notify(Settings::FileTransferDone, QStringLiteral("파일 전송 완료"), fileName, peerId);
}

void DesktopAlerts::buddyChanged(Buddy *buddy)
{
    // News on a buddy's personal page: once when the page is marked new, not for every other change.
    if (!buddy->kivraNew) {
        // A page no longer marked new is forgotten, so if it is marked again later it is announced
        // again.
        m_newPages.remove(buddy->loginId);
        return;
    }
    if (m_newPages.contains(buddy->loginId)) {
        return;
    }
    // Recorded before announcing, so later changes to the same buddy while the page stays marked
    // make no sound.
    m_newPages.insert(buddy->loginId);
    m_pSounds->play(Settings::MiniKivraNew, buddy->loginId);
    m_pNotifier->notify(Settings::MiniKivraNew, QStringLiteral("미니Kivra 새글"), PopupTexts::decode(buddy->name), buddy->loginId);
}

void DesktopAlerts::pagesReset()
{
    // A new list: pages already marked new are not news again.
    m_newPages.clear();
    // Every buddy already marked in the fresh list is recorded silently: a list of three with one
    // marked leaves one entry, and only pages marked after the reset reach buddyChanged's
    // announcement.
    const BuddyList *buddies = m_pSession->contacts()->buddies();
    for (int i = 0; i < buddies->count(); ++i) {
        const Buddy *buddy = buddies->at(i);
        if (buddy->kivraNew) {
            m_newPages.insert(buddy->loginId);
        }
    }
}
