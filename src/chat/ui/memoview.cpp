// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memoview.h"

#include "addbuddyselector.h"
#include "clicklabel.h"
#include "emoticonselector.h"
#include "featureset.h"
#include "messageboxes.h"
#include "pics.h"
#include "picturebutton.h"
#include "settings.h"
#include "ui_memoqw.h"

#include <QFontDialog>
#include <QShortcut>

MemoView::MemoView(QWidget *parent)
    : QWidget(parent)
    , m_pForm(std::make_unique<Ui::MemoQW>())
{
    m_pForm->setupUi(this);
    // Closing the window deletes it. This is what turns the router's QPointer for the window into
    // nullptr after sent() closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(Pics::pixmap(QStringLiteral("main_list_state_online.png"))));
    PictureButton::setUp(m_pForm->receiverButton, QStringLiteral("bt_img_receiver"), QStringLiteral("받는사람"));
    PictureButton::setUp(m_pForm->emoticonButton, QStringLiteral("chw_emoticon"), QStringLiteral("이모티콘"));
    PictureButton::setUp(m_pForm->fontButton, QStringLiteral("chw_font"), QStringLiteral("글꼴"));
    PictureButton::setUp(m_pForm->rewriteButton, QStringLiteral("bt_img_rewri"), QStringLiteral("다시쓰기"));
    PictureButton::setUp(m_pForm->sendButton, QStringLiteral("bt_img_send"), QStringLiteral("보내기"));
    m_pForm->replyOptionsLabel->setCursor(Qt::PointingHandCursor);
    // The link leads to the preference dialog: offered only where there is one.
    const auto offerOptions = [this] {
        m_pForm->replyOptionsLabel->setVisible(FeatureSet::available(FeatureSet::Preferences));
    };
    offerOptions();
    connect(FeatureSet::instance(), &FeatureSet::changed, this, offerOptions);

    connect(m_pForm->emoticonButton, &QToolButton::clicked, this, &MemoView::slotViewEmoticonSelector);
    connect(m_pForm->receiverButton, &QToolButton::clicked, this, &MemoView::slotViewAddBuddySelector);
    connect(m_pForm->sendButton, &QToolButton::clicked, this, &MemoView::slotSendMemo);
    connect(m_pForm->rewriteButton, &QToolButton::clicked, this, &MemoView::slotClear);
    connect(m_pForm->fontButton, &QToolButton::clicked, this, &MemoView::slotFontDialog);
    connect(m_pForm->textEdit2, &QTextEdit::textChanged, this, &MemoView::slotCharCount);
    connect(m_pForm->replyOptionsLabel, &ClickLabel::clicked, this, &MemoView::replyOptionsRequested);
    // Both the main Return key and the keypad Enter key send when Ctrl is held. The shortcut works
    // anywhere in this window.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &MemoView::slotSendMemo);
    }
    // The counter starts at "0000/2000" before any text is typed.
    slotCharCount();
    m_pForm->textEdit2->setFocus();
}

MemoView::~MemoView() = default;

QString MemoView::recipients() const
{
    return m_pForm->lineEdit1->text();
}

QString MemoView::body() const
{
    return m_pForm->textEdit2->toPlainText();
}

void MemoView::setBody(const QString &text)
{
    // setPlainText() replaces everything, including any text typed earlier.
    m_pForm->textEdit2->setPlainText(text);
    QTextCursor cursor = m_pForm->textEdit2->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_pForm->textEdit2->setTextCursor(cursor);
}

void MemoView::setSending(bool sending)
{
    m_sending = sending;
    // The shortcuts are not in this list and still fire while sending. slotSendMemo() returns
    // early on m_sending for that case.
    for (QWidget *w : std::initializer_list<QWidget *>{m_pForm->lineEdit1,
                                                       m_pForm->receiverButton,
                                                       m_pForm->textEdit2,
                                                       m_pForm->emoticonButton,
                                                       m_pForm->fontButton,
                                                       m_pForm->rewriteButton,
                                                       m_pForm->sendButton}) {
        w->setEnabled(!sending);
    }
    if (sending) {
        // Starting a send clears any earlier error.
        showError(QString());
        setWindowTitle(QStringLiteral("쪽지 쓰기 - 보내는 중..."));
    } else {
        setWindowTitle(QStringLiteral("쪽지 쓰기"));
    }
}

bool MemoView::isSending() const
{
    return m_sending;
}

void MemoView::showError(const QString &text)
{
    m_pForm->errorLabel->setText(text);
    m_pForm->errorLabel->setVisible(!text.isEmpty());
}

QString MemoView::errorText() const
{
    // The label's text can remain while it is hidden, so visibility decides what is reported.
    return m_pForm->errorLabel->isHidden() ? QString() : m_pForm->errorLabel->text();
}

AddBuddySelector *MemoView::buddySelector() const
{
    return m_pBuddySelector;
}

EmoticonSelector *MemoView::emoticonSelector() const
{
    return m_pEmoticonSelector;
}

