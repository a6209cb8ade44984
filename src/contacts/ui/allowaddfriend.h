// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
namespace Ui
{
class AllowFriendForm;
}

//! Somebody asked to be the user's buddy: accept (and add them to the own list too, unless the
//! box is cleared), reject, or decide later.
class AllowAddFriend : public QDialog
{
    Q_OBJECT
public:
    explicit AllowAddFriend(QWidget *parent = nullptr);
    ~AllowAddFriend() override;

    //! The requester's member number, carried back with the answer.
    void setHandle(const QString &handle);
    QString handle() const;
    void setRequester(const QString &id);
    QString requester() const;
    //! What the requester wrote, shown as plain text.
    void setMessage(const QString &text);
    bool addToList() const;

    QLabel *requestLabel() const;
    QLabel *messageLabel() const;
    QCheckBox *addToListBox() const;
    QPushButton *profileButton() const;

public Q_SLOTS:
    void slotAccept();
    void slotReject();

Q_SIGNALS:
    void requestAccepted(const QString &handle, const QString &id, bool addToList);
    void requestRejected(const QString &handle, const QString &id);
    //! The profile page of the requester is wanted.
    void profileRequested(const QString &handle);

private:
    void applyFeatures();

    std::unique_ptr<Ui::AllowFriendForm> m_pForm;
    QString m_handle;
    QString m_id;
};
