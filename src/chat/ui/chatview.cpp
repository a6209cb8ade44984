// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatview.h"

#include "account.h"
#include "addbuddyselector.h"
#include "buddy.h"
#include "chat_debug.h"
#include "chatlog.h"
#include "chatsession.h"
#include "chattext.h"
#include "common.h"
#include "emoticonselector.h"
#include "featureset.h"
#include "messageboxes.h"
#include "mutelist.h"
#include "myedit.h"
#include "pics.h"
#include "sendfileinfo.h"
#include "settings.h"
#include "ui_chatqw.h"
#include "weblinks.h"

#include <KGuiItem>
#include <KHelpMenu>
#include <KMessageBox>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace
{
// Used when the stored chat window size is invalid or has a zero side.
const QSize s_defaultSize(380, 400);
// Input area background while typing is allowed; the darker colour below is used while chatting is
// off.
const QColor s_enabledBackground(249, 253, 255);
const QColor s_disabledBackground(164, 167, 174);

// One row of the presence table; both members point to static literals.
struct StatusEntry {
    const char *label; //!< the status notice's label
    const char *icon;
};

//! Presence letter → notice label and icon; "O" has no notice.
bool statusEntry(const QString &letter, StatusEntry *entry)
{
    // Built once on first use; "O" and any unknown letter are not in it, so callers get false.
    static const QHash<QString, StatusEntry> table{
        {QStringLiteral("A"), {"[자리비움]", "main_list_state_vacant.png"}},
        {QStringLiteral("B"), {"[다른 용무 중]", "main_list_state_otherbusiness.png"}},
        {QStringLiteral("P"), {"[통화 중]", "main_list_state_onphone.png"}},
        {QStringLiteral("M"), {"[회의 중]", "main_list_state_meeting.png"}},
        {QStringLiteral("F"), {"[오프 라인]", "main_list_state_offline.png"}},
    };
    const auto it = table.constFind(letter);
    if (it == table.constEnd()) {
        return false;
    }
    *entry = *it;
    return true;
}

// The ".bmp" picture is the normal state; the "_ov.bmp" one becomes the hover state only when it
// loads.
QIcon pictureIcon(const QString &base)
{
    QIcon icon;
    icon.addPixmap(Pics::pixmap(base + QStringLiteral(".bmp")), QIcon::Normal);
    const QPixmap over = Pics::pixmap(base + QStringLiteral("_ov.bmp"));
    if (!over.isNull()) {
        icon.addPixmap(over, QIcon::Active);
    }
    return icon;
}

//! Peer text inside a question box, which may read its text as rich text.
QString boxText(const QString &plain)
{
    // Escaping comes before the newline replacement, so the inserted <br> tags survive while peer
    // markup shows literally.
    return QStringLiteral("<qt>") + ChatText::escapeHtml(plain).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

//! A tool tip of peer text, one entry a line: tool tips guess rich text from tags, so the text
//! goes in escaped, as rich text, and always shows literally.
QString plainToolTip(const QStringList &lines)
{
    QStringList escaped;
    for (const QString &line : lines) {
        escaped.append(ChatText::escapeHtml(line));
    }
    // Each line gets its own nobr pair so no entry wraps; an empty list yields
    // "<qt><nobr></nobr></qt>".
    return QStringLiteral("<qt><nobr>") + escaped.join(QStringLiteral("</nobr><br><nobr>")) + QStringLiteral("</nobr></qt>");
}
}

ChatView::ChatView(int chatID, QWidget *parent)
    : QWidget(parent)
    , m_pForm(std::make_unique<Ui::ChatQW>())
    , m_pSession(new ChatSession(this))
    , m_chatID(chatID)
    , m_pBlinkTimer(new QTimer(this))
{
    // The form is set up first because every later step uses its widgets.
    m_pForm->setupUi(this);
    setAcceptDrops(true);
    // The text fields take dropped text themselves; dropped files are ours.
    m_pForm->ChatViewQTE->viewport()->installEventFilter(this);
    m_pForm->ChatEditQTE->viewport()->installEventFilter(this);
    // Closing must not delete the window: the router removes and deletes it after hideChat.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Menus come before the status connection and enableChatting below, because buildMenus creates
    // the status action group and the actions setChatting toggles.
    buildMenus();
    setUpButtons();

    m_pForm->textLabel1->clear();
    m_pForm->statusLabel->hide();
    m_pForm->headerPanel->setAutoFillBackground(true);
    QPalette header = m_pForm->headerPanel->palette();
    header.setColor(QPalette::Window, QColor(0xe8, 0xf1, 0xfb));
    m_pForm->headerPanel->setPalette(header);
    QFont bold = m_pForm->nicknameLabel->font();
    bold.setBold(true);
    m_pForm->nicknameLabel->setFont(bold);
    m_pForm->statusLabel->setAutoFillBackground(true);
    QPalette notice = m_pForm->statusLabel->palette();
    notice.setColor(QPalette::Window, QColor(0xff, 0xf6, 0xd5));
    m_pForm->statusLabel->setPalette(notice);
    QFont small = m_pForm->textLabel1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_pForm->textLabel1->setFont(small);
    m_pForm->statusLabel->setFont(small);
    QPalette info = m_pForm->textLabel1->palette();
    info.setColor(QPalette::WindowText, QColor(0x6b, 0x72, 0x80));
    m_pForm->textLabel1->setPalette(info);

    // While blinking, the caption changes once a second.
    m_pBlinkTimer->setInterval(1000);
    connect(m_pBlinkTimer, &QTimer::timeout, this, &ChatView::blinkCaption);

    MyEdit *edit = m_pForm->ChatEditQTE;
    connect(m_pForm->sendButton, &QToolButton::clicked, this, &ChatView::sendMSG);
    connect(m_pForm->sendFileButton, &QToolButton::clicked, this, &ChatView::slotSendFile);
    connect(edit, &QTextEdit::textChanged, this, &ChatView::slotSendTyping);
    connect(edit, &MyEdit::onlyReturn, this, &ChatView::sendMSG);
    connect(m_pForm->inviteButton, &QToolButton::clicked, this, &ChatView::slotInviteDialog);
    connect(m_pForm->fontButton, &QToolButton::clicked, this, &ChatView::slotFontDialog);
    connect(m_pForm->fontColorButton, &QToolButton::clicked, this, &ChatView::slotFontColorDialog);
    connect(m_pForm->emoticonButton, &QToolButton::clicked, this, &ChatView::slotEmoticonDialog);
    connect(m_pStatusGroup, &QActionGroup::triggered, this, &ChatView::slotStatus);
    // A feature appearing or disappearing re-gates the menus at once.
    connect(FeatureSet::instance(), &FeatureSet::changed, this, &ChatView::applyFeatures);

    wireSession();

    // Chatting starts on; the send button stays off until text is typed.
    enableChatting();
    m_pForm->sendButton->setEnabled(false);
    m_pForm->ChatViewQTE->clear();
    m_pForm->ChatViewQTE->setReadOnly(true);

    // Font and colour of the input field come from the stored chat settings.
    edit->setFont(Settings::chatFont());
    QPalette text = edit->palette();
    text.setColor(QPalette::Text, Settings::chatFontColor());
    edit->setPalette(text);
    edit->setFocus();

    const QSize size = Settings::chatWindowSize();
    // The stored size must be valid and non-empty, else 380×400 is used.
    resize(size.isValid() && !size.isEmpty() ? size : s_defaultSize);
    setWindowIcon(QIcon(Pics::pixmap(QStringLiteral("main_list_state_online.png"))));
}

ChatView::~ChatView()
{
    // Our side of the switchboard goes quietly: the controller is already done with us.
    m_pSession->disconnect(this);
}

void ChatView::wireSession()
{
    // Session signals are forwarded; those the router needs carry this window as their first
    // argument.
    ChatSession *s = m_pSession;
    connect(s, &ChatSession::OutgoingMessage, this, &ChatView::OutgoingMessage);
    connect(s, &ChatSession::IncomingMessage, this, &ChatView::IncomingMessage);
    connect(s, &ChatSession::BuddyAdded, this, &ChatView::BuddyAdded);
    connect(s, &ChatSession::disconnectedSS, this, &ChatView::disconnectedSS);
    connect(s, &ChatSession::putINVT, this, [this] {
        Q_EMIT putINVT(this);
    });
    connect(s, &ChatSession::newConnectSS, this, [this] {
        Q_EMIT newConnectSS(this);
    });
    connect(s, &ChatSession::sendFile, this, &ChatView::sendFile);
    connect(s, &ChatSession::sendRECQNEW, this, [this](ChatSession *, SendFileInfo *info) {
        Q_EMIT sendRECQNEW(this, info);
    });
    connect(s, &ChatSession::cancelReceive, this, &ChatView::cancelReceive);
    connect(s, &ChatSession::cancelReceiveAll, this, &ChatView::cancelReceiveAll);
    connect(s, &ChatSession::cancelFileTransfer, this, &ChatView::cancelFileTransfer);
    connect(s, &ChatSession::htmlAppended, this, &ChatView::appendHtml);
    connect(s, &ChatSession::infoTextChanged, m_pForm->textLabel1, &QLabel::setText);
    // A participant change redoes caption and mute state, then the notice and typing permission,
    // then the block entry's text.
    connect(s, &ChatSession::participantsChanged, this, [this] {
        refreshParticipants();
        refreshStatusNotice();
        updateLockEntry();
    });
    connect(s, &ChatSession::nonBuddyParticipant, this, &ChatView::slotNonBuddyParticipant);
    // A hidden window is shown when the session asks; a visible one is left alone.
    connect(s, &ChatSession::showRequested, this, [this] {
        if (isHidden()) {
            show();
        }
    });
    connect(s, &ChatSession::chatMessage, this, &ChatView::slotChatMessage);
    connect(s, &ChatSession::participantsUnavailable, this, &ChatView::slotParticipantsUnavailable);
    connect(s, &ChatSession::messagesFailed, this, &ChatView::slotMessagesFailed);
    connect(s, &ChatSession::filesFailed, this, &ChatView::slotFilesFailed);
    // The setting is read at each call, so a change applies to later messages without rewiring.
    s->setEmoticonsProvider([] {
        return Settings::useChatEmoticon();
    });
    // Nicknames in the typing notice are elided to the width the fixed notice text leaves.
    s->setNickFitter([this](const QString &nick) {
        return fitted(nick, QStringLiteral(" () 님이 메세지를 입력하고 있습니다."));
    });
    // The session gets the user's yes or no for an incoming file.
    s->setFileOfferHandler([this](const QString &sender, const QString &fileName, qint64 size) {
        return askFileOffer(sender, fileName, size);
    });
}

void ChatView::buildMenus()
{
    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setObjectName(QStringLiteral("chatMenuBar"));
    layout()->setMenuBar(m_pMenuBar);
    // Every action made here gets an object name; applyFeatures finds its actions by these names.
    auto add = [this](QMenu *menu, const QString &text, const char *name, void (ChatView::*slot)()) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu *file = m_pMenuBar->addMenu(QStringLiteral("파일(&F)"));
    add(file, QStringLiteral("대화 내용 저장 하기(&S)"), "actionSave", &ChatView::slotSave)->setShortcut(QKeySequence::Save);
    add(file, QStringLiteral("받은 파일 폴더 열기(&R)"), "actionFileFolder", &ChatView::slotFileFolder);
    add(file, QStringLiteral("지난 대화 보기(&L)"), "actionShowChatLog", &ChatView::slotShowChatLog);
    file->addSeparator();
    add(file, QStringLiteral("창 닫기(&X)"), "actionClose", &ChatView::slotClose)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu *act = m_pMenuBar->addMenu(QStringLiteral("동작(&A)"));
    m_pInviteAction = add(act, QStringLiteral("초대하기(&I)"), "actionInvite", &ChatView::slotInvite);
    m_pMemoAction = add(act, QStringLiteral("쪽지 보내기(&N)"), "actionSendMemo", &ChatView::slotSendMemo);
    m_pFileAction = add(act, QStringLiteral("파일 보내기(&F)"), "actionSendFile", &ChatView::slotSendFile);

    QMenu *buddy = m_pMenuBar->addMenu(QStringLiteral("친구(&B)"));
    add(buddy, QStringLiteral("프로필 보기"), "actionShowProfile", &ChatView::slotShowProfile);
    m_pAddBuddyAction = add(buddy, QStringLiteral("친구 추가(&A)"), "actionAddBuddy", &ChatView::slotAddBuddy);
    m_pLockAction = add(buddy, QStringLiteral("친구 차단(&X)"), "actionLock", &ChatView::slotLock);

    QMenu *setup = m_pMenuBar->addMenu(QStringLiteral("설정(&T)"));
    QMenu *status = setup->addMenu(QStringLiteral("내 상태 설정(&C)"));
    // Exclusive, so checking one status unchecks the previous one.
    m_pStatusGroup = new QActionGroup(this);
    m_pStatusGroup->setExclusive(true);
    const struct {
        const char *text;
        const char *icon;
    } statuses[] = {
        {"온라인", "main_list_state_online.png"},
        {"자리 비움", "main_list_state_vacant.png"},
        {"다른 용무 중", "main_list_state_otherbusiness.png"},
        {"통화 중", "main_list_state_onphone.png"},
        {"회의 중", "main_list_state_meeting.png"},
        {"오프라인 표시", "main_list_state_offline.png"},
    };
    // The row index is stored as action data and is the status number slotStatus sends and
    // slotChangeStatus checks, so the order must stay 0 online to 5 offline.
    for (int i = 0; i < 6; ++i) {
        QAction *action = status->addAction(QIcon(Pics::pixmap(QLatin1String(statuses[i].icon))), QString::fromUtf8(statuses[i].text));
        action->setCheckable(true);
        action->setData(i);
        action->setObjectName(QStringLiteral("actionStatus%1").arg(i));
        m_pStatusGroup->addAction(action);
        m_statusActions.append(action);
    }
    add(setup, QStringLiteral("내 대화명 설정(&N)"), "actionChangeNick", &ChatView::slotChangeNick);
    add(setup, QStringLiteral("내 프로필 설정(&P)"), "actionEditMyProfile", &ChatView::slotEditMyProfile);
    m_pAlwaysTopAction = add(setup, QStringLiteral("항상 위(&T)"), "actionAlwaysTop", &ChatView::slotAlwaysTop);
    m_pAlwaysTopAction->setCheckable(true);
    // This conversation's popups and sounds; the setting outlives the window.
    m_pMuteAction = setup->addAction(QStringLiteral("이 대화 알림 끄기(&M)"));
    m_pMuteAction->setObjectName(QStringLiteral("actionMute"));
    m_pMuteAction->setCheckable(true);
    m_pMuteAction->setEnabled(false);
    // Writes the mute state for the whole current participant set; checks made by refreshMute are
    // blocked and never reach here.
    connect(m_pMuteAction, &QAction::toggled, this, [this](bool on) {
        if (m_pMutes) {
            m_pMutes->setChatMuted(participantIds(), on);
        }
    });
    add(setup, QStringLiteral("환경 설정(&S)"), "actionSetup", &ChatView::slotSetup);

    QMenu *help = m_pMenuBar->addMenu(QStringLiteral("도움말(&H)"));
    add(help, QStringLiteral("Zemvik 홈(&O)"), "actionZemvikHome", &ChatView::slotGoZemvikHome);
    add(help, QStringLiteral("Mavrelo 홈(&C)"), "actionMavreloHome", &ChatView::slotGoMavreloHome);
    add(help, QStringLiteral("Tirn닷컴 홈(&N)"), "actionTirnHome", &ChatView::slotGoTirnDotComHome);
    help->addSeparator();
    add(help, QStringLiteral("Zemvik 이용 가이드(&H)"), "actionHelp", &ChatView::slotGoHelp);
    add(help, QStringLiteral("Zemvik 미니Kivra(&M)"), "actionMiniKivra", &ChatView::slotGoZemvikMiniKivra);
    add(help, QStringLiteral("Zemvik HotTip(&I)"), "actionHotTip", &ChatView::slotGoHotTip);
    add(help, QStringLiteral("Zemvik FAQ(&F)"), "actionFaq", &ChatView::slotGoFaq);
    help->addSeparator();
    add(help, QStringLiteral("Zemvik 정보(&V)"), "actionInfo", &ChatView::slotInfo);
}

void ChatView::setUpButtons()
{
    const struct {
        QToolButton *button;
        const char *picture;
    } buttons[] = {
        {m_pForm->inviteButton, "chw_ico_invite"},
        {m_pForm->sendFileButton, "chw_ico_sendfile"},
        {m_pForm->emoticonButton, "chw_emoticon"},
        {m_pForm->fontButton, "chw_font"},
        {m_pForm->fontColorButton, "chw_fontcolor"},
        {m_pForm->sendButton, "chw_bt_send_nor"},
    };
    // Pictures ending in "_nor" use a _nor/_ov pair: "chw_bt_send_nor" loads "chw_bt_send_nor.bmp"
    // as normal and "chw_bt_send_ov.bmp" on hover.
    for (const auto &b : buttons) {
        QString base = QLatin1String(b.picture);
        QIcon icon;
        if (base.endsWith(QLatin1String("_nor"))) {
            base.chop(4);
            icon.addPixmap(Pics::pixmap(base + QStringLiteral("_nor.bmp")), QIcon::Normal);
            icon.addPixmap(Pics::pixmap(base + QStringLiteral("_ov.bmp")), QIcon::Active);
        } else {
            icon = pictureIcon(base);
        }
        b.button->setIcon(icon);
        // The icon's first available size sets the button's icon size, 24×24 when no picture
        // loaded.
        const QSize size = icon.availableSizes().value(0, QSize(24, 24));
        b.button->setIconSize(size);
        b.button->setAutoRaise(true);
        b.button->setCursor(Qt::PointingHandCursor);
    }
    // Without a picture the send button falls back to a text label.
    if (m_pForm->sendButton->icon().isNull()) {
        m_pForm->sendButton->setText(QStringLiteral("보내기"));
    }
}

// ---- state the controller reads

int ChatView::chatID() const
{
    return m_chatID;
}

void ChatView::setChatID(int chatID)
{
    m_chatID = chatID;
}

ChatSession *ChatView::session() const
{
    return m_pSession;
}

MyEdit *ChatView::inputField() const
{
    return m_pForm->ChatEditQTE;
}

bool ChatView::connectToSwitchboard(const QString &host, quint16 port, const QString &key, const QString &ownId)
{
    // Address, key and our own ID are set before connecting, since the session connects with what
    // it holds.
    m_pSession->setSwitchboard(host, port, key);
    m_pSession->setOwnId(ownId);
    return m_pSession->connectToSwitchboard();
}

Buddy *ChatView::addParticipant(const QString &loginId, bool absent)
{
    // absent marks a participant not yet in the switchboard, one the router's INVT goes to.
    return m_pSession->addParticipant(loginId, absent);
}

QList<Buddy *> ChatView::participants() const
{
    return m_pSession->participants();
}

QString ChatView::plainText() const
{
    return m_pSession->plainText();
}

QString ChatView::rememberedCaption() const
{
    return m_caption;
}

bool ChatView::isBlinking() const
{
    return m_pBlinkTimer->isActive();
}

bool ChatView::askBeforeClosing() const
{
    return m_askBeforeClosing;
}

bool ChatView::isChattingEnabled() const
{
    return m_chatting;
}

QString ChatView::statusText() const
{
    // Empty while the status label is hidden, even if it still holds text.
    return m_pForm->statusLabel->isHidden() ? QString() : m_pForm->statusLabel->text();
}

Buddy *ChatView::firstParticipant() const
{
    const QList<Buddy *> list = participants();
    // Participants come in the session's order; the first is the one the buddy menu acts on.
    return list.isEmpty() ? nullptr : list.first();
}

QString ChatView::fitted(const QString &text, const QString &rest) const
{
    const QFontMetrics metrics(font());
    // The text gets the window width less the width of rest: at 380 px with a 200 px rest, 180 px
    // remain.
    return Common::elideToWidth(text, metrics, width() - metrics.horizontalAdvance(rest));
}

// ---- conversation view

void ChatView::appendHtml(const QString &html)
{
    QTextBrowser *view = m_pForm->ChatViewQTE;
    // Moving the cursor and the scroll bar after appending keeps the newest line in sight.
    view->append(html);
    view->moveCursor(QTextCursor::End);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

void ChatView::appendNotice(const QString &text)
{
    // Escaped first so peer text shows literally, then each newline becomes a line break inside
    // the indented notice paragraph.
    appendHtml(QStringLiteral("<p style=\"margin-left:15px\"><font color=\"#c0392b\">")
               + ChatText::escapeHtml(text).replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</font></p>"));
}

void ChatView::slotChatMessage(const QStringList &fields, bool away)
{
    // away suppresses blinking; an active window does not blink either.
    if (!away && !isActiveWindow()) {
        startBlinking();
    }
    // A hidden window comes up minimized and the router is told so it can show a message popup.
    if (!isVisible()) {
        m_pForm->ChatEditQTE->setFocus();
        showMinimized();
        Q_EMIT gotChatMessage(fields);
    }
}

void ChatView::slotParticipantsUnavailable(const QStringList &names)
{
    const QString rest = QStringLiteral("는 현재 메세지를 받을 수 없습니다.");
    // The names are elided so they and the suffix fit the window width; the notice goes away after
    // five seconds.
    showStatusNotice(fitted(names.join(QStringLiteral(", ")), rest) + rest);
}

void ChatView::slotMessagesFailed(const QStringList &texts)
{
    appendNotice(QStringLiteral("다음 메시지를 보내지 못했습니다:\n") + texts.join(QLatin1Char('\n')));
    // Nothing typed is lost: the unsent text comes back into an empty input field.
    MyEdit *edit = m_pForm->ChatEditQTE;
    // The unsent text is restored only into an empty field, so nothing typed since is overwritten.
    if (edit->toPlainText().isEmpty()) {
        edit->setPlainText(texts.join(QLatin1Char('\n')));
        edit->moveCursor(QTextCursor::End);
    }
}

void ChatView::slotFilesFailed(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths) {
        // Only file names are listed, not full paths.
        names.append(QFileInfo(path).fileName());
    }
    appendNotice(QStringLiteral("다음 파일을 보내지 못했습니다:\n") + names.join(QLatin1Char('\n')));
}

void ChatView::notifyTransferCancelled()
{
    appendHtml(m_pSession->renderer().transferCancelledNotice());
}

void ChatView::notifyTransferFinished(const SendFileInfo *info)
{
    if (info) {
        // Path and size of the finished transfer go through the session's renderer; null is
        // ignored.
        appendHtml(m_pSession->renderer().transferFinishedNotice(info->filePath, info->fileSize));
    }
}

void ChatView::notifyTransferFailed(const SendFileInfo *info)
{
    if (info) {
        appendNotice(info->fileName() + QStringLiteral(" 전송 실패: ") + info->error);
    }
}

void ChatView::setFilePicker(const std::function<QStringList(QWidget *parent)> &picker)
{
    m_filePicker = picker;
}

QStringList ChatView::droppedFiles(const QMimeData *data) const
{
    // No files while chatting is off or file transfer is unavailable, so such a drop is refused.
    if (!data || !data->hasUrls() || !m_chatting || !FeatureSet::available(FeatureSet::FileTransfer)) {
        return {};
    }
    QStringList paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // Only plain local files; a folder or a web address is not something we can send.
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
            // One folder or remote URL refuses the whole drop, even if the other entries are
            // files.
            return {};
        }
        paths.append(url.toLocalFile());
    }
    return paths;
}

