// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "kzemvikmainview.h"

#include "account.h"
#include "buddy.h"
#include "buddylist.h"
#include "buddylistmenus.h"
#include "buddyrowdelegate.h"
#include "commandline.h"
#include "contactmodel.h"
#include "contacts_debug.h"
#include "featureset.h"
#include "group.h"
#include "grouplist.h"
#include "messageboxes.h"
#include "mutelist.h"
#include "pics.h"
#include "settings.h"
#include "shapebutton.h"
#include "status.h"
#include "weblinks.h"

#include <KSelectAction>
#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// Text colour of the header's nickname and status labels.
const QColor s_labelColour(0x42, 0x42, 0x42);

//! Text for a menu entry: an "&" in a name is shown, not taken for a shortcut mark.
QString menuText(const QString &text)
{
    // Example: "Tom & Jerry" becomes "Tom && Jerry", which the menu shows with a single ampersand.
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Each picture button takes three images from one base name: base.bmp normally, base_down.bmp when
// pressed and base_ov.bmp under the mouse; an empty tip sets no tooltip.
ShapeButton *pictureButton(QWidget *parent, const QString &objectName, const QString &base, const QString &tip)
{
    auto *button = new ShapeButton(parent, base + QStringLiteral(".bmp"));
    button->setObjectName(objectName);
    button->setPressedPicture(base + QStringLiteral("_down.bmp"));
    button->setHoverPicture(base + QStringLiteral("_ov.bmp"));
    button->setCursor(Qt::PointingHandCursor);
    if (!tip.isEmpty()) {
        button->setToolTip(tip);
    }
    return button;
}

// Swaps all three images of an existing button, as the memo and page buttons do when they switch
// between their plain and new looks.
void setButtonPictures(ShapeButton *button, const QString &base)
{
    button->setNormalPicture(base + QStringLiteral(".bmp"));
    button->setPressedPicture(base + QStringLiteral("_down.bmp"));
    button->setHoverPicture(base + QStringLiteral("_ov.bmp"));
}

QLabel *headerLabel(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, s_labelColour);
    label->setPalette(palette);
    return label;
}
}

// Order matters: the model exists before buildList gives it to the view, the menus before
// buildHeader and connectMenus use them, and gateFeatures comes last because its table names
// header buttons built in buildHeader.
KZemvikMainview::KZemvikMainview(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Zemvik"));
    setWindowIcon(QIcon(Pics::path(QStringLiteral("hi16-app-kzemvik.png"))));

    m_pModel = new BuddyTreeModel(this);
    // A stored mode outside 0..3 is clamped, so it always names one of the four naming actions
    // connected in connectMenus.
    m_pModel->setNamingMode(qBound(0, Settings::buddyListType(), 3));
    m_pModel->setEmoticons(Settings::useEmoticonBuddyList());
    // Stored as read and not clamped; refreshList ignores a value outside
    // AllByGroup..OnlineOffline, and connectMenus checks no sort action for it.
    m_arrangement = Settings::buddySortType();
    CurrentAccount *account = CurrentAccount::instance();
    m_pModel->setLists(account->buddyList, account->groupList);

    m_pMenus = new BuddyListMenus(this);
    buildHeader();
    buildList();
    connectMenus();
    gateFeatures();
}

void KZemvikMainview::gateFeatures()
{
    BuddyListMenus *m = m_pMenus;
    // Each entry ties a menu action or header button to the feature that must be available for it
    // to be enabled.
    const struct {
        QObject *entry;
        FeatureSet::Feature feature;
        bool dynamic; //!< its own state is set when its menu opens
    } gated[] = {
        {m->sendMemo, FeatureSet::Memos, false},         {m->groupMemo, FeatureSet::Memos, false},           {m->sendFile, FeatureSet::FileTransfer, true},
        {m->copyBuddy, FeatureSet::BuddyEdits, false},   {m->moveBuddy, FeatureSet::BuddyEdits, false},      {m->blockBuddy, FeatureSet::BuddyEdits, false},
        {m->deleteBuddy, FeatureSet::BuddyEdits, false}, {m->addGroup, FeatureSet::BuddyEdits, false},       {m->renameGroup, FeatureSet::BuddyEdits, false},
        {m->blockGroup, FeatureSet::BuddyEdits, false},  {m->unblockGroup, FeatureSet::BuddyEdits, false},   {m->deleteGroup, FeatureSet::BuddyEdits, false},
        {m->changeNick, FeatureSet::BuddyEdits, false},  {m_pAddBuddyButton, FeatureSet::BuddyEdits, false}, {m_pAddGroupButton, FeatureSet::BuddyEdits, false},
        {m->showProfile, FeatureSet::Profile, false},    {m->editProfile, FeatureSet::Profile, false},       {m_pMavreloButton, FeatureSet::WebPages, false},
        {m_pKivraButton, FeatureSet::WebPages, false},   {m->viewChatLog, FeatureSet::MessageViewer, true},  {m_pMemoButton, FeatureSet::MessageViewer, false},
        {m->viewProfile, FeatureSet::WebPages, true},    {m->viewMiniKivra, FeatureSet::WebPages, true},     {m_pSmsButton, FeatureSet::WebPages, false},
    };
    // Copied into m_gated so applyFeatures can run again each time the feature set changes.
    for (const auto &entry : gated) {
        m_gated.append({entry.entry, entry.feature, entry.dynamic});
    }
    connect(FeatureSet::instance(), &FeatureSet::changed, this, &KZemvikMainview::applyFeatures);
    applyFeatures();
}

