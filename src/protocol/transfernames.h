// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

//! Names of received files: what a peer offers is only ever a name inside the download folder.
namespace TransferNames
{
//! Longest name kept, in UTF-8 bytes: room is left for " (n)" and the temporary name's additions.
constexpr int MaxNameBytes = 200;

//! The offered name reduced to one harmless file name: no directories, no control characters, no
//! leading dots (nothing hidden, nothing like "."), at most MaxNameBytes bytes (the extension kept
//! when it can be); "file" when nothing is left.
QString safeFileName(const QString &offered);
//! name, or "name (1).ext", "name (2).ext", ... : the first that does not exist in directory.
QString freeFileName(const QString &directory, const QString &name);
//! The hidden name under which a file from peer is written until it is complete; the same peer,
//! name and size give the same name, so a later attempt finds what an interrupted one left.
QString partialFileName(const QString &peerId, const QString &name, qint64 size);
}
