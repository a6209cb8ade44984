// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class QToolButton;

//! Tool buttons drawn with the program's pictures.
namespace PictureButton
{
//! "base_nor.bmp" (or "base.bmp" when there is no such picture) as the face, "base_ov.bmp" under
//! the pointer; the fallback text while the pictures are missing.
void setUp(QToolButton *button, const QString &base, const QString &fallback);
}