void KZemvikMainview::applyFeatures()
{
    for (const Gated &gate : qAsConst(m_gated)) {
        const bool available = FeatureSet::available(gate.feature);
        // A dynamic entry is only ever disabled here; while its feature is available its state is
        // left to slotRightClickMenu, which sets it from the clicked buddy and then calls
        // applyFeatures again.
        if (available && gate.dynamic) {
            continue;
        }
        // An entry is either an action or a widget; anything else is skipped.
        if (auto *a = qobject_cast<QAction *>(gate.entry)) {
            a->setEnabled(available);
        } else if (auto *w = qobject_cast<QWidget *>(gate.entry)) {
            w->setEnabled(available);
        }
    }
}

KZemvikMainview::~KZemvikMainview() = default;

void KZemvikMainview::buildHeader()
{
    // The widget's top-level layout; buildList later appends the empty-search label and the list
    // through layout(), so buildHeader must run first.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // User line: status picture, nickname, status label; memo count and the two site buttons.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("headerBox"));
    top->setAutoFillBackground(true);
    QPalette topPalette = top->palette();
    topPalette.setColor(QPalette::Window, Qt::white);
    top->setPalette(topPalette);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(8, 8, 8, 6);
    topLayout->setSpacing(4);

    auto *userLine = new QHBoxLayout;
    userLine->setSpacing(4);
    m_pStatusButton = new ShapeButton(top, QStringLiteral("bi.bmp"));
    m_pStatusButton->setObjectName(QStringLiteral("statusButton"));
    m_pStatusButton->setCursor(Qt::PointingHandCursor);
    m_pNickName = headerLabel(top, QStringLiteral("TL_NickName"), QStringLiteral("hello nick name"));
    // Rich text because slotChangeNickName sets escaped HTML with emoticon markup.
    m_pNickName->setTextFormat(Qt::RichText);
    // An ignored width lets a long nickname shrink instead of widening the window.
    m_pNickName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pStatus = headerLabel(top, QStringLiteral("TL_Status"), QStringLiteral("(online)"));
    m_pStatus->setTextFormat(Qt::PlainText);
    userLine->addWidget(m_pStatusButton);
    userLine->addWidget(m_pNickName, 1);
    userLine->addWidget(m_pStatus);
    topLayout->addLayout(userLine);

    auto *linkLine = new QHBoxLayout;
    linkLine->setSpacing(2);
    m_pMemoButton = pictureButton(top, QStringLiteral("memoButton"), QStringLiteral("main_memo_count_btn"), QStringLiteral("쪽지 읽기"));
    m_pMemoCount = new QLabel(QStringLiteral("(0)"), top);
    m_pMemoCount->setObjectName(QStringLiteral("memoCountLabel"));
    m_pMemoCount->setTextFormat(Qt::PlainText);
    m_pMavreloButton = pictureButton(top, QStringLiteral("mavreloButton"), QStringLiteral("main_mymavrelo_btn"), QStringLiteral("Mavrelo 메인으로 이동"));
    m_pKivraButton = pictureButton(top, QStringLiteral("kivraButton"), QStringLiteral("main_kivra_btn"), QStringLiteral("내 미니Kivra로 이동"));
    linkLine->addWidget(m_pMemoButton);
    linkLine->addWidget(m_pMemoCount);
    linkLine->addStretch(1);
    linkLine->addWidget(m_pMavreloButton);
    linkLine->addWidget(m_pKivraButton);
    topLayout->addLayout(linkLine);
    layout->addWidget(top);

    // Search line: the search box, then list options, add buddy, add group and text message.
    auto *searchLine = new QHBoxLayout;
    searchLine->setContentsMargins(6, 4, 6, 4);
    searchLine->setSpacing(2);
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("lineEdit1"));
    m_pSearch->setPlaceholderText(QStringLiteral("친구 검색하기"));
    const QPixmap searchLeft = Pics::pixmap(QStringLiteral("bd_search_left_bg.bmp"));
    if (!searchLeft.isNull()) {
        // A missing picture leaves the search box without a leading icon.
        m_pSearch->addAction(QIcon(searchLeft), QLineEdit::LeadingPosition);
    }
    const QPixmap reset = Pics::pixmap(QStringLiteral("search_reset_btn.bmp"));
    // When the reset picture is missing, the line edit's own clear button takes its place.
    QAction *resetAction = reset.isNull() ? nullptr : m_pSearch->addAction(QIcon(reset), QLineEdit::TrailingPosition);
    if (resetAction) {
        resetAction->setObjectName(QStringLiteral("searchReset"));
        connect(resetAction, &QAction::triggered, m_pSearch, &QLineEdit::clear);
    } else {
        m_pSearch->setClearButtonEnabled(true);
    }
    // Focus changes of the search box are handled in eventFilter.
    m_pSearch->installEventFilter(this);
    connect(m_pSearch, &QLineEdit::textChanged, this, &KZemvikMainview::slotSearchTextChanged);
    searchLine->addWidget(m_pSearch, 1);

    m_pListOptionsButton = pictureButton(this, QStringLiteral("listOptionsButton"), QStringLiteral("bd_menu_btn"), QStringLiteral("친구/그룹 보기 방식"));
    m_pAddBuddyButton = pictureButton(this, QStringLiteral("addBuddyButton"), QStringLiteral("bd_buddy_add_btn"), QStringLiteral("친구 추가하기"));
    m_pAddGroupButton = pictureButton(this, QStringLiteral("addGroupButton"), QStringLiteral("bd_group_add_btn"), QStringLiteral("그룹 추가하기"));
    // The SMS button uses its own image names, so it is built without pictureButton and gets no
    // tooltip.
    m_pSmsButton = new ShapeButton(this, QStringLiteral("hotkey_sms_nor.bmp"));
    m_pSmsButton->setObjectName(QStringLiteral("smsButton"));
    m_pSmsButton->setPressedPicture(QStringLiteral("hotkey_sms_down.bmp"));
    m_pSmsButton->setHoverPicture(QStringLiteral("hotkey_sms_ov.bmp"));
    searchLine->addWidget(m_pListOptionsButton);
    searchLine->addWidget(m_pAddBuddyButton);
    searchLine->addWidget(m_pAddGroupButton);
    searchLine->addWidget(m_pSmsButton);
    layout->addLayout(searchLine);

    // Both menus open at the mouse position rather than under the button.
    connect(m_pStatusButton, qOverload<>(&ShapeButton::clicked), this, [this] {
        m_pMenus->statusMenu->popup(QCursor::pos());
    });
    connect(m_pListOptionsButton, qOverload<>(&ShapeButton::clicked), this, [this] {
        m_pMenus->listOptionsMenu->popup(QCursor::pos());
    });
    connect(m_pMemoButton, qOverload<>(&ShapeButton::clicked), this, &KZemvikMainview::viewMemoBox);
}

