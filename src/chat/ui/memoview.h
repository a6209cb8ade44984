// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AddBuddySelector;
class EmoticonSelector;
namespace Ui
{
class MemoQW;
}

//! The memo writing window: recipients (typed, or picked from the buddies), the text up to
//! 2000 characters, emoticons and font. Sending is the router's business; while the service has
//! not answered the window waits, and when the memo did not go it stays open and says why.
class MemoView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxLength = 2000;

    explicit MemoView(QWidget *parent = nullptr);
    ~MemoView() override;

    QString recipients() const;
    QString body() const;
    //! The text, with the cursor at its start (a quoted reply is written above the quote).
    void setBody(const QString &text);
    //! Waiting for the service: nothing can be edited or sent meanwhile.
    void setSending(bool sending);
    bool isSending() const;
    //! Why the memo did not go; an empty text hides the notice.
    void showError(const QString &text);
    QString errorText() const;

    AddBuddySelector *buddySelector() const;
    EmoticonSelector *emoticonSelector() const;

public Q_SLOTS:
    void slotViewEmoticonSelector();
    void slotViewAddBuddySelector();
    void slotSendMemo();
    //! Replaces the recipients.
    void slotAddBuddies(const QString &text);
    void slotCharCount();
    void slotPutEmoticon(const QString &code);
    void slotFontDialog();
    //! Asks, then empties the text.
    void slotClear();

Q_SIGNALS:
    void sendMemo(MemoView *view);
    //! The picker is about to show: the router fills it with groups and buddies.
    void addBuddyList(AddBuddySelector *selector);
    //! The "원문표시 설정" link: the settings for quoting in replies.
    void replyOptionsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeEmoticonSelector();

    std::unique_ptr<Ui::MemoQW> m_pForm;
    QPointer<EmoticonSelector> m_pEmoticonSelector;
    QPointer<AddBuddySelector> m_pBuddySelector;
    bool m_sending = false;
    bool m_cutting = false;
};
