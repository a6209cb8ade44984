// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "chatlist.h"

#include "chatsession.h"
#include "chatview.h"

ChatList::ChatList(QObject *parent)
    : QObject(parent)
{
}

ChatView *ChatList::chatFor(int chatID)
{
    // A second call with the same number returns the window the first call made, so one number
    // never gets two windows.
    if (ChatView *view = findChatByKey(chatID)) {
        return view;
    }
    // The new window gets no parent; the list only watches it through a QPointer.
    auto *view = new ChatView(chatID);
    append(view);
    return view;
}

ChatView *ChatList::findChatByKey(int chatID) const
{
    // Windows are scanned in creation order and deleted ones are skipped, so the oldest live match
    // wins.
    for (const QPointer<ChatView> &view : m_views) {
        if (view && view->chatID() == chatID) {
            return view;
        }
    }
    return nullptr;
}

ChatView *ChatList::findChatByParticipant(const QString &loginId) const
{
    for (const QPointer<ChatView> &view : m_views) {
        if (view && view->session()->findParticipant(loginId)) {
            return view;
        }
    }
    return nullptr;
}

void ChatList::append(ChatView *view)
{
    // Null and already listed windows are ignored, so each window is listed at most once.
    if (view && !m_views.contains(view)) {
        m_views.append(view);
    }
}

bool ChatList::remove(ChatView *view)
{
    return m_views.removeAll(view) > 0;
}

int ChatList::count() const
{
    // Goes through views() so that deleted windows, still held as null pointers, are not counted.
    return views().size();
}

QList<ChatView *> ChatList::views() const
{
    QList<ChatView *> out;
    for (const QPointer<ChatView> &view : m_views) {
        if (view) {
            out.append(view);
        }
    }
    return out;
}
