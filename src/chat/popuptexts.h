// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class EmoticonTable;

//! The texts of the announcement popups. Peer text arrives wire-escaped and of any length: it is
//! decoded first, cut on character boundaries, and escaped before any markup is added.
namespace PopupTexts
{
//! No peer text longer than this is looked at.
constexpr int MaxPeerText = 512;

//! "%20" a blank, "%0D" nothing, "%0A" a line break; capped at MaxPeerText characters.
QString decode(const QString &wireText);
//! The first count characters of text and "..." when it was longer; a surrogate pair is never split.
QString cut(const QString &text, int count);
//! A buddy's shown nickname: the nickname, or the name when there is none ("%00" or empty).
QString shownNick(const QString &name, const QString &nick);

//! A buddy's sign-in, the nick cut so that name and nick fit 36 characters (plain text).
QString login(const QString &name, const QString &nick);
//! A message that arrived in a hidden window, cut to 36 characters (plain text).
//! buddy: the sender is on the list, under name; otherwise it is shown by its ID.
QString chat(bool buddy, const QString &name, const QString &senderId, const QString &body);
//! "name(nick) 님으로부터 쪽지가 도착했습니다." with the nickname cut after ten characters.
//! A memo from a buddy (name, nick) or, when name is empty, from somebody known only by senderId.
QString memoArrived(const QString &name, const QString &nick, const QString &senderId = QString());
//! "새로운 쪽지가 N개 도착했습니다."
QString memoCount(int unread);

//! A popup text as rich text: escaped, emoticon codes as pictures when a table is given, line breaks kept.
QString richText(const QString &plain, const EmoticonTable *emoticons = nullptr);
}
