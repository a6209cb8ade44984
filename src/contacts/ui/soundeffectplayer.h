// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "soundplayer.h"

#include <QHash>
#include <QObject>

class QSoundEffect;

//! Plays the event sounds through the desktop's sound server with QSoundEffect; each file is
//! loaded once and kept, so a sound that comes again starts at once.
class SoundEffectPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit SoundEffectPlayer(QObject *parent = nullptr);

    void play(const QString &file) override;

private:
    QHash<QString, QSoundEffect *> m_effects;
};
