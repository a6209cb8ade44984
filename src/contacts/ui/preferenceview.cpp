// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferenceview.h"
#include "ui_preference.h"
#include "ui_preferencemvpage.h"

#include "messageboxes.h"
#include "settings.h"
#include "weblinks.h"

#include <QMetaMethod>

namespace
{
const QString s_linkCaption = QStringLiteral("연동하기");
const QString s_notStored = QStringLiteral("비밀번호는 저장되지 않습니다.");
// Position of the Mavrelo page in the dialog's list, the same position as PreferenceRouter's Link;
// showLinkPage opens it.
constexpr int LinkPage = 8;

// The form the service takes for a notice flag: true gives "Y" and false gives "N", as sent in the
// mavrelo_noti settings by apply.
QString yesNo(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}
}

PreferenceView::PreferenceView(QWidget *parent)
    : Preference(parent)
    , m_pPage(new Ui::PreferenceMvPage)
{
    // The page is built in a widget of its own and handed to addPage with its caption and icon.
    auto *page = new QWidget;
    m_pPage->setupUi(page);
    setTitlePicture(m_pPage->titleLabel9, QStringLiteral("sett_titl_09.bmp"));
    addPage(page, QStringLiteral("Mavrelo"), QStringLiteral("sett_icon_09.bmp"));
    connect(m_pPage->syncButton, &QPushButton::clicked, this, &PreferenceView::slotMvSync);
    connect(m_pPage->findIDPasswordButton, &QPushButton::clicked, this, &PreferenceView::slotFindIDPassword);
    connect(m_pPage->gaibButton, &QPushButton::clicked, this, &PreferenceView::slotTirnDotComGaIb);
    connect(m_pPage->miniKivraButton, &QPushButton::clicked, this, &PreferenceView::slotWhatMiniKivra);
    // m_linked is still false here, so until setLink and loadSettings run, the page shows the
    // unlinked look with an empty ID.
    showLinkState();
}

PreferenceView::~PreferenceView()
{
    delete m_pPage;
}

// An unlinked state keeps no ID, whatever mavreloId holds. The page is not redrawn here;
// loadSettings shows the new state.
void PreferenceView::setLink(bool linked, const QString &mavreloId)
{
    m_linked = linked;
    m_linkedId = linked ? mavreloId : QString();
}

bool PreferenceView::isLinked() const
{
    return m_linked;
}

QString PreferenceView::linkedId() const
{
    return m_linkedId;
}

// Base settings first, then the link state given by setLink, then the four personal-page settings,
// whose stored values are the combo box indexes as they stand.
void PreferenceView::loadSettings()
{
    Preference::loadSettings();
    showLinkState();
    m_pPage->gonggaeComboBox->setCurrentIndex(Settings::miniKivraPublic());
    m_pPage->alarmTulvoComboBox->setCurrentIndex(Settings::miniKivraAlarm());
    m_pPage->alarmNewCheckBox->setChecked(Settings::useMiniKivraNew());
    m_pPage->alarmMemoEtcCheckBox->setChecked(Settings::useMiniKivraEtc());
}

void PreferenceView::showLinkPage()
{
    showPage(LinkPage);
    m_pPage->mvIDLineEdit->setFocus();
}

// The button is enabled only while signed in and while something is connected to mvSync, for
// linking and unlinking alike. ID and password are editable only while unlinked. The four settings
// need both a link and sign-in, the same condition apply checks before it stores them.
void PreferenceView::setLinkedLook(bool linked)
{
    m_pPage->syncButton->setText(linked ? QStringLiteral("연동해제") : s_linkCaption);
    m_pPage->syncButton->setEnabled(isSignedIn() && isWired(QMetaMethod::fromSignal(&PreferenceView::mvSync)));
    m_pPage->mvIDLineEdit->setEnabled(!linked);
    m_pPage->mvPasswordLineEdit->setEnabled(!linked);
    if (linked) {
        // Normal echo so the notice reads as text rather than as dots.
        m_pPage->mvPasswordLineEdit->setEchoMode(QLineEdit::Normal);
        m_pPage->mvPasswordLineEdit->setText(s_notStored);
    } else {
        m_pPage->mvPasswordLineEdit->setEchoMode(QLineEdit::Password);
        m_pPage->mvPasswordLineEdit->clear();
    }
    for (QWidget *setting : {static_cast<QWidget *>(m_pPage->gonggaeComboBox),
                             static_cast<QWidget *>(m_pPage->alarmTulvoComboBox),
                             static_cast<QWidget *>(m_pPage->alarmNewCheckBox),
                             static_cast<QWidget *>(m_pPage->alarmMemoEtcCheckBox)}) {
        setting->setEnabled(linked && isSignedIn());
    }
}

void PreferenceView::showLinkState()
{
    setLinkedLook(m_linked);
    m_pPage->mvIDLineEdit->setText(m_linked ? m_linkedId : QString());
}

