// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary lines through the server message log's masking: the proxy password never shows,
// lines stay lines, and masking what is masked changes nothing.
#include "logmask.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString password = QStringLiteral("pw");
    const QString masked = LogMask::maskSecrets(line, password);
    if (masked.contains(password) || masked.count(QLatin1Char('\n')) != line.count(QLatin1Char('\n')) || LogMask::maskSecrets(masked, password) != masked) {
        std::abort();
    }
    return 0;
}
