// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "mimemessage.h"

#include "commandline.h"
#include "protocol_debug.h"

#include <QDateTime>
#include <QUuid>

namespace
{
// The separator for header lines, both when a received header is split and when a memo is built.
const QString s_crlf = QStringLiteral("\r\n");

//! A header value must stay on its line, whatever the caller passes.
QString headerValue(QString value)
{
    // Without this, a CR or LF in a value would end its header line early and start a made-up
    // field.
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}
}

MimeMessage::MimeMessage(QObject *parent)
    : QObject(parent)
{
}

MimeMessage::MimeMessage(const QByteArray &payload, QObject *parent)
    : QObject(parent)
{
    qCDebug(KZEMVIK_PROTOCOL) << "MimeMessage - Constructor.";
    // Bytes from the first zero byte on are dropped: "a:b\0junk" parses as "a:b". A payload with
    // no zero byte is taken whole.
    const int zero = payload.indexOf('\0');
    parse(QString::fromUtf8(payload.constData(), zero < 0 ? payload.size() : zero));
}

void MimeMessage::parse(const QString &text)
{
    qCDebug(KZEMVIK_PROTOCOL) << "MimeMessage - Parse the message.";
    QString header;
    // The first blank line parts header from body; with none, all the text is header and the body
    // stays empty.
    const int end = text.indexOf(QLatin1String("\r\n\r\n"));
    if (end < 0) {
        header = text;
    } else {
        // The last header line keeps its CR LF, so the split below leaves an empty trailing piece
        // that the colon check skips. Example: "title:hi\r\n\r\nbody" gives end 8, header
        // "title:hi\r\n", body "body".
        header = text.left(end + 2);
        m_body = text.mid(end + 4);
    }
    const QVector<QStringRef> lines = header.splitRef(s_crlf);
    for (const QStringRef &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            // No colon ("IMSG"), or an empty name.
            continue;
        }
        // The value is everything after the first colon, further colons included: "date:12:30"
        // gives "12:30". An empty value is stored as a null text.
        const QStringRef value = line.mid(colon + 1);
        addField(line.left(colon).toString(), value.isEmpty() ? QString() : value.toString());
    }
}

QString MimeMessage::getValue(const QString &name) const
{
    // Names match exactly and case by case; with duplicate names the first one's value wins.
    const int i = m_fieldNames.indexOf(name);
    if (i < 0) {
        qCDebug(KZEMVIK_PROTOCOL) << "MimeMessage - WARNING - This message contained no field" << name;
        return QString();
    }
    return m_fieldValues.at(i);
}

QString MimeMessage::getBody() const
{
    return m_body;
}

void MimeMessage::addField(const QString &name, const QString &value)
{
    m_fieldNames.append(name);
    m_fieldValues.append(value);
}

int MimeMessage::fieldCount() const
{
    return m_fieldNames.count();
}

const QStringList &MimeMessage::fieldNames() const
{
    return m_fieldNames;
}

void MimeMessage::print() const
{
    qCDebug(KZEMVIK_PROTOCOL) << "MimeMessage - Printing MIME message, " << fieldCount() << " fields.";
    for (int i = 0; i < m_fieldNames.count(); ++i) {
        qCDebug(KZEMVIK_PROTOCOL) << m_fieldNames.at(i) << m_fieldValues.at(i);
    }
    qCDebug(KZEMVIK_PROTOCOL) << "MimeMessage - Print - Body:" << m_body;
}

QString MimeMessage::buildMemo(const QString &ownId, const QString &recipients, const QString &text, const QDateTime &sentAt, const QUuid &uuid)
{
    const QString refs = headerValue(recipients);
    // The "ref:" field keeps the ";" separators; only the first line gets blanks in their place.
    QString recipientLine = refs;
    recipientLine.replace(QLatin1Char(';'), QLatin1Char(' '));
    const int lineFeed = text.indexOf(QLatin1Char('\n'));
    // The title is the text up to its first LF; headerValue drops a CR before it, so "Hi\r\nthere"
    // gives "Hi".
    const QString title = headerValue(lineFeed < 0 ? text : text.left(lineFeed));

    QString payload;
    payload += recipientLine + s_crlf;
    payload += QStringLiteral("IMSG") + s_crlf;
    payload += QStringLiteral("title:") + title + s_crlf;
    payload += QStringLiteral("from:") + headerValue(ownId) + s_crlf;
    payload += QStringLiteral("ref:") + refs + s_crlf;
    payload += QStringLiteral("date:") + sentAt.toString(QStringLiteral("yyyyMMddHHmmss")) + s_crlf;
    payload += QStringLiteral("session_id:472391") + s_crlf;
    payload += QStringLiteral("uuid:") + uuid.toString(QUuid::WithoutBraces) + s_crlf;
    payload += QStringLiteral("contenttype:text") + s_crlf;
    // This counts the text's QString characters plus two for the CR LF after it, not its UTF-8
    // bytes.
    payload += QStringLiteral("length:") + QString::number(text.length() + 2) + s_crlf;
    payload += QStringLiteral("font-name:Arial") + s_crlf;
    payload += QStringLiteral("font-style:%00") + s_crlf;
    payload += QStringLiteral("font-size:9") + s_crlf;
    payload += QStringLiteral("font-color:#0a0a0a") + s_crlf;
    payload += s_crlf;
    payload += text + s_crlf;
    return payload;
}

QString MimeMessage::memoCommandArgument(const QString &payload)
{
    // The count covers only the payload, not the "N" line or its CR LF.
    return QStringLiteral("N ") + QString::number(CommandLine::byteLength(payload)) + s_crlf + payload;
}
