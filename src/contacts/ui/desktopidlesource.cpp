// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopidlesource.h"

#include "contacts_debug.h"

#include <KIdleTime>

DesktopIdleSource::DesktopIdleSource(QObject *parent)
    : IdleSource(parent)
{
    // KIdleTime is one shared instance; only the timeout this object registered and a resume it
    // asked for are passed on.
    KIdleTime *idleTime = KIdleTime::instance();
    connect(idleTime, qOverload<int, int>(&KIdleTime::timeoutReached), this, [this](int id, int msec) {
        // Others may register timeouts on the same instance, so only the id from watchIdle() emits
        // idle().
        if (id == m_timeoutId) {
            qCDebug(KZEMVIK_CONTACTS) << "idle for" << msec << "ms";
            Q_EMIT idle();
        }
    });
    connect(idleTime, &KIdleTime::resumingFromIdle, this, [this] {
        // The flag ignores resume events caught for others and makes active() fire once per
        // watchActivity().
        if (m_catching) {
            m_catching = false;
            Q_EMIT active();
        }
    });
}

DesktopIdleSource::~DesktopIdleSource()
{
    stop();
}

void DesktopIdleSource::dropTimeout()
{
    if (m_timeoutId >= 0) {
        // -1 marks that no timeout is registered.
        KIdleTime::instance()->removeIdleTimeout(m_timeoutId);
        m_timeoutId = -1;
    }
}

void DesktopIdleSource::watchIdle(int msec)
{
    // Each watch first stops the previous one, so idle and activity are never watched at the same
    // time.
    stop();
    m_timeoutId = KIdleTime::instance()->addIdleTimeout(msec);
}

void DesktopIdleSource::watchActivity()
{
    stop();
    m_catching = true;
    KIdleTime::instance()->catchNextResumeEvent();
}

void DesktopIdleSource::stop()
{
    dropTimeout();
    if (m_catching) {
        m_catching = false;
        KIdleTime::instance()->stopCatchingResumeEvent();
    }
}
