// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "popuptexts.h"

#include "chattext.h"
#include "emoticontable.h"

#include <QtGlobal>

namespace PopupTexts
{
QString login(const QString &name, const QString &nick)
{
    QString shown = nick == QLatin1String("%00") ? name : nick;
    if (name.length() + shown.length() > 36) {
        shown = shown.left(qMax(0, 33 - int(name.length()))) + QStringLiteral("...");
    }
    return name + QLatin1Char('(') + shown + QStringLiteral(") 님이 로그인 하셨습니다.");
}

QString chat(bool buddy, const QString &name, const QString &senderId, const QString &body)
{
    QString message = ChatText::decodeBody(body).text;
    if (ChatText::isFlashcon(message)) {
        message = ChatText::flashconNotice();
    }
    const QString firstLine = message.left(message.indexOf(QLatin1String("%0A")));
    const QString says = QStringLiteral("님의 대화 :\n");
    const QString text = (buddy ? name + QStringLiteral("...") : senderId) + says + firstLine;
    if (text.length() <= 36) {
        return text;
    }
    const int keep = qMax(0, int(message.length() - text.length()) + 36);
    return (buddy ? name : senderId) + QStringLiteral("...") + says + message.left(keep);
}

QString richText(const QString &plain, const EmoticonTable &emoticons)
{
    return emoticons.convert(ChatText::escapeHtml(plain)).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}
}