void ChatView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepting during enter and move is what lets the drop arrive.
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void ChatView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void ChatView::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The files are offered in the order they were dropped.
    m_pSession->offerFiles(files);
}

bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Drag enter and move events derive from QDropEvent, so one cast serves all three types.
        auto *drop = static_cast<QDropEvent *>(event);
        if (droppedFiles(drop->mimeData()).isEmpty()) {
            break; // text goes where it was dropped
        }
        if (event->type() == QEvent::Drop) {
            dropEvent(drop);
        } else {
            drop->acceptProposedAction();
        }
        // Consumed so the text field does not also insert the dropped URLs as text.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatView::askFileOffer(const QString &sender, const QString &fileName, qint64 size)
{
    // The window is shown first so the question appears over a visible window.
    if (isHidden()) {
        show();
    }
    const QString text = QStringLiteral("상대방의 수락을 기다리는 중입니다.\n전송자: ") + sender + QStringLiteral("\n파일명: ") + fileName
        + QStringLiteral(" (") + QString::number(size) + QLatin1Char(')');
    // Sender and file name are peer text, escaped inside the box; the size shows as the plain
    // number given.
    return MessageBoxes::instance()->questionYesNo(this, boxText(text), QStringLiteral("파일전송"));
}

// ---- sending

void ChatView::sendMSG()
{
    MyEdit *edit = m_pForm->ChatEditQTE;
    const QString text = edit->toPlainText();
    // Empty text or chatting off sends nothing; the Return key also lands here.
    if (text.isEmpty() || !m_chatting) {
        return;
    }
    // Clearing fires textChanged, so slotSendTyping disables the send button and sends no typing
    // notice for the empty field.
    edit->clear();
    m_pSession->sendMessage(text);
    edit->setFocus();
}

