// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popuptext.h"

#include "chattext.h"
#include "emoticontable.h"

namespace PopupText
{
namespace
{
//! Length of the prefix of text with at most count characters that ends on a character boundary.
int boundary(const QString &text, int count)
{
    if (count >= text.size()) {
        return text.size();
    }
    count = qMax(0, count);
    if (count > 0 && text.at(count - 1).isHighSurrogate()) {
        --count;
    }
    return count;
}
}

QString decode(const QString &wireText)
{
    QString text = wireText.left(boundary(wireText, MaxPeerText * 3));
    text.replace(QLatin1String("%20"), QLatin1String(" "));
    text.remove(QLatin1String("%0D"));
    text.replace(QLatin1String("%0A"), QLatin1String("\n"));
    return text.left(boundary(text, MaxPeerText));
}

QString cut(const QString &text, int count)
{
    const int keep = boundary(text, count);
    return keep < text.size() ? text.left(keep) + QStringLiteral("...") : text;
}

QString shownNick(const QString &name, const QString &nick)
{
    return nick.isEmpty() || nick == QLatin1String("%00") ? name : nick;
}

QString memoArrived(const QString &name, const QString &nick)
{
    const QString shown = cut(decode(shownNick(name, nick)), 10);
    return decode(name) + QLatin1Char('(') + shown + QStringLiteral(") 님으로부터 쪽지가 도착했습니다.");
}

QString memoCount(int unread)
{
    return QStringLiteral("새로운 쪽지가 ") + QString::number(qMax(0, unread)) + QStringLiteral("개 도착했습니다.");
}

QString richText(const QString &plain, const EmoticonTable *emoticons)
{
    QString escaped = ChatText::escapeHtml(plain);
    // The table also reads "%0A" and "%20" as line break and blank; keep a literal '%' literal.
    escaped.replace(QLatin1Char('%'), QLatin1String("&#37;"));
    if (emoticons) {
        escaped = emoticons->convert(escaped);
    }
    return escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
}
}
