// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "soundeffectplayer.h"

#include "contacts_debug.h"

#include <QSoundEffect>
#include <QUrl>

namespace
{
//! More distinct files than the six events and a preview or two are not kept.
constexpr int s_maxKept = 16;
}

SoundEffectPlayer::SoundEffectPlayer(QObject *parent)
    : QObject(parent)
{
}

void SoundEffectPlayer::play(const QString &file)
{
    QSoundEffect *effect = m_effects.value(file);
    if (!effect) {
        if (m_effects.size() >= s_maxKept) {
            qDeleteAll(m_effects);
            m_effects.clear();
        }
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(file));
        connect(effect, &QSoundEffect::statusChanged, this, [effect] {
            if (effect->status() == QSoundEffect::Error) {
                qCDebug(KZEMVIK_CONTACTS) << "cannot play" << effect->source();
            }
        });
        m_effects.insert(file, effect);
    }
    // While the file still loads, QSoundEffect plays it as soon as it is ready.
    effect->play();
}
