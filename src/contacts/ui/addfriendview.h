// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
namespace Ui
{
class AddFriendForm;
}

//! Asks somebody by ID to become the user's buddy, with a greeting.
class AddFriendView : public QDialog
{
    Q_OBJECT
public:
    explicit AddFriendView(QWidget *parent = nullptr);
    ~AddFriendView() override;

    //! The whole ID: the ID field, "@" and the domain.
    QString requestedId() const;
    QString message() const;
    //! Empties the ID and the message and selects the first domain.
    void clearFields();
    //! Fills the dialog again, for a request that has to be corrected.
    void setFields(const QString &id, const QString &message);

    QLineEdit *idEdit() const;
    QComboBox *domainCombo() const;
    QTextEdit *messageEdit() const;
    QPushButton *requireButton() const;

public Q_SLOTS:
    void slotRequire();
    //! The service knows no member with the requested ID.
    void slotNotFound();
    void slotTextCheck();
    void slotHostSelect(int index);

Q_SIGNALS:
    void addFriendRequire(AddFriendView *view);

private:
    std::unique_ptr<Ui::AddFriendForm> m_pForm;
};
