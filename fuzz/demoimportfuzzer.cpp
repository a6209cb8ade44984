// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary files as the demo data an empty service store loads.
#include "servicestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>

// Qt 5.15's JSON parser leaks an object or array that a later duplicate key replaces
// ({"a":{},"a":1}), so leaks are not looked for here; the import's own are, in the service's tests
// under AddressSanitizer, which import the demo data at every start.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("demo.json"));
    const QString store = dir.filePath(QStringLiteral("store"));
    QDir(store).removeRecursively();
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    ServiceStore service;
    if (service.open(store)) {
        service.importFile(input);
        // Whatever went in reads back.
        const QList<StoredAccount> bots = service.botAccounts();
        for (const StoredAccount &account : bots) {
            service.entries(account.cmn);
            service.groups(account.cmn);
        }
    }
    return 0;
}
