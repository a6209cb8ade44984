// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popupplacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace PopupPlacement
{
// Qt::Tool keeps the window off the task bar, and the bypass hint lets move() place it exactly.
// WA_ShowWithoutActivating together with WindowDoesNotAcceptFocus means showing a popup never
// takes keyboard focus from the window being typed in.
void makePopup(QWidget *window)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
}

void makeTextLabel(QLabel *label, Qt::TextFormat format)
{
    label->setTextFormat(format);
    label->setFrameShape(QFrame::NoFrame);
    label->setIndent(0);
    label->setMargin(0);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setCursor(Qt::PointingHandCursor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x22, 0x44, 0x66));
    label->setPalette(palette);
    QFont font = label->font();
    // Caps the font at 9 points. A larger inherited size drops to 9 and a smaller one is kept. A
    // pixel-sized font reports a point size of -1, so it also gets 9.
    font.setPointSizeF(qMin(font.pointSizeF() > 0 ? font.pointSizeF() : 9.0, 9.0));
    label->setFont(font);
}

QPoint topLeft(const QPoint &anchor, const QSize &size)
{
    // The window is centred on the anchor and sits above it. For example, anchor (1000, 700) and
    // size 170 × 106 give (915, 594) before clamping.
    QPoint corner(anchor.x() - size.width() / 2, anchor.y() - size.height());
    const QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        // The stack's anchor lies at bottom()+1, just past the screen's last row, so screenAt()
        // finds no screen there. One pixel up finds it.
        screen = QGuiApplication::screenAt(anchor - QPoint(0, 1));
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The upper bound is raised to the left edge so that a window wider than the area starts
        // at that edge and qBound keeps min ≤ max. The +1 is there because right() is the last
        // pixel inside the area.
        corner.setX(qBound(area.left(), corner.x(), qMax(area.left(), area.right() + 1 - size.width())));
        corner.setY(qBound(area.top(), corner.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    }
    return corner;
}
}