void KZemvikMainview::buildList()
{
    m_pList = new QTreeView(this);
    m_pList->setObjectName(QStringLiteral("listView3"));
    m_pList->setModel(m_pModel);
    // Parented to the list view, so the delegate and its caches live exactly as long as the view.
    m_pDelegate = new BuddyRowDelegate(m_pList);
    m_pDelegate->setHeaderBackground(Pics::pixmap(QStringLiteral("list_title_bluebg.bmp")));
    m_pList->setItemDelegate(m_pDelegate);
    m_pList->setHeaderHidden(true);
    m_pList->header()->setStretchLastSection(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Uniform heights match the delegate, whose sizeHint returns the same rowHeight for every row
    // of a font.
    m_pList->setUniformRowHeights(true);
    m_pList->setRootIsDecorated(false);
    m_pList->setIndentation(14);
    // Double-click is handled by slotViewChat, which toggles headers itself, so the view's own
    // toggle is off.
    m_pList->setExpandsOnDoubleClick(false);
    m_pList->setItemsExpandable(true);
    m_pList->setDragEnabled(true);
    // Rows can be dragged out of the list but nothing can be dropped on it.
    m_pList->setDragDropMode(QAbstractItemView::DragOnly);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList->setFrameShape(QFrame::NoFrame);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = m_pList->font();
    // Weight 75 is Qt 5's bold; the delegate lays cells out at normal weight and uses bold only
    // for header titles.
    font.setWeight(75);
    m_pList->setFont(font);
    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Text, QColor(0x22, 0x66, 0x99));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0xc8, 0xda, 0xea)); // also behind the indentation
    palette.setColor(QPalette::HighlightedText, Qt::black);
    const QPixmap background = Pics::pixmap(QStringLiteral("buddylist_bg.bmp"));
    if (!background.isNull()) {
        // When present, the background picture replaces the plain white base.
        palette.setBrush(QPalette::Base, QBrush(background));
    }
    m_pList->setPalette(palette);
    m_pSearchEmpty = new QLabel(QStringLiteral("검색어와 일치하는 친구가 없습니다."), this);
    m_pSearchEmpty->setObjectName(QStringLiteral("searchEmptyLabel"));
    m_pSearchEmpty->setTextFormat(Qt::PlainText);
    m_pSearchEmpty->setAlignment(Qt::AlignCenter);
    m_pSearchEmpty->setContentsMargins(8, 12, 8, 12);
    QPalette emptyPalette = m_pSearchEmpty->palette();
    emptyPalette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    emptyPalette.setColor(QPalette::Window, Qt::white); // part of the list, not of the header
    m_pSearchEmpty->setPalette(emptyPalette);
    m_pSearchEmpty->setAutoFillBackground(true);
    m_pSearchEmpty->hide();
    // Added before the list, so the empty-search label shows above it.
    layout()->addWidget(m_pSearchEmpty);
    layout()->addWidget(m_pList);

    // A reset collapses every row in the view, so headers are expanded again from the model's
    // stored open state.
    connect(m_pModel, &QAbstractItemModel::modelReset, this, &KZemvikMainview::applyOpenState);
    connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] {
        // A search that finds nobody says so instead of showing an empty list.
        m_pSearchEmpty->setVisible(m_pModel->tree() == BuddyTreeModel::SearchTree && m_pModel->rowCount() == 0);
    });
    // Expanding or collapsing by hand is written back to the model, so the state survives the next
    // rebuild.
    connect(m_pList, &QTreeView::expanded, m_pModel, [this](const QModelIndex &index) {
        m_pModel->setOpen(index, true);
    });
    connect(m_pList, &QTreeView::collapsed, m_pModel, [this](const QModelIndex &index) {
        m_pModel->setOpen(index, false);
    });
    connect(m_pList, &QTreeView::doubleClicked, this, &KZemvikMainview::slotViewChat);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &KZemvikMainview::slotRightClickMenu);
    // Selection changes go to slotSelectChanged, which trims mixed selections.
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &KZemvikMainview::slotSelectChanged);
}

