// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class ClientSession;
class EventSounds;
class KZemvikMainview;
class Preference;
class ProfileLink;
class QWidget;
class SoundConfig;

//! Which preference dialog is shown and what it is told: the one that fits the account type,
//! signed in or out, with the buddies of the allow and block lists; and where its requests and
//! those of the buddy list's own-profile entries go (the profile link, the browser).
class PreferenceRouter : public QObject
{
    Q_OBJECT
public:
    //! The dialog's pages by list position.
    enum Page { General = 0, Personal, Alarm, Message, Privacy, Security, Connection, Plugins, Link };

    //! window: parent of the dialog and the boxes; view may be null (tests).
    PreferenceRouter(ClientSession *session, ProfileLink *profile, QWidget *window, KZemvikMainview *view);
    ~PreferenceRouter() override;

    Preference *dialog() const;
    //! The sounds the sound dialog previews with and updates; OK of the preference dialog has
    //! them follow the stored switch too.
    void setSounds(EventSounds *sounds);
    //! "소리 - 고급설정", once it was opened from the dialog shown now.
    SoundConfig *soundDialog() const;

public Q_SLOTS:
    //! "환경 설정": the dialog as it was left.
    void showDialog();
    void showPage(int page);
    //! The message page, with the chat log policy in focus (the chat box asked for it).
    void showChatLogPage();
    void showOwnProfile();
    void editOwnProfile();
    void goMavreloMain();
    //! The user's personal page; without a Mavrelo link, the offer to set one up.
    void goMyMiniKivra();
    //! "고급설정": the sound dialog, its "소리 사용함" in step with "알람 시 소리 사용".
    void showSoundDialog();

Q_SIGNALS:
    //! OK changed what the main window applies itself.
    void alwaysTopChanged(bool on);
    void emoticonsChanged(bool on);
    void namingChanged(int mode);
    //! A personal-page notice to show near the tray (text, page a click opens).
    void notice(const QString &text, const QUrl &page);

private:
    void signedIn();
    void signedOut();
    //! A new dialog for the account type, wired; the old one goes.
    void build(char accountType);
    void refresh();

    ClientSession *m_pSession;
    ProfileLink *m_pProfile;
    QWidget *m_pWindow;
    QPointer<KZemvikMainview> m_pView;
    QPointer<Preference> m_pDialog;
    QPointer<SoundConfig> m_pSoundDialog;
    QPointer<EventSounds> m_pSounds;
    //! "알람 시 소리 사용" as it was when the sound dialog opened: Cancel there brings it back.
    bool m_soundWasOn = false;
    char m_dialogType = 'N';
};
