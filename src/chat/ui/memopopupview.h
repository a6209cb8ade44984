// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "memomanager.h"

#include <QWidget>

#include <memory>

class EmoticonTable;
namespace Ui
{
class MemoPopup;
}

//! The reading window of one received memo: who sent it to whom, when, the text with its
//! emoticons, and reply, reply to all, forward and delete.
class MemoPopupView : public QWidget
{
    Q_OBJECT
public:
    enum SendType { Reply = 0, ReplyAll = 1, Forward = 2 };
    Q_ENUM(SendType)

    explicit MemoPopupView(QWidget *parent = nullptr);
    ~MemoPopupView() override;

    //! Fills the window with a memo (texts as they are; the window escapes them).
    void setMemo(const MemoDisplay &memo);
    void setMemoText(const QString &body);
    QString memoId() const;
    QString senderText() const;
    QString recipientsText() const;
    //! What a reply quotes: sender, recipients, date and subject lines, then the text, lines joined by "<br>".
    QString quotedMessage() const;
    //! The text as the window shows it (rich text).
    QString shownText() const;

    //! The window's picture table, for tests that point it elsewhere.
    void setEmoticons(std::unique_ptr<EmoticonTable> table);

public Q_SLOTS:
    void slotReply();
    void slotReplyAll();
    void slotForward();
    //! Asks, then hands the memo's ID on and closes.
    void slotDelete();

Q_SIGNALS:
    void replyMemo(MemoPopupView::SendType type, const QString &ids, const QString &quoted);
    void deleteMemo(const QString &uuid);

private:
    std::unique_ptr<Ui::MemoPopup> m_pForm;
    std::unique_ptr<EmoticonTable> m_pEmoticons;
    QString m_memoId;
    QString m_subject;
    QString m_date;
    QString m_quoted;
    QString m_shown;
};
