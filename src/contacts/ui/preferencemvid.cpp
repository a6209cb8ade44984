// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferencemvid.h"
#include "ui_preferencetirnpage.h"

#include "messageboxes.h"
#include "settings.h"
#include "weblinks.h"

#include <QMetaMethod>

namespace
{
const QString s_linkCaption = QStringLiteral("연동하기");
const QString s_notStored = QStringLiteral("비밀번호는 저장되지 않습니다.");
constexpr int LinkPage = 8;
}

// Builds the link page as the ninth page: addPage gives it list position 8 (LinkPage), after the
// base's eight pages, and the combo box starts with only the service's own domain.
PreferenceMvID::PreferenceMvID(QWidget *parent)
    : Preference(parent)
    , m_pPage(new Ui::PreferenceTirnPage)
{
    auto *page = new QWidget;
    m_pPage->setupUi(page);
    setTitlePicture(m_pPage->titleLabel10, QStringLiteral("sett_titl_10.bmp"));
    m_pPage->TirnSync_ComboBox1->addItem(Settings::serviceDomain());
    addPage(page, QStringLiteral("Tirn닷컴"), QStringLiteral("sett_icon_10.bmp"));
    connect(m_pPage->TirnSync_SyncButton, &QPushButton::clicked, this, &PreferenceMvID::slotTirnSync);
    connect(m_pPage->TirnSync_findIDPasswordButton, &QPushButton::clicked, this, &PreferenceMvID::slotFindIDPassword);
    connect(m_pPage->TirnSync_gaibButton, &QPushButton::clicked, this, &PreferenceMvID::slotTirnDotComGaIb);
    // At this point nothing is connected to tirnSync yet, so the link button starts disabled;
    // loadSettings() calls this again each time the dialog is shown, once the router has wired it.
    showLinkState();
}

PreferenceMvID::~PreferenceMvID()
{
    delete m_pPage;
}

// An unlinked state always clears the ID. m_previousId is set to the same value, so a later failed
// request falls back to exactly this state.
void PreferenceMvID::setLink(bool linked, const QString &portalId)
{
    m_linked = linked;
    m_linkedId = linked ? portalId : QString();
    m_previousId = m_linkedId;
}

bool PreferenceMvID::isLinked() const
{
    return m_linked;
}

QString PreferenceMvID::linkedId() const
{
    return m_linkedId;
}

void PreferenceMvID::loadSettings()
{
    Preference::loadSettings();
    // Refreshes the page after the base load, so the button's enabled state reflects the current
    // sign-in and the signal connections.
    showLinkState();
}

void PreferenceMvID::showLinkPage()
{
    // LinkPage is the list position that addPage gave this page in the constructor.
    showPage(LinkPage);
    m_pPage->TirnSync_TirnIDLineEdit->setFocus();
}

void PreferenceMvID::setLinkedLook(bool linked)
{
    m_pPage->TirnSync_SyncButton->setText(linked ? QStringLiteral("연동해제") : s_linkCaption);
    // The button works for both linking and unlinking, but only while signed in and while
    // something listens to tirnSync; otherwise pressing it would have no effect.
    m_pPage->TirnSync_SyncButton->setEnabled(isSignedIn() && isWired(QMetaMethod::fromSignal(&PreferenceMvID::tirnSync)));
    m_pPage->TirnSync_TirnIDLineEdit->setEnabled(!linked);
    m_pPage->TirnSync_ComboBox1->setEnabled(!linked);
    m_pPage->TirnSync_TirnPasswordLineEdit->setEnabled(!linked);
    // A linked account shows a readable notice in the password field instead of a password. That
    // is why the echo mode switches to Normal here and back to Password when unlinked.
    if (linked) {
        m_pPage->TirnSync_TirnPasswordLineEdit->setEchoMode(QLineEdit::Normal);
        m_pPage->TirnSync_TirnPasswordLineEdit->setText(s_notStored);
    } else {
        m_pPage->TirnSync_TirnPasswordLineEdit->setEchoMode(QLineEdit::Password);
        m_pPage->TirnSync_TirnPasswordLineEdit->clear();
    }
}

