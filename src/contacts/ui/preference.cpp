// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "preference.h"
#include "ui_preference.h"

#include "contacts_debug.h"
#include "emoticonselector.h"
#include "messageboxes.h"
#include "pics.h"
#include "settings.h"
#include "shapebutton.h"
#include "weblinks.h"

#include <KAcceleratorManager>
#include <KConfigDialogManager>
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QShortcut>

#include <algorithm>

namespace
{
const QString s_caption = QStringLiteral("환경설정");
const QString s_others = QStringLiteral("다른 모든 사용자");
// This item data role holds each privacy entry's login ID. The everyone-else entry holds an empty
// ID, which is how every privacy function tells it apart.
constexpr int IdRole = Qt::UserRole;
// The upper limit for away minutes that slotCheckNum accepts, so valid values run from 0 to 999.
constexpr int MaxAwayMinutes = 999;

struct PageLook {
    const char *text;
    const char *icon;
};
// The order matches widgetStack's pages, because list row n selects stack index n. The page
// constants below index into this same order.
const PageLook s_pages[] = {
    {"기본", "sett_icon_01.bmp"},
    {"개인", "sett_icon_02.bmp"},
    {"알림/소리", "sett_icon_03.bmp"},
    {"메시지", "sett_icon_04.bmp"},
    {"프라이버시", "sett_icon_05.bmp"},
    {"메신저 보안", "sett_icon_06.bmp"},
    {"연결(방화벽)", "sett_icon_07.bmp"},
    {"플러그인", "sett_icon_08.bmp"},
};
constexpr int PersonalPage = 1;
constexpr int MessagePage = 3;
constexpr int PrivacyPage = 4;
constexpr int ConnectionPage = 6;

//! A port as typed: 1 to 65535, or -1.
int parsePort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // For example, " 8080 " gives 8080, while "0", "70000", "" and "abc" all give -1.
    return ok && port > 0 && port <= 65535 ? port : -1;
}

//! Whether the list has the entry of this ID (the special entry has none).
bool holds(const QListWidget *list, const QString &loginId)
{
    // This is a linear scan. Passing an empty ID finds the everyone-else entry.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(IdRole).toString() == loginId) {
            return true;
        }
    }
    return false;
}

ShapeButton *pictureButton(QWidget *parent, const char *name, const QString &base, const QString &fallback)
{
    // Pictures follow the base name: base.bmp when normal, base_down.bmp when pressed and
    // base_ov.bmp when hovered. The fallback text also serves as the tooltip.
    auto *button = new ShapeButton(parent, base + QStringLiteral(".bmp"));
    button->setObjectName(QLatin1String(name));
    button->setPressedPicture(base + QStringLiteral("_down.bmp"));
    button->setHoverPicture(base + QStringLiteral("_ov.bmp"));
    button->setFallbackText(fallback);
    button->setToolTip(fallback);
    return button;
}
}