void KZemvikMainview::connectMenus()
{
    BuddyListMenus *m = m_pMenus;
    connect(m->statusAction(Status::Online), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusOnline);
    connect(m->statusAction(Status::Away), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusAway);
    connect(m->statusAction(Status::Busy), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusBusy);
    connect(m->statusAction(Status::OnThePhone), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusPhone);
    connect(m->statusAction(Status::Meeting), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusMeeting);
    connect(m->statusAction(Status::Offline), &QAction::triggered, this, &KZemvikMainview::slotChangeStatusOffline);

    // namingActions and sortActions are indexed by the same values setNamingMode and
    // setArrangement use, so their order must follow the naming modes and arrangements.
    connect(m->namingActions[0], &QAction::triggered, this, &KZemvikMainview::slotListOnlyName);
    connect(m->namingActions[1], &QAction::triggered, this, &KZemvikMainview::slotListOnlyNick);
    connect(m->namingActions[2], &QAction::triggered, this, &KZemvikMainview::slotListNameID);
    connect(m->namingActions[3], &QAction::triggered, this, &KZemvikMainview::slotListNameNick);
    connect(m->sortActions[0], &QAction::triggered, this, &KZemvikMainview::slotSortNormal);
    connect(m->sortActions[1], &QAction::triggered, this, &KZemvikMainview::slotSortOnlyOnline);
    connect(m->sortActions[2], &QAction::triggered, this, &KZemvikMainview::slotSortOnOffline);
    connect(m->openAllGroups, &QAction::triggered, this, &KZemvikMainview::slotOpenAllGroup);
    connect(m->closeAllGroups, &QAction::triggered, this, &KZemvikMainview::slotCloseAllGroup);
    connect(m->emoticons, &QAction::toggled, this, &KZemvikMainview::slotEmoticonList);
    m->namingActions[m_pModel->namingMode()]->setChecked(true);
    // Only a stored arrangement within sortActions gets a check mark; any other value leaves none
    // checked.
    if (m_arrangement >= 0 && m_arrangement < m->sortActions.size()) {
        m->sortActions[m_arrangement]->setChecked(true);
    }
    {
        // Blocked so the initial check does not run slotEmoticonList and rebuild the list during
        // construction.
        const QSignalBlocker blocker(m->emoticons);
        m->emoticons->setChecked(m_pModel->emoticons());
    }

    connect(m->viewProfile, &QAction::triggered, this, &KZemvikMainview::slotViewProfile);
    connect(m->goChat, &QAction::triggered, this, &KZemvikMainview::slotGoChat);
    connect(m->sendMemo, &QAction::triggered, this, &KZemvikMainview::slotViewMemo);
    connect(m->viewMiniKivra, &QAction::triggered, this, &KZemvikMainview::slotViewMiniKivra);
    // Acts on the current row; without a mute list or a current buddy the toggle changes nothing.
    connect(m->muteBuddy, &QAction::toggled, this, [this](bool on) {
        const Buddy *buddy = currentBuddy();
        if (m_pMutes && buddy) {
            m_pMutes->setBuddyMuted(buddy->loginId, on);
        }
    });

    connect(m->groupChat, &QAction::triggered, this, &KZemvikMainview::slotGroupChat);
    connect(m->groupMemo, &QAction::triggered, this, &KZemvikMainview::slotViewGroupMemo);
    connect(m->addGroup, &QAction::triggered, this, &KZemvikMainview::slotAddGroup);
    connect(m->renameGroup, &QAction::triggered, this, &KZemvikMainview::slotRenameGroup);
    connect(m->blockGroup, &QAction::triggered, this, &KZemvikMainview::slotBlockGroup);
    connect(m->unblockGroup, &QAction::triggered, this, &KZemvikMainview::slotUnblockGroup);
    connect(m->deleteGroup, &QAction::triggered, this, &KZemvikMainview::slotDeleteGroup);
    // The group menu's expand and collapse entries do the same as open-all and close-all in the
    // list options.
    connect(m->expandGroups, &QAction::triggered, this, &KZemvikMainview::slotOpenAllGroup);
    connect(m->collapseGroups, &QAction::triggered, this, &KZemvikMainview::slotCloseAllGroup);
}

void KZemvikMainview::setLists(BuddyList *buddies, GroupList *groups)
{
    m_pModel->setLists(buddies, groups);
}

void KZemvikMainview::setContactModel(ContactModel *contacts)
{
    m_pModel->setContactModel(contacts);
}

// Kept for the nickname label and handed to the model, whose cell HTML is then rebuilt with it.
void KZemvikMainview::setEmoticonFilter(const BuddyTreeModel::EmoticonFilter &filter)
{
    m_emoticonFilter = filter;
    m_pModel->setEmoticonFilter(filter);
    m_pModel->refreshHtml();
}

BuddyTreeModel *KZemvikMainview::model() const
{
    return m_pModel;
}

QTreeView *KZemvikMainview::listView() const
{
    return m_pList;
}

QLineEdit *KZemvikMainview::searchBox() const
{
    return m_pSearch;
}

QLabel *KZemvikMainview::searchEmptyLabel() const
{
    return m_pSearchEmpty;
}

BuddyListMenus *KZemvikMainview::menus() const
{
    return m_pMenus;
}