void ChatView::slotSendTyping()
{
    updateSendButton();
    // A typing notice is sent only while the field holds text.
    if (!m_pForm->ChatEditQTE->toPlainText().isEmpty()) {
        m_pSession->sendTyping();
    }
}

void ChatView::updateSendButton()
{
    // Sending needs chatting on and some text.
    m_pForm->sendButton->setEnabled(m_chatting && !m_pForm->ChatEditQTE->toPlainText().isEmpty());
}

// ---- participants and notices

void ChatView::setMuteList(MuteList *mutes)
{
    m_pMutes = mutes;
    // A mute list set after participants are known updates the entry at once.
    refreshMute();
}

QStringList ChatView::participantIds() const
{
    QStringList ids;
    const QList<Buddy *> list = participants();
    for (const Buddy *buddy : list) {
        ids.append(buddy->loginId);
    }
    return ids;
}

void ChatView::refreshMute()
{
    const QStringList ids = participantIds();
    // The entry works only with a mute list and at least one participant.
    m_pMuteAction->setEnabled(m_pMutes && !ids.isEmpty());
    // Blocks toggled so that setting the check from the list is not written back as a user choice.
    const QSignalBlocker blocker(m_pMuteAction);
    m_pMuteAction->setChecked(m_pMutes && m_pMutes->isChatMuted(ids));
}

