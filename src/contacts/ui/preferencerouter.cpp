// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferencerouter.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "buddylistmenus.h"
#include "clientsession.h"
#include "contactmodel.h"
#include "eventsounds.h"
#include "featureset.h"
#include "kzemvikmainview.h"
#include "messageboxes.h"
#include "preferencemvid.h"
#include "preferenceview.h"
#include "profilelink.h"
#include "shapebutton.h"
#include "soundconfig.h"
#include "weblinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

namespace
{
// An invalid URL, such as one the profile could not build, opens nothing.
void openPage(const QUrl &url)
{
    if (url.isValid()) {
        WebLinks::open(url);
    }
}
}

// The router is a child of the main window. It builds an 'N' dialog at once, so a dialog exists
// even before the first sign-in.
PreferenceRouter::PreferenceRouter(ClientSession *session, ProfileLink *profile, QWidget *window, KZemvikMainview *view)
    : QObject(window)
    , m_pSession(session)
    , m_pProfile(profile)
    , m_pWindow(window)
    , m_pView(view)
{
    build('N');
    connect(session, &ClientSession::signedIn, this, &PreferenceRouter::signedIn);
    connect(session, &ClientSession::signedOut, this, &PreferenceRouter::signedOut);
    connect(profile, &ProfileLink::notice, this, &PreferenceRouter::notice);
    // Without a main view, only the signals from the session, the profile and the dialog are
    // routed.
    if (view) {
        connect(view->menus()->showProfile, &QAction::triggered, this, &PreferenceRouter::showOwnProfile);
        connect(view->menus()->editProfile, &QAction::triggered, this, &PreferenceRouter::editOwnProfile);
        connect(view->mavreloButton(), qOverload<>(&ShapeButton::clicked), this, &PreferenceRouter::goMavreloMain);
        connect(view->kivraButton(), qOverload<>(&ShapeButton::clicked), this, &PreferenceRouter::goMyMiniKivra);
        connect(profile, &ProfileLink::ownKivraNewChanged, view, &KZemvikMainview::slotKivraNew);
    }
    FeatureSet::instance()->provide(FeatureSet::Preferences);
    FeatureSet::instance()->provide(FeatureSet::Profile);
}

PreferenceRouter::~PreferenceRouter() = default;

Preference *PreferenceRouter::dialog() const
{
    return m_pDialog;
}

void PreferenceRouter::setSounds(EventSounds *sounds)
{
    m_pSounds = sounds;
}

SoundConfig *PreferenceRouter::soundDialog() const
{
    return m_pSoundDialog;
}

