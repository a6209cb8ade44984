// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>

class QLabel;
class QWidget;

//! What the announcement windows share: their window kind, their text label, their place.
namespace PopupPlacement
{
//! A frameless tool window above the others that takes no focus and no place in the task bar.
void makePopup(QWidget *window);
//! The text area over a popup picture: no frame, no indent, see-through, a pointing hand.
void makeTextLabel(QLabel *label, Qt::TextFormat format);
//! Top-left corner of a window of size whose bottom edge is centred on anchor, kept inside
//! the available area of the screen under the anchor.
QPoint topLeft(const QPoint &anchor, const QSize &size);
}