Preference::Preference(QWidget *parent)
    : QDialog(parent)
    , m_pForm(new Ui::Preference)
{
    m_pForm->setupUi(this);
    setWindowTitle(s_caption);
    // The texts stay exactly as written: no accelerators are added to them.
    KAcceleratorManager::setNoAccel(this);
    // The grid size is set before any item is added, because addPageItem gives each item this size
    // as its size hint.
    m_pForm->listBox->setGridSize(QSize(96, 56));

    for (const PageLook &look : s_pages) {
        addPageItem(QString::fromUtf8(look.text), QLatin1String(look.icon));
    }
    m_pForm->listBox->setViewMode(QListView::IconMode);
    m_pForm->listBox->setFlow(QListView::TopToBottom);
    m_pForm->listBox->setMovement(QListView::Static);
    m_pForm->listBox->setWrapping(false);
    m_pForm->listBox->setIconSize(QSize(32, 32));
    // With SetFixedSize, the dialog takes exactly the size its layout needs, and the user cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_pForm->listBox, &QListWidget::currentRowChanged, m_pForm->widgetStack, &QStackedWidget::setCurrentIndex);
    // Only labels named titleLabel1 to titleLabel8 that exist get a picture, since findChild
    // returns null otherwise. The number is padded to two digits, so page 3 uses sett_titl_03.bmp.
    for (int page = 1; page <= 8; ++page) {
        if (auto *title = findChild<QLabel *>(QStringLiteral("titleLabel%1").arg(page))) {
            setTitlePicture(title, QStringLiteral("sett_titl_%1.bmp").arg(page, 2, 10, QLatin1Char('0')));
        }
    }

    m_pNickEmoticonButton = pictureButton(this, "nickEmoticonButton", QStringLiteral("chw_emoticon"), QStringLiteral("이모티콘"));
    m_pForm->nickEmoticonLayout->addWidget(m_pNickEmoticonButton);
    m_pAwayEmoticonButton = pictureButton(this, "awayEmoticonButton", QStringLiteral("chw_emoticon"), QStringLiteral("이모티콘"));
    m_pForm->awayButtonLayout->addWidget(m_pAwayEmoticonButton);
    m_pFontButton = pictureButton(this, "fontButton", QStringLiteral("chw_font"), QStringLiteral("글꼴"));
    m_pForm->awayButtonLayout->addWidget(m_pFontButton);

    // Things this program does not do: shown as the dialog has them, never offered.
    const QList<QWidget *> inert{m_pForm->upgradeCheckBox,
                                 m_pForm->alarmMailCheckBox,
                                 m_pForm->encryptChatCheckBox,
                                 m_pForm->startLoginCheckBox,
                                 m_pForm->installButton,
                                 m_pForm->upgradeButton,
                                 m_pForm->removeButton};
    for (QWidget *widget : inert) {
        widget->setEnabled(false);
    }
    m_pForm->pluginListBox->addItem(QStringLiteral("통합메세지함"));

    // Controls named "kcfg_<key>" are loaded and stored by the manager; the others by hand below.
    for (QComboBox *combo : {m_pForm->kcfg_BuddyListType, m_pForm->kcfg_ActionReceiveMemo, m_pForm->kcfg_SaveChatLog, m_pForm->kcfg_ProxyType}) {
        // KConfigDialogManager reads and writes the property named here, so these combos store
        // their index rather than their text.
        combo->setProperty("kcfg_property", QByteArrayLiteral("currentIndex"));
    }
    // The manager is built here, after the combo properties are set and before loadSettings first
    // asks it to fill the widgets.
    manager();

    connect(m_pForm->buttonOk, &QPushButton::clicked, this, &Preference::accept);
    connect(m_pForm->buttonCancel, &QPushButton::clicked, this, &Preference::reject);
    connect(m_pForm->buttonHelp, &QPushButton::clicked, this, &Preference::help);
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &Preference::help);

    connect(m_pForm->saveFileButton, &QPushButton::clicked, this, &Preference::slotOpenSaveFile);
    connect(m_pNickEmoticonButton, qOverload<>(&ShapeButton::clicked), this, &Preference::slotEmoticonDialog);
    connect(m_pAwayEmoticonButton, qOverload<>(&ShapeButton::clicked), this, &Preference::slotEmoticonDialog);
    connect(m_pFontButton, qOverload<>(&ShapeButton::clicked), this, &Preference::slotFontDialog);
    // Each edit is checked as it happens, so a keystroke that makes the minutes invalid is undone
    // at once.
    connect(m_pForm->lineEdit10, &QLineEdit::textChanged, this, &Preference::slotCheckNum);
    connect(m_pForm->profileButton, &QPushButton::clicked, this, &Preference::editProfile);
    // This connection handles later toggles only; the state at load is set by updateEnabled.
    connect(m_pForm->kcfg_AlarmNewMemo, &QCheckBox::toggled, m_pForm->kcfg_ActionReceiveMemo, &QWidget::setEnabled);
    connect(m_pForm->kcfg_AlarmUseSound, &QCheckBox::toggled, this, &Preference::updateEnabled);
    connect(m_pForm->extendOptionButton, &QPushButton::clicked, this, &Preference::slotShowSoundSelectDialog);
    connect(m_pForm->kcfg_UseAwayMessage, &QCheckBox::toggled, this, &Preference::slotEditEnable);
    connect(m_pForm->kcfg_UseAwayMessageBusy, &QCheckBox::toggled, this, &Preference::slotEditEnable);
    connect(m_pForm->allowUserCheckBox, &QCheckBox::toggled, this, &Preference::lockOther);
    connect(m_pForm->lockButton, &QPushButton::clicked, this, &Preference::slotAddLock);
    connect(m_pForm->unlockButton, &QPushButton::clicked, this, &Preference::slotAddUnlock);
    connect(m_pForm->profileViewButton, &QPushButton::clicked, this, [this]() {
        // The allowed list's current item is tried first. The itemPressed links below clear the
        // other list, so usually only one list has a current item.
        QListWidgetItem *item = m_pForm->allowUserListBox->currentItem() ? m_pForm->allowUserListBox->currentItem() : m_pForm->lockedUserListBox->currentItem();
        // The everyone-else entry has an empty ID and so has no profile to show.
        if (item && !item->data(IdRole).toString().isEmpty()) {
            Q_EMIT showProfile(item->data(IdRole).toString());
        }
    });
    for (QListWidget *list : {m_pForm->allowUserListBox, m_pForm->lockedUserListBox}) {
        QListWidget *other = list == m_pForm->allowUserListBox ? m_pForm->lockedUserListBox : m_pForm->allowUserListBox;
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda captures the list, so the menu knows which list it was opened on.
        connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint &position) {
            showPrivacyMenu(list, position);
        });
        // Highlighting an entry in one list clears the other's.
        connect(list, &QListWidget::itemPressed, other, [other]() {
            other->setCurrentItem(nullptr);
            other->clearSelection();
        });
        // The lock, unlock and profile buttons follow whichever item is current in either list.
        connect(list, &QListWidget::currentItemChanged, this, &Preference::updatePrivacyButtons);
    }
    connect(m_pForm->kcfg_UseProxy, &QCheckBox::toggled, this, &Preference::slotUseProxy);
    connect(m_pForm->kcfg_ProxyType, qOverload<int>(&QComboBox::currentIndexChanged), this, &Preference::slotProxyType);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("privacyMenu"));
    // showPrivacyMenu fills in the texts of the profile and move actions for each item. It finds
    // the actions by these object names.
    menu->addAction(QString(), this, &Preference::slotShowProfile)->setObjectName(QStringLiteral("profileAction"));
    menu->addAction(QStringLiteral("친구 목록에 표시"), this, &Preference::slotAddEtcList)->setObjectName(QStringLiteral("addEtcAction"));
    menu->addAction(QString(),
                    this,
                    [this]() {
                        // m_pMenuList is the list the menu was opened on. The move acts on that
                        // list's current item, which showPrivacyMenu set.
                        if (m_pMenuList == m_pForm->allowUserListBox) {
                            slotAddLock();
                        } else {
                            slotAddUnlock();
                        }
                    })
        ->setObjectName(QStringLiteral("moveAction"));
    menu->addAction(QStringLiteral("삭제"), this, &Preference::slotDelete)->setObjectName(QStringLiteral("deleteAction"));

    m_pForm->listBox->setCurrentRow(0);
    // The dialog starts signed out, so the service-side controls stay disabled until setSignedIn
    // is called.
    setSignedOut();
}