void PreferenceView::slotMvSync()
{
    // Password echo comes back before anything else. Every branch below either redraws the look or
    // leaves it to the answer slot, which redraws it.
    m_pPage->mvPasswordLineEdit->setEchoMode(QLineEdit::Password);
    if (m_linked) {
        // Unlinking asks first. Yes sends the empty pair that means unlink, and the page then
        // waits for slotMvCanceled. No redraws the linked look, because the echo mode was just
        // switched to Password.
        if (MessageBoxes::instance()->questionYesNo(this,
                                                    QStringLiteral("미니Kivra 설정 시 입력하신 MavreloID와 비밀번호를\n삭제하시겠습니까?\n(삭제 하신 후 다시 "
                                                                   "사용하시려면 Mavrelo 재인증\n과정이 필요합니다."),
                                                    QStringLiteral("환경설정"))) {
            Q_EMIT mvSync(QString(), QString());
        } else {
            setLinkedLook(true);
        }
        return;
    }
    // The ID is trimmed but the password is taken exactly as typed.
    const QString id = m_pPage->mvIDLineEdit->text().trimmed();
    const QString password = m_pPage->mvPasswordLineEdit->text();
    if (id.isEmpty() || password.isEmpty()) {
        inform(QStringLiteral("아이디랑 패스워드를 입력하세요."), s_linkCaption);
        return;
    }
    // The page stays unlinked until slotMvSyncAuthError reports the service's answer.
    Q_EMIT mvSync(id, password);
}

// On success the trimmed ID in the box becomes the linked ID. In both cases the stored Mavrelo ID
// is then written from m_linkedId.
void PreferenceView::slotMvSyncAuthError(bool failed)
{
    if (failed) {
        m_linked = false;
        setLinkedLook(false);
        inform(QStringLiteral("아이디/패스워드가 일치하지 않습니다."), s_linkCaption);
        m_pPage->mvPasswordLineEdit->setFocus();
    } else {
        m_linked = true;
        m_linkedId = m_pPage->mvIDLineEdit->text().trimmed();
        setLinkedLook(true);
        inform(QStringLiteral("사용자 인증이 성공하였습니다."), s_linkCaption);
    }
    Settings::setMavreloId(m_linkedId);
}

// The defaults are set on the page and written to Settings at once, not on OK: publicity index 1,
// alarm index 0, both notices on, no ID.
void PreferenceView::slotMvCanceled()
{
    m_linked = false;
    m_linkedId.clear();
    setLinkedLook(false);
    m_pPage->mvIDLineEdit->clear();
    m_pPage->gonggaeComboBox->setCurrentIndex(1);
    m_pPage->alarmTulvoComboBox->setCurrentIndex(0);
    m_pPage->alarmNewCheckBox->setChecked(true);
    m_pPage->alarmMemoEtcCheckBox->setChecked(true);
    Settings::setMiniKivraPublic(1);
    Settings::setMiniKivraAlarm(0);
    Settings::setUseMiniKivraNew(true);
    Settings::setUseMiniKivraEtc(true);
    Settings::setMavreloId(QString());
    inform(QStringLiteral("Mavrelo 연동이 해제되었습니다."));
}

void PreferenceView::slotFindIDPassword()
{
    WebLinks::openPortalCode(QStringLiteral("A020"));
}

void PreferenceView::slotTirnDotComGaIb()
{
    WebLinks::openPortalCode(QStringLiteral("A021"));
}

void PreferenceView::slotWhatMiniKivra()
{
    WebLinks::open(WebLinks::mavreloPage(QStringLiteral("/minikivra/about.html")));
}

void PreferenceView::apply()
{
    Preference::apply();
    // Without a link or sign-in the four widgets are disabled, so their values are not stored.
    if (!m_linked || !isSignedIn()) {
        return; // the four settings are not offered then
    }
    // The index maps to the service's mode by position: 0 "O", 1 "B", 2 "C". qBound clamps an
    // index outside that range to the nearest end. Example: changing from 1 to 0 stores 0 and
    // emits "mavrelo_open_mode=O".
    const int publicity = m_pPage->gonggaeComboBox->currentIndex();
    if (publicity != Settings::miniKivraPublic()) {
        static const char *const modes[] = {"O", "B", "C"};
        Settings::setMiniKivraPublic(publicity);
        Q_EMIT updateMvInfo(QStringLiteral("mavrelo_open_mode=") + QLatin1String(modes[qBound(0, publicity, 2)]));
    }
    // The alarm index is stored every time, and the service is never told about it.
    Settings::setMiniKivraAlarm(m_pPage->alarmTulvoComboBox->currentIndex());
    const bool useNew = m_pPage->alarmNewCheckBox->isChecked();
    // A notice flag is sent only when it differs from the stored one. Example: unchecking a stored
    // true stores false and emits "mavrelo_noti1=N".
    if (useNew != Settings::useMiniKivraNew()) {
        Settings::setUseMiniKivraNew(useNew);
        Q_EMIT updateMvInfo(QStringLiteral("mavrelo_noti1=") + yesNo(useNew));
    }
    const bool useEtc = m_pPage->alarmMemoEtcCheckBox->isChecked();
    if (useEtc != Settings::useMiniKivraEtc()) {
        Settings::setUseMiniKivraEtc(useEtc);
        Q_EMIT updateMvInfo(QStringLiteral("mavrelo_noti2=") + yesNo(useEtc));
    }
}
