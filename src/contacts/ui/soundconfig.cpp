// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "soundconfig.h"
#include "ui_soundselectdialog.h"

#include "eventsounds.h"
#include "weblinks.h"

#include <KAcceleratorManager>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>

namespace
{
// The role that carries each row's event number; selectedEvent and slotSelectList read it back.
constexpr int EventRole = Qt::UserRole;

//! The list's texts, in event order, which is also the order shown.
const char *const s_labels[SoundConfig::EventCount] = {
    "친구 접속 알림",
    "쪽지 받음",
    "파일 전송 완료",
    "본인 로그인",
    "대화 메시지 알림",
    "미니Kivra 새글 알림",
};
}

SoundConfig::SoundConfig(EventSounds *sounds, QWidget *parent)
    : QDialog(parent)
    , m_pForm(new Ui::SoundSelectDialog)
    , m_pSounds(sounds)
{
    m_pForm->setupUi(this);
    KAcceleratorManager::setNoAccel(this);
    // One row per event, in event order, so top-level row i is event i; item() relies on that.
    for (int i = 0; i < EventCount; ++i) {
        auto *entry = new QTreeWidgetItem(m_pForm->soundListView, QStringList{QString::fromUtf8(s_labels[i])});
        // The rows can be checked and selected but not edited.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(0, Qt::Unchecked);
        entry->setData(0, EventRole, i);
    }
    // Only the group box's toggle becomes useSoundChanged, and loadSettings blocks it, so only the
    // user's clicks are reported.
    connect(m_pForm->useSoundGroupBox, &QGroupBox::toggled, this, &SoundConfig::slotUseSound);
    connect(m_pForm->soundListView, &QTreeWidget::currentItemChanged, this, &SoundConfig::slotSelectList);
    connect(m_pForm->fileButton, &QPushButton::clicked, this, &SoundConfig::slotShowFileSelectDialog);
    connect(m_pForm->playButton, &QPushButton::clicked, this, &SoundConfig::slotPlaySound);
    connect(m_pForm->soundDownLabel, &QLabel::linkActivated, this, &SoundConfig::slotSoundDownURL);
    connect(m_pForm->buttonOk, &QPushButton::clicked, this, &SoundConfig::accept);
    connect(m_pForm->buttonCancel, &QPushButton::clicked, this, &SoundConfig::reject);
    // No row is current yet, so the file and play buttons start disabled.
    updateButtons();
}

SoundConfig::~SoundConfig()
{
    delete m_pForm;
}

QTreeWidgetItem *SoundConfig::item(Event event) const
{
    // Row index equals the event's value. An index outside the list gives null, which selectEvent
    // and isEventChecked check.
    return m_pForm->soundListView->topLevelItem(int(event));
}

void SoundConfig::setVisible(bool visible)
{
    // Settings are reread only when a hidden dialog is shown. Edits left by a Cancel are dropped,
    // while a show on a dialog already visible keeps the edits.
    if (visible && !isVisible()) {
        loadSettings();
    }
    QDialog::setVisible(visible);
}

void SoundConfig::loadSettings()
{
    {
        // The stored state is no change of the user's: nobody is told.
        const QSignalBlocker blocker(m_pForm->useSoundGroupBox);
        m_pForm->useSoundGroupBox->setChecked(Settings::useSound());
    }
    for (int i = 0; i < EventCount; ++i) {
        const auto event = static_cast<Event>(i);
        item(event)->setCheckState(0, Settings::soundEnabled(event) ? Qt::Checked : Qt::Unchecked);
        // The files are held here until OK, and afterwards only setSelectedFile changes them.
        m_files[i] = Settings::soundFile(event);
    }
    const QUrl page = soundPage();
    // The URL is fully encoded and then HTML-escaped so it can sit in the href attribute. The
    // label is disabled when the page URL is invalid.
    m_pForm->soundDownLabel->setText(QStringLiteral("<a href=\"%1\">알림소리 다운로드</a>").arg(page.toString(QUrl::FullyEncoded).toHtmlEscaped()));
    m_pForm->soundDownLabel->setEnabled(page.isValid());
    // The row selected before is kept, or the first row on the first show. slotSelectList is
    // called directly because setCurrentItem signals only when the current item actually changes,
    // and the path box must show the reloaded file.
    const int selected = selectedEvent();
    selectEvent(static_cast<Event>(selected < 0 ? 0 : selected));
    slotSelectList(m_pForm->soundListView->currentItem());
}

