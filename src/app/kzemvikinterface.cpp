// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikinterface.h"
#include "systemtraywidget.h"

#include "settings.h"
#include "weblinks.h"

#include <KAboutData>
#include <KActionCollection>
#include <KConfigGroup>
#include <KHelpMenu>
#include <KLocalizedString>
#include <KSelectAction>
#include <KShortcutsDialog>
#include <KStandardAction>
#include <KToggleAction>

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

KZemvikInterface::KZemvikInterface(QWidget *parent)
    : KXmlGuiWindow(parent, Qt::Window)
    , m_pActions(actionCollection())
{
    // Keeps the window from shrinking below 350×600; Qt clamps the later resize() in
    // readWindowProperties to this minimum, so a smaller saved size comes back at least this
    // large.
    setMinimumSize(350, 600);
    // Feature changes can arrive at any time, even before initInterface has built the actions;
    // applyFeatures then finds no actions by name and changes nothing.
    connect(FeatureSet::instance(), &FeatureSet::changed, this, &KZemvikInterface::applyFeatures);
}

KZemvikInterface::~KZemvikInterface() = default;

KActionCollection *KZemvikInterface::actions() const
{
    return m_pActions;
}

QAction *KZemvikInterface::action(const QString &name) const
{
    // Returns null for a name never registered, so every caller below checks the pointer before
    // using it.
    return m_pActions->action(name);
}

KSelectAction *KZemvikInterface::selectAction(const QString &name) const
{
    // qobject_cast gives null both for an unknown name and for an action of another type, e.g.
    // selectAction("Hide") is null because "Hide" is a plain QAction.
    return qobject_cast<KSelectAction *>(m_pActions->action(name));
}

KToggleAction *KZemvikInterface::toggleAction(const QString &name) const
{
    return qobject_cast<KToggleAction *>(m_pActions->action(name));
}

QLabel *KZemvikInterface::statusLabel() const
{
    return m_pStatusLabel;
}

QAction *KZemvikInterface::addAction(const QString &name, const QString &text, const QKeySequence &shortcut)
{
    // The window parents the action, and registering it under a name makes it reachable through
    // action(name) and editable in the shortcuts dialog.
    auto *a = new QAction(text, this);
    m_pActions->addAction(name, a);
    // Only a non-empty key becomes the default shortcut; readSettings in initInterface can later
    // replace it with the user's own choice.
    if (!shortcut.isEmpty()) {
        m_pActions->setDefaultShortcut(a, shortcut);
    }
    return a;
}

KSelectAction *KZemvikInterface::addSelectAction(const QString &name, const QString &text, const QStringList &items)
{
    // Select actions get no shortcut; an empty item list is allowed and is filled later, as
    // slotSetGroupList does for the copy and move menus.
    auto *a = new KSelectAction(text, this);
    a->setItems(items);
    m_pActions->addAction(name, a);
    return a;
}