Preference::~Preference()
{
    // m_pForm was made with new in the constructor and is owned here. The widgets it points to
    // belong to the dialog.
    delete m_pForm;
}

KConfigDialogManager *Preference::manager()
{
    // The settings object is made anew when its file is read again from scratch (tests do).
    if (!m_pManager || m_pSettings != Settings::self()) {
        // Only the binding to the settings object is rebuilt; the widgets themselves stay as they
        // are.
        delete m_pManager;
        m_pSettings = Settings::self();
        m_pManager = new KConfigDialogManager(m_pForm->widgetStack, Settings::self());
    }
    return m_pManager;
}

void Preference::setSignedIn()
{
    m_signedIn = true;
    updateEnabled();
}

void Preference::setSignedOut()
{
    m_signedIn = false;
    updateEnabled();
}

bool Preference::isSignedIn() const
{
    return m_signedIn;
}

void Preference::setProfileId(const QString &id)
{
    m_profileId = id;
}

void Preference::setPrivacyEntries(const QList<PrivacyEntry> &entries)
{
    m_entries = entries;
}

void Preference::setVisible(bool visible)
{
    // Settings are reloaded only when the dialog goes from hidden to shown. Edits therefore
    // survive while it stays open, and after Cancel the next showing starts again from the stored
    // values.
    if (visible && !isVisible()) {
        loadSettings();
    }
    QDialog::setVisible(visible);
}

void Preference::loadSettings()
{
    // The kcfg_ controls are filled first; the fields handled by hand follow.
    manager()->updateWidgets();
    m_awayText = QString::number(Settings::awayTime());
    // Setting the text triggers slotCheckNum, which accepts a valid stored value. m_awayText then
    // holds the text a bad edit will fall back to.
    m_pForm->lineEdit10->setText(m_awayText);
    m_pForm->textEdit1->setPlainText(Settings::awayMessage());
    m_pForm->textEdit1->moveCursor(QTextCursor::End);
    setAwayFont(Settings::awayMessageFont());
    const int proxyPort = Settings::storedProxyPort();
    // A stored port of zero or less shows as an empty field, and apply turns an empty field back
    // into clearProxyPort.
    m_pForm->portLineEdit->setText(proxyPort > 0 ? QString::number(proxyPort) : QString());
    m_pForm->p2pPortLineEdit->setText(QString::number(Settings::p2pPort()));
    // The nickname comes from slotSetNick, not from the settings. setModified(false) marks the
    // field as untouched again.
    m_pForm->nickLineEdit->setText(m_loadedNick);
    m_pForm->nickLineEdit->setModified(false);
    fillPrivacyLists();
    // The enable states are recomputed from the checkboxes the manager has just set, whether or
    // not their toggled signals fired.
    slotUseProxy(m_pForm->kcfg_UseProxy->isChecked());
    // The argument is ignored, because slotEditEnable reads both away checkboxes itself.
    slotEditEnable(true);
    updateEnabled();
}

void Preference::showLinkPage()
{
}

void Preference::showPage(int index)
{
    m_pForm->listBox->setCurrentRow(index);
}

int Preference::currentPage() const
{
    return m_pForm->widgetStack->currentIndex();
}