void ChatView::refreshParticipants()
{
    refreshMute();
    // A non-buddy conversation keeps the login ID caption set by slotNonBuddyParticipant.
    if (m_pSession->isNonBuddyConversation()) {
        return;
    }
    const QList<Buddy *> list = participants();
    QStringList entries;
    for (const Buddy *buddy : list) {
        // Each entry reads "name (nick)"; the caption joins them with commas.
        entries.append(buddy->name + QStringLiteral(" (") + buddy->nick + QLatin1Char(')'));
    }
    m_caption = entries.join(QLatin1Char(','));
    m_pForm->nicknameLabel->setToolTip(plainToolTip(entries));
    QString label = entries.value(0);
    // With three entries the label is the first one followed by " 외2명"; with one it is just that
    // entry.
    if (entries.size() >= 2) {
        label += QStringLiteral(" 외") + QString::number(entries.size() - 1) + QStringLiteral("명");
    }
    const QFontMetrics metrics(m_pForm->nicknameLabel->font());
    // Elided to the window width less 50 px; an empty label is set as it is.
    m_pForm->nicknameLabel->setText(label.isEmpty() ? label : Common::elideToWidth(label, metrics, width() - 50));
    // A blinking caption keeps its own title; stopBlinking later restores m_caption.
    if (!isBlinking()) {
        setWindowTitle(m_caption);
    }
    // Closing asks for confirmation from two participants on.
    m_askBeforeClosing = entries.size() >= 2;
}

