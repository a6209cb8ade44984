// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popupwindow.h"

#include "clicklabel.h"
#include "popupplacement.h"
#include "shapebutton.h"

#include <QTimer>

PopupWindow::PopupWindow(QWidget *parent)
    : ShapeWidget(parent, QStringLiteral("popup_notice_bg.bmp"))
    , m_pTitle(new ShapeWidget(this, QStringLiteral("popup_notice_title.bmp")))
    , m_pClose(new ShapeButton(this, QStringLiteral("popup_notice_close.bmp")))
    , m_pText(new ClickLabel(this))
    , m_pTimer(new QTimer(this))
{
    PopupPlacement::makePopup(this);
    // When the background picture yields a null shape, the window takes this fixed size.
    // PopupStack's default offset of 85 is half of its width.
    if (shape().isNull()) {
        setFixedSize(170, 106);
    }
    m_pTitle->move(0, 0);
    m_pClose->setObjectName(QStringLiteral("close"));
    m_pClose->setToolTip(QStringLiteral("닫기"));
    m_pClose->move(140, 0);
    // Closing is not an answer: no click and no time-out is reported.
    connect(m_pClose, qOverload<>(&ShapeButton::clicked), this, &QWidget::hide);

    m_pText->setObjectName(QStringLiteral("text"));
    PopupPlacement::makeTextLabel(m_pText, Qt::RichText);
    // The rectangle runs from (55, 30) to (164, 99) inclusive, which makes the label 110 × 70.
    m_pText->setGeometry(QRect(QPoint(55, 30), QPoint(164, 99)));
    connect(m_pText, &ClickLabel::clicked, this, &PopupWindow::slotTextClick);

    m_pTimer->setObjectName(QStringLiteral("timer"));
    m_pTimer->setSingleShot(true);
    // The timer is single-shot, so each show() reports at most one time-out.
    connect(m_pTimer, &QTimer::timeout, this, &PopupWindow::slotHide);
}

void PopupWindow::setAnchor(const QPoint &point)
{
    m_anchor = point;
    place();
}

QPoint PopupWindow::anchor() const
{
    return m_anchor;
}

void PopupWindow::setIcon(const QString &file, int colour)
{
    // The icon widget is made on the first call and reused. Later calls change only its picture,
    // and the colour argument matters only on that first call.
    if (!m_pIcon) {
        m_pIcon = new ShapeWidget(this, QPixmap(), colour);
        m_pIcon->setObjectName(QStringLiteral("icon"));
        m_pIcon->move(5, 40);
    }
    m_pIcon->setShape(loadPicture(file), 0xffffff);
    // The icon size is set again after each setShape, so every picture shows at 44 × 44 whatever
    // its own size.
    m_pIcon->setFixedSize(44, 44);
    m_pIcon->show();
}

void PopupWindow::setText(const QString &text)
{
    m_pText->setText(text);
}

QString PopupWindow::text() const
{
    return m_pText->text();
}

void PopupWindow::setKind(int kind)
{
    m_kind = kind;
}

int PopupWindow::kind() const
{
    return m_kind;
}

void PopupWindow::setPayload(const QString &payload)
{
    m_payload = payload;
}

QString PopupWindow::payload() const
{
    return m_payload;
}

void PopupWindow::show()
{
    // Restarting the single-shot timer gives a popup that is already up a full DisplayMsec again.
    // place() runs before the base show(), so the window appears at its anchor.
    m_pTimer->start(DisplayMsec);
    place();
    ShapeWidget::show();
}

QTimer *PopupWindow::hideTimer() const
{
    return m_pTimer;
}

void PopupWindow::slotTextClick()
{
    m_pTimer->stop();
    // Hidden before clickText is emitted, so the stack has already dropped and restacked it by the
    // time a receiver acts on the click.
    hide();
    Q_EMIT clickText(m_kind, m_payload);
}

void PopupWindow::slotHide()
{
    hide();
    // Only this path emits hidePopup. The close button and a text click hide the window without
    // it.
    Q_EMIT hidePopup();
}

void PopupWindow::hideEvent(QHideEvent *event)
{
    // However it went away, a later time-out must not report it again.
    m_pTimer->stop();
    // hideEvent runs for every hide, so stopping here also covers the close button and
    // PopupStack::hideAll.
    ShapeWidget::hideEvent(event);
}

void PopupWindow::place()
{
    // topLeft keeps the whole window on screen, so near a screen edge the window may sit off its
    // anchor.
    move(PopupPlacement::topLeft(m_anchor, size()));
}
