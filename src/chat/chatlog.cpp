// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatlog.h"

#include "buddy.h"
#include "chatsession.h"
#include "settings.h"
#include "sqlitedb.h"

#include <QStringList>

namespace ChatLog
{
// A session with no content is neither saved nor asked about. Otherwise the setting maps 0 to Ask
// and 1 to Save, and any other value, 2 included, falls to DontSave.
Decision onClose(const ChatSession &session)
{
    if (!session.hasContent()) {
        return Decision::DontSave;
    }
    switch (Settings::saveChatLog()) {
    case 0:
        return Decision::Ask;
    case 1:
        return Decision::Save;
    default:
        return Decision::DontSave;
    }
}

QString participantText(const ChatSession &session)
{
    QStringList ids;
    const QList<Buddy *> participants = session.participants();
    for (const Buddy *buddy : participants) {
        ids.append(buddy->loginId);
    }
    return ids.join(QLatin1Char(';'));
}

bool store(SQLiteDB &db, const ChatSession &session)
{
    QString text = session.plainText();
    // Only "%20" sequences are turned back into spaces before storing; any other escapes in the
    // transcript stay as they are.
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return db.insertChatLog(participantText(session), text);
}
}