QListWidget *Preference::pageList() const
{
    return m_pForm->listBox;
}

void Preference::addPage(QWidget *page, const QString &text, const QString &iconPicture)
{
    m_pForm->widgetStack->addWidget(page);
    addPageItem(text, iconPicture);
}

void Preference::addPageItem(const QString &text, const QString &iconPicture)
{
    // The item is appended to listBox. Through addPage, its row is the same index as the stack
    // page added with it.
    auto *item = new QListWidgetItem(QIcon(Pics::pixmap(iconPicture)), text, m_pForm->listBox);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setSizeHint(m_pForm->listBox->gridSize());
}

void Preference::setTitlePicture(QLabel *label, const QString &picture)
{
    label->setPixmap(Pics::pixmap(picture));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The rest of the row carries on the picture's own top-to-bottom shade.
    QLinearGradient shade(0, 0, 0, label->minimumHeight());
    shade.setColorAt(0, QColor(0xf7, 0xfb, 0xfe));
    shade.setColorAt(1, QColor(0xea, 0xf3, 0xfb));
    QPalette palette = label->palette();
    palette.setBrush(QPalette::Window, QBrush(shade));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

void Preference::inform(const QString &text, const QString &title)
{
    // When the title is empty, the message box uses the dialog caption instead.
    MessageBoxes::instance()->information(this, text, title.isEmpty() ? s_caption : title);
}

bool Preference::isWired(const QMetaMethod &signal) const
{
    // isSignalConnected is protected in QObject. This wrapper lets the enable checks ask whether
    // anything receives a signal, so buttons tied to a signal with no receiver stay disabled.
    return isSignalConnected(signal);
}

void Preference::keyPressEvent(QKeyEvent *event)
{
    // Return in a field must not close the dialog; OK is pressed, not implied.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- page "기본"

void Preference::slotSetDownPath(const QString &text)
{
    m_pForm->kcfg_DownPath->setText(text);
}

void Preference::slotOpenSaveFile()
{
    // The chooser opens at the current download path. open() is not blocking, so the chosen path
    // arrives later through fileSelected.
    auto *chooser = new QFileDialog(this, QStringLiteral("디렉토리 선택"), m_pForm->kcfg_DownPath->text());
    chooser->setObjectName(QStringLiteral("downPathChooser"));
    // The chooser is freed when it closes, whichever button closed it.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // An empty selection leaves the field unchanged. cleanPath removes a trailing slash and
        // "..", so /home/a/../b/ becomes /home/b.
        if (!path.isEmpty()) {
            slotSetDownPath(QDir::cleanPath(path));
        }
    });
    chooser->open();
}

// ---- page "개인"

void Preference::slotSetNick(const QString &text)
{
    // apply compares the field against m_loadedNick. That value changes only here and when apply
    // sends a new nickname.
    m_loadedNick = text;
    m_pForm->nickLineEdit->setText(text);
    m_pForm->nickLineEdit->setModified(false);
}

void Preference::slotCheckNum(const QString &text)
{
    if (text.isEmpty()) {
        return; // OK keeps the stored minutes
    }
    bool ok = false;
    const int minutes = text.toInt(&ok);
    // The minutes must be 0 to 999 with no surrounding spaces. For example, "15" is kept, while "
    // 15", "-1" and "1000" bring back the previous text.
    if (ok && minutes >= 0 && minutes <= MaxAwayMinutes && text.trimmed() == text) {
        m_awayText = text;
        return;
    }
    // Signals are blocked so the restoring setText does not call this slot again.
    const QSignalBlocker blocker(m_pForm->lineEdit10);
    m_pForm->lineEdit10->setText(m_awayText);
}

void Preference::slotEmoticonDialog()
{
    // The selector is made on first use, and both emoticon buttons share it.
    if (!m_pEmoticons) {
        m_pEmoticons = new EmoticonSelector(this);
        m_pEmoticons->setObjectName(QStringLiteral("emoticonSelector"));
        connect(m_pEmoticons, &EmoticonSelector::emoticonClicked, this, &Preference::slotPutEmoticon);
    }
    m_pEmoticons->show();
    m_pEmoticons->raise();
}

void Preference::slotPutEmoticon(const QString &text)
{
    // The emoticon goes into the field of the page now shown. On any other page, or when that
    // field is disabled, nothing is inserted.
    if (currentPage() == PersonalPage && m_pForm->nickLineEdit->isEnabled()) {
        m_pForm->nickLineEdit->insert(text);
        m_pForm->nickLineEdit->setFocus();
    } else if (currentPage() == MessagePage && m_pForm->textEdit1->isEnabled()) {
        m_pForm->textEdit1->insertPlainText(text);
        m_pForm->textEdit1->setFocus();
    }
}

// ---- page "알림/소리"

void Preference::slotShowSoundSelectDialog()
{
    Q_EMIT soundDialogRequested();
}