bool KZemvikInterface::initInterface()
{
    // Makes the build run once: a second call returns true without adding duplicate menus or
    // actions to the collection.
    if (m_bBuilt) {
        return true;
    }
    m_pStatusLabel = new QLabel(this);
    m_pStatusLabel->setObjectName(QStringLiteral("statuslabel"));
    statusBar()->addWidget(m_pStatusLabel, 2);

    QMenu *file = menuBar()->addMenu(i18n("파일(&F)"));
    file->setObjectName(QStringLiteral("filemenu"));
    // Actions added without a connect in this class, such as logout_menu or Quit, only get created
    // and enabled or disabled here; what they do is wired by name outside this class.
    file->addAction(addAction(QStringLiteral("logout_menu"), i18n("로그아웃(&N)")));
    file->addSeparator();
    file->addAction(addAction(QStringLiteral("OpenChatBox"), i18n("대화함 열기(&H)")));
    QAction *fileBox = addAction(QStringLiteral("OpenFileBox"), i18n("받은 파일 폴더 열기(&R)"));
    connect(fileBox, &QAction::triggered, this, &KZemvikInterface::slotOpenFileBox);
    file->addAction(fileBox);
    file->addSeparator();
    // Escape hides the window through slotMenuHide by default; the user can rebind it in the
    // shortcuts dialog.
    QAction *hide = addAction(QStringLiteral("Hide"), i18n("숨기기(&C)"), QKeySequence(Qt::Key_Escape));
    connect(hide, &QAction::triggered, this, &KZemvikInterface::slotMenuHide);
    file->addAction(hide);
    file->addAction(addAction(QStringLiteral("Quit"), i18n("종료(&X)")));

    QMenu *actionMenu = menuBar()->addMenu(i18n("동작(&M)"));
    actionMenu->setObjectName(QStringLiteral("actionmenu"));
    actionMenu->addAction(addAction(QStringLiteral("GoChat"), i18n("대화하기(&G)"), QKeySequence(Qt::CTRL | Qt::Key_G)));
    actionMenu->addSeparator();
    actionMenu->addAction(addAction(QStringLiteral("SendMemo"), i18n("쪽지 보내기(&N)"), QKeySequence(Qt::CTRL | Qt::Key_B)));
    actionMenu->addAction(addAction(QStringLiteral("SendFile"), i18n("파일 보내기(&F)"), QKeySequence(Qt::CTRL | Qt::Key_T)));

    QMenu *friends = menuBar()->addMenu(i18n("친구(&R)"));
    friends->setObjectName(QStringLiteral("friendmenu"));
    friends->addAction(addAction(QStringLiteral("Menu_Buddy_Add"), i18n("친구 추가(&A)")));
    friends->addAction(addSelectAction(QStringLiteral("Menu_Buddy_Copy"), i18n("친구 복사(&C)"), {}));
    friends->addAction(addSelectAction(QStringLiteral("Menu_Buddy_Move"), i18n("친구 이동(&O)"), {}));
    friends->addAction(addAction(QStringLiteral("Menu_Buddy_Delete"), i18n("친구 삭제(&D)"), QKeySequence(Qt::Key_Delete)));
    friends->addSeparator();
    KSelectAction *naming = addSelectAction(
        QStringLiteral("Menu_Naming"),
        i18n("친구 보기 방식(&U)"),
        {i18n("친구 이름으로 보기(&R)"), i18n("친구 대화명으로 보기(&N)"), i18n("친구 이름+아이디로 보기(&M)"), i18n("친구 이름+대화명으로 보기(&E)")});
    // Index 3 is the fourth item (name plus nickname), the choice shown until something sets
    // another.
    naming->setCurrentItem(3);
    friends->addAction(naming);
    KSelectAction *sorting = addSelectAction(QStringLiteral("Menu_Sorting"),
                                             i18n("친구 정렬 방식(&Y)"),
                                             {i18n("친구 전체 보기(&A)"), i18n("접속한 친구만 보기(&O)"), i18n("친구 온라인/오프라인으로 보기(&D)")});
    sorting->setCurrentItem(0);
    friends->addAction(sorting);
    friends->addSeparator();
    friends->addAction(addAction(QStringLiteral("add_group_menu"), i18n("그룹 추가(&N)")));
    friends->addAction(addAction(QStringLiteral("rename_group_menu"), i18n("그룹 이름 변경(&N)")));
    friends->addAction(addAction(QStringLiteral("delete_group_menu"), i18n("그룹 삭제(&D)")));

    QMenu *setup = menuBar()->addMenu(i18n("설정(&S)"));
    setup->setObjectName(QStringLiteral("setupmenu"));
    KSelectAction *status = addSelectAction(QStringLiteral("status"),
                                            i18n("내 상태 설정(&U)"),
                                            {i18n("온라인"), i18n("자리비움"), i18n("다른 용무중"), i18n("통화 중"), i18n("회의 중"), i18n("오프라인 표시")});
    // Passes the chosen index 0 to 5 to the virtual slotChangeStatusNumber; the base version
    // ignores it, so only an override reacts to the menu.
    connect(status, &KSelectAction::indexTriggered, this, &KZemvikInterface::slotChangeStatusNumber);
    setup->addAction(status);
    setup->addAction(addAction(QStringLiteral("changeNick"), i18n("내 대화명 설정(&P)")));
    setup->addSeparator();
    // Created by hand rather than through addAction because it must be a checkable KToggleAction;
    // it gets no default shortcut.
    auto *top = new KToggleAction(i18n("항상 위(&N)"), this);
    m_pActions->addAction(QStringLiteral("alwaysTop"), top);
    setup->addAction(top);
    setup->addAction(addAction(QStringLiteral("setup_menu"), i18n("환경 설정(&S)")));
    // KStandardAction registers the key-bindings action in the same collection under its standard
    // name, so it is itself listed in the dialog it opens; only the label is replaced.
    QAction *keys = KStandardAction::keyBindings(this, &KZemvikInterface::slotConfigureShortcuts, m_pActions);
    keys->setText(i18n("단축키 설정(&K)..."));
    setup->addAction(keys);

    QMenu *help = menuBar()->addMenu(i18n("도움말(&H)"));
    help->setObjectName(QStringLiteral("helpmenu"));
    // A null name marks a separator; every other row becomes an action whose triggered signal
    // calls the row's member slot, so adding a help entry means adding a row.
    const struct {
        const char *name;
        QString text;
        void (KZemvikInterface::*slot)();
        QKeySequence key;
    } helpItems[] = {
        {"GoTirnHome", i18n("Zemvik 홈(&O)"), &KZemvikInterface::slotGoTirnHome, {}},
        {"MavreloHome", i18n("Mavrelo 홈(&C)"), &KZemvikInterface::slotGoMvHome, {}},
        {"TirnDotCom", i18n("Tirn닷컴 홈(&N)"), &KZemvikInterface::slotGoTirnDotCom, {}},
        {nullptr, {}, nullptr, {}},
        {"ZemvikUsage", i18n("Zemvik 이용 가이드(&G)"), &KZemvikInterface::slotZemvikUsage, QKeySequence(Qt::Key_F1)},
        {"ZemvikMiniKivra", i18n("Zemvik 미니 Kivra(&M)"), &KZemvikInterface::slotGoZemvikMiniKivra, {}},
        {"HotTip", i18n("Zemvik HotTip(&I)"), &KZemvikInterface::slotGoHotTip, {}},
        {"FAQ", i18n("Zemvik FAQ(&F)"), &KZemvikInterface::slotFAQ, {}},
        {nullptr, {}, nullptr, {}},
    };
    for (const auto &item : helpItems) {
        if (!item.name) {
            help->addSeparator();
            continue;
        }
        QAction *a = addAction(QString::fromLatin1(item.name), item.text, item.key);
        connect(a, &QAction::triggered, this, item.slot);
        help->addAction(a);
    }
    // Only the About entry of KHelpMenu is used; the menu object is parented to this window and
    // lives as long as it.
    auto *helpMenu = new KHelpMenu(this, KAboutData::applicationData(), false);
    help->addAction(helpMenu->action(KHelpMenu::menuAboutApp));

    // Must follow the creation of every action, since applyFeatures looks them up by name; the
    // window starts signed out, with all session actions disabled.
    setSignedInMenus(false);
    readWindowProperties();

    // An explicit connection type: the header's default is out of the enum's range (UBSan).
    KStandardAction::create(KStandardAction::Close, this, &KZemvikInterface::slotAppClose, m_pActions, Qt::AutoConnection);
    // Both standard Close and Quit lead to slotAppClose, which only hides or minimizes, so these
    // standard shortcuts never end the program.
    KStandardAction::create(KStandardAction::Quit, this, &KZemvikInterface::slotAppClose, m_pActions, Qt::AutoConnection);
    // Attaches every action in the collection to this window so their shortcuts fire even for
    // actions not visible in an open menu.
    m_pActions->associateWidget(this);
    // Shortcuts the user changed (group "Shortcuts" of the configuration).
    m_pActions->readSettings();
    // readSettings runs after all actions exist; an action added later would not receive the
    // user's saved shortcut.
    m_bBuilt = true;
    return true;
}