void ChatView::slotNonBuddyParticipant(const QString &loginId)
{
    m_caption = loginId;
    setWindowTitle(loginId);
    m_pForm->nicknameLabel->setText(loginId);
    m_pForm->nicknameLabel->setToolTip(plainToolTip({loginId}));
    // The presence icon is hidden for a non-buddy, and refreshStatusNotice keeps it hidden.
    m_pForm->statusIconLabel->hide();
}

void ChatView::refreshStatusNotice()
{
    QStringList lines;
    QString icon;
    // Recomputed from scratch on every call; one blocked participant is enough to stop chatting.
    m_participantBlocked = false;
    const QList<Buddy *> list = participants();
    for (const Buddy *buddy : list) {
        // Nicks are elided against the longest notice sentence so every notice line fits.
        const QString nick = fitted(buddy->nick, QStringLiteral(" ()님이 [다른 용무 중]이므로 응답하지 않을 수도 있습니다."));
        const QString who = buddy->name + QStringLiteral(" (") + nick + QLatin1Char(')');
        if (buddy->blocked) {
            lines.append(who + QStringLiteral(" 님은 차단되었으므로 대화에 응답하지 않습니다."));
            // The blocked icon shows whether the blocked buddy is offline.
            icon = buddy->status == QLatin1String("F") ? QStringLiteral("main_list_state_cut_offline.png") : QStringLiteral("main_list_state_cut_online.png");
            m_participantBlocked = true;
            // A blocked buddy gets only the block notice, no status notice.
            continue;
        }
        StatusEntry entry{};
        if (statusEntry(buddy->status, &entry)) {
            lines.append(who + QStringLiteral("님이 ") + QString::fromUtf8(entry.label) + QStringLiteral("이므로 응답하지 않을 수도 있습니다."));
            // Later participants overwrite the icon, so in a group the last one with a notice
            // decides it; the online picture is taken only while none is chosen yet.
            icon = QLatin1String(entry.icon);
        } else if (buddy->status == QLatin1String("O") && icon.isEmpty()) {
            // In a group chat someone away or busy is worth the picture more than those online.
            icon = QStringLiteral("main_list_state_online.bmp");
        }
    }
    // With no icon chosen the label keeps its previous picture.
    if (!icon.isEmpty()) {
        m_pForm->statusIconLabel->setPixmap(Pics::pixmap(icon));
        // In a non-buddy conversation the picture is updated but stays hidden.
        if (!m_pSession->isNonBuddyConversation()) {
            m_pForm->statusIconLabel->show();
        }
    }
    m_participantsNotice = lines.join(QLatin1Char('\n'));
    updateStatusLine();
}

