// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
namespace Ui
{
class DeleteFormBase;
}

//! Asks before one buddy is deleted, and whether to block them as well.
class DeleteForm : public QDialog
{
    Q_OBJECT
public:
    explicit DeleteForm(QWidget *parent = nullptr);
    ~DeleteForm() override;

    //! Set before setBuddyId(), which writes the question.
    void setBuddyName(const QString &name);
    void setBuddyId(const QString &id);
    QString buddyName() const;
    QString buddyId() const;
    //! The user wants the buddy blocked as well.
    bool blockChecked() const;
    QLabel *questionLabel() const;
    QCheckBox *lockCheckBox() const;

public Q_SLOTS:
    void accept() override;

Q_SIGNALS:
    void deleteInfo(DeleteForm *form);

private:
    std::unique_ptr<Ui::DeleteFormBase> m_pForm;
    QString m_name;
    QString m_id;
};
