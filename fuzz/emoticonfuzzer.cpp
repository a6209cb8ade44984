// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary emoticon definition files, then a text with codes converted with them. A picture's
// path from the file never breaks out of its attribute.
#include "emoticontable.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Emoticons_u.sm")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    const EmoticonTable table(dir.path() + QLatin1Char('/'));
    QString text = QStringLiteral("a /윙크/ b /x/ c %20 d %0A /");
    const QList<QByteArray> words = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('"');
    for (const QByteArray &word : words) {
        if (word.size() < 40) {
            text += QLatin1Char('/') + QString::fromUtf8(word) + QStringLiteral("/ ");
        }
    }
    const QString html = table.convert(text.toHtmlEscaped());
    // Only the table's pictures open a tag, and each is one whole element whose path stays
    // inside its attribute.
    if (html.count(QLatin1Char('<')) != html.count(QStringLiteral("<IMG src=\"")) + html.count(QStringLiteral("<br>"))) {
        std::abort();
    }
    const QString open = QStringLiteral("<IMG src=\"");
    for (int at = html.indexOf(open); at >= 0; at = html.indexOf(open, at + 1)) {
        const int end = html.indexOf(QLatin1Char('"'), at + open.size());
        if (end < 0 || html.mid(end, 22) != QLatin1String("\" width=16 height=16 /")) {
            std::abort();
        }
    }
    return 0;
}