QStringList KZemvikInterface::sessionActionNames()
{
    // These actions are usable only while signed in; Hide, Quit, OpenFileBox, alwaysTop,
    // setup_menu, the key bindings and the help entries stay out of this list and remain usable
    // when signed out.
    return {QStringLiteral("logout_menu"),
            QStringLiteral("OpenChatBox"),
            QStringLiteral("GoChat"),
            QStringLiteral("SendMemo"),
            QStringLiteral("SendFile"),
            QStringLiteral("Menu_Buddy_Add"),
            QStringLiteral("Menu_Buddy_Copy"),
            QStringLiteral("Menu_Buddy_Move"),
            QStringLiteral("Menu_Buddy_Delete"),
            QStringLiteral("Menu_Naming"),
            QStringLiteral("Menu_Sorting"),
            QStringLiteral("add_group_menu"),
            QStringLiteral("rename_group_menu"),
            QStringLiteral("delete_group_menu"),
            QStringLiteral("status"),
            QStringLiteral("changeNick")};
}

QHash<QString, FeatureSet::Feature> KZemvikInterface::actionFeatures()
{
    // Built once on first call; an action missing here is never gated by a feature, and one in
    // both lists, like SendMemo, needs sign-in and its feature.
    static const QHash<QString, FeatureSet::Feature> features = {
        {QStringLiteral("OpenChatBox"), FeatureSet::MessageViewer},
        {QStringLiteral("SendMemo"), FeatureSet::Memos},
        {QStringLiteral("SendFile"), FeatureSet::FileTransfer},
        {QStringLiteral("Menu_Buddy_Add"), FeatureSet::BuddyEdits},
        {QStringLiteral("Menu_Buddy_Copy"), FeatureSet::BuddyEdits},
        {QStringLiteral("Menu_Buddy_Move"), FeatureSet::BuddyEdits},
        {QStringLiteral("Menu_Buddy_Delete"), FeatureSet::BuddyEdits},
        {QStringLiteral("add_group_menu"), FeatureSet::BuddyEdits},
        {QStringLiteral("rename_group_menu"), FeatureSet::BuddyEdits},
        {QStringLiteral("delete_group_menu"), FeatureSet::BuddyEdits},
        {QStringLiteral("changeNick"), FeatureSet::BuddyEdits},
        {QStringLiteral("setup_menu"), FeatureSet::Preferences},
        {QStringLiteral("GoTirnHome"), FeatureSet::WebPages},
        {QStringLiteral("MavreloHome"), FeatureSet::WebPages},
        {QStringLiteral("TirnDotCom"), FeatureSet::WebPages},
        {QStringLiteral("ZemvikUsage"), FeatureSet::WebPages},
        {QStringLiteral("ZemvikMiniKivra"), FeatureSet::WebPages},
        {QStringLiteral("HotTip"), FeatureSet::WebPages},
        {QStringLiteral("FAQ"), FeatureSet::WebPages},
    };
    return features;
}