bool SoundConfig::useSound() const
{
    return m_pForm->useSoundGroupBox->isChecked();
}

void SoundConfig::setUseSound(bool on)
{
    m_pForm->useSoundGroupBox->setChecked(on);
}

int SoundConfig::selectedEvent() const
{
    const QTreeWidgetItem *current = m_pForm->soundListView->currentItem();
    return current ? current->data(0, EventRole).toInt() : -1;
}

void SoundConfig::selectEvent(Event event)
{
    if (QTreeWidgetItem *entry = item(event)) {
        m_pForm->soundListView->setCurrentItem(entry);
    }
}

bool SoundConfig::isEventChecked(Event event) const
{
    const QTreeWidgetItem *entry = item(event);
    return entry && entry->checkState(0) == Qt::Checked;
}

QString SoundConfig::file(Event event) const
{
    // The bounds check keeps an out-of-range event away from m_files.
    return event >= 0 && event < EventCount ? m_files[event] : QString();
}

void SoundConfig::setSelectedFile(const QString &path)
{
    const int event = selectedEvent();
    // A blank path, or no selected row, changes nothing. Otherwise the path is stored trimmed and
    // shown.
    if (event < 0 || path.trimmed().isEmpty()) {
        return;
    }
    m_files[event] = path.trimmed();
    m_pForm->pathLineEdit->setText(m_files[event]);
}

QUrl SoundConfig::soundPage()
{
    QUrl page = WebLinks::webPage(QStringLiteral("/bbs/skin/sound/list.php"));
    page.setQuery(QStringLiteral("BBSID=2"));
    return page;
}

void SoundConfig::slotSelectList(QTreeWidgetItem *entry)
{
    const int event = entry ? entry->data(0, EventRole).toInt() : -1;
    m_pForm->pathLineEdit->setText(event >= 0 ? m_files[event] : QString());
    updateButtons();
}

void SoundConfig::slotShowFileSelectDialog()
{
    const int event = selectedEvent();
    if (event < 0) {
        return;
    }
    const QString current = m_pForm->pathLineEdit->text();
    // The chooser starts in the folder of the path box's file, or in the stored sound directory
    // when the box is empty.
    const QString start = current.isEmpty() ? Settings::soundDirectory() : QFileInfo(current).absolutePath();
    auto *chooser = new QFileDialog(this, QStringLiteral("파일선택"), start, QStringLiteral("소리파일 (*.wav)"));
    chooser->setObjectName(QStringLiteral("소리파일 선택"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // The event is captured when the chooser opens. The lambda reselects that row first, because
    // setSelectedFile works on the current row.
    connect(chooser, &QFileDialog::fileSelected, this, [this, event](const QString &path) {
        selectEvent(static_cast<Event>(event));
        setSelectedFile(path);
    });
    chooser->open();
}

void SoundConfig::slotPlaySound()
{
    if (m_pSounds) {
        // The preview plays the path box's text, not m_files. Without sounds the play button is
        // disabled, and this check covers the case where the sounds object has gone.
        m_pSounds->preview(m_pForm->pathLineEdit->text());
    }
}

void SoundConfig::slotSoundDownURL(const QString &url)
{
    WebLinks::open(QUrl(url));
}

void SoundConfig::slotUseSound(bool on)
{
    Q_EMIT useSoundChanged(on);
}

void SoundConfig::updateButtons()
{
    const bool selected = selectedEvent() >= 0;
    m_pForm->fileButton->setEnabled(selected);
    m_pForm->playButton->setEnabled(selected && m_pSounds);
}

void SoundConfig::accept()
{
    const bool on = useSound();
    // One switch for every sound: the preference dialog's box reads the other key.
    Settings::setUseSound(on);
    Settings::setAlarmUseSound(on);
    for (int i = 0; i < EventCount; ++i) {
        const auto event = static_cast<Event>(i);
        Settings::setSound(event, isEventChecked(event), m_files[i]);
    }
    if (m_pSounds) {
        m_pSounds->load();
    }
    QDialog::accept();
}
