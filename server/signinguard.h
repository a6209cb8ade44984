// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "servicelimits.h"

#include <QElapsedTimer>
#include <QHash>

//! Slows the guessing of one account's password: after a few failures every attempt at that
//! account, from whatever connection, waits a delay that doubles with each further failure.
//! Failures are forgotten after a quiet while, and at once when the right password comes.
class SignInGuard
{
public:
    SignInGuard();

    void setLimits(const ServiceLimits &limits);
    //! Milliseconds an attempt at account cmn has to wait from now; 0 when it may be checked.
    int waitFor(int cmn) const;
    void failed(int cmn);
    void succeeded(int cmn);
    //! Accounts with failures on record (tests, diagnostics).
    int watchedAccounts() const;

private:
    struct Record {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 notBefore = 0;
    };
    bool isStale(const Record &record, qint64 now) const;
    void forgetStale(qint64 now);

    ServiceLimits m_limits;
    QElapsedTimer m_clock;
    QHash<int, Record> m_records;
};