// ---- page "메시지"

void Preference::slotEditEnable(bool)
{
    // The message field and its buttons are open when either away checkbox is set.
    const bool on = m_pForm->kcfg_UseAwayMessage->isChecked() || m_pForm->kcfg_UseAwayMessageBusy->isChecked();
    m_pAwayEmoticonButton->setEnabled(on);
    m_pFontButton->setEnabled(on);
    if (on) {
        m_pAwayEmoticonButton->enable();
        m_pFontButton->enable();
    } else {
        m_pAwayEmoticonButton->disable();
        m_pFontButton->disable();
    }
    m_pForm->textEdit1->setEnabled(on);
    QPalette palette = m_pForm->textEdit1->palette();
    // A grey base colour marks the message field as closed, a white one as open.
    palette.setColor(QPalette::Base, on ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xC0, 0xC0, 0xC0));
    m_pForm->textEdit1->setPalette(palette);
}

void Preference::slotFontDialog()
{
    // The dialog starts from the current away font. It is not blocking and frees itself when
    // closed.
    auto *chooser = new QFontDialog(m_awayFont, this);
    chooser->setObjectName(QStringLiteral("awayFontChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The chosen font only changes the field and m_awayFont; it is saved to the settings by apply
    // on OK.
    connect(chooser, &QFontDialog::fontSelected, this, &Preference::setAwayFont);
    chooser->open();
}

void Preference::setAwayFont(const QFont &font)
{
    m_awayFont = font;
    m_pForm->textEdit1->setFont(font);
}

// ---- page "프라이버시"

QListWidgetItem *Preference::privacyItem(const PrivacyEntry &entry) const
{
    auto *item = new QListWidgetItem(entry.name + QLatin1Char('(') + entry.loginId + QLatin1Char(')'));
    // The ID travels with the entry: a name may hold "(" or "@" itself.
    item->setData(IdRole, entry.loginId);
    return item;
}

const PrivacyEntry *Preference::entry(const QString &loginId) const
{
    for (const PrivacyEntry &e : m_entries) {
        if (e.loginId == loginId) {
            // The returned pointer points into m_entries and stays valid only until m_entries
            // changes.
            return &e;
        }
    }
    return nullptr;
}

void Preference::fillPrivacyLists()
{
    QListWidget *allowed = m_pForm->allowUserListBox;
    QListWidget *locked = m_pForm->lockedUserListBox;
    allowed->clear();
    locked->clear();
    // The everyone-else entry is made afresh on each fill. allowOther decides which list it starts
    // in.
    auto *others = new QListWidgetItem(s_others);
    others->setData(IdRole, QString());
    (Settings::allowOther() ? allowed : locked)->addItem(others);
    for (const PrivacyEntry &e : std::as_const(m_entries)) {
        (e.blocked ? locked : allowed)->addItem(privacyItem(e));
    }
    sortList(allowed);
    sortList(locked);
    // The checkbox follows wherever the everyone-else entry ended up.
    updateAllowBox();
    updatePrivacyButtons();
}

void Preference::sortList(QListWidget *list) const
{
    QList<QListWidgetItem *> items;
    // QListWidget has no sort with a custom order, so the items are taken out and put back.
    // takeItem does not delete them.
    while (list->count() > 0) {
        items.append(list->takeItem(0));
    }
    QCollator collator;
    // The everyone-else entry sorts first, then the rest in locale order. stable_sort keeps equal
    // texts in their previous order.
    std::stable_sort(items.begin(), items.end(), [&collator](QListWidgetItem *a, QListWidgetItem *b) {
        const bool aSpecial = a->data(IdRole).toString().isEmpty();
        const bool bSpecial = b->data(IdRole).toString().isEmpty();
        if (aSpecial != bSpecial) {
            // This is true only when a is the special entry and b is not, which puts the special
            // entry first.
            return aSpecial;
        }
        return collator.compare(a->text(), b->text()) < 0;
    });
    for (QListWidgetItem *item : std::as_const(items)) {
        list->addItem(item);
    }
}

void Preference::moveEntry(QListWidget *from, QListWidget *to, QListWidgetItem *item)
{
    // While signed out, or with no current item, nothing moves.
    if (!item || !m_signedIn) {
        return;
    }
    from->takeItem(from->row(item));
    to->addItem(item);
    sortList(to);
    // The moved item stays current after sorting has changed its row. The server learns of the
    // move only in apply, which compares the lists with m_entries.
    to->setCurrentItem(item);
    from->setCurrentItem(nullptr);
    updateAllowBox();
    updatePrivacyButtons();
}

void Preference::slotAddLock()
{
    moveEntry(m_pForm->allowUserListBox, m_pForm->lockedUserListBox, m_pForm->allowUserListBox->currentItem());
}

void Preference::slotAddUnlock()
{
    moveEntry(m_pForm->lockedUserListBox, m_pForm->allowUserListBox, m_pForm->lockedUserListBox->currentItem());
}

void Preference::updateAllowBox()
{
    // Signals are blocked so that setting the box does not call lockOther and move the entry a
    // second time.
    const QSignalBlocker blocker(m_pForm->allowUserCheckBox);
    // The box is checked exactly when the everyone-else entry is in the locked list.
    m_pForm->allowUserCheckBox->setChecked(holds(m_pForm->lockedUserListBox, QString()));
}

void Preference::lockOther(bool checked)
{
    // Only the everyone-else entry moves: checked sends it to the locked list, and unchecked sends
    // it back. If it is already in the target list, the loop finds nothing and nothing moves.
    QListWidget *from = checked ? m_pForm->allowUserListBox : m_pForm->lockedUserListBox;
    QListWidget *to = checked ? m_pForm->lockedUserListBox : m_pForm->allowUserListBox;
    for (int i = 0; i < from->count(); ++i) {
        if (from->item(i)->data(IdRole).toString().isEmpty()) {
            QListWidgetItem *others = from->takeItem(i);
            to->addItem(others);
            sortList(to);
            break;
        }
    }
    updatePrivacyButtons();
}

void Preference::updatePrivacyButtons()
{
    m_pForm->lockButton->setEnabled(m_signedIn && m_pForm->allowUserListBox->currentItem());
    m_pForm->unlockButton->setEnabled(m_signedIn && m_pForm->lockedUserListBox->currentItem());
    QListWidgetItem *item = m_pForm->allowUserListBox->currentItem() ? m_pForm->allowUserListBox->currentItem() : m_pForm->lockedUserListBox->currentItem();
    // Viewing a profile needs a real entry with an ID and a receiver for showProfile.
    m_pForm->profileViewButton->setEnabled(item && !item->data(IdRole).toString().isEmpty() && isWired(QMetaMethod::fromSignal(&Preference::showProfile)));
}

void Preference::showPrivacyMenu(QListWidget *list, const QPoint &position)
{
    // The position is in viewport coordinates, which is also why it is mapped through the viewport
    // below.
    QListWidgetItem *item = list->itemAt(position);
    if (!item || !m_signedIn) {
        return;
    }
    const QString id = item->data(IdRole).toString();
    if (id.isEmpty()) {
        return; // the special entry has no menu
    }
    list->setCurrentItem(item);
    // The menu opens without blocking, and its actions read these two members afterwards to know
    // what they act on.
    m_menuId = id;
    m_pMenuList = list;
    qCDebug(KZEMVIK_CONTACTS).noquote() << QStringLiteral("Email:[") + id + QLatin1Char(']');
    const PrivacyEntry *person = entry(id);
    const bool onForward = person && person->onForwardList;
    const bool onReverse = person && person->onReverseList;
    auto *menu = findChild<QMenu *>(QStringLiteral("privacyMenu"));
    auto *profile = menu->findChild<QAction *>(QStringLiteral("profileAction"));
    profile->setText(item->text() + QStringLiteral("님의 프로필 보기"));
    profile->setEnabled(isWired(QMetaMethod::fromSignal(&Preference::showProfile)));
    // Adding to the buddy list is offered only to someone not yet on the forward list, and
    // deleting only to someone on neither list. An ID with no PrivacyEntry counts as on neither
    // list.
    menu->findChild<QAction *>(QStringLiteral("addEtcAction"))->setEnabled(!onForward);
    menu->findChild<QAction *>(QStringLiteral("moveAction"))
        ->setText(list == m_pForm->allowUserListBox ? QStringLiteral("차단된 친구 목록으로 이동") : QStringLiteral("허용된 친구 목록으로 이동"));
    menu->findChild<QAction *>(QStringLiteral("deleteAction"))->setEnabled(!onForward && !onReverse);
    menu->popup(list->viewport()->mapToGlobal(position));
}

void Preference::slotShowProfile()
{
    if (!m_menuId.isEmpty()) {
        Q_EMIT showProfile(m_menuId);
    }
}

void Preference::slotAddEtcList()
{
    if (m_menuId.isEmpty()) {
        return;
    }
    // The entry is marked so the next menu no longer offers adding it. The request itself goes out
    // through addEtc at once, not on OK.
    for (PrivacyEntry &e : m_entries) {
        if (e.loginId == m_menuId) {
            e.onForwardList = true;
        }
    }
    Q_EMIT addEtc(m_menuId);
}

void Preference::slotDelete()
{
    if (m_menuId.isEmpty() || !m_pMenuList) {
        return;
    }
    // The delete request goes out at once, not on OK. The item also leaves the list and m_entries,
    // so apply has nothing left to report for it.
    Q_EMIT sendRealDelete(m_menuId);
    for (int i = 0; i < m_pMenuList->count(); ++i) {
        if (m_pMenuList->item(i)->data(IdRole).toString() == m_menuId) {
            delete m_pMenuList->takeItem(i);
            break;
        }
    }
    m_entries.erase(std::remove_if(m_entries.begin(),
                                   m_entries.end(),
                                   [this](const PrivacyEntry &e) {
                                       return e.loginId == m_menuId;
                                   }),
                    m_entries.end());
    // Clearing the ID means a leftover menu action without a new right-click does nothing.
    m_menuId.clear();
    updateAllowBox();
    updatePrivacyButtons();
}

// ---- page "연결(방화벽)"

void Preference::slotUseProxy(bool on)
{
    m_pForm->kcfg_ProxyType->setEnabled(on);
    // With the proxy on, the type decides which fields open. With it off, every proxy field is
    // closed.
    if (on) {
        slotProxyType(m_pForm->kcfg_ProxyType->currentIndex());
        return;
    }
    for (QWidget *field : {m_pForm->kcfg_ProxyServer, m_pForm->portLineEdit, m_pForm->kcfg_ProxyId, m_pForm->kcfg_ProxyPassword}) {
        field->setEnabled(false);
    }
}

void Preference::slotProxyType(int type)
{
    const bool on = m_pForm->kcfg_UseProxy->isChecked();
    // SOCKS 4 carries no credentials; SOCKS 5 and HTTP (Basic) do.
    const bool credentials = type == 1 || type == 2;
    m_pForm->kcfg_ProxyServer->setEnabled(on);
    m_pForm->portLineEdit->setEnabled(on);
    m_pForm->kcfg_ProxyId->setEnabled(on && credentials);
    m_pForm->kcfg_ProxyPassword->setEnabled(on && credentials);
    m_pForm->portLineEdit->setPlaceholderText(type == 2 ? QStringLiteral("6588") : QStringLiteral("1080"));
}

// ---- the dialog

void Preference::help()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/setting.html")));
}

void Preference::updateEnabled()
{
    // Nickname and privacy live on the service: they are changed only while signed in.
    m_pForm->nickLineEdit->setEnabled(m_signedIn);
    m_pNickEmoticonButton->setEnabled(m_signedIn);
    if (m_signedIn) {
        m_pNickEmoticonButton->enable();
    } else {
        m_pNickEmoticonButton->disable();
    }
    for (QWidget *widget : {static_cast<QWidget *>(m_pForm->allowUserCheckBox),
                            static_cast<QWidget *>(m_pForm->allowUserListBox),
                            static_cast<QWidget *>(m_pForm->lockedUserListBox),
                            static_cast<QWidget *>(m_pForm->kcfg_AllowOnlyFriendMemo)}) {
        widget->setEnabled(m_signedIn);
    }
    // A button whose signal has no receiver stays disabled, even while signed in.
    m_pForm->profileButton->setEnabled(m_signedIn && isWired(QMetaMethod::fromSignal(&Preference::editProfile)));
    // The sound options button needs both the sound checkbox and a receiver for
    // soundDialogRequested.
    m_pForm->extendOptionButton->setEnabled(m_pForm->kcfg_AlarmUseSound->isChecked() && isWired(QMetaMethod::fromSignal(&Preference::soundDialogRequested)));
    m_pForm->kcfg_ActionReceiveMemo->setEnabled(m_pForm->kcfg_AlarmNewMemo->isChecked());
    updatePrivacyButtons();
}

bool Preference::validate()
{
    // The helper shows the message, turns to the page, then focuses and selects the field. It
    // returns false, so each check can simply return fail(...).
    auto fail = [this](int page, QWidget *field, const QString &text) {
        inform(text);
        showPage(page);
        field->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(field)) {
            line->selectAll();
        } else if (auto *edit = qobject_cast<QTextEdit *>(field)) {
            edit->selectAll();
        }
        return false;
    };
    const bool awayMessageUsed = m_pForm->kcfg_UseAwayMessage->isChecked() || m_pForm->kcfg_UseAwayMessageBusy->isChecked();
    // A message made only of whitespace counts as empty.
    if (awayMessageUsed && m_pForm->textEdit1->toPlainText().trimmed().isEmpty()) {
        return fail(MessagePage, m_pForm->textEdit1, QStringLiteral("입력된 부재 중 메시지가 없습니다."));
    }
    if (m_pForm->kcfg_UseProxy->isChecked()) {
        if (m_pForm->kcfg_ProxyServer->text().trimmed().isEmpty()) {
            return fail(ConnectionPage, m_pForm->kcfg_ProxyServer, QStringLiteral("프록시 서버를 입력하세요."));
        }
        const QString port = m_pForm->portLineEdit->text().trimmed();
        // An empty proxy port passes, because apply clears the stored port. The P2P port below, by
        // contrast, must always parse.
        if (!port.isEmpty() && parsePort(port) < 0) {
            return fail(ConnectionPage, m_pForm->portLineEdit, QStringLiteral("포트는 1부터 65535 사이의 숫자로 입력하세요."));
        }
    }
    if (parsePort(m_pForm->p2pPortLineEdit->text()) < 0) {
        return fail(ConnectionPage, m_pForm->p2pPortLineEdit, QStringLiteral("포트는 1부터 65535 사이의 숫자로 입력하세요."));
    }
    return true;
}

