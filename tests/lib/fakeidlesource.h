// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "idlesource.h"

//! An idle source the test drives: it reports idle only once the time it is told has passed
//! reaches the watched time, and activity only while activity is watched.
class FakeIdleSource : public IdleSource
{
public:
    using IdleSource::IdleSource;

    void watchIdle(int msec) override
    {
        m_watchedMsec = msec;
        m_catching = false;
        m_idleMsec = 0;
    }
    void watchActivity() override
    {
        m_watchedMsec = -1;
        m_catching = true;
    }
    void stop() override
    {
        m_watchedMsec = -1;
        m_catching = false;
    }

    //! The user stays away from keyboard and mouse for msec more.
    void passIdle(int msec)
    {
        const int before = m_idleMsec;
        m_idleMsec += msec;
        if (m_watchedMsec >= 0 && before < m_watchedMsec && m_idleMsec >= m_watchedMsec) {
            Q_EMIT idle();
        }
    }
    //! The user touches the mouse.
    void userInput()
    {
        m_idleMsec = 0;
        if (m_catching) {
            m_catching = false;
            Q_EMIT active();
        }
    }
    //! What a desktop may report after a sleep or a clock jump, whatever was asked for.
    void spuriousSignals()
    {
        Q_EMIT active();
        Q_EMIT idle();
    }
    //! Input after a resume, reported whether or not activity was watched.
    void wakeUp()
    {
        m_idleMsec = 0;
        Q_EMIT active();
    }

    int watchedMsec() const
    {
        return m_watchedMsec;
    }
    bool isCatchingActivity() const
    {
        return m_catching;
    }

private:
    int m_watchedMsec = -1;
    int m_idleMsec = 0;
    bool m_catching = false;
};
