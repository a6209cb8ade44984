// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MuteList;
class SoundPlayer;

//! The sounds of the six events for the whole process: the master switch "UseSound", each
//! event's flag and file, and the one rule that plays them. The sound dialog changes the values
//! here at once (and stores them only on OK); every event goes through play().
class EventSounds : public QObject
{
    Q_OBJECT
public:
    using Event = Settings::SoundEvent;
    static constexpr int EventCount = 6;

    //! player is not owned and must outlive this object; the values are read from the settings.
    explicit EventSounds(SoundPlayer *player, QObject *parent = nullptr);

    //! Reads group "Sound" again: the master switch, the flags and the files.
    void load();

    bool useSound() const;
    void setUseSound(bool on);
    bool isEnabled(Event event) const;
    void setEnabled(Event event, bool on);
    QString file(Event event) const;
    void setFile(Event event, const QString &path);

    //! Muted buddies and conversations stay silent; not owned.
    void setMuteList(const MuteList *mutes);

    //! Plays the event's file when "UseSound" and the event's flag are on, the file exists and
    //! neither the sender nor the conversation is muted. True when it played.
    bool play(Event event, const QString &sender = QString(), const QStringList &conversation = {});
    //! Plays a file as the sound dialog's preview does: only when it exists.
    bool preview(const QString &path);

private:
    SoundPlayer *m_pPlayer;
    QPointer<const MuteList> m_pMutes;
    bool m_useSound = false;
    bool m_enabled[EventCount] = {};
    QString m_files[EventCount];
};
