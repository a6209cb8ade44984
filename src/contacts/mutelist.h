// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

//! Buddies and conversations the user silenced: no popup, sound or desktop notice comes from
//! them. Kept in the settings, so a muted conversation with the same people stays muted.
class MuteList : public QObject
{
    Q_OBJECT
public:
    //! Reads the stored lists.
    explicit MuteList(QObject *parent = nullptr);

    bool isBuddyMuted(const QString &loginId) const;
    void setBuddyMuted(const QString &loginId, bool muted);

    //! A conversation is known by the login IDs of the people in it (order does not matter).
    bool isChatMuted(const QStringList &people) const;
    void setChatMuted(const QStringList &people, bool muted);

    //! True when the sender is muted, or the conversation it happens in.
    bool silences(const QString &sender, const QStringList &conversation = {}) const;

    //! The stored key of a conversation: its distinct IDs sorted, joined with ";".
    static QString chatKey(const QStringList &people);

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_buddies;
    QSet<QString> m_chats;
};