QAction *KZemvikMainview::action(const QString &name) const
{
    return m_pMenus->action(name);
}

ShapeButton *KZemvikMainview::statusButton() const
{
    return m_pStatusButton;
}

ShapeButton *KZemvikMainview::memoButton() const
{
    return m_pMemoButton;
}

ShapeButton *KZemvikMainview::mavreloButton() const
{
    return m_pMavreloButton;
}

void KZemvikMainview::setMuteList(MuteList *mutes)
{
    m_pMutes = mutes;
}

ShapeButton *KZemvikMainview::kivraButton() const
{
    return m_pKivraButton;
}

ShapeButton *KZemvikMainview::listOptionsButton() const
{
    return m_pListOptionsButton;
}

ShapeButton *KZemvikMainview::addBuddyButton() const
{
    return m_pAddBuddyButton;
}

ShapeButton *KZemvikMainview::addGroupButton() const
{
    return m_pAddGroupButton;
}

ShapeButton *KZemvikMainview::smsButton() const
{
    return m_pSmsButton;
}

int KZemvikMainview::namingMode() const
{
    return m_pModel->namingMode();
}

int KZemvikMainview::arrangement() const
{
    return m_arrangement;
}

bool KZemvikMainview::emoticonsShown() const
{
    return m_pModel->emoticons();
}

// ---- Building ----

void KZemvikMainview::refreshList()
{
    // An out-of-range arrangement leaves the list untouched.
    if (m_arrangement < AllByGroup || m_arrangement > OnlineOffline) {
        qCDebug(KZEMVIK_CONTACTS) << "Not valid value!!!";
        return;
    }
    // A refresh after an edit keeps the user's current row (the view keeps its scroll position).
    const QModelIndex current = m_pList->currentIndex();
    // Group id and handle are kept as values because the rebuild below replaces the rows that
    // current points to.
    const QString currentGroup = current.data(BuddyTreeModel::GroupIdRole).toString();
    const QString currentHandle = current.data(BuddyTreeModel::HandleRole).toString();
    const bool onBuddy = BuddyTreeModel::isBuddyRow(current);

    // While the search box has text, the search tree wins over the chosen arrangement.
    if (!m_pSearch->text().isEmpty()) {
        buildSearchTree(m_pSearch->text()); // an edit made while searching keeps the search
    } else if (m_arrangement == OnlineOffline) {
        buildOnOffTree();
    } else {
        buildGroupTree(m_arrangement == OnlineByGroup);
    }

    QModelIndex again;
    if (onBuddy) {
        // A buddy may appear under several groups: the first row is the fallback and a row in the
        // old group replaces it. Example: a handle under groups A and B, current row under B: A is
        // taken first, then B.
        for (const QModelIndex &row : m_pModel->buddyIndexes(currentHandle)) {
            if (!again.isValid() || row.data(BuddyTreeModel::GroupIdRole).toString() == currentGroup) {
                again = row;
            }
        }
    } else if (BuddyTreeModel::isGroupHeader(current)) {
        // A group header is found again by its id; a section header of the online/offline
        // arrangement is not restored.
        again = m_pModel->groupIndex(currentGroup);
    }
    if (again.isValid()) {
        // If the row is gone, such as a buddy hidden by the online-only arrangement, nothing is
        // selected.
        m_pList->selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
    }
}

void KZemvikMainview::buildGroupTree(bool onlineOnly)
{
    m_pModel->buildGroupTree(onlineOnly);
}

void KZemvikMainview::buildOnOffTree()
{
    m_pModel->buildOnOffTree();
}

void KZemvikMainview::buildSearchTree(const QString &text)
{
    m_pModel->buildSearchTree(text);
}

void KZemvikMainview::clearList()
{
    m_pModel->clear();
}

void KZemvikMainview::applyOpenState()
{
    // Only top-level rows are headers; each is expanded or collapsed from its OpenRole.
    const int headers = m_pModel->rowCount();
    for (int i = 0; i < headers; ++i) {
        const QModelIndex header = m_pModel->index(i, 0);
        m_pList->setExpanded(header, header.data(BuddyTreeModel::OpenRole).toBool());
    }
}

void KZemvikMainview::slotSearchTextChanged(const QString &text)
{
    // Clearing the search goes back to the chosen arrangement through refreshList, which also
    // restores the current row.
    if (text.isEmpty()) {
        refreshList();
    } else {
        buildSearchTree(text);
    }
}

bool KZemvikMainview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pSearch) {
        // Leaving the search box while it is empty emits searchEnd.
        if (event->type() == QEvent::FocusOut && m_pSearch->text().isEmpty()) {
            Q_EMIT searchEnd();
        } else if (event->type() == QEvent::FocusIn && !m_pSearch->text().isEmpty()) {
            // Deferred until the event loop runs again, after the focus event has been delivered
            // to the line edit.
            QTimer::singleShot(0, m_pSearch, &QLineEdit::selectAll);
        }
    }
    // The base result is returned, so the events still reach the search box.
    return QWidget::eventFilter(watched, event);
}

// ---- Model changes from the controller ----

void KZemvikMainview::slotChangeNickName(const QString &nick)
{
    // The nickname is escaped before emoticon markup is added, so markup typed in a nick shows as
    // text while the filter's own tags render.
    QString html = nick.toHtmlEscaped();
    if (m_emoticonFilter) {
        html = m_emoticonFilter(html);
    }
    m_pNickName->setText(html);
}

