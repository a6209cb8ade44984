// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memopopupview.h"

#include "emoticontable.h"
#include "messageboxes.h"
#include "pics.h"
#include "picturebutton.h"
#include "ui_memopopup.h"

// Shows one received memo. setMemo stores its id, subject and date, fills the sender, recipient
// and date labels, and then calls setMemoText. setMemoText escapes the body, turns line breaks
// into <br>, runs the emoticon conversion and builds a quoted header. Reply, reply-all and forward
// emit replyMemo with the send type, a recipient text and that quote, then close the window;
// delete asks first and then emits deleteMemo. The quote reads the labels and the stored date, so
// those must be set before the body.
MemoPopupView::MemoPopupView(QWidget *parent)
    : QWidget(parent)
    , m_pForm(std::make_unique<Ui::MemoPopup>())
    , m_pEmoticons(std::make_unique<EmoticonTable>())
{
    qRegisterMetaType<MemoPopupView::SendType>();
    m_pForm->setupUi(this);
    setWindowIcon(QIcon(Pics::pixmap(QStringLiteral("main_list_state_online.png"))));
    PictureButton::setUp(m_pForm->replyButton, QStringLiteral("bt_img_repl"), QStringLiteral("답장"));
    PictureButton::setUp(m_pForm->replyAllButton, QStringLiteral("bt_img_allrepl"), QStringLiteral("전체답장"));
    PictureButton::setUp(m_pForm->forwardButton, QStringLiteral("bt_img_forw"), QStringLiteral("전달"));
    PictureButton::setUp(m_pForm->deleteButton, QStringLiteral("bt_img_del"), QStringLiteral("삭제"));
    connect(m_pForm->replyButton, &QToolButton::clicked, this, &MemoPopupView::slotReply);
    connect(m_pForm->replyAllButton, &QToolButton::clicked, this, &MemoPopupView::slotReplyAll);
    connect(m_pForm->forwardButton, &QToolButton::clicked, this, &MemoPopupView::slotForward);
    connect(m_pForm->deleteButton, &QToolButton::clicked, this, &MemoPopupView::slotDelete);
}

MemoPopupView::~MemoPopupView() = default;

void MemoPopupView::setEmoticons(std::unique_ptr<EmoticonTable> table)
{
    m_pEmoticons = std::move(table);
}

void MemoPopupView::setMemo(const MemoDisplay &memo)
{
    m_memoId = memo.uuid;
    m_subject = memo.subject;
    m_date = memo.date;
    m_pForm->labelSender->setText(memo.senderText);
    m_pForm->labelSender->setToolTip(memo.senderText);
    m_pForm->labelReceiver->setText(memo.recipientsText);
    m_pForm->labelDate->setText(memo.date);
    // The date caption and its value are hidden together when the memo has no date.
    m_pForm->dateCaption->setVisible(!memo.date.isEmpty());
    m_pForm->labelDate->setVisible(!memo.date.isEmpty());
    setMemoText(memo.body);
}

void MemoPopupView::setMemoText(const QString &body)
{
    // Peer text: escaped before any markup, and "%" kept from reading as an escape.
    QString html = body.toHtmlEscaped();
    html.replace(QLatin1Char('%'), QLatin1String("&#37;"));
    // CRLF becomes LF first, so no carriage return is left before each <br>.
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // The converted HTML is kept for shownText as well as shown in the view.
    m_shown = m_pEmoticons->convert(html);
    m_pForm->labelMemo->setHtml(m_shown);
    // The quote appends the raw body, not the escaped one, and it takes the sender and recipients
    // from the labels as they are now.
    m_quoted = QStringLiteral("From: ") + senderText() + QStringLiteral("<br>") + QStringLiteral("To: ") + recipientsText() + QStringLiteral("<br>")
        + QStringLiteral("Sent: ") + m_date + QStringLiteral("<br>") + QStringLiteral("Subject: ") + m_subject + QStringLiteral("<br>") + body;
}

QString MemoPopupView::memoId() const
{
    return m_memoId;
}

QString MemoPopupView::senderText() const
{
    return m_pForm->labelSender->text();
}

QString MemoPopupView::recipientsText() const
{
    return m_pForm->labelReceiver->text();
}

QString MemoPopupView::quotedMessage() const
{
    return m_quoted;
}

QString MemoPopupView::shownText() const
{
    return m_shown;
}

void MemoPopupView::slotReply()
{
    Q_EMIT replyMemo(Reply, senderText(), m_quoted);
    close();
}

void MemoPopupView::slotReplyAll()
{
    // The sender and the recipients are joined with ';'; for example, "a" and "b;c" give "a;b;c".
    Q_EMIT replyMemo(ReplyAll, senderText() + QLatin1Char(';') + recipientsText(), m_quoted);
    close();
}

void MemoPopupView::slotForward()
{
    // A forward carries no recipients.
    Q_EMIT replyMemo(Forward, QString(), m_quoted);
    close();
}

void MemoPopupView::slotDelete()
{
    // If the question is declined, the window stays open and nothing is emitted.
    if (!MessageBoxes::instance()->questionYesNo(this, QStringLiteral("쪽지를 삭제 하시겠습니까?"), QStringLiteral("쪽지 삭제"))) {
        return;
    }
    Q_EMIT deleteMemo(m_memoId);
    close();
}