void ChatView::slotParticipantStatus(const QString &loginId, const QString &status)
{
    Q_UNUSED(status) // the contact model holds it already
    if (m_pSession->findParticipant(loginId)) {
        refreshStatusNotice();
        updateLockEntry();
    }
}

void ChatView::slotBuddyChangeNick()
{
    refreshParticipants();
}

void ChatView::slotChangeStatus(int statusNumber)
{
    // Index 0, online, has an empty label and produces no note.
    static const char *const labels[] = {"", "[자리비움]", "[다른 용무 중]", "[통화 중]", "[회의 중]", "[오프라인]"};
    // The offline status turns typing off through updateStatusLine.
    m_ownStatusOffline = statusNumber == 5;
    if (statusNumber >= 1 && statusNumber <= 5) {
        m_ownStatusNote = QStringLiteral("회원님은 현재 ") + QString::fromUtf8(labels[statusNumber]) + QStringLiteral("으로 설정되어 있습니다.");
    } else {
        m_ownStatusNote.clear();
    }
    // Numbers 0 to 5 check the matching status action; any other number clears the check.
    if (statusNumber >= 0 && statusNumber <= 5) {
        m_statusActions.at(statusNumber)->setChecked(true);
    } else if (QAction *checked = m_pStatusGroup->checkedAction()) {
        checked->setChecked(false);
    }
    updateStatusLine();
}

void ChatView::updateStatusLine()
{
    QString text = m_participantsNotice;
    // Participant notice "A" and own note "B" give "A\nB"; either one alone is used as it is.
    if (!text.isEmpty() && !m_ownStatusNote.isEmpty()) {
        text += QLatin1Char('\n') + m_ownStatusNote;
    } else if (text.isEmpty()) {
        text = m_ownStatusNote;
    }
    // While a passing notice is up the label is left alone, but chatting still follows the new
    // state.
    if (!m_pStatusHideTimer || !m_pStatusHideTimer->isActive()) {
        m_pForm->statusLabel->setText(text);
        m_pForm->statusLabel->setVisible(!text.isEmpty());
    }
    // Typing is off while any participant is blocked or we are shown offline.
    setChatting(!m_participantBlocked && !m_ownStatusOffline);
}

void ChatView::showStatusNotice(const QString &text)
{
    // The hide timer is made on first use; a new notice restarts the five seconds.
    if (!m_pStatusHideTimer) {
        m_pStatusHideTimer = new QTimer(this);
        m_pStatusHideTimer->setSingleShot(true);
        m_pStatusHideTimer->setInterval(5000);
        connect(m_pStatusHideTimer, &QTimer::timeout, this, &ChatView::slotHideStatusLabel);
    }
    m_pForm->statusLabel->setText(text);
    m_pForm->statusLabel->show();
    m_pStatusHideTimer->start();
}

void ChatView::slotHideStatusLabel()
{
    m_pStatusHideTimer->stop();
    // The standing notices come back once the passing one is gone.
    updateStatusLine();
}

void ChatView::enableChatting()
{
    setChatting(true);
}

void ChatView::disableChatting()
{
    setChatting(false);
}

void ChatView::setChatting(bool on)
{
    m_chatting = on;
    // One colour serves the input field and its panel.
    const QColor background = on ? s_enabledBackground : s_disabledBackground;
    MyEdit *edit = m_pForm->ChatEditQTE;
    edit->setEnabled(on);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, background);
    edit->setPalette(palette);
    m_pForm->inputPanel->setAutoFillBackground(true);
    QPalette panel = m_pForm->inputPanel->palette();
    panel.setColor(QPalette::Window, background);
    m_pForm->inputPanel->setPalette(panel);
    // The conversation view stays enabled so it can still be read and scrolled.
    m_pForm->ChatViewQTE->setEnabled(true); // the conversation stays readable
    updateSendButton();
    for (QToolButton *button : {m_pForm->emoticonButton, m_pForm->sendFileButton, m_pForm->fontButton, m_pForm->fontColorButton, m_pForm->inviteButton}) {
        button->setEnabled(on);
    }
    // These actions follow chatting; applyFeatures below may turn some off again.
    for (QAction *action : {m_pInviteAction, m_pMemoAction, m_pFileAction, m_pAddBuddyAction}) {
        action->setEnabled(on);
    }
    // Run last so the feature gates win over the plain enabling above.
    applyFeatures();
}

void ChatView::applyFeatures()
{
    // Each entry names an action, the feature it needs and whether it also needs chatting.
    const struct {
        const char *name;
        FeatureSet::Feature feature;
        bool followsChat; //!< enabled only while chatting
    } gated[] = {
        {"actionShowChatLog", FeatureSet::MessageViewer, false},
        {"actionSendMemo", FeatureSet::Memos, true},
        {"actionSendFile", FeatureSet::FileTransfer, true},
        {"actionShowProfile", FeatureSet::WebPages, false},
        {"actionAddBuddy", FeatureSet::BuddyEdits, true},
        {"actionLock", FeatureSet::BuddyEdits, false},
        {"actionChangeNick", FeatureSet::BuddyEdits, false},
        {"actionEditMyProfile", FeatureSet::Profile, false},
        {"actionSetup", FeatureSet::Preferences, false},
        {"actionZemvikHome", FeatureSet::WebPages, false},
        {"actionMavreloHome", FeatureSet::WebPages, false},
        {"actionTirnHome", FeatureSet::WebPages, false},
        {"actionHelp", FeatureSet::WebPages, false},
        {"actionMiniKivra", FeatureSet::WebPages, false},
        {"actionHotTip", FeatureSet::WebPages, false},
        {"actionFaq", FeatureSet::WebPages, false},
    };
    for (const auto &entry : gated) {
        // Actions are found by object name; a name without an action is skipped.
        if (QAction *action = findChild<QAction *>(QLatin1String(entry.name))) {
            action->setEnabled(FeatureSet::available(entry.feature) && (!entry.followsChat || m_chatting));
        }
    }
    // The file button needs both chatting and file transfer.
    m_pForm->sendFileButton->setEnabled(m_chatting && FeatureSet::available(FeatureSet::FileTransfer));
}

