// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webcalls.h"
#include "protocol_debug.h"
#include "settings.h"

namespace
{
// Gives -1 for any character that is not a hexadecimal digit, which percentDecoded reads as "not
// an escape".
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

//! "%XX" to its byte; a "%" not followed by two hexadecimal digits stays as it is.
QString percentDecoded(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        // "i + 2 < in.size()" makes sure both digits exist, so a "%" near the end is copied as it
        // is.
        const int high = in.at(i) == '%' && i + 2 < in.size() ? hexValue(in.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(in.at(i + 2)) : -1;
        if (low >= 0) {
            // Decoding works on UTF-8 bytes, so consecutive escapes such as "%C3%A9" join into one
            // character.
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += in.at(i);
        }
    }
    return QString::fromUtf8(out);
}
}

namespace WebCalls
{
QUrl dataPage(const QString &page, const QList<QPair<QString, QString>> &query)
{
    // When the configured host does not give a valid URL with a host, an empty QUrl is returned,
    // and every URL builder below passes that on.
    QUrl url(QStringLiteral("http://") + Settings::webHost());
    if (!url.isValid() || url.host().isEmpty()) {
        return QUrl();
    }
    url.setPath(QStringLiteral("/exipml35/") + page);
    QStringList pairs;
    for (const auto &pair : query) {
        // Only the values are percent-encoded; keys are used as they are.
        pairs.append(pair.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(pair.second)));
    }
    // StrictMode keeps the query as it was built, since the values are already encoded.
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QUrl memoCountUrl(const QString &cmn, const QString &ticket, const QString &portalId)
{
    return dataPage(QStringLiteral("memoCnt.jsp"), {{QStringLiteral("cmn"), cmn}, {QStringLiteral("ticket"), ticket}, {QStringLiteral("id"), portalId}});
}

QUrl memoDownloadUrl(const QString &cmn, const QString &ticket, const QString &portalId)
{
    return dataPage(
        QStringLiteral("memo.jsp"),
        {{QStringLiteral("cmd"), QStringLiteral("query")}, {QStringLiteral("cmn"), cmn}, {QStringLiteral("ticket"), ticket}, {QStringLiteral("id"), portalId}});
}

QUrl profileUrl(const QString &cmn, const QString &ticket)
{
    return dataPage(QStringLiteral("get_profile.jsp"),
                    {{QStringLiteral("type"), QStringLiteral("service")}, {QStringLiteral("cmn"), cmn}, {QStringLiteral("ticket"), ticket}});
}

QUrl inviteMessagesUrl(const QString &cmn, const QString &ticket)
{
    return dataPage(QStringLiteral("get_invite_msg.jsp"), {{QStringLiteral("cmn"), cmn}, {QStringLiteral("ticket"), ticket}});
}

QUrl buddyRepairUrl(const QString &cmn, const QString &ticket, const QStringList &ungroupedCmns)
{
    QList<QPair<QString, QString>> query{{QStringLiteral("cmn"), cmn}, {QStringLiteral("ticket"), ticket}};
    // Each ungrouped buddy adds a "buddycmn" and "gid=0" pair in that order, so the keys repeat in
    // the query.
    for (const QString &buddy : ungroupedCmns) {
        query.append({QStringLiteral("buddycmn"), buddy});
        query.append({QStringLiteral("gid"), QStringLiteral("0")});
    }
    return dataPage(QStringLiteral("buddy_error_fix.jsp"), query);
}

QString decodeValue(const QString &text)
{
    return percentDecoded(text);
}

QHash<QString, QString> inviteMessages(const QStringList &lines)
{
    QHash<QString, QString> messages;
    for (const QString &line : lines) {
        // Runs of spaces are skipped; only the first two words of a line are used.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines whose first word is "100" are skipped. A key that appears again replaces the
        // earlier message.
        if (words.size() >= 2 && words.first() != QLatin1String("100")) {
            // "%00" stands for an empty message rather than being decoded into a NUL character.
            messages.insert(words.at(0), words.at(1) == QLatin1String("%00") ? QString() : decodeValue(words.at(1)));
        }
    }
    return messages;
}

QPair<QString, QString> splitPair(const QString &text)
{
    // Splits at the first '=' only, so a value may itself contain '='.
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return {text, QString()};
    }
    return {text.left(eq), text.mid(eq + 1)};
}

int memoCountOf(const QStringList &lines)
{
    bool counting = false;
    for (const QString &line : lines) {
        // Counting starts at the line containing "[newmsg]", including that line; a "cnt" before
        // the marker is ignored.
        counting = counting || line.contains(QLatin1String("[newmsg]"));
        if (!counting) {
            continue;
        }
        const QPair<QString, QString> pair = splitPair(line);
        if (pair.first.trimmed() == QLatin1String("cnt")) {
            bool ok = false;
            const int count = pair.second.trimmed().toInt(&ok);
            // The first "cnt" after the marker decides the result: a non-number, zero or a
            // negative value gives 0.
            return ok && count > 0 ? count : 0;
        }
    }
    return 0;
}

QList<MemoRecord> memoRecordsOf(const QStringList &lines)
{
    QList<MemoRecord> records;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("seq="))) {
            continue;
        }
        // At most MaxMemoRecords lines are read; the rest are dropped.
        if (records.size() >= MaxMemoRecords) {
            qCWarning(KZEMVIK_PROTOCOL) << "memo download: more than" << MaxMemoRecords << "memos, the rest left for later";
            break;
        }
        MemoRecord record;
        // Values are decoded only after splitting on '&', so an encoded "%26" inside a value does
        // not split it.
        const QStringList pairs = line.split(QLatin1Char('&'));
        for (const QString &text : pairs) {
            const QPair<QString, QString> pair = splitPair(text);
            // The first occurrence of a key wins, and pairs with an empty key are dropped.
            if (pair.first.isEmpty() || record.contains(pair.first)) {
                continue;
            }
            record.insert(pair.first, percentDecoded(pair.second));
            // The "content" value is logged only as "...".
            qCDebug(KZEMVIK_PROTOCOL) << "KEY:[" << pair.first << "], VALUE:["
                                      << (pair.first == QLatin1String("content") ? QStringLiteral("...") : record.value(pair.first)) << "]";
        }
        records.append(record);
    }
    return records;
}
}
