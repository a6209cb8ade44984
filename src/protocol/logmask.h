// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

//! What the server message log may show of a line: secrets are replaced by "********".
namespace LogMask
{
//! The line (with any payload after its line break, and with the chat window's "[ Chat ] {"
//! wrapping) with the sign-in digest, tickets, switchboard keys ("ENTR", "RESS" answers, "INVT"
//! and "INCK" payloads) and the proxy password masked; the spacing stays as it was.
QString maskSecrets(const QString &line, const QString &proxyPassword = QString());
}