void ChatView::updateLockEntry()
{
    const Buddy *first = firstParticipant();
    // The entry offers unblocking while the first participant is blocked.
    m_pLockAction->setText(first && first->blocked ? QStringLiteral("친구 차단 해제") : QStringLiteral("친구 차단"));
}

// ---- caption blinking

void ChatView::startBlinking()
{
    // Blinking starts with the upper-cased caption shown at once; the timer alternates from there.
    setWindowTitle(m_caption.toUpper());
    setFocus();
    m_blinkPhase = false;
    m_pBlinkTimer->start();
}

void ChatView::blinkCaption()
{
    // The first tick after the window gains focus stops blinking and restores the caption.
    if (isActiveWindow()) {
        stopBlinking();
        return;
    }
    // Phase false shows the message text, phase true the upper-cased caption.
    setWindowTitle(m_blinkPhase ? m_caption.toUpper() : QStringLiteral("메세지 왔습니다."));
    m_blinkPhase = !m_blinkPhase;
}

void ChatView::stopBlinking()
{
    m_pBlinkTimer->stop();
    setWindowTitle(m_caption);
}

void ChatView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation stops blinking at once rather than at the next tick.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isBlinking()) {
        stopBlinking();
    }
}

// ---- invitations

void ChatView::slotInvite()
{
    // Menu and button both ask the router to build a fresh invite selector.
    Q_EMIT updateInviteData(this);
}

void ChatView::slotInviteDialog()
{
    Q_EMIT updateInviteData(this);
}

void ChatView::slotAddBuddies(const QString &text)
{
    // The selector's text is turned back into IDs; nothing is sent when none are found.
    const QStringList ids = ChatSession::idsFromPickedText(text);
    if (!ids.isEmpty()) {
        Q_EMIT putINVT_Invite(this, ids);
    }
}

void ChatView::setBuddySelector(AddBuddySelector *selector)
{
    // A different earlier selector is deleted later; the same one passed again is kept.
    if (m_pBuddySelector && m_pBuddySelector != selector) {
        m_pBuddySelector->deleteLater();
    }
    m_pBuddySelector = selector;
    if (selector) {
        connect(selector, &AddBuddySelector::selectedBuddies, this, &ChatView::slotAddBuddies);
    }
}

AddBuddySelector *ChatView::buddySelector() const
{
    return m_pBuddySelector;
}

// ---- emoticons, font and colour

EmoticonSelector *ChatView::emoticonSelector() const
{
    return m_pEmoticonSelector;
}

void ChatView::slotEmoticonDialog()
{
    // Made on first use and kept; later clicks only toggle it.
    if (!m_pEmoticonSelector) {
        m_pEmoticonSelector = new EmoticonSelector(this);
        m_pEmoticonSelector->setObjectName(QStringLiteral("EmoticonSelector"));
        connect(m_pEmoticonSelector, &EmoticonSelector::emoticonClicked, this, &ChatView::slotPutEmoticon);
    }
    m_pEmoticonSelector->toggleBeside(this);
}

void ChatView::placeEmoticonSelector()
{
    m_pEmoticonSelector->placeBeside(this);
}

void ChatView::slotPutEmoticon(const QString &code)
{
    MyEdit *edit = m_pForm->ChatEditQTE;
    // The code goes in at the cursor, and focus returns to the input field's window.
    edit->textCursor().insertText(code);
    edit->window()->activateWindow();
    edit->setFocus();
}

void ChatView::slotFontDialog()
{
    bool ok = false;
    // Cancelling leaves the font and the settings unchanged.
    const QFont font = QFontDialog::getFont(&ok, Settings::chatFont(), this);
    if (!ok) {
        return;
    }
    Settings::setChatFont(font);
    QFont viewFont = m_pForm->ChatViewQTE->font();
    // The conversation view takes only the new point size; the input field takes the whole font.
    viewFont.setPointSize(font.pointSize());
    m_pForm->ChatViewQTE->setFont(viewFont);
    m_pForm->ChatEditQTE->setFont(font);
}

void ChatView::slotFontColorDialog()
{
    const QColor color = QColorDialog::getColor(Settings::chatFontColor(), this, QStringLiteral("Font Color"));
    // An invalid colour means the dialog was cancelled.
    if (!color.isValid()) {
        return;
    }
    qCDebug(KZEMVIK_CHAT) << "XXX Font Color XXX";
    Settings::setChatFontColor(color);
    QPalette palette = m_pForm->ChatEditQTE->palette();
    palette.setColor(QPalette::Text, color);
    m_pForm->ChatEditQTE->setPalette(palette);
}

// ---- menu actions

void ChatView::reportChatLogSaved(bool ok)
{
    // 1 for saved, 0 for failed; slotSave reads it right after its signal.
    m_saveResult = ok ? 1 : 0;
}

void ChatView::slotSave()
{
    // -1 marks no answer; the router answers within the emit, so the value is read right after it,
    // and with no receiver it stays -1 and the error box shows.
    m_saveResult = -1;
    Q_EMIT saveChatLog(this, true);
    if (m_saveResult == 1) {
        MessageBoxes::instance()->information(this, QStringLiteral("대화 내용을 저장하였습니다."), QStringLiteral("대화 내용 저장"));
    } else {
        MessageBoxes::instance()->error(this, QStringLiteral("대화 내용을 저장하지 못했습니다."), QStringLiteral("대화 내용 저장"));
    }
}

void ChatView::slotFileFolder()
{
    Q_EMIT showDownDir();
}

void ChatView::slotShowChatLog()
{
    Q_EMIT showChatLog(this);
}

void ChatView::slotClose()
{
    close();
}

void ChatView::slotSendMemo()
{
    if (const Buddy *first = firstParticipant()) {
        Q_EMIT sendMemo(first->loginId);
    }
}

void ChatView::slotSendFile()
{
    // A picker set through setFilePicker replaces the file dialog; an empty pick offers nothing.
    const QStringList files = m_filePicker
        ? m_filePicker(this)
        : QFileDialog::getOpenFileNames(this, QStringLiteral("파일 보내기"), QDir::homePath(), QStringLiteral("모든파일 (*)"));
    if (!files.isEmpty()) {
        m_pSession->offerFiles(files);
    }
}