void KZemvikMainview::setMemoCount(int count)
{
    // Zero or a negative count shows (0) with the plain button; 3 shows (3) with the new-memo
    // pictures.
    if (count < 1) {
        m_pMemoCount->setText(QStringLiteral("(0)"));
        setButtonPictures(m_pMemoButton, QStringLiteral("main_memo_count_btn"));
    } else {
        m_pMemoCount->setText(QLatin1Char('(') + QString::number(count) + QLatin1Char(')'));
        setButtonPictures(m_pMemoButton, QStringLiteral("main_memo_count_new_btn"));
    }
}

void KZemvikMainview::showStatus(int number)
{
    const Status::Entry *entry = Status::byNumber(number);
    // An unknown status number leaves the header unchanged.
    if (!entry) {
        return;
    }
    m_pStatusButton->setNormalPicture(entry->headerIcon);
    m_pStatus->setText(entry->headerLabel);
}

void KZemvikMainview::slotKivraNew()
{
    // The account's page flag picks the button pictures, and the list is rebuilt as well.
    setButtonPictures(m_pKivraButton, CurrentAccount::instance()->kivraNew ? QStringLiteral("main_kivra_new_btn") : QStringLiteral("main_kivra_btn"));
    refreshList();
}

void KZemvikMainview::slotSetGroupList(const QStringList &names)
{
    // Names are escaped for menus before sorting, so the order compares escaped text; the copy and
    // move menus get the same list.
    QStringList sorted;
    for (const QString &name : names) {
        sorted.append(menuText(name));
    }
    std::sort(sorted.begin(), sorted.end());
    m_pMenus->copyBuddy->setItems(sorted);
    m_pMenus->moveBuddy->setItems(sorted);
}

// ---- View settings ----

void KZemvikMainview::setNamingMode(int mode)
{
    // Model, stored setting and menu check are updated in that order, then the list is rebuilt
    // with the new naming.
    m_pModel->setNamingMode(mode);
    Settings::setBuddyListType(mode);
    m_pMenus->namingActions[mode]->setChecked(true);
    refreshList();
}

void KZemvikMainview::setArrangement(int arrangement)
{
    // The callers pass one of the three arrangement constants, which index sortActions directly.
    m_arrangement = arrangement;
    Settings::setBuddySortType(arrangement);
    m_pMenus->sortActions[arrangement]->setChecked(true);
    refreshList();
}

void KZemvikMainview::slotListOnlyName()
{
    setNamingMode(BuddyTreeModel::NameOnly);
}

void KZemvikMainview::slotListOnlyNick()
{
    setNamingMode(BuddyTreeModel::NickOnly);
}

void KZemvikMainview::slotListNameID()
{
    setNamingMode(BuddyTreeModel::NameAndId);
}

void KZemvikMainview::slotListNameNick()
{
    setNamingMode(BuddyTreeModel::NameAndNick);
}

void KZemvikMainview::slotSortNormal()
{
    setArrangement(AllByGroup);
}

void KZemvikMainview::slotSortOnlyOnline()
{
    setArrangement(OnlineByGroup);
}

void KZemvikMainview::slotSortOnOffline()
{
    setArrangement(OnlineOffline);
}

void KZemvikMainview::setAllOpen(bool open)
{
    // Open-state keys are gathered so the setting is written once for all headers instead of once
    // per header.
    QStringList keys;
    const int headers = m_pModel->rowCount();
    for (int i = 0; i < headers; ++i) {
        const QModelIndex header = m_pModel->index(i, 0);
        keys.append(m_pModel->openStateKey(header));
        m_pModel->setOpen(header, open, false);
        const QSignalBlocker blocker(m_pList); // stored below, once for all headers
        // With the view's signals blocked, expanded and collapsed do not reach the setOpen
        // connections made in buildList.
        m_pList->setExpanded(header, open);
    }
    // The open state of search results is not saved, and an empty list writes nothing.
    if (m_pModel->tree() != BuddyTreeModel::SearchTree && !keys.isEmpty()) {
        Settings::setGroupsOpen(keys, open);
    }
}

void KZemvikMainview::slotOpenAllGroup()
{
    setAllOpen(true);
}

void KZemvikMainview::slotCloseAllGroup()
{
    setAllOpen(false);
}

void KZemvikMainview::slotEmoticonList(bool on)
{
    m_pModel->setEmoticons(on);
    // The check mark is synced under a blocker so updating it does not re-enter this slot.
    if (m_pMenus->emoticons->isChecked() != on) {
        const QSignalBlocker blocker(m_pMenus->emoticons);
        m_pMenus->emoticons->setChecked(on);
    }
    refreshList();
}

// ---- Status menu ----

void KZemvikMainview::slotChangeStatusOnline()
{
    // Status entries only emit the number; the header picture and label change through showStatus.
    Q_EMIT changeStatusNumber(Status::Online);
}

void KZemvikMainview::slotChangeStatusAway()
{
    Q_EMIT changeStatusNumber(Status::Away);
}

void KZemvikMainview::slotChangeStatusBusy()
{
    Q_EMIT changeStatusNumber(Status::Busy);
}

void KZemvikMainview::slotChangeStatusPhone()
{
    Q_EMIT changeStatusNumber(Status::OnThePhone);
}

void KZemvikMainview::slotChangeStatusMeeting()
{
    Q_EMIT changeStatusNumber(Status::Meeting);
}

void KZemvikMainview::slotChangeStatusOffline()
{
    Q_EMIT changeStatusNumber(Status::Offline);
}