void KZemvikInterface::setSignedInMenus(bool signedIn)
{
    m_bSignedIn = signedIn;
    applyFeatures();
}

bool KZemvikInterface::isSignedInMenus() const
{
    return m_bSignedIn;
}

void KZemvikInterface::applyFeatures()
{
    // Session actions are enabled only when signed in and, if mapped, their feature is available;
    // e.g. SendFile while signed in with FileTransfer unavailable is disabled, and signed out it
    // is disabled either way.
    const QHash<QString, FeatureSet::Feature> features = actionFeatures();
    const QStringList session = sessionActionNames();
    for (const QString &name : session) {
        if (QAction *a = action(name)) {
            a->setEnabled(m_bSignedIn && (!features.contains(name) || FeatureSet::available(features.value(name))));
        }
    }
    // The second pass covers mapped actions outside the session list, such as setup_menu and the
    // web help entries, which follow their feature alone regardless of sign-in.
    for (auto it = features.cbegin(); it != features.cend(); ++it) {
        if (!session.contains(it.key())) {
            if (QAction *a = action(it.key())) {
                a->setEnabled(FeatureSet::available(it.value()));
            }
        }
    }
}

void KZemvikInterface::slotConfigureShortcuts()
{
    KShortcutsDialog::showDialog(m_pActions, KShortcutsEditor::LetterShortcutsAllowed, this);
}

