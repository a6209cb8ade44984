// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "toastwindow.h"

#include "clicklabel.h"
#include "contacts_debug.h"
#include "popupplacement.h"
#include "shapebutton.h"

#include <QTimer>

ToastWindow::ToastWindow(QWidget *parent)
    : ShapeWidget(parent, QStringLiteral("popup_notice_mv_bg.bmp"))
    , m_pText(new ClickLabel(this))
    , m_pTimer(new QTimer(this))
{
    PopupPlacement::makePopup(this);
    // Without a usable background picture the toast falls back to 175 by 106, the area the fixed
    // positions below are laid out in (close button at x 145, text up to 169, 99).
    if (shape().isNull()) {
        setFixedSize(175, 106);
    }
    auto *logo = new ShapeWidget(this, QStringLiteral("popup_notice_mv_tirnlogo.bmp"));
    logo->move(4, 0);
    auto *serviceLogo = new ShapeWidget(this, QStringLiteral("popup_notice_mv_mvlogo.bmp"));
    serviceLogo->setFixedSize(44, 44);
    serviceLogo->move(5, 40);
    auto *close = new ShapeButton(this, QStringLiteral("popup_notice_mv_close.bmp"));
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("닫기"));
    close->move(145, 0);
    // The close button hides the toast, and hideEvent then stops the timer.
    connect(close, qOverload<>(&ShapeButton::clicked), this, &QWidget::hide);

    m_pText->setObjectName(QStringLiteral("text"));
    PopupPlacement::makeTextLabel(m_pText, Qt::PlainText);
    // The text fills the area from (55, 30) to (169, 99), right of the service logo that spans x 5
    // to 49.
    m_pText->setGeometry(QRect(QPoint(55, 30), QPoint(169, 99)));
    connect(m_pText, &ClickLabel::clicked, this, &ToastWindow::slotClicked);

    m_pTimer->setObjectName(QStringLiteral("timer"));
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &ToastWindow::slotHide);
}

void ToastWindow::setAnchor(const QPoint &point)
{
    m_anchor = point;
    place();
}

QPoint ToastWindow::anchor() const
{
    return m_anchor;
}

void ToastWindow::setText(const QString &text)
{
    m_pText->setText(text);
    place();
}

QString ToastWindow::text() const
{
    return m_pText->text();
}

void ToastWindow::setPayload(const QString &payload)
{
    m_payload = payload;
}

QString ToastWindow::payload() const
{
    return m_payload;
}

void ToastWindow::show()
{
    // Each show restarts the 5000 ms countdown, so a toast shown again stays up a full five
    // seconds.
    m_pTimer->start(DisplayMsec);
    place();
    qCDebug(KZEMVIK_CONTACTS) << "TostWindow Height : " << height();
    ShapeWidget::show();
}

QTimer *ToastWindow::hideTimer() const
{
    return m_pTimer;
}

void ToastWindow::slotClicked()
{
    Q_EMIT textClicked(m_payload);
}

void ToastWindow::slotHide()
{
    hide();
}

void ToastWindow::hideEvent(QHideEvent *event)
{
    // The timer stops on any hide, whether by the close button or by a timeout, so no pending
    // timeout is left running.
    m_pTimer->stop();
    ShapeWidget::hideEvent(event);
}

// Example: anchor (1000, 700) asks PopupPlacement for the top-left corner for point (1046, 700) at
// the current size. It also runs on every anchor or text change, so the toast stays in place.
void ToastWindow::place()
{
    move(PopupPlacement::topLeft(m_anchor + QPoint(AnchorOffset, 0), size()));
}