// ---- Mouse and selection ----

void KZemvikMainview::slotViewChat(const QModelIndex &index)
{
    // Double-clicking any header toggles it, including the sections of the online/offline
    // arrangement.
    if (BuddyTreeModel::isHeader(index)) {
        m_pList->setExpanded(index, !m_pList->isExpanded(index));
        return;
    }
    Buddy *buddy = m_pModel->buddyAt(index);
    if (!buddy) {
        return;
    }
    // An offline buddy is sent to the memo view instead of a chat.
    if (!Status::isOnline(buddy->status)) {
        Q_EMIT startMemoView(WebLinks::memoRecipient(*buddy));
        return;
    }
    Q_EMIT startChat(buddy);
}

void KZemvikMainview::slotSelectChanged(const QItemSelection &, const QItemSelection &)
{
    // Ignores the selectionChanged caused by the select() call below.
    if (m_fixingSelection) {
        return;
    }
    const QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    int buddies = 0;
    int headers = 0;
    for (const QModelIndex &row : rows) {
        (BuddyTreeModel::isHeader(row) ? headers : buddies)++;
    }
    // A header may only be selected alone: a header mixed with buddies, or two headers, shrinks
    // the selection to the current row. Example: two buddies and a header selected, buddy last
    // clicked, leaves that buddy alone.
    if ((buddies > 0 && headers > 0) || headers > 1) {
        const QModelIndex clicked = m_pList->currentIndex();
        m_fixingSelection = true;
        m_pList->selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_fixingSelection = false;
        headers = BuddyTreeModel::isHeader(clicked) ? 1 : 0;
    }
    // Remembered for groupSelected().
    m_groupSelected = headers == 1;
}

void KZemvikMainview::slotRightClickMenu(const QPoint &pos)
{
    const QModelIndex index = m_pList->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    const QPoint global = m_pList->viewport()->mapToGlobal(pos);
    if (BuddyTreeModel::isHeader(index)) {
        // The sections of the online/offline arrangement are not groups: no group menu there.
        if (!BuddyTreeModel::isGroupHeader(index)) {
            return;
        }
        // The group name is escaped so an & shows in the menu title.
        m_pMenus->groupTitle->setText(menuText(index.data().toString()));
        m_pMenus->groupMenu->popup(global);
        return;
    }
    BuddyListMenus *m = m_pMenus;
    // With several buddies selected, the per-buddy entries are disabled and the title is generic;
    // applyFeatures then disables whatever lacks its feature.
    if (selectedBuddyCount() > 1) {
        m->buddyTitle->setText(QStringLiteral("[버디 메뉴]"));
        m->viewProfile->setEnabled(false);
        m->viewChatLog->setEnabled(false);
        m->viewMiniKivra->setEnabled(false);
        m->muteBuddy->setEnabled(false);
        applyFeatures();
        m->buddyMenu->popup(global);
        return;
    }
    Buddy *buddy = m_pModel->buddyAt(index);
    if (!buddy) {
        return;
    }
    m->buddyTitle->setText(menuText(buddy->loginId));
    m->viewProfile->setEnabled(true);
    m->viewChatLog->setEnabled(true);
    // A page id beginning with % gets no mini page entry.
    m->viewMiniKivra->setEnabled(!buddy->kivraId.startsWith(QLatin1Char('%')));
    {
        // Blocked so setting the check mark does not fire the toggled handler and mute or unmute
        // the buddy.
        const QSignalBlocker blocker(m->muteBuddy);
        // The entry is disabled when no mute list was set.
        m->muteBuddy->setEnabled(m_pMutes);
        m->muteBuddy->setChecked(m_pMutes && m_pMutes->isBuddyMuted(buddy->loginId));
    }
    m->blockBuddy->setText(buddy->blocked ? QStringLiteral("친구 차단 해제") : QStringLiteral("친구 차단"));
    const bool online = Status::isOnline(buddy->status);
    // Chat and file transfer are offered only for an online buddy; applyFeatures then disables
    // file transfer if its feature is missing.
    m->goChat->setEnabled(online);
    m->sendFile->setEnabled(online);
    applyFeatures();
    m->buddyMenu->popup(global);
}

// ---- Queries ----

QModelIndex KZemvikMainview::currentHeader() const
{
    const QModelIndex current = m_pList->currentIndex();
    // Only a real group header counts; buddy rows and section headers give an invalid index, and
    // so an empty group id.
    return BuddyTreeModel::isGroupHeader(current) ? current : QModelIndex();
}

QString KZemvikMainview::currentGroupId() const
{
    return currentHeader().data(BuddyTreeModel::GroupIdRole).toString();
}

QString KZemvikMainview::currentRowGroupId() const
{
    const QModelIndex current = m_pList->currentIndex();
    // A buddy row gives its group and a group header its own id; a section header or no current
    // row gives an empty string.
    if (!current.isValid() || (BuddyTreeModel::isHeader(current) && !BuddyTreeModel::isGroupHeader(current))) {
        return QString();
    }
    return current.data(BuddyTreeModel::GroupIdRole).toString();
}

Buddy *KZemvikMainview::currentBuddy() const
{
    return m_pModel->buddyAt(m_pList->currentIndex());
}

