// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "receivedmemo.h"
#include "mimemessage.h"

ReceivedMemo ReceivedMemo::parse(const QString &sender, const QByteArray &payload)
{
    // The payload is parsed as a MIME message, and its headers and body are read by fromMessage().
    return fromMessage(sender, MimeMessage(payload));
}

ReceivedMemo ReceivedMemo::fromMessage(const QString &sender, const MimeMessage &message)
{
    ReceivedMemo memo;
    // The sender comes from the session line, not from the headers; the "from" header is kept
    // apart in claimedFrom.
    memo.sender = sender;
    memo.claimedFrom = message.getValue(QStringLiteral("from"));
    memo.recipients = message.getValue(QStringLiteral("ref"));
    memo.uuid = message.getValue(QStringLiteral("uuid"));
    memo.title = message.getValue(QStringLiteral("title"));
    memo.date = message.getValue(QStringLiteral("date"));
    memo.body = message.getBody();
    // Only one trailing CRLF is removed, so a body that ends in blank lines keeps the rest.
    if (memo.body.endsWith(QLatin1String("\r\n"))) {
        memo.body.chop(2);
    }
    return memo;
}
