// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "mutelist.h"

#include "settings.h"

#include <algorithm>

namespace
{
QStringList sorted(const QSet<QString> &set)
{
    // A QSet has no fixed order, so sorting makes the stored list identical for identical
    // contents.
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

//! Adds or removes key; true when the set changed.
bool toggle(QSet<QString> &set, const QString &key, bool on)
{
    // Nothing changes for an empty key or a key already in the asked state, e.g. muting "alice" a
    // second time; callers then skip the write and the signal.
    if (key.isEmpty() || set.contains(key) == on) {
        return false;
    }
    if (on) {
        set.insert(key);
    } else {
        set.remove(key);
    }
    return true;
}
}

MuteList::MuteList(QObject *parent)
    : QObject(parent)
{
    const QStringList buddies = Settings::mutedBuddies();
    const QStringList chats = Settings::mutedChats();
    m_buddies = QSet<QString>(buddies.cbegin(), buddies.cend());
    m_chats = QSet<QString>(chats.cbegin(), chats.cend());
    // toggle() never stores an empty key; dropping one read from the file keeps an empty sender,
    // which play() passes by default, from counting as muted.
    m_buddies.remove(QString());
    m_chats.remove(QString());
}

QString MuteList::chatKey(const QStringList &people)
{
    QStringList ids;
    // Example: {" bob", "alice", "bob", ""} becomes "alice;bob", the same key as {"bob", "alice"}.
    for (const QString &id : people) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !ids.contains(trimmed)) {
            ids.append(trimmed);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids.join(QLatin1Char(';'));
}

bool MuteList::isBuddyMuted(const QString &loginId) const
{
    // Trimming matches the trimmed form that setBuddyMuted stores, so " alice " finds "alice".
    return m_buddies.contains(loginId.trimmed());
}

void MuteList::setBuddyMuted(const QString &loginId, bool muted)
{
    if (toggle(m_buddies, loginId.trimmed(), muted)) {
        Settings::setMutedBuddies(sorted(m_buddies));
        Q_EMIT changed();
    }
}

bool MuteList::isChatMuted(const QStringList &people) const
{
    return m_chats.contains(chatKey(people));
}

void MuteList::setChatMuted(const QStringList &people, bool muted)
{
    if (toggle(m_chats, chatKey(people), muted)) {
        Settings::setMutedChats(sorted(m_chats));
        Q_EMIT changed();
    }
}

bool MuteList::silences(const QString &sender, const QStringList &conversation) const
{
    // An empty conversation skips the chat lookup, so the key of nobody is never consulted.
    return isBuddyMuted(sender) || (!conversation.isEmpty() && isChatMuted(conversation));
}
