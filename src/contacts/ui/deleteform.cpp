// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "deleteform.h"

#include "ui_deleteform.h"

DeleteForm::DeleteForm(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::DeleteFormBase>())
{
    m_pForm->setupUi(this);
    connect(m_pForm->okButton, &QPushButton::clicked, this, &DeleteForm::accept);
    connect(m_pForm->cancelButton, &QPushButton::clicked, this, &DeleteForm::reject);
}

DeleteForm::~DeleteForm() = default;

void DeleteForm::setBuddyName(const QString &name)
{
    m_name = name;
}

void DeleteForm::setBuddyId(const QString &id)
{
    m_id = id;
    // The label is plain text: a name is shown as typed, never as markup.
    m_pForm->idQueryLabel->setText(m_name + QLatin1Char('(') + m_id + QLatin1Char(')') + QStringLiteral("님을 삭제 하시겠습니까?"));
    // Every deletion starts with the box cleared: blocking is a choice made each time.
    m_pForm->lockCheckBox->setChecked(false);
}

QString DeleteForm::buddyName() const
{
    return m_name;
}

QString DeleteForm::buddyId() const
{
    return m_id;
}

bool DeleteForm::blockChecked() const
{
    return m_pForm->lockCheckBox->isChecked();
}

QLabel *DeleteForm::questionLabel() const
{
    return m_pForm->idQueryLabel;
}

QCheckBox *DeleteForm::lockCheckBox() const
{
    return m_pForm->lockCheckBox;
}

void DeleteForm::accept()
{
    Q_EMIT deleteInfo(this);
    QDialog::accept();
}
