// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewercommand.h"

ViewerCommand::Incoming ViewerCommand::parse(const QString &command)
{
    // The result starts as Unknown with an empty argument; only the two recognised forms change
    // it.
    Incoming out;
    if (command == QLatin1String("QUIT")) {
        out.kind = Incoming::Kind::Quit;
    } else if (command.startsWith(QLatin1String("SEARCH:CHAT:"))) {
        // A service ID holds no ":"; anything after the third field is not part of it.
        const QString id = command.section(QLatin1Char(':'), 2, 2).trimmed();
        // For example, "SEARCH:CHAT: abc :x" gives "abc". "SEARCH:CHAT:" or a field of only spaces
        // leaves the result Unknown.
        if (!id.isEmpty()) {
            out.kind = Incoming::Kind::SearchChat;
            out.argument = id;
        }
    }
    return out;
}

QString ViewerCommand::getCommand()
{
    return QStringLiteral("CMD:GET");
}

QString ViewerCommand::dataPath()
{
    return QStringLiteral("DB:PATH");
}

QString ViewerCommand::newMemo()
{
    return QStringLiteral("MEMO:NEW");
}

QString ViewerCommand::memoCount(int unread)
{
    // A negative count is sent as 0, so memoCount(-3) gives "MEMO:COUNT:0".
    return QStringLiteral("MEMO:COUNT:") + QString::number(qMax(0, unread));
}

QString ViewerCommand::memo(MessageSource source, MemoAction action, const QString &uuid)
{
    // An empty string means there is no command. That is the result for conversations, for an
    // empty uuid, for a uuid with ":" that would split the command, and for viewing a sent memo.
    if (source == MessageSource::Chat || uuid.isEmpty() || uuid.contains(QLatin1Char(':')) || (action == MemoAction::View && source != MessageSource::Inbox)) {
        return QString();
    }
    // Indexed by the enum's value, so this order must follow MemoAction. For example, Inbox,
    // ReplyAll and "u1" give "MEMO:INBOX:REPLYALL:u1".
    static const char *const words[] = {"REPLY", "REPLYALL", "FORWARD", "VIEW"};
    return QStringLiteral("MEMO:") + (source == MessageSource::Inbox ? QStringLiteral("INBOX:") : QStringLiteral("OUTBOX:")) + QLatin1String(words[int(action)])
        + QLatin1Char(':') + uuid;
}

QString ViewerCommand::chat(const QString &uuid)
{
    // Same rule as memo: an empty uuid or one containing ":" gives an empty string.
    return uuid.isEmpty() || uuid.contains(QLatin1Char(':')) ? QString() : QStringLiteral("CHAT:") + uuid;
}