void KZemvikInterface::slotSetGroupList(const QStringList &names)
{
    // An "&" in a group name is shown, not taken for a shortcut mark.
    QStringList items;
    // Taken by value so replace() edits a copy and the caller's list stays unchanged; "A&B"
    // becomes "A&&B".
    for (QString name : names) {
        items.append(name.replace(QLatin1Char('&'), QLatin1String("&&")));
    }
    // Copy and move get the same list, so an item index means the same group in both menus and in
    // the names passed in.
    for (const char *name : {"Menu_Buddy_Copy", "Menu_Buddy_Move"}) {
        if (KSelectAction *a = selectAction(QString::fromLatin1(name))) {
            a->setItems(items);
        }
    }
}

void KZemvikInterface::slotUpdateStatusText(const QString &text)
{
    // Sign-in reports progress once per list line; only a new text is worth a repaint,
    // and it waits for the next paint instead of forcing one per line.
    if (m_pStatusLabel && m_pStatusLabel->text() != text) {
        m_pStatusLabel->setText(text);
    }
}

void KZemvikInterface::slotChangeStatusNumber(int status)
{
    // The status menu is connected to this slot in initInterface; the base does nothing with the
    // index.
    Q_UNUSED(status)
}

void KZemvikInterface::slotMenuHide()
{
    // Hidden with no tray icon to click, the window would be gone for good.
    if (SystemTrayWidget::isHostAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void KZemvikInterface::slotAppClose()
{
    // Closing the window therefore never quits; it hides to the tray or minimizes by the same rule
    // as the Hide action.
    slotMenuHide();
}

void KZemvikInterface::slotOpenFileBox()
{
    // Opens the folder through WebLinks; this action is neither a session action nor
    // feature-gated, so it works while signed out.
    WebLinks::openDownloadFolder();
}

void KZemvikInterface::slotGoTirnHome()
{
    // Each help slot builds its page address through WebLinks and opens it; all of them are
    // enabled only while FeatureSet::WebPages is available.
    WebLinks::open(WebLinks::webPage(QString()));
}

void KZemvikInterface::slotGoMvHome()
{
    WebLinks::open(WebLinks::mavreloPage(QString()));
}

void KZemvikInterface::slotGoTirnDotCom()
{
    WebLinks::open(WebLinks::portalHome());
}

void KZemvikInterface::slotZemvikUsage()
{
    WebLinks::openPortalCode(QStringLiteral("E069"));
}

void KZemvikInterface::slotGoZemvikMiniKivra()
{
    WebLinks::open(WebLinks::mavreloPage(QStringLiteral("/zemvikmvevent")));
}

void KZemvikInterface::slotGoHotTip()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/guide_hottip_v3_main.html")));
}

void KZemvikInterface::slotFAQ()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/guide_faqsearch_list.html")));
}

void KZemvikInterface::readWindowProperties()
{
    const QSize size = Settings::mainWindowSize();
    // A zero or negative width or height counts as nothing saved, so the window keeps its current
    // size.
    if (size.width() > 0 && size.height() > 0) {
        resize(size);
    }
    if (Settings::hasMainWindowPosition()) {
        const QPoint pos = Settings::mainWindowPosition();
        // A saved position of exactly (0,0) is treated like no position and the window is not
        // moved.
        if (!pos.isNull()) {
            move(pos);
        }
    }
}

void KZemvikInterface::saveWindowProperties()
{
    // Size and position are stored together, in the form that readWindowProperties reads back at
    // the next build.
    Settings::setMainWindowGeometry(size(), pos());
}
