// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class EmoticonTable;

//! The texts of the sign-in and message popups.
namespace PopupTexts
{
//! A buddy's sign-in, the nick cut so that name and nick fit 36 characters (plain text).
QString login(const QString &name, const QString &nick);
//! A message that arrived in a hidden window, cut to 36 characters (plain text).
//! buddy: the sender is on the list, under name; otherwise it is shown by its ID.
QString chat(bool buddy, const QString &name, const QString &senderId, const QString &body);
//! A popup text as rich text: escaped, emoticon codes as pictures, line breaks kept.
QString richText(const QString &plain, const EmoticonTable &emoticons);
}
