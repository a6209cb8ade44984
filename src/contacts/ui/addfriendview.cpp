// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "addfriendview.h"

#include "loginview.h"
#include "messageboxes.h"

#include "ui_addfriendform.h"

AddFriendView::AddFriendView(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::AddFriendForm>())
{
    m_pForm->setupUi(this);
    // The form's sample greeting is not the user's: the message starts empty.
    m_pForm->texteditMessage->clear();
    // The domains of the login window, then the entry for typing one.
    m_pForm->comboBox1->addItems(LoginView::defaultDomains());
    // The free-typing entry goes last. slotHostSelect and setFields recognise it by being the
    // final index.
    m_pForm->comboBox1->addItem(LoginView::freeTypingEntry());
    m_pForm->comboBox1->setCurrentIndex(0);
    connect(m_pForm->texteditMessage, &QTextEdit::textChanged, this, &AddFriendView::slotTextCheck);
    connect(m_pForm->comboBox1, qOverload<int>(&QComboBox::activated), this, &AddFriendView::slotHostSelect);
    connect(m_pForm->buttonRequire, &QPushButton::clicked, this, &AddFriendView::slotRequire);
    connect(m_pForm->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so the request button starts disabled while the message is empty.
    slotTextCheck();
}

AddFriendView::~AddFriendView() = default;

QString AddFriendView::requestedId() const
{
    return m_pForm->lineeditID->text().trimmed() + QLatin1Char('@') + m_pForm->comboBox1->currentText().trimmed();
}

QString AddFriendView::message() const
{
    return m_pForm->texteditMessage->toPlainText();
}

void AddFriendView::clearFields()
{
    m_pForm->lineeditID->clear();
    m_pForm->texteditMessage->clear();
    m_pForm->comboBox1->setCurrentIndex(0);
    m_pForm->lineeditID->setFocus();
}

void AddFriendView::setFields(const QString &id, const QString &message)
{
    // Splits at the last '@', so an ID containing several keeps all but the last one in the ID
    // field.
    const int at = id.lastIndexOf(QLatin1Char('@'));
    m_pForm->lineeditID->setText(at < 0 ? id : id.left(at));
    const QString domain = at < 0 ? QString() : id.mid(at + 1);
    const int index = m_pForm->comboBox1->findText(domain);
    // A domain is selected only when it is one of the listed domains. The free-typing entry,
    // unknown domains and empty domains are put in the edit text instead.
    if (index >= 0 && index < m_pForm->comboBox1->count() - 1) {
        m_pForm->comboBox1->setCurrentIndex(index);
    } else {
        m_pForm->comboBox1->setEditText(domain);
    }
    m_pForm->texteditMessage->setPlainText(message);
    m_pForm->lineeditID->setFocus();
    m_pForm->lineeditID->selectAll();
}

QLineEdit *AddFriendView::idEdit() const
{
    return m_pForm->lineeditID;
}

QComboBox *AddFriendView::domainCombo() const
{
    return m_pForm->comboBox1;
}

QTextEdit *AddFriendView::messageEdit() const
{
    return m_pForm->texteditMessage;
}

QPushButton *AddFriendView::requireButton() const
{
    return m_pForm->buttonRequire;
}

void AddFriendView::slotTextCheck()
{
    // A message of only whitespace counts as empty.
    m_pForm->buttonRequire->setEnabled(!m_pForm->texteditMessage->toPlainText().trimmed().isEmpty());
}

void AddFriendView::slotHostSelect(int index)
{
    // Choosing the last entry empties the edit text and focuses the combo so a domain can be
    // typed.
    if (index == m_pForm->comboBox1->count() - 1) {
        m_pForm->comboBox1->clearEditText();
        m_pForm->comboBox1->setFocus();
    }
}

void AddFriendView::slotRequire()
{
    // Guards direct calls of this public slot while the message is empty.
    if (!m_pForm->buttonRequire->isEnabled()) {
        return;
    }
    // accept() closes the dialog before the signal is emitted. Receivers read the fields through
    // the passed view.
    accept();
    Q_EMIT addFriendRequire(this);
}

void AddFriendView::slotNotFound()
{
    MessageBoxes::instance()->information(this, QStringLiteral("아이디를 찾을 수 없습니다."), QStringLiteral("친구 추가 에러"));
}