// The dialog is rebuilt only when the account type changes; otherwise the existing dialog and its
// state are kept. Deleting the old dialog also deletes every child window it owns.
void PreferenceRouter::build(char accountType)
{
    if (m_pDialog && m_dialogType == accountType) {
        return;
    }
    delete m_pDialog;
    m_dialogType = accountType;
    Preference *dialog = nullptr;
    ProfileLink *profile = m_pProfile;
    // Only 'N' gets the PreferenceView. Any other type gets the PreferenceMvID, each with its own
    // link signals connected to the profile.
    if (accountType == 'N') {
        auto *view = new PreferenceView(m_pWindow);
        connect(view, &PreferenceView::mvSync, profile, &ProfileLink::link);
        connect(view, &PreferenceView::updateMvInfo, profile, &ProfileLink::updateMavreloInfo);
        connect(profile, &ProfileLink::linkAnswered, view, &PreferenceView::slotMvSyncAuthError);
        connect(profile, &ProfileLink::linkCanceled, view, &PreferenceView::slotMvCanceled);
        dialog = view;
    } else {
        auto *mvid = new PreferenceMvID(m_pWindow);
        connect(mvid, &PreferenceMvID::tirnSync, profile, &ProfileLink::link);
        // Unlinking a portal ID is sent as a link request with an empty ID and an empty password.
        connect(mvid, &PreferenceMvID::tirnSyncCancel, profile, [profile]() {
            profile->link(QString(), QString());
        });
        connect(profile, &ProfileLink::linkAnswered, mvid, &PreferenceMvID::slotMvSyncAuthError);
        dialog = mvid;
    }
    dialog->setObjectName(QStringLiteral("Config"));
    // A new nickname goes to the profile and, if there is one, to the main view's own display.
    connect(dialog, &Preference::changeNick, this, [this](const QString &nick) {
        m_pProfile->setNick(nick);
        if (m_pView) {
            m_pView->slotChangeNickName(nick);
        }
    });
    connect(dialog, &Preference::alwaysTop, this, &PreferenceRouter::alwaysTopChanged);
    connect(dialog, &Preference::emoticonShow, this, &PreferenceRouter::emoticonsChanged);
    connect(dialog, &Preference::namingChanged, this, &PreferenceRouter::namingChanged);
    connect(dialog, &Preference::onlyPermitChat, profile, &ProfileLink::setOnlyPermittedChat);
    connect(dialog, &Preference::onlyFriendMemo, profile, &ProfileLink::setOnlyBuddyMemos);
    connect(dialog, &Preference::updateAwayTime, m_pSession, &ClientSession::updateAwayInfo);
    connect(dialog, &Preference::sendRealDelete, profile, &ProfileLink::deleteBuddy);
    connect(dialog, &Preference::addEtc, profile, &ProfileLink::showOnList);
    connect(dialog, &Preference::sendLockBuddy, profile, &ProfileLink::lockBuddy);
    connect(dialog, &Preference::sendUnlockBuddy, profile, &ProfileLink::unlockBuddy);
    connect(dialog, &Preference::showProfile, this, [this](const QString &loginId) {
        openPage(m_pProfile->buddyProfilePage(loginId));
    });
    connect(dialog, &Preference::editProfile, this, &PreferenceRouter::editOwnProfile);
    connect(dialog, &Preference::soundDialogRequested, this, &PreferenceRouter::showSoundDialog);
    // "알람 시 소리 사용" switches every sound, at once.
    connect(dialog, &QDialog::accepted, this, [this] {
        if (m_pSounds) {
            m_pSounds->load();
        }
    });
    m_pDialog = dialog;
}

// While signed out, the dialog is only told so; the privacy lists, nickname and link state keep
// whatever was last set.
void PreferenceRouter::refresh()
{
    if (!m_pDialog) {
        return;
    }
    if (!m_pSession->isConnected()) {
        m_pDialog->setSignedOut();
        return;
    }
    const CurrentAccount *account = m_pSession->account();
    QList<PrivacyEntry> entries;
    for (const Buddy *buddy : m_pSession->contacts()->buddies()->items()) {
        if (buddy->loginId.isEmpty() || buddy->handle.startsWith(QLatin1String("TID:"))) {
            continue; // a request still in flight is nobody's entry yet
        }
        entries.append(PrivacyEntry{buddy->loginId, buddy->name, buddy->blocked, buddy->onForwardList, buddy->onReverseList});
    }
    m_pDialog->setPrivacyEntries(entries);
    m_pDialog->setProfileId(account->ownId());
    m_pDialog->slotSetNick(account->nick);
    // The link state given depends on the dialog's class: the Mavrelo link for a PreferenceView,
    // the portal link for a PreferenceMvID.
    if (auto *view = qobject_cast<PreferenceView *>(m_pDialog)) {
        view->setLink(m_pProfile->isMavreloLinked(), m_pProfile->mavreloId());
    } else if (auto *mvid = qobject_cast<PreferenceMvID *>(m_pDialog)) {
        mvid->setLink(m_pProfile->isPortalLinked(), m_pProfile->portalId());
    }
    // Signed in is set last, after every value the dialog needs has been given to it.
    m_pDialog->setSignedIn();
}

void PreferenceRouter::signedIn()
{
    // Every type but 'N' is treated as 'C'. For example, an account of type 'M' gets the 'C'
    // dialog, and if a 'C' dialog already exists, build() keeps it.
    build(m_pSession->account()->accountType == 'N' ? 'N' : 'C');
    refresh();
}

