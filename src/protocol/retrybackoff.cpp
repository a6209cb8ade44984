// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "retrybackoff.h"

#include <QRandomGenerator>
#include <QtGlobal>

// The base is at least 1 ms and the maximum is never below the base, so next() always has a
// positive interval to double and a ceiling it can reach.
RetryBackoff::RetryBackoff(int baseMsec, int maxMsec)
    : m_baseMsec(qMax(1, baseMsec))
    , m_maxMsec(qMax(m_baseMsec, maxMsec))
{
}

void RetryBackoff::setBase(int msec)
{
    m_baseMsec = qMax(1, msec);
    m_maxMsec = qMax(m_baseMsec, m_maxMsec);
}

int RetryBackoff::base() const
{
    return m_baseMsec;
}

int RetryBackoff::maximum() const
{
    return m_maxMsec;
}

int RetryBackoff::next()
{
    const int attempt = m_attempts++;
    if (attempt == 0) {
        return m_baseMsec;
    }
    qint64 wait = m_baseMsec;
    // Doubles once for each earlier attempt and stops as soon as the maximum is reached, so a
    // large attempt count cannot overflow. For example, base 3000 and attempt 3 give 6000, 12000
    // and then 24000.
    for (int i = 0; i < attempt && wait < m_maxMsec; ++i) {
        wait *= 2;
    }
    wait = qMin<qint64>(wait, m_maxMsec);
    // Shortened, never lengthened: a minute stays the longest wait.
    const int spread = int(wait * JitterPercent / 100);
    // bounded(spread + 1) yields 0 to spread. For example, a wait of 60000 has a spread of 12000
    // and returns 48000 to 60000.
    return int(wait - QRandomGenerator::global()->bounded(spread + 1));
}

int RetryBackoff::attempts() const
{
    return m_attempts;
}

void RetryBackoff::reset()
{
    m_attempts = 0;
}
