// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "messagearchive.h"

#include <QString>

//! The ":"-separated commands between the client and the viewer.
namespace ViewerCommand
{
//! A command the client sends to the viewer.
struct Incoming {
    enum class Kind {
        Unknown,
        Quit, //!< "QUIT": the user signed out or quit
        SearchChat, //!< "SEARCH:CHAT:<service ID>": show the conversations with that person
    };
    Kind kind = Kind::Unknown;
    QString argument;
};
Incoming parse(const QString &command);

//! What the viewer asks the client.
QString getCommand(); //!< "CMD:GET": the pending command, if any
QString dataPath(); //!< "DB:PATH": the per-user data directory, answered with setDBPath
QString newMemo(); //!< "MEMO:NEW"
QString memoCount(int unread); //!< "MEMO:COUNT:n"

//! What the client can do with a stored memo.
enum class MemoAction {
    Reply,
    ReplyAll,
    Forward,
    View, //!< received memos only
};
//! "MEMO:INBOX:<action>:<uuid>" or "MEMO:OUTBOX:…"; empty for a conversation or for viewing a sent memo.
QString memo(MessageSource source, MemoAction action, const QString &uuid);
//! "CHAT:<uuid>": talk again with the people of a stored conversation.
QString chat(const QString &uuid);
}