QList<QPair<QString, QString>> KZemvikMainview::selectedBuddyRows() const
{
    // selectedRows can include headers; they are dropped here.
    QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    rows.erase(std::remove_if(rows.begin(),
                              rows.end(),
                              [](const QModelIndex &row) {
                                  return !BuddyTreeModel::isBuddyRow(row);
                              }),
               rows.end());
    // View order: by header, then by row under it.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        // Headers are top-level, so sorting by parent row, then by row, gives top-to-bottom order:
        // (header 0, row 3) comes before (header 1, row 0).
        return a.parent().row() != b.parent().row() ? a.parent().row() < b.parent().row() : a.row() < b.row();
    });
    QList<QPair<QString, QString>> list;
    for (const QModelIndex &row : rows) {
        // Each pair is handle and group id; a buddy selected under two groups appears twice.
        list.append({row.data(BuddyTreeModel::HandleRole).toString(), row.data(BuddyTreeModel::GroupIdRole).toString()});
    }
    return list;
}

int KZemvikMainview::selectedBuddyCount() const
{
    // Rows are counted, so a buddy selected under two groups counts as two.
    return selectedBuddyRows().size();
}

bool KZemvikMainview::groupSelected() const
{
    return m_groupSelected;
}

bool KZemvikMainview::hasGroupRow(const QString &groupId) const
{
    return m_pModel->groupIndex(groupId).isValid();
}

bool KZemvikMainview::removeGroupRow(const QString &groupId)
{
    return m_pModel->removeGroupHeader(groupId);
}

QList<Buddy *> KZemvikMainview::selectedBuddies() const
{
    QList<Buddy *> list;
    BuddyList *buddies = m_pModel->buddyList();
    if (!buddies) {
        return list;
    }
    for (const auto &row : selectedBuddyRows()) {
        Buddy *buddy = buddies->findByHandle(row.first);
        // A buddy shown under several groups is kept once, at its first place in view order.
        if (buddy && !list.contains(buddy)) {
            list.append(buddy);
        }
    }
    return list;
}

// ---- Buddy and group menu actions ----

void KZemvikMainview::slotGoChat()
{
    QList<Buddy *> chat;
    for (Buddy *buddy : selectedBuddies()) {
        // Offline buddies are skipped; if none is online, no chat is started.
        if (!Status::isOnline(buddy->status)) {
            continue;
        }
        qCDebug(KZEMVIK_CONTACTS) << "[Chatting List] >>> [" << buddy->loginId << "]";
        chat.append(buddy);
    }
    if (!chat.isEmpty()) {
        Q_EMIT startChat(chat);
    }
}

void KZemvikMainview::slotViewMemo()
{
    QStringList recipients;
    for (const Buddy *buddy : selectedBuddies()) {
        recipients.append(WebLinks::memoRecipient(*buddy));
    }
    // Recipients are joined with semicolons; with nobody selected an empty string is emitted.
    Q_EMIT startMemoView(recipients.join(QLatin1Char(';')));
}

void KZemvikMainview::slotViewGroupMemo()
{
    const QString groupId = currentGroupId();
    GroupList *groups = m_pModel->groupList();
    BuddyList *buddies = m_pModel->buddyList();
    // No group header current, an unknown id or a missing list ends here without a message.
    const Group *group = groups && !groupId.isEmpty() ? groups->findGroupById(groupId) : nullptr;
    if (!group || !buddies) {
        return;
    }
    QStringList recipients;
    for (const QString &handle : group->members()) {
        // Members not found in the buddy list are skipped.
        if (const Buddy *buddy = buddies->findByHandle(handle)) {
            recipients.append(WebLinks::memoRecipient(*buddy));
        }
    }
    // A group whose members are all missing shows a message instead of opening an empty memo.
    if (recipients.isEmpty()) {
        MessageBoxes::instance()->information(this, QStringLiteral("빈 그룹 입니다."), QStringLiteral("그룹 쪽지"));
        return;
    }
    Q_EMIT startMemoView(recipients.join(QLatin1Char(';')));
}

void KZemvikMainview::slotGroupChat()
{
    const QString groupId = currentGroupId();
    // Group actions act only when the current row is a group header.
    if (!groupId.isEmpty()) {
        Q_EMIT startGroupChat(groupId);
    }
}

void KZemvikMainview::slotBlockGroup()
{
    const QString groupId = currentGroupId();
    if (!groupId.isEmpty()) {
        Q_EMIT blockGroup(groupId);
    }
}

void KZemvikMainview::slotUnblockGroup()
{
    const QString groupId = currentGroupId();
    if (!groupId.isEmpty()) {
        Q_EMIT unblockGroup(groupId);
    }
}

void KZemvikMainview::slotAddGroup()
{
    Q_EMIT addGroup();
}

void KZemvikMainview::slotRenameGroup()
{
    if (!currentGroupId().isEmpty()) {
        Q_EMIT renameGroup();
    }
}

void KZemvikMainview::slotDeleteGroup()
{
    if (!currentGroupId().isEmpty()) {
        Q_EMIT deleteGroup();
    }
}

void KZemvikMainview::slotViewProfile()
{
    if (const Buddy *buddy = currentBuddy()) {
        // The page is opened with the current account's ticket.
        WebLinks::open(WebLinks::buddyProfile(*buddy, CurrentAccount::instance()->ticket));
    }
}

void KZemvikMainview::slotViewMiniKivra()
{
    if (const Buddy *buddy = currentBuddy()) {
        WebLinks::open(WebLinks::buddyMiniKivra(*buddy, CurrentAccount::instance()->ticket));
    }
}
