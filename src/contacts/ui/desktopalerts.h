// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class Buddy;
class ClientSession;
class DesktopNotifier;
class EmoticonTable;
class EventSounds;
class MuteList;
class PopupStack;
class SoundPlayer;

//! How events reach the user on the desktop: the popup above the tray, the event sound and the
//! desktop notification each event gets, as the settings say and unless its buddy or
//! conversation is muted. Routers tell it what happened; the session's own events (sign-in,
//! buddies arriving, news on a personal page) it hears itself.
class DesktopAlerts : public QObject
{
    Q_OBJECT
public:
    //! player: where sounds go; null plays them through the desktop's sound server.
    explicit DesktopAlerts(ClientSession *session, SoundPlayer *player = nullptr, QObject *parent = nullptr);
    ~DesktopAlerts() override;

    PopupStack *popups() const;
    EventSounds *sounds() const;
    MuteList *mutes() const;
    DesktopNotifier *notifier() const;

    // ---- what routers report
    //! A message arrived in a hidden chat window; text is the popup's plain text.
    void chatMessage(const QString &senderId, const QStringList &conversation, const QString &text);
    //! A memo arrived. withPopup: announce it with the memo popup (else it opens at once).
    void memoArrived(const QString &uuid, const QString &senderId, const QString &name, const QString &nick, bool withPopup);
    //! Unread memos after sign-in: the count popup and the memo sound (nothing for 0).
    void memosWaiting(int unread);
    //! The unread count changed: the count popup's text (if it exists) and the tray follow.
    void setUnreadMemos(int unread);
    //! A file transfer with peerId completed.
    void transferDone(const QString &peerId, const QString &fileName);

Q_SIGNALS:
    //! The user clicked a popup.
    void buddySignInClicked(const QString &loginId);
    void chatMessageClicked(const QString &senderId);
    void memoClicked(const QString &uuid);
    void memoCountClicked();
    void unreadMemosChanged(int unread);

private:
    void presenceChanged(Buddy *buddy, const QString &previous, bool announced);
    void buddyChanged(Buddy *buddy);
    void pagesReset();
    const EmoticonTable *emoticons();

    ClientSession *m_pSession;
    std::unique_ptr<SoundPlayer> m_pOwnPlayer;
    MuteList *m_pMutes;
    EventSounds *m_pSounds;
    DesktopNotifier *m_pNotifier;
    PopupStack *m_pPopups;
    std::unique_ptr<EmoticonTable> m_pEmoticons;
    //! Buddies whose personal page is marked new: only a page newly marked plays its sound.
    QSet<QString> m_newPages;
};
