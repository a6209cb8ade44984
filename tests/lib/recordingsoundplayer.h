// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "soundplayer.h"

#include <QStringList>

//! A sound player that only writes down what it was asked to play.
class RecordingSoundPlayer : public SoundPlayer
{
public:
    void play(const QString &file) override
    {
        played.append(file);
    }
    QStringList played;
};
