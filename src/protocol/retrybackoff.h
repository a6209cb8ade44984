// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

//! The waits between automatic sign-in attempts after the session dropped: the first after the
//! base interval, then twice as long each time up to a minute, each later one shortened by up
//! to a fifth at random, so that clients dropped together by a restart do not all return at once.
class RetryBackoff
{
public:
    static constexpr int DefaultBaseMsec = 3000;
    static constexpr int DefaultMaxMsec = 60000;
    static constexpr int JitterPercent = 20;

    explicit RetryBackoff(int baseMsec = DefaultBaseMsec, int maxMsec = DefaultMaxMsec);

    void setBase(int msec);
    int base() const;
    int maximum() const;

    //! The wait before the next attempt; each call counts one attempt.
    int next();
    //! Attempts made since the last reset().
    int attempts() const;
    //! Signed in again (or stopped): the next drop starts from the base interval.
    void reset();

private:
    int m_baseMsec;
    int m_maxMsec;
    int m_attempts = 0;
};
