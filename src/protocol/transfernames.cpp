// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "transfernames.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace
{
//! The longest prefix of text that fits in bytes of UTF-8, never splitting a character.
QString fitBytes(const QString &text, int bytes)
{
    // Counts the UTF-8 bytes taken so far and stops before the first character that would pass the
    // limit, so the result never ends in half a character.
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured as one character, so a four-byte character is never split;
        // a lone surrogate counts as one unit.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        // Example: "aé" followed by a four-byte emoji with bytes 3 gives 'a' 1 byte and 'é' 2
        // bytes, used 3; the emoji would make 7, so "aé" is returned.
        const int size = text.mid(i, units).toUtf8().size();
        if (used + size > bytes) {
            break;
        }
        used += size;
        i += units;
    }
    return text.left(i);
}

//! Splits name before its extension ("a.b.tar.gz" keeps ".tar.gz" together).
void splitExtension(const QString &name, QString *base, QString *extension)
{
    int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        // Looks for a ".tar" just before the last extension: for "a.b.tar.gz" the last dot starts
        // ".gz", the one before it starts ".tar", so the extension becomes ".tar.gz".
        const int before = name.lastIndexOf(QLatin1Char('.'), dot - 1);
        if (before > 0 && name.mid(before, dot - before).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0) {
            dot = before;
        }
    }
    // Catches both no dot (-1) and a dot at index 0, so a name like ".profile" has no extension.
    if (dot <= 0) {
        *base = name;
        extension->clear();
        return;
    }
    *base = name.left(dot);
    *extension = name.mid(dot);
}
}

namespace TransferNames
{
QString safeFileName(const QString &offered)
{
    // With no separator both searches give -1, so the +1 keeps the whole name.
    QString name = offered.mid(qMax(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\'))) + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : qAsConst(name)) {
        // Drops C0 control characters, DEL and Unicode format characters such as direction marks.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format) {
            clean.append(c);
        }
    }
    clean = clean.trimmed();
    // A leading dot would hide the file, or name "." and "..".
    int first = 0;
    // Dots and spaces are skipped together, so ". .x" becomes "x".
    while (first < clean.size() && (clean.at(first) == QLatin1Char('.') || clean.at(first).isSpace())) {
        ++first;
    }
    clean = clean.mid(first);
    if (clean.toUtf8().size() > MaxNameBytes) {
        QString base;
        QString extension;
        splitExtension(clean, &base, &extension);
        // An extension over 16 bytes is not kept apart; the whole name is cut instead.
        if (extension.toUtf8().size() > 16) {
            base = clean;
            extension.clear();
        }
        // Example: a 250-byte "….pdf" keeps ".pdf" and cuts the base to 196 bytes. Trimming after
        // the cut may shorten the name further.
        clean = fitBytes(base, MaxNameBytes - extension.toUtf8().size()).trimmed() + extension;
    }
    return clean.isEmpty() ? QStringLiteral("file") : clean;
}

QString freeFileName(const QString &directory, const QString &name)
{
    // Adds a trailing slash only when it is missing, so both "dir" and "dir/" work.
    const QString dir = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    if (!QFileInfo::exists(dir + name)) {
        return name;
    }
    QString base;
    QString extension;
    splitExtension(name, &base, &extension);
    // No upper bound: n grows until a name is free, e.g. "a.tar.gz" gives "a (1).tar.gz".
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral(" (%1)").arg(n) + extension;
        if (!QFileInfo::exists(dir + candidate)) {
            return candidate;
        }
    }
}

QString partialFileName(const QString &peerId, const QString &name, qint64 size)
{
    // The peer ID is lower-cased, so the same peer written with different case finds the same
    // partial file. The newlines keep the three parts from running together.
    const QByteArray key = peerId.toLower().toUtf8() + '\n' + name.toUtf8() + '\n' + QByteArray::number(size);
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(10);
    // Example shape: ".report.pdf.<10 hex digits>.part". The leading dot hides the file.
    return QLatin1Char('.') + name + QLatin1Char('.') + QString::fromLatin1(hash) + QStringLiteral(".part");
}
}