void Preference::apply()
{
    // These values are read before saving and compared afterwards, so only settings that really
    // changed emit their signals.
    const bool wasTop = Settings::alwaysTop();
    const int wasNaming = Settings::buddyListType();
    const bool wasEmoticons = Settings::useEmoticonBuddyList();
    const bool wasAwayTime = Settings::useAwayTime();
    const int wasMinutes = Settings::awayTime();
    const bool wasSound = Settings::alarmUseSound();
    const bool wasFriendMemo = Settings::allowOnlyFriendMemo();
    const bool wasPermitChat = Settings::allowOnlyPermitChat();

    // The nickname is sent only while signed in and only when it differs from the one last loaded
    // or sent.
    if (m_signedIn && m_pForm->nickLineEdit->text() != m_loadedNick) {
        const QString nick = m_pForm->nickLineEdit->text();
        if (!m_profileId.isEmpty()) {
            Settings::setProfileNick(m_profileId, nick);
        }
        m_loadedNick = nick;
        Q_EMIT changeNick(nick);
    }

    // This writes every kcfg_ control; the fields handled by hand are written after it.
    manager()->updateSettings();

    const QString minutes = m_pForm->lineEdit10->text().trimmed();
    // An empty minutes field keeps the stored value. Otherwise slotCheckNum has already held it to
    // 0 to 999.
    if (!minutes.isEmpty()) {
        Settings::setAwayTime(minutes.toInt());
    }
    if (Settings::alarmUseSound() != wasSound) {
        // This runs only when the sound alarm changed, and the general sound switch then follows
        // it.
        Settings::setUseSound(Settings::alarmUseSound()); // one switch for every sound
    }
    Settings::setAwayMessage(m_pForm->textEdit1->toPlainText());
    Settings::setAwayMessageFont(m_awayFont);
    const QString proxyPort = m_pForm->portLineEdit->text().trimmed();
    if (proxyPort.isEmpty()) {
        // Nothing typed: the connection takes the type's usual port.
        Settings::clearProxyPort();
    } else if (parsePort(proxyPort) != Settings::storedProxyPort()) {
        // The port is written only when it differs from the stored one.
        Settings::setProxyPort(parsePort(proxyPort));
    }
    // When reached through accept, validate has already made sure this parses, so -1 is never
    // stored here.
    Settings::setP2pPort(parsePort(m_pForm->p2pPortLineEdit->text()));

    bool listsChanged = false;
    if (m_signedIn) {
        // The checkbox means everyone else is locked. Permit-only chat therefore takes its state,
        // and allowOther takes the opposite.
        const bool permitOnly = m_pForm->allowUserCheckBox->isChecked();
        Settings::setAllowOnlyPermitChat(permitOnly);
        Settings::setAllowOther(!permitOnly);
        for (PrivacyEntry &e : m_entries) {
            // Each entry's list is compared with its stored flag. An entry that moved emits one
            // lock or unlock and has its flag updated, so a second apply emits nothing.
            const bool locked = holds(m_pForm->lockedUserListBox, e.loginId);
            if (locked != e.blocked) {
                e.blocked = locked;
                listsChanged = true;
                if (locked) {
                    Q_EMIT sendLockBuddy(e.loginId);
                } else {
                    Q_EMIT sendUnlockBuddy(e.loginId);
                }
            }
        }
    }

    if (Settings::alwaysTop() != wasTop) {
        Q_EMIT alwaysTop(Settings::alwaysTop());
    }
    if (Settings::buddyListType() != wasNaming) {
        Q_EMIT namingChanged(Settings::buddyListType());
    }
    if (Settings::useEmoticonBuddyList() != wasEmoticons) {
        Q_EMIT emoticonShow(Settings::useEmoticonBuddyList());
    }
    if (Settings::useAwayTime() != wasAwayTime || Settings::awayTime() != wasMinutes) {
        Q_EMIT updateAwayTime();
    }
    if (Settings::allowOnlyPermitChat() != wasPermitChat) {
        Q_EMIT onlyPermitChat(Settings::allowOnlyPermitChat());
    }
    if (Settings::allowOnlyFriendMemo() != wasFriendMemo) {
        Q_EMIT onlyFriendMemo(Settings::allowOnlyFriendMemo());
    }
    if (listsChanged) {
        Q_EMIT refreshBuddyList();
    }
}

void Preference::accept()
{
    // When a field is invalid, the dialog stays open on that field's page and nothing is saved.
    if (!validate()) {
        return;
    }
    apply();
    // The dialog closes only after apply has saved and emitted everything.
    QDialog::accept();
}
