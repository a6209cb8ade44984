// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "allowaddfriend.h"

#include "featureset.h"

#include "ui_allowfriendform.h"

// The form lives in a unique_ptr, so the destructor has to be defined in this file, where the
// generated Ui::AllowFriendForm class is complete.
AllowAddFriend::AllowAddFriend(QWidget *parent)
    : QDialog(parent)
    , m_pForm(std::make_unique<Ui::AllowFriendForm>())
{
    m_pForm->setupUi(this);
    connect(m_pForm->acceptButton, &QPushButton::clicked, this, &AllowAddFriend::slotAccept);
    connect(m_pForm->rejectButton, &QPushButton::clicked, this, &AllowAddFriend::slotReject);
    // Cancel emits neither answer signal. The dialog only finishes with QDialog::Rejected, which
    // leaves the request unanswered.
    connect(m_pForm->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda reads m_handle at click time, so it sends the handle set most recently by
    // setHandle, not the empty one present at construction.
    connect(m_pForm->profileButton, &QPushButton::clicked, this, [this] {
        Q_EMIT profileRequested(m_handle);
    });
    connect(FeatureSet::instance(), &FeatureSet::changed, this, &AllowAddFriend::applyFeatures);
    // Runs once for the current feature state; the connection above repeats it on every
    // FeatureSet::changed.
    applyFeatures();
}

AllowAddFriend::~AllowAddFriend() = default;

void AllowAddFriend::applyFeatures()
{
    // Profiles are web pages.
    m_pForm->profileButton->setEnabled(FeatureSet::available(FeatureSet::WebPages));
}

void AllowAddFriend::setHandle(const QString &handle)
{
    m_handle = handle;
}

QString AllowAddFriend::handle() const
{
    return m_handle;
}

void AllowAddFriend::setRequester(const QString &id)
{
    m_id = id;
    // The ID is put in front of the fixed sentence exactly as it was given.
    m_pForm->useridLabel->setText(id + QStringLiteral(" 님이 온라인 친구 요청을 하셨습니다. 수락하시겠습니까?"));
    // Each request starts from the usual answer.
    m_pForm->addToListCheckBox->setChecked(true);
}

QString AllowAddFriend::requester() const
{
    return m_id;
}

void AllowAddFriend::setMessage(const QString &text)
{
    QString shown = text;
    // CRLF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_pForm->messageLabel->setText(shown);
}

bool AllowAddFriend::addToList() const
{
    return m_pForm->addToListCheckBox->isChecked();
}

QLabel *AllowAddFriend::requestLabel() const
{
    return m_pForm->useridLabel;
}

QLabel *AllowAddFriend::messageLabel() const
{
    return m_pForm->messageLabel;
}

QCheckBox *AllowAddFriend::addToListBox() const
{
    return m_pForm->addToListCheckBox;
}

QPushButton *AllowAddFriend::profileButton() const
{
    return m_pForm->profileButton;
}

void AllowAddFriend::slotAccept()
{
    // The handle and ID are the ones last set, and the checkbox state is read when the button is
    // pressed.
    Q_EMIT requestAccepted(m_handle, m_id, addToList());
    done(QDialog::Accepted);
}

void AllowAddFriend::slotReject()
{
    Q_EMIT requestRejected(m_handle, m_id);
    done(QDialog::Accepted);
}
