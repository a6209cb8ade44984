// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QWidget;

//! A second start of the program brings the running one to the front: the running client
//! answers org.freedesktop.Application.Activate on its bus name, the second start calls it.
class InstanceActivator : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    //! window is what comes to the front; the activator lives as its child.
    explicit InstanceActivator(QWidget *window);

    //! Offers Activate at objectPath() on the session bus; false without a bus.
    bool registerOnBus();
    static QString objectPath();

    //! The second start: asks the running client to show its window. False when nobody
    //! answered in time (no bus, an old client); the second start ends either way.
    static bool activateRunningInstance(int timeoutMsec = 3000);

public Q_SLOTS:
    //! Shows, restores and raises the window; platform data may carry the launcher's
    //! "desktop-startup-id" (X11) or "activation-token" (Wayland).
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

Q_SIGNALS:
    void activated();

private:
    QPointer<QWidget> m_pWindow;
};
