// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "signinguard.h"

namespace
{
//! Above this many records the stale ones are swept out on the next failure.
constexpr int SweepThreshold = 4096;
}

SignInGuard::SignInGuard()
{
    m_clock.start();
}

void SignInGuard::setLimits(const ServiceLimits &limits)
{
    m_limits = limits;
}

bool SignInGuard::isStale(const Record &record, qint64 now) const
{
    // A record whose last failure lies more than accountMemoryMs back is stale: it imposes no wait
    // and is started afresh on the next failure.
    return now - record.lastFailure > m_limits.accountMemoryMs;
}

int SignInGuard::waitFor(int cmn) const
{
    const auto it = m_records.constFind(cmn);
    if (it == m_records.constEnd()) {
        return 0;
    }
    const qint64 now = m_clock.elapsed();
    if (isStale(*it, now)) {
        return 0;
    }
    // notBefore may already have passed, or still be 0 while the failures are within the free
    // ones, so the wait is clamped at 0.
    return int(qMax<qint64>(0, it->notBefore - now));
}

void SignInGuard::failed(int cmn)
{
    const qint64 now = m_clock.elapsed();
    if (m_records.size() > SweepThreshold) {
        forgetStale(now);
    }
    Record &record = m_records[cmn];
    if (isStale(record, now)) {
        record = Record();
    }
    ++record.failures;
    record.lastFailure = now;
    const int over = record.failures - m_limits.accountFreeFailures;
    if (over >= 0) {
        // With accountFreeFailures 3 and accountDelayMs 1000, failure 3 gives over 0 and a 1000 ms
        // wait, failure 4 gives 2000 and failure 5 gives 4000, until accountMaxDelayMs caps it;
        // the shift stops at 20 so the doubling cannot run past 64 bits.
        const qint64 delay = qMin<qint64>(qint64(m_limits.accountDelayMs) << qMin(over, 20), m_limits.accountMaxDelayMs);
        record.notBefore = now + delay;
    }
}

void SignInGuard::succeeded(int cmn)
{
    m_records.remove(cmn);
}

int SignInGuard::watchedAccounts() const
{
    return m_records.size();
}

void SignInGuard::forgetStale(qint64 now)
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        it = isStale(*it, now) ? m_records.erase(it) : std::next(it);
    }
}