void MemoView::showEvent(QShowEvent *event)
{
    // The font is read from the settings on each show, so a font picked in another writing window
    // also applies here.
    m_pForm->textEdit2->setFont(Settings::memoFont());
    QWidget::showEvent(event);
}

void MemoView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // If the emoticon selector is showing, it follows the window when the window moves.
    if (m_pEmoticonSelector && m_pEmoticonSelector->isVisible()) {
        placeEmoticonSelector();
    }
}

void MemoView::slotCharCount()
{
    QString text = m_pForm->textEdit2->toPlainText();
    // Length is counted in UTF-16 code units, so a character outside the basic plane counts as
    // two. setPlainText() below emits textChanged again and re-enters this slot; m_cutting stops
    // that nested call from cutting or warning a second time.
    if (text.size() > MaxLength && !m_cutting) {
        int keep = MaxLength;
        // Never half a character.
        if (text.at(keep - 1).isHighSurrogate()) {
            --keep;
        }
        m_cutting = true;
        m_pForm->textEdit2->setPlainText(text.left(keep));
        QTextCursor cursor = m_pForm->textEdit2->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_pForm->textEdit2->setTextCursor(cursor);
        m_cutting = false;
        text = m_pForm->textEdit2->toPlainText();
        MessageBoxes::instance()->information(this,
                                              QStringLiteral("글자 제한 초과입니다. 메모 내용을 줄이시고, 나눠 보내시기 바랍니다."),
                                              QStringLiteral("알림"));
    }
    // The count is zero-padded to four digits: 37 characters show as "0037/2000".
    m_pForm->charCountLabel->setText(QStringLiteral("%1/%2").arg(text.size(), 4, 10, QLatin1Char('0')).arg(MaxLength));
}

void MemoView::slotSendMemo()
{
    if (m_sending) {
        return;
    }
    // Only a completely empty text is refused; text made only of spaces or line breaks is sent.
    if (body().isEmpty()) {
        MessageBoxes::instance()->information(this, QStringLiteral("쪽지 내용이 없습니다."), QStringLiteral("쪽지 보내기"));
        return;
    }
    Q_EMIT sendMemo(this);
}

void MemoView::slotAddBuddies(const QString &text)
{
    m_pForm->lineEdit1->setText(text);
    // The first recipient is the one to read.
    m_pForm->lineEdit1->setCursorPosition(0);
}

void MemoView::slotClear()
{
    if (MessageBoxes::instance()->questionYesNo(this, QStringLiteral("쪽지 내용을 모두 지우시겠습니까?"), QStringLiteral("다시쓰기 확인"))) {
        m_pForm->textEdit2->clear();
    }
}

void MemoView::slotFontDialog()
{
    bool ok = false;
    // The dialog starts from the default font, not the window's current one. If the dialog is
    // cancelled, both the window and the settings stay unchanged.
    const QFont font = QFontDialog::getFont(&ok, Settings::defaultFont(), this);
    if (!ok) {
        return;
    }
    m_pForm->textEdit2->setFont(font);
    // Storing the font makes showEvent() apply it in later writing windows.
    Settings::setMemoFont(font);
}

void MemoView::slotViewEmoticonSelector()
{
    if (!m_pEmoticonSelector) {
        // The selector is created once, as a child of this window, and toggled on every later
        // click.
        m_pEmoticonSelector = new EmoticonSelector(this);
        m_pEmoticonSelector->setObjectName(QStringLiteral("EmoticonSelector"));
        connect(m_pEmoticonSelector, &EmoticonSelector::emoticonClicked, this, &MemoView::slotPutEmoticon);
    }
    m_pEmoticonSelector->toggleBeside(this);
}

void MemoView::placeEmoticonSelector()
{
    m_pEmoticonSelector->placeBeside(this);
}

void MemoView::slotPutEmoticon(const QString &code)
{
    // The emoticon's code is inserted as plain text at the cursor.
    m_pForm->textEdit2->textCursor().insertText(code);
    activateWindow();
    m_pForm->textEdit2->setFocus();
}

void MemoView::slotViewAddBuddySelector()
{
    if (!m_pBuddySelector) {
        // The picker is created once. Its selection replaces the recipients through
        // slotAddBuddies().
        m_pBuddySelector = new AddBuddySelector(this);
        m_pBuddySelector->setObjectName(QStringLiteral("AddBuddySelector"));
        connect(m_pBuddySelector, &AddBuddySelector::selectedBuddies, this, &MemoView::slotAddBuddies);
    }
    // The signal goes out on every opening, so the router refills the groups and buddies before
    // preselect() and fillAllBuddies() run.
    Q_EMIT addBuddyList(m_pBuddySelector);
    if (!recipients().isEmpty()) {
        m_pBuddySelector->preselect(recipients());
    }
    m_pBuddySelector->fillAllBuddies();
    m_pBuddySelector->show();
    m_pBuddySelector->raise();
}
