// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewerbus.h"
#include "messagebox_debug.h"
#include "viewercommand.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace
{
// The client's well-known name, object path and interface. sendToClient calls its dcopCommand
// there, and the watcher follows the owner of this name.
const QString s_clientService = QStringLiteral("org.kde.kzemvik");
const QString s_clientPath = QStringLiteral("/kzemvikdcop");
const QString s_clientInterface = QStringLiteral("org.kde.kzemvik.KZemvikDCOP");
}

ViewerBus::ViewerBus(QObject *parent, const QDBusConnection &bus)
    : QObject(parent)
    , m_bus(bus)
{
    // Without a connected bus no watcher is made and m_bClient stays false, so clientAvailable
    // reports no client for the object's whole life.
    if (m_bus.isConnected()) {
        m_pWatcher = new QDBusServiceWatcher(s_clientService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // An empty new owner means the client left the bus. The signal fires only when
        // availability actually flips, so a handover from one owner to another emits nothing.
        connect(m_pWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString &, const QString &, const QString &owner) {
            const bool available = !owner.isEmpty();
            if (available != m_bClient) {
                m_bClient = available;
                Q_EMIT clientAvailableChanged(available);
            }
        });
        // The watcher is set up before this check, so an owner change that happens around it is
        // still delivered later. The starting value is asked of the bus synchronously.
        m_bClient = m_bus.interface() && m_bus.interface()->isServiceRegistered(s_clientService).value();
    }
}

ViewerBus::~ViewerBus()
{
    // Only a viewer that won the name in registerOnBus gives it back. An instance that got
    // AlreadyRunning leaves the first viewer's name and object alone.
    if (m_bRegistered) {
        m_bus.unregisterService(serviceName());
        m_bus.unregisterObject(objectPath());
    }
}

QString ViewerBus::serviceName()
{
    return QStringLiteral("org.kde.messageviewer");
}

QString ViewerBus::objectPath()
{
    return QStringLiteral("/MessageBox");
}

QString ViewerBus::interfaceName()
{
    return QStringLiteral("org.kde.messageviewer.MessageBox");
}

ViewerBus::Registration ViewerBus::registerOnBus()
{
    if (m_bRegistered) {
        return Registration::Registered;
    }
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return Registration::NoBus;
    }
    // Checked before exporting anything, so a second viewer returns AlreadyRunning without
    // touching the bus, and the caller can use activateRunning instead.
    if (m_bus.interface()->isServiceRegistered(serviceName()).value()) {
        return Registration::AlreadyRunning;
    }
    if (!m_bus.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)) {
        qCWarning(KZEMVIK_MESSAGEBOX) << "could not register" << objectPath();
        return Registration::NoBus;
    }
    // The name is asked for last, so whoever sees it can call the object at once.
    if (!m_bus.registerService(serviceName())) {
        // The export is undone so that a failed name request leaves nothing behind. If the name is
        // owned now, another viewer took it after the check above.
        m_bus.unregisterObject(objectPath());
        return m_bus.interface()->isServiceRegistered(serviceName()).value() ? Registration::AlreadyRunning : Registration::NoBus;
    }
    m_bRegistered = true;
    return Registration::Registered;
}

bool ViewerBus::activateRunning(const QDBusConnection &bus)
{
    // Calls activate on the running viewer. Autostart is off, so the bus does not launch a new
    // viewer when none is running.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("activate"));
    call.setAutoStartService(false);
    // BlockWithGui keeps events flowing while waiting at most 5000 ms. Only a real reply counts,
    // so an error or a timeout gives false.
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::BlockWithGui, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool ViewerBus::clientAvailable() const
{
    return m_bClient;
}

bool ViewerBus::sendToClient(const QString &command)
{
    if (command.isEmpty() || !m_bus.isConnected()) {
        return false;
    }
    // Sent without waiting for a reply, so true only means the message was queued, not that the
    // client handled it.
    QDBusMessage call = QDBusMessage::createMethodCall(s_clientService, s_clientPath, s_clientInterface, QStringLiteral("dcopCommand"));
    call << command;
    call.setAutoStartService(false);
    const bool sent = m_bus.send(call);
    qCDebug(KZEMVIK_MESSAGEBOX) << "to the client:" << command << (sent ? "sent" : "not sent");
    return sent;
}

void ViewerBus::askClient()
{
    // The data directory is asked for first, then the pending command. The answers come back later
    // through setDBPath and dcopCommand.
    sendToClient(ViewerCommand::dataPath());
    sendToClient(ViewerCommand::getCommand());
}

void ViewerBus::dcopCommand(const QString &s)
{
    const ViewerCommand::Incoming command = ViewerCommand::parse(s);
    switch (command.kind) {
    case ViewerCommand::Incoming::Kind::Quit:
        Q_EMIT quitRequested();
        break;
    case ViewerCommand::Incoming::Kind::SearchChat:
        Q_EMIT searchChatRequested(command.argument);
        break;
    // This also covers "SEARCH:CHAT:" with an empty id, because parse leaves such a command as
    // Unknown.
    case ViewerCommand::Incoming::Kind::Unknown:
        qCDebug(KZEMVIK_MESSAGEBOX) << "ignored command" << s;
        break;
    }
}

void ViewerBus::setDBPath(const QString &path)
{
    // An empty path is dropped, so dataDirectoryReceived always carries a non-empty path.
    if (!path.isEmpty()) {
        Q_EMIT dataDirectoryReceived(path);
    }
}

void ViewerBus::activate()
{
    Q_EMIT activateRequested();
}
