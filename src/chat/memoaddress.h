// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

//! The texts that name memo senders and recipients: "\"name\" <id>" entries separated by ";".
namespace MemoAddress
{
//! The name shown for an ID, or a null text when the ID is nobody the user knows.
using NameLookup = std::function<QString(const QString &id)>;

//! Whether text can be a service ID: one "@" with something on both sides, nothing that
//! separates or quotes entries, no white space.
bool isLoginId(const QString &text);

//! The IDs a recipients text names, in order, each once (compared without regard to case).
//! An entry holding "<…>" names only what is inside; names in double quotes never count, so a
//! name cannot smuggle in a recipient. Bare IDs typed without brackets count as they stand.
QStringList recipients(const QString &text);

//! One entry: "\"name\" <id>", with the characters that would end the name or the entry left out of it.
QString entry(const QString &name, const QString &id);

//! The address text of ";"-separated IDs: known IDs as entries, others plain; separated by ";".
//! knownOnly leaves out every ID the lookup does not know.
QString addressText(const QString &ids, const NameLookup &lookup, bool knownOnly = false);

//! The recipients of a reply: the entries of ids (";"-separated address text) without the
//! user's own, which is found by its ID, not by a part of the text.
QString withoutOwn(const QString &ids, const QString &ownId);

//! "yyyyMMddhhmmss" as "yyyy-MM-dd hh:mm"; other texts unchanged.
QString displayDate(const QString &date);

//! The body of a reply or forward that quotes the memo: the marker, then the quoted text with "<br>" as line breaks.
QString quoted(const QString &quotedMessage);
}
