// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "memoaddress.h"

#include <QRegularExpression>
#include <QSet>

namespace
{
const QRegularExpression s_blanks(QStringLiteral("\\s+"));
}

namespace MemoAddress
{
// at <= 0 rejects a missing or leading "@", the next test rejects a trailing one, and comparing
// with lastIndexOf rejects a second one. So "a@b" passes, while "@b", "a@" and "a@b@c" fail; texts
// over 128 characters fail too.
bool isLoginId(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == text.size() - 1 || at != text.lastIndexOf(QLatin1Char('@')) || text.size() > 128) {
        return false;
    }
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(';') || c == QLatin1Char(',')
            || c.unicode() < 0x20) {
            return false;
        }
    }
    return true;
}

QStringList recipients(const QString &text)
{
    // seen holds lower-case forms, so "A@x" and "a@x" count once, and the spelling met first is
    // the one kept.
    QStringList ids;
    QSet<QString> seen;
    const auto add = [&](const QString &id) {
        if (isLoginId(id) && !seen.contains(id.toLower())) {
            seen.insert(id.toLower());
            ids.append(id);
        }
    };
    QString bare;
    QString bracketed;
    bool hasBracket = false;
    bool inQuote = false;
    // When the entry had a bracket, only its contents are tested and the bare words are dropped.
    // Otherwise every blank-separated word is tested. So "Kim a@x; \"b@y\" <c@z>" gives a@x, then
    // c@z.
    const auto endEntry = [&] {
        if (hasBracket) {
            add(bracketed.trimmed());
        } else {
            const QStringList words = bare.split(s_blanks, Qt::SkipEmptyParts);
            for (const QString &word : words) {
                add(word);
            }
        }
        bare.clear();
        bracketed.clear();
        hasBracket = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuote) {
            // A quote ends at the next double quote. An unclosed quote swallows the rest of the
            // text, so nothing after it counts.
            inQuote = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('<')) {
            const int close = text.indexOf(QLatin1Char('>'), i + 1);
            const int end = close < 0 ? text.size() : close;
            // The last bracket of an entry names it.
            bracketed = text.mid(i + 1, end - i - 1);
            hasBracket = true;
            // i is left on the ">" so the loop's ++i resumes after it. Without a ">", i becomes
            // text.size() and the loop ends.
            i = end;
        } else if (c == QLatin1Char(';') || c == QLatin1Char(',')) {
            endEntry();
        } else {
            bare += c;
        }
    }
    endEntry();
    return ids;
}

QString entry(const QString &name, const QString &id)
{
    QString clean;
    for (const QChar c : name) {
        if (c != QLatin1Char('"') && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char(';')) {
            clean += c;
        }
    }
    return QLatin1Char('"') + clean + QStringLiteral("\" <") + id + QLatin1Char('>');
}

QString addressText(const QString &ids, const NameLookup &lookup, bool knownOnly)
{
    QStringList entries;
    const QStringList list = ids.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &raw : list) {
        const QString id = raw.trimmed();
        if (id.isEmpty()) {
            continue;
        }
        // Only a null name counts as unknown: an empty but non-null name still makes an entry.
        // Without a lookup, every ID is unknown.
        const QString name = lookup ? lookup(id) : QString();
        if (!name.isNull()) {
            entries.append(entry(name, id));
        } else if (!knownOnly) {
            entries.append(id);
        }
    }
    return entries.join(QLatin1Char(';'));
}

QString withoutOwn(const QString &ids, const QString &ownId)
{
    QStringList kept;
    QString current;
    bool inQuote = false;
    const auto endEntry = [&] {
        const QString text = current.trimmed();
        const QStringList named = recipients(text);
        // Only the first ID an entry names is compared with ownId, without regard to case. An
        // entry that names no ID is kept.
        const bool own = !named.isEmpty() && named.first().compare(ownId, Qt::CaseInsensitive) == 0;
        if (!text.isEmpty() && !own) {
            kept.append(text);
        }
        current.clear();
    };
    for (const QChar c : ids) {
        if (c == QLatin1Char('"')) {
            // A ";" inside double quotes does not end an entry, so a quoted name stays whole.
            inQuote = !inQuote;
        }
        if (c == QLatin1Char(';') && !inQuote) {
            endEntry();
        } else {
            current += c;
        }
    }
    endEntry();
    return kept.join(QLatin1Char(';'));
}

QString displayDate(const QString &date)
{
    // Only a 14-digit text is rearranged, and the seconds are dropped: "12345678901234" becomes
    // "1234-56-78 90:12".
    if (date.size() != 14) {
        return date;
    }
    for (const QChar c : date) {
        if (!c.isDigit()) {
            return date;
        }
    }
    return date.left(4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2) + QLatin1Char(' ') + date.mid(8, 2) + QLatin1Char(':')
        + date.mid(10, 2);
}

QString quoted(const QString &quotedMessage)
{
    QString body = quotedMessage;
    // Only the exact lower-case "<br>" becomes a line break.
    body.replace(QLatin1String("<br>"), QLatin1String("\n"));
    return QStringLiteral("\n\n--- Original Message ---\n\n") + body;
}
}
