// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "idlesource.h"

//! The desktop's idle time through KIdleTime, which knows X11 and Wayland.
class DesktopIdleSource : public IdleSource
{
    Q_OBJECT
public:
    explicit DesktopIdleSource(QObject *parent = nullptr);
    ~DesktopIdleSource() override;

    void watchIdle(int msec) override;
    void watchActivity() override;
    void stop() override;

private:
    void dropTimeout();

    int m_timeoutId = -1;
    bool m_catching = false;
};
