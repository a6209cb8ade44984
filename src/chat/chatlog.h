// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class ChatSession;
class SQLiteDB;

//! What happens to a conversation when it ends, decided without its window.
namespace ChatLog
{
enum class Decision {
    Save,
    DontSave,
    Ask, //!< "Save_Chat_Log" 0: the user is asked
};

//! Nothing to keep when nothing was said; otherwise "Save_Chat_Log" decides (1 always, 2 never).
Decision onClose(const ChatSession &session);
//! The participants' service IDs in order, joined by ";".
QString participantText(const ChatSession &session);
//! Stores the conversation in the chat store; false (with the store's error) when it failed.
bool store(SQLiteDB &db, const ChatSession &session);
}
