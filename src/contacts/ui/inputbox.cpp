// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "inputbox.h"

#include "ui_inputbox.h"

InputBox::InputBox(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::InputBoxBase>())
{
    m_pForm->setupUi(this);
    // Alt+O and Alt+C belong to the line edit's owner, not to these buttons.
    m_pForm->buttonOk->setShortcut(QKeySequence());
    m_pForm->buttonCancel->setShortcut(QKeySequence());
    m_pForm->buttonOk->setEnabled(false);
    connect(m_pForm->lineEdit1, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_pForm->buttonOk->setEnabled(!text.trimmed().isEmpty());
    });
    connect(m_pForm->buttonOk, &QPushButton::clicked, this, &InputBox::accept);
    connect(m_pForm->buttonCancel, &QPushButton::clicked, this, &InputBox::reject);
}

InputBox::~InputBox() = default;

QLineEdit *InputBox::lineEdit() const
{
    return m_pForm->lineEdit1;
}

void InputBox::setText(const QString &text)
{
    m_pForm->lineEdit1->setText(text);
    m_pForm->lineEdit1->selectAll();
    m_pForm->lineEdit1->setFocus();
}

QString InputBox::text() const
{
    return m_pForm->lineEdit1->text();
}

void InputBox::accept()
{
    if (m_pForm->lineEdit1->text().trimmed().isEmpty()) {
        return; // Return in an empty line does nothing, as the disabled button says
    }
    Q_EMIT returnValue(m_pForm->lineEdit1->text());
    QDialog::accept();
}
