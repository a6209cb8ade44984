// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "picturebutton.h"
#include "pics.h"

#include <QIcon>
#include <QToolButton>

namespace PictureButton
{
// The "_nor.bmp" face falls back to the plain ".bmp" one. Only when both are missing does the
// button get the fallback text, and then no icon or hover picture is set.
void setUp(QToolButton *button, const QString &base, const QString &fallback)
{
    QPixmap face = Pics::pixmap(base + QStringLiteral("_nor.bmp"));
    if (face.isNull()) {
        face = Pics::pixmap(base + QStringLiteral(".bmp"));
    }
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (face.isNull()) {
        button->setText(fallback);
        return;
    }
    QIcon icon;
    icon.addPixmap(face, QIcon::Normal);
    const QPixmap over = Pics::pixmap(base + QStringLiteral("_ov.bmp"));
    if (!over.isNull()) {
        icon.addPixmap(over, QIcon::Active);
    }
    button->setIcon(icon);
    // The icon size is taken from the face picture, so the button shows the bitmap at its own
    // pixel size.
    button->setIconSize(face.size());
}
}
