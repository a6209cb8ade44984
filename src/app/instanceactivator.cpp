// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "instanceactivator.h"

#include "app_debug.h"
#include "kzemvikdcop.h"

#include <KStartupInfo>
#include <KWindowSystem>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QWidget>
#include <QWindow>

namespace
{
// The standard application interface; the same name is declared on the class with Q_CLASSINFO, so
// both sides use one interface.
const QString s_interface = QStringLiteral("org.freedesktop.Application");
}

InstanceActivator::InstanceActivator(QWidget *window)
    : QObject(window)
    , m_pWindow(window)
{
}

QString InstanceActivator::objectPath()
{
    // A fixed path shared by the running client, which registers it, and the second start, which
    // calls it.
    return QStringLiteral("/org/kde/kzemvik");
}

bool InstanceActivator::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // ExportScriptableSlots publishes only Q_SCRIPTABLE slots, which here means Activate.
    if (!bus.isConnected() || !bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots)) {
        qCDebug(KZEMVIK_APP) << "a second start cannot reach this one: no session bus";
        return false;
    }
    return true;
}

// The launcher's startup id and activation token are forwarded so the running instance can take
// focus properly.
bool InstanceActivator::activateRunningInstance(int timeoutMsec)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QVariantMap platformData;
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty()) {
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    }
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty()) {
        platformData.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(KZemvikDCOP::serviceName(), objectPath(), s_interface, QStringLiteral("Activate"));
    call << platformData;
    // Blocks for at most timeoutMsec. Only a real reply counts as success; an error reply or a
    // timeout gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMsec);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void InstanceActivator::Activate(const QVariantMap &platformData)
{
    // The QPointer is null once the window is deleted, and the call then does nothing.
    if (!m_pWindow) {
        return;
    }
    QWidget *window = m_pWindow;
    window->show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (QWindow *handle = window->windowHandle()) {
        // The token or startup id is handed over before activateWindow() so the window system can
        // accept the focus change.
        if (KWindowSystem::isPlatformWayland()) {
            const QString token = platformData.value(QStringLiteral("activation-token")).toString();
            if (!token.isEmpty()) {
                KWindowSystem::setCurrentXdgActivationToken(token);
            }
        } else if (KWindowSystem::isPlatformX11()) {
            const QString startupId = platformData.value(QStringLiteral("desktop-startup-id")).toString();
            if (!startupId.isEmpty()) {
                KStartupInfo::setNewStartupId(handle, startupId.toUtf8());
            }
        }
        KWindowSystem::activateWindow(handle);
    }
    window->raise();
    window->activateWindow();
    Q_EMIT activated();
}
