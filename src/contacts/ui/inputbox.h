// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
namespace Ui
{
class InputBoxBase;
}

//! One line of text from the user: a group name, a new nickname. OK is offered only for a text
//! that is not blank.
class InputBox : public QDialog
{
    Q_OBJECT
public:
    explicit InputBox(QWidget *parent = nullptr);
    ~InputBox() override;

    QLineEdit *lineEdit() const;
    //! Fills the line and selects it, so typing replaces it.
    void setText(const QString &text);
    QString text() const;

public Q_SLOTS:
    void accept() override;

Q_SIGNALS:
    void returnValue(const QString &text);

private:
    std::unique_ptr<Ui::InputBoxBase> m_pForm;
};
