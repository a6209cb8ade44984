// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "eventsounds.h"

#include "contacts_debug.h"
#include "mutelist.h"
#include "soundplayer.h"

#include <QFileInfo>

namespace
{
// Guards every array access below: the event is compared as an integer against EventCount, so only
// values 0 to 5 index m_enabled and m_files, and anything else reads as disabled with no file and
// is ignored by the setters.
bool valid(EventSounds::Event event)
{
    return event >= 0 && event < EventSounds::EventCount;
}
}

EventSounds::EventSounds(SoundPlayer *player, QObject *parent)
    : QObject(parent)
    , m_pPlayer(player)
{
    // Loading here means play() sees the stored switch, flags and files from its first call on.
    load();
}

void EventSounds::load()
{
    m_useSound = Settings::useSound();
    for (int i = 0; i < EventCount; ++i) {
        // The loop index becomes the event, so the stored keys of event i land in slot i of both
        // arrays.
        const auto event = static_cast<Event>(i);
        m_enabled[i] = Settings::soundEnabled(event);
        m_files[i] = Settings::soundFile(event);
    }
}

bool EventSounds::useSound() const
{
    return m_useSound;
}

void EventSounds::setUseSound(bool on)
{
    // Changes only the value held here; a later load() replaces it with whatever is stored.
    m_useSound = on;
}

bool EventSounds::isEnabled(Event event) const
{
    return valid(event) && m_enabled[event];
}

void EventSounds::setEnabled(Event event, bool on)
{
    if (valid(event)) {
        m_enabled[event] = on;
    }
}

QString EventSounds::file(Event event) const
{
    return valid(event) ? m_files[event] : QString();
}

void EventSounds::setFile(Event event, const QString &path)
{
    if (valid(event)) {
        m_files[event] = path;
    }
}

void EventSounds::setMuteList(const MuteList *mutes)
{
    m_pMutes = mutes;
}

bool EventSounds::play(Event event, const QString &sender, const QStringList &conversation)
{
    // The in-memory checks come first, so a disabled event never consults the mute list or the
    // disk.
    if (!m_useSound || !isEnabled(event)) {
        return false;
    }
    // The QPointer turns null once the mute list is destroyed, and then no sender or conversation
    // counts as muted.
    if (m_pMutes && m_pMutes->silences(sender, conversation)) {
        return false;
    }
    const QString path = m_files[event];
    if (!QFileInfo(path).isFile()) {
        qCDebug(KZEMVIK_CONTACTS) << "no sound file" << path;
        return false;
    }
    m_pPlayer->play(path);
    return true;
}

bool EventSounds::preview(const QString &path)
{
    qCDebug(KZEMVIK_CONTACTS) << "PLAY FILE : [" << path << "]";
    if (!QFileInfo(path).isFile()) {
        qCDebug(KZEMVIK_CONTACTS) << "Not Exist!!! [" << path << "]";
        return false;
    }
    m_pPlayer->play(path);
    return true;
}
