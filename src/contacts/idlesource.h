// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>

//! Tells when the user has left keyboard and mouse alone for a while, and when they come back.
//! The desktop's idle time is behind it (X11 or Wayland); tests drive a fake.
class IdleSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    //! Reports idle() once the user has been inactive for msec; replaces any earlier watch.
    virtual void watchIdle(int msec) = 0;
    //! Reports active() at the user's next input; replaces any earlier watch.
    virtual void watchActivity() = 0;
    //! Forgets every watch.
    virtual void stop() = 0;

Q_SIGNALS:
    void idle();
    void active();
};