void ChatView::slotShowProfile()
{
    const Buddy *first = firstParticipant();
    if (!first) {
        return;
    }
    // The profile page gets the account ticket and the first participant's handle as query items.
    QUrl url = WebLinks::portalCode(QStringLiteral("F009"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("t"), CurrentAccount::instance()->ticket);
    query.addQueryItem(QStringLiteral("param"), first->handle);
    url.setQuery(query);
    qCDebug(KZEMVIK_CHAT) << "Profile of" << first->handle; // the URL carries the ticket
    WebLinks::open(url);
}

void ChatView::slotAddBuddy()
{
    Q_EMIT addBuddy();
}

void ChatView::slotLock()
{
    const Buddy *first = firstParticipant();
    if (!first) {
        return;
    }
    // The entry's text is read again from the first participant's blocked flag.
    Q_EMIT lockToggle(first->loginId);
    updateLockEntry();
}

void ChatView::slotChangeNick()
{
    Q_EMIT changeNick();
}

void ChatView::slotEditMyProfile()
{
    const CurrentAccount *account = CurrentAccount::instance();
    QUrl url = WebLinks::portalCode(QStringLiteral("F010"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("t"), account->ticket);
    query.addQueryItem(QStringLiteral("param"), account->cmn);
    url.setQuery(query);
    WebLinks::open(url);
}

void ChatView::slotAlwaysTop()
{
    // Changing window flags hides the window, so its position is kept and a shown window is shown
    // again.
    const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
    const QPoint at = pos();
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    move(at);
    if (shown) {
        show();
    }
    m_pAlwaysTopAction->setChecked(on);
}

void ChatView::slotSetup()
{
    Q_EMIT showSetup();
}

void ChatView::slotGoZemvikHome()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/")));
}

void ChatView::slotGoMavreloHome()
{
    WebLinks::open(WebLinks::mavreloPage(QStringLiteral("/")));
}

void ChatView::slotGoTirnDotComHome()
{
    WebLinks::open(WebLinks::portalHome());
}

void ChatView::slotGoHelp()
{
    WebLinks::openPortalCode(QStringLiteral("E069"));
}

void ChatView::slotGoZemvikMiniKivra()
{
    WebLinks::open(WebLinks::mavreloPage(QStringLiteral("/zemvikmvevent")));
}

void ChatView::slotGoHotTip()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/guide_hottip_v3_main.html")));
}

void ChatView::slotGoFaq()
{
    WebLinks::open(WebLinks::webPage(QStringLiteral("/help/guide_faqsearch_list.html")));
}

void ChatView::slotInfo()
{
    if (!m_pHelpMenu) {
        // Made on first use and reused.
        m_pHelpMenu = new KHelpMenu(this, QString(), false);
    }
    m_pHelpMenu->aboutApplication();
}

void ChatView::slotStatus(QAction *action)
{
    static const char *const names[] = {"is online", "is Away", "is Busy", "is Phone", "is Meeting", "is Offline"};
    // The number comes from the action's data; anything outside 0 to 5 is ignored.
    const int number = action->data().toInt();
    if (number < 0 || number > 5) {
        return;
    }
    qCDebug(KZEMVIK_CHAT) << names[number];
    Q_EMIT changeStatus(number);
}

// ---- window events

ChatView::SaveAnswer ChatView::askSaveOnClose()
{
    // Yes, no and cancel; any answer other than the first two counts as cancel.
    const int answer = KMessageBox::questionTwoActionsCancel(this,
                                                             QStringLiteral("대화 내용을 저장하시겠습니까?\n(환경 설정에서 저장 방법을 변경할 수 있습니다.)"),
                                                             QStringLiteral("대화 내용을 저장하시겠습니까?"),
                                                             KGuiItem(QStringLiteral("예")),
                                                             KGuiItem(QStringLiteral("아니오")),
                                                             KGuiItem(QStringLiteral("취소")));
    if (answer == KMessageBox::PrimaryAction) {
        return SaveAnswer::Save;
    }
    return answer == KMessageBox::SecondaryAction ? SaveAnswer::DontSave : SaveAnswer::Cancel;
}

void ChatView::closeEvent(QCloseEvent *event)
{
    // Group conversations ask first; answering no keeps the window open.
    if (m_askBeforeClosing
        && !MessageBoxes::instance()->questionYesNo(this, QStringLiteral("대화창이 닫힙니다.\n대화창을 닫으시겠습니까?"), QStringLiteral("대화 하기"))) {
        event->ignore();
        return;
    }
    bool save = false;
    // ChatLog decides from the session whether to ask, save or skip.
    switch (ChatLog::onClose(*m_pSession)) {
    case ChatLog::Decision::Ask:
        switch (askSaveOnClose()) {
        case SaveAnswer::Cancel:
            event->ignore();
            return;
        case SaveAnswer::Save:
            save = true;
            break;
        case SaveAnswer::DontSave:
            break;
        }
        break;
    case ChatLog::Decision::Save:
        save = true;
        break;
    case ChatLog::Decision::DontSave:
        break;
    }
    // The conversation is closed only when it holds content.
    if (m_pSession->hasContent()) {
        m_pSession->closeConversation();
    }
    m_pBlinkTimer->stop();
    // The router takes the window off the list, saves when asked and deletes it later, so the
    // lines after this still run on a live window.
    Q_EMIT hideChat(this, save);
    Settings::setChatFont(m_pForm->ChatEditQTE->font());
    if (m_pEmoticonSelector && m_pEmoticonSelector->isVisible()) {
        m_pEmoticonSelector->hide();
    }
    // The size is stored for the next window.
    Settings::setChatWindowSize(size());
    event->accept();
}

void ChatView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A visible emoticon selector follows the window.
    if (m_pEmoticonSelector && m_pEmoticonSelector->isVisible()) {
        placeEmoticonSelector();
    }
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Labels are elided to the width, so a resize redoes them; non-buddy and empty conversations
    // keep theirs.
    if (!m_pSession->isNonBuddyConversation() && !participants().isEmpty()) {
        refreshParticipants();
    }
    m_pForm->ChatViewQTE->moveCursor(QTextCursor::End);
}

void ChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pForm->ChatEditQTE->setFocus();
}
