// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "shapewidget.h"

class ClickLabel;
class ShapeButton;
class QTimer;

//! A small announcement above the tray: a picture window with an icon and a clickable text
//! that hides itself five seconds after it was last shown.
class PopupWindow : public ShapeWidget
{
    Q_OBJECT
public:
    //! What a popup is about; handed back on a click.
    enum Kind { BuddySignIn = 0, ChatMessage = 1, Memo = 2 };
    static constexpr int DisplayMsec = 5000;

    explicit PopupWindow(QWidget *parent = nullptr);

    //! The point the popup's bottom edge is centred on; the popup moves there at once.
    void setAnchor(const QPoint &point);
    QPoint anchor() const;
    //! The picture at the left, 44 × 44; white is see-through whatever colour is given.
    void setIcon(const QString &file, int colour = 0xffffff);
    //! Rich text: the caller escapes peer text before adding markup.
    void setText(const QString &text);
    QString text() const;
    void setKind(int kind);
    int kind() const;
    void setPayload(const QString &payload);
    QString payload() const;

    //! Shows the popup for DisplayMsec from now; one that is up keeps its place and its new text.
    void show();
    QTimer *hideTimer() const;

public Q_SLOTS:
    //! The text was clicked: hide and report the click.
    void slotTextClick();
    //! The time is up: hide and say so.
    void slotHide();

Q_SIGNALS:
    void clickText(int kind, const QString &payload);
    void hidePopup();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void place();

    QPoint m_anchor;
    ShapeWidget *m_pTitle;
    ShapeButton *m_pClose;
    ShapeWidget *m_pIcon = nullptr;
    ClickLabel *m_pText;
    QTimer *m_pTimer;
    QString m_payload;
    int m_kind = BuddySignIn;
};
