// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "shapewidget.h"

class ClickLabel;
class ShapeButton;
class QTimer;

//! A notice of the sister service above the tray: stays up while it is clicked, goes after
//! five seconds or by its close button.
class ToastWindow : public ShapeWidget
{
    Q_OBJECT
public:
    static constexpr int DisplayMsec = 5000;
    //! The toast sits this far right of the point it is anchored at.
    static constexpr int AnchorOffset = 46;

    explicit ToastWindow(QWidget *parent = nullptr);

    void setAnchor(const QPoint &point);
    QPoint anchor() const;
    //! Plain text: shown as it is, never read as markup.
    void setText(const QString &text);
    QString text() const;
    void setPayload(const QString &payload);
    QString payload() const;

    //! Shows the toast for DisplayMsec from now, at its anchor.
    void show();
    QTimer *hideTimer() const;

public Q_SLOTS:
    void slotClicked();
    void slotHide();

Q_SIGNALS:
    void textClicked(const QString &payload);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void place();

    QPoint m_anchor;
    ClickLabel *m_pText;
    QTimer *m_pTimer;
    QString m_payload;
};
