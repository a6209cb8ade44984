// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary web answers to the readers of the memo pages, and arbitrary recipient texts
// (a peer writes the "ref" header) to the memo address readers.
#include "memoaddress.h"
#include "receivedmemo.h"
#include "webcalls.h"
#include "webcgi.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QStringList lines = WebCGI::linesOf(bytes);
    WebCalls::memoCountOf(lines);
    const QList<WebCalls::MemoRecord> records = WebCalls::memoRecordsOf(lines);
    for (const WebCalls::MemoRecord &record : records) {
        MemoAddress::recipients(record.value(QStringLiteral("to_ids")));
    }
    const QString text = QString::fromUtf8(bytes);
    MemoAddress::recipients(text);
    const QString address = MemoAddress::addressText(text, [](const QString &id) {
        return id.size() % 2 ? QStringLiteral("이름 \"<;>") : QString();
    });
    MemoAddress::recipients(address);
    MemoAddress::withoutOwn(text, QStringLiteral("me@zemvik.example"));
    MemoAddress::displayDate(text);
    ReceivedMemo::parse(QStringLiteral("peer@zemvik.example"), bytes);
    return 0;
}