void PreferenceMvID::showLinkState()
{
    setLinkedLook(m_linked);
    const QString name = m_linkedId.section(QLatin1Char('@'), 0, 0);
    const QString domain = m_linkedId.section(QLatin1Char('@'), 1);
    m_pPage->TirnSync_TirnIDLineEdit->setText(m_linked ? name : QString());
    if (m_linked && !domain.isEmpty()) {
        QComboBox *domains = m_pPage->TirnSync_ComboBox1;
        // A domain the list lacks is added first, so findText below always finds it and selects
        // it.
        if (domains->findText(domain) < 0) {
            domains->addItem(domain);
        }
        domains->setCurrentIndex(domains->findText(domain));
    }
}

void PreferenceMvID::slotTirnSync()
{
    QLineEdit *password = m_pPage->TirnSync_TirnPasswordLineEdit;
    // The field goes back to password mode before either branch runs. When the user answers no,
    // setLinkedLook(true) therefore has to restore the readable notice.
    password->setEchoMode(QLineEdit::Password);
    if (m_linked) {
        if (!MessageBoxes::instance()->questionYesNo(
                this,
                QStringLiteral("Tirn닷컴 아이디 연동설정 시 입력하신 ID와 비밀번호를 삭제하시겠습니다까?\n이용중이던 메일쓰기 및 통합메시지함은 연동해제와 "
                               "동시에 자동종료되오니 주의하시기 바랍니다.\n또한, 삭제 하신 후 다시 사용하시려면 Mavrelo 재인증 과정이 필요합니다."),
                QStringLiteral("환경설정"))) {
            setLinkedLook(true);
            return;
        }
        m_linked = false;
        m_linkedId.clear();
        m_previousId.clear();
        setLinkedLook(false);
        m_pPage->TirnSync_TirnIDLineEdit->clear();
        password->setFocus();
        // Unlinking clears the stored ID at once, without waiting for an answer; the router turns
        // tirnSyncCancel into a link request with an empty ID and password.
        Settings::setTirnDotComId(QString());
        Q_EMIT tirnSyncCancel();
        inform(QStringLiteral("Tirn닷컴 연동이 해제되었습니다."));
        return;
    }
    const QString name = m_pPage->TirnSync_TirnIDLineEdit->text().trimmed();
    if (name.isEmpty() || password->text().isEmpty()) {
        inform(QStringLiteral("아이디랑 패스워드를 입력하세요."), s_linkCaption);
        return;
    }
    // The service knows portal IDs with their domain: a bare name gets the one chosen beside it.
    const QString id = name.contains(QLatin1Char('@')) ? name : name + QLatin1Char('@') + m_pPage->TirnSync_ComboBox1->currentText();
    // The new link is assumed before the service answers. m_previousId keeps the old one so that
    // slotMvSyncAuthError(true) can restore it.
    m_previousId = m_linkedId;
    m_linked = true;
    m_linkedId = id;
    Q_EMIT tirnSync(id, password->text());
}

// The service's answer to a tirnSync request; true means the ID and password were refused.
void PreferenceMvID::slotMvSyncAuthError(bool failed)
{
    if (failed) {
        m_linked = false;
        m_linkedId = m_previousId;
        setLinkedLook(false);
        inform(QStringLiteral("아이디/패스워드가 일치하지 않습니다."), s_linkCaption);
        m_pPage->TirnSync_TirnPasswordLineEdit->setFocus();
    } else {
        m_linked = true;
        m_previousId = m_linkedId;
        setLinkedLook(true);
        inform(QStringLiteral("사용자 인증이 성공하였습니다."), s_linkCaption);
    }
    // Runs in both cases. After a failure it stores the restored previous ID, not the one that was
    // just refused.
    Settings::setTirnDotComId(m_linkedId);
}

void PreferenceMvID::slotMvCanceled()
{
}

void PreferenceMvID::slotFindIDPassword()
{
    WebLinks::openPortalCode(QStringLiteral("A020"));
}

void PreferenceMvID::slotTirnDotComGaIb()
{
    WebLinks::openPortalCode(QStringLiteral("A021"));
}
