// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popuptexts.h"

#include "chattext.h"
#include "emoticontable.h"

#include <QtGlobal>

namespace PopupTexts
{
namespace
{
//! Length of the longest prefix of at most count characters that ends on a character boundary.
int boundary(const QString &text, int count)
{
    // When count reaches the end of the text the whole length is kept, so the surrogate check
    // below never looks past the last character.
    if (count >= text.size()) {
        return text.size();
    }
    count = qMax(0, count);
    // Dropping a trailing high surrogate keeps a pair whole: for "a" followed by one emoji (three
    // UTF-16 units), count 2 ends on the high surrogate and becomes 1.
    if (count > 0 && text.at(count - 1).isHighSurrogate()) {
        --count;
    }
    return count;
}

QString left(const QString &text, int count)
{
    return text.left(boundary(text, count));
}
}

QString decode(const QString &wireText)
{
    // Escapes are three characters: three times the cap is enough to fill it.
    QString text = left(wireText, MaxPeerText * 3);
    text.replace(QLatin1String("%20"), QLatin1String(" "));
    text.remove(QLatin1String("%0D"));
    text.replace(QLatin1String("%0A"), QLatin1String("\n"));
    // The cap is applied again after unescaping, because text without escapes can still be up to
    // three times MaxPeerText long.
    return left(text, MaxPeerText);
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

QString login(const QString &name, const QString &nick)
{
    const QString who = decode(name);
    QString shown = decode(shownNick(name, nick));
    // The nick is shortened so that name, nick and "..." take 36 characters: a 20-character name
    // and a 20-character nick give 40, so the nick keeps 13 and gets "...". A name longer than 33
    // gives a negative count, which boundary() turns into 0, so only "..." is shown.
    if (who.length() + shown.length() > 36) {
        shown = left(shown, 33 - int(who.length())) + QStringLiteral("...");
    }
    return who + QLatin1Char('(') + shown + QStringLiteral(") 님이 로그인 하셨습니다.");
}

QString chat(bool buddy, const QString &name, const QString &senderId, const QString &body)
{
    QString message = decode(ChatText::decodeBody(body).text);
    if (ChatText::isFlashcon(message)) {
        message = decode(ChatText::flashconNotice());
    }
    const QString who = decode(buddy ? name : senderId);
    // With no line break indexOf() gives -1, and left(-1) returns the whole message.
    const QString firstLine = message.left(message.indexOf(QLatin1Char('\n')));
    const QString says = QStringLiteral("님의 대화 :\n");
    const QString text = (buddy ? who + QStringLiteral("...") : who) + says + firstLine;
    if (text.length() <= 36) {
        return text;
    }
    // For a one-line buddy message this fills exactly 36: a 4-character name makes a 15-character
    // prefix, so a 40-character message gives a 55-character text and keep = 40 - 55 + 36 = 21.
    const int keep = qMax(0, int(message.length() - text.length()) + 36);
    return who + QStringLiteral("...") + says + left(message, keep);
}

QString memoArrived(const QString &name, const QString &nick, const QString &senderId)
{
    // Somebody who is not a buddy is shown by the raw ID, cut to 36 characters; only a buddy's
    // name and nick are decoded.
    if (name.isEmpty()) {
        return cut(senderId, 36) + QStringLiteral(" 님으로부터 쪽지가 도착했습니다.");
    }
    return decode(name) + QLatin1Char('(') + cut(decode(shownNick(name, nick)), 10) + QStringLiteral(") 님으로부터 쪽지가 도착했습니다.");
}

QString memoCount(int unread)
{
    // A negative count is shown as 0.
    return QStringLiteral("새로운 쪽지가 ") + QString::number(qMax(0, unread)) + QStringLiteral("개 도착했습니다.");
}

QString richText(const QString &plain, const EmoticonTable *emoticons)
{
    // Peer text is escaped before the emoticon conversion and the <br> tags are added, so only
    // those two steps introduce markup.
    QString escaped = ChatText::escapeHtml(plain);
    if (emoticons) {
        escaped = emoticons->convert(escaped);
    }
    return escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}
}
