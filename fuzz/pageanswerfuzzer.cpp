// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary answers of the sister service's personal-page lookups to their reader.
#include "personalpagelookup.h"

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
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const PersonalPageLookup::Answer answer = PersonalPageLookup::parseAnswer(text);
    // What the reader hands on is what it promises: bounded, clean, with an ID and a value.
    const auto check = [](const PersonalPageLookup::Entry &entry) {
        if (entry.id.isEmpty() || entry.value.isEmpty() || entry.id.size() > PersonalPageLookup::MaxFieldLength
            || entry.value.size() > PersonalPageLookup::MaxFieldLength || entry.state.size() > PersonalPageLookup::MaxFieldLength) {
            __builtin_trap();
        }
    };
    if (answer.hasOwn) {
        check(answer.own);
    }
    if (answer.pages.size() >= PersonalPageLookup::MaxAnswerLines) {
        __builtin_trap();
    }
    for (const PersonalPageLookup::Entry &entry : answer.pages) {
        check(entry);
    }
    return 0;
}
