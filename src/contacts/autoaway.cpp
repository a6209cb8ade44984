// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "autoaway.h"

#include "contacts_debug.h"
#include "idlesource.h"
#include "status.h"

#include <QtGlobal>

namespace
{
//! A week: more would overflow the milliseconds and nobody waits that long.
constexpr int s_maxMinutes = 7 * 24 * 60;
constexpr int s_minMsec = 5000;
}

AutoAway::AutoAway(IdleSource *source, QObject *parent)
    : QObject(parent)
    , m_pSource(source)
{
    connect(m_pSource, &IdleSource::idle, this, &AutoAway::slotIdle);
    connect(m_pSource, &IdleSource::active, this, &AutoAway::slotActive);
    m_pSource->stop();
}

int AutoAway::idleMsec(int minutes)
{
    return qMax(s_minMsec, qBound(0, minutes, s_maxMinutes) * 60 * 1000);
}

void AutoAway::setSettings(bool enabled, int minutes)
{
    m_enabled = enabled;
    m_minutes = minutes;
    qCDebug(KZEMVIK_CONTACTS) << "auto-away" << (enabled ? "on after" : "off,") << minutes << "minutes";
    if (!enabled && m_away) {
        m_away = false;
        Q_EMIT cameBack();
    }
    arm();
}

bool AutoAway::isEnabled() const
{
    return m_enabled;
}

int AutoAway::awayMinutes() const
{
    return m_minutes;
}

void AutoAway::setChosenStatus(int number)
{
    m_chosen = number;
    // The user decided: whatever auto-away had shown is replaced, not restored later.
    m_away = false;
    arm();
}

int AutoAway::chosenStatus() const
{
    return m_chosen;
}

bool AutoAway::isAway() const
{
    return m_away;
}

void AutoAway::arm()
{
    if (m_away) {
        m_pSource->watchActivity();
    } else if (m_enabled && m_chosen == Status::Online) {
        m_pSource->watchIdle(idleMsec(m_minutes));
    } else {
        m_pSource->stop();
    }
}

void AutoAway::slotIdle()
{
    if (m_away || !m_enabled || m_chosen != Status::Online) {
        return;
    }
    m_away = true;
    arm();
    Q_EMIT wentAway();
}

void AutoAway::slotActive()
{
    // Input after a sleep or a clock jump reaches here too: it only undoes an away we set.
    if (!m_away) {
        return;
    }
    m_away = false;
    arm();
    Q_EMIT cameBack();
}