void PreferenceRouter::signedOut()
{
    if (m_pDialog) {
        m_pDialog->setSignedOut();
    }
}

void PreferenceRouter::showDialog()
{
    if (!m_pDialog) {
        return;
    }
    // A dialog that is already open is not refreshed, so edits the user has not yet confirmed with
    // OK stay in place.
    if (!m_pDialog->isVisible()) {
        refresh();
    }
    m_pDialog->show();
    m_pDialog->raise();
    m_pDialog->activateWindow();
}

void PreferenceRouter::showPage(int page)
{
    showDialog();
    // The link page is reached through the virtual showLinkPage(), since only the subclasses add
    // it and its position is theirs.
    if (page == Link) {
        m_pDialog->showLinkPage();
    } else {
        m_pDialog->showPage(page);
    }
}

void PreferenceRouter::showChatLogPage()
{
    showPage(Message);
    // The control is found by its object name; if the page has no such combo box, the page is
    // raised without moving the focus.
    if (auto *policy = m_pDialog->findChild<QComboBox *>(QStringLiteral("kcfg_SaveChatLog"))) {
        policy->setFocus();
    }
}

void PreferenceRouter::showOwnProfile()
{
    openPage(m_pProfile->ownProfilePage());
}

void PreferenceRouter::editOwnProfile()
{
    openPage(m_pProfile->editProfilePage());
}

void PreferenceRouter::goMavreloMain()
{
    openPage(m_pProfile->mavreloMainPage());
}

// A known mini Kivra page opens directly. Otherwise, while connected, the user is asked whether to
// open the link page and set it up.
void PreferenceRouter::goMyMiniKivra()
{
    const QUrl page = m_pProfile->myMiniKivraPage();
    if (page.isValid()) {
        WebLinks::open(page);
        return;
    }
    if (!m_pSession->isConnected()) {
        return;
    }
    if (MessageBoxes::instance()->questionYesNo(
            m_pWindow,
            QStringLiteral("Mavrelo 미니Kivra 기능을 사용하시려면 Zemvik에\n미니Kivra사용하기 설정이 있어야 합니다.\n\n설정하시겠습니까?"),
            QStringLiteral("Zemvik 미니Kivra"))) {
        showPage(Link);
    }
}

void PreferenceRouter::showSoundDialog()
{
    if (!m_pDialog) {
        return;
    }
    QCheckBox *alarmSound = m_pDialog->findChild<QCheckBox *>(QStringLiteral("kcfg_AlarmUseSound"));
    // The sound dialog is created only once per router. Its connections keep the alarm checkbox
    // and the dialog's use-sound switch in step both ways, and Cancel puts the checkbox back.
    if (!m_pSoundDialog) {
        // A child of the dialog of the moment: a new dialog (another account type) gets its own.
        m_pSoundDialog = new SoundConfig(m_pSounds, m_pDialog);
        m_pSoundDialog->setObjectName(QStringLiteral("SoundConfig"));
        m_pSoundDialog->setWindowModality(Qt::WindowModal);
        if (alarmSound) {
            connect(m_pSoundDialog, &SoundConfig::useSoundChanged, alarmSound, &QCheckBox::setChecked);
            connect(alarmSound, &QCheckBox::toggled, m_pSoundDialog, &SoundConfig::setUseSound);
            connect(m_pSoundDialog, &QDialog::rejected, alarmSound, [this, alarmSound] {
                alarmSound->setChecked(m_soundWasOn);
            });
        }
    }
    // Records the checkbox state at each opening; this is the value that the rejected handler
    // restores. With no checkbox, false is recorded.
    m_soundWasOn = alarmSound && alarmSound->isChecked();
    m_pSoundDialog->show();
    if (alarmSound) {
        // Each time the dialog is shown, it is given the checkbox's current state, which may have
        // changed since it was last open.
        m_pSoundDialog->setUseSound(alarmSound->isChecked());
    }
    m_pSoundDialog->raise();
    m_pSoundDialog->activateWindow();
}
