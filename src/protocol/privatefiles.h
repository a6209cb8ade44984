// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

//! Files and directories only their owner may read: stores of messages, sign-in digests and the
//! directories that hold them. Existing ones are tightened, so older installations become private too.
namespace PrivateFiles
{
//! Creates path (and missing parents) and makes path itself 0700; false when it cannot be made so
//! (a directory shared on purpose, such as one with the sticky bit, is left as it is).
bool ensureDirectory(const QString &path);
//! Creates an empty file at path with 0600 when it is missing, and makes an existing one 0600;
//! the journals SQLite keeps beside it ("-journal", "-wal", "-shm") are tightened as well.
bool ensureFile(const QString &path);
}
