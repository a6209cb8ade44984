// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

//! The viewer's session-bus face: owns "org.kde.messageviewer" with the object "/MessageBox"
//! (interface "org.kde.messageviewer.MessageBox"), turns the client's calls into signals and
//! sends the viewer's commands to the client's "/kzemvikdcop" object, one way.
class ViewerBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.messageviewer.MessageBox")
public:
    enum class Registration {
        Registered,
        AlreadyRunning, //!< another viewer owns the name
        NoBus,
    };

    explicit ViewerBus(QObject *parent = nullptr, const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~ViewerBus() override;

    Registration registerOnBus();
    //! Asks the viewer that owns the name to show itself (and to ask the client again).
    static bool activateRunning(const QDBusConnection &bus = QDBusConnection::sessionBus());

    //! The client owns its name on the bus.
    bool clientAvailable() const;
    //! One-way call of the client's dcopCommand; false when the client is not there.
    bool sendToClient(const QString &command);
    //! What a freshly started viewer asks: the data directory, then the pending command.
    void askClient();

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

public Q_SLOTS:
    void dcopCommand(const QString &s);
    void setDBPath(const QString &path);
    void activate();

Q_SIGNALS:
    void quitRequested();
    void searchChatRequested(const QString &serviceId);
    void dataDirectoryReceived(const QString &path);
    void activateRequested();
    void clientAvailableChanged(bool available);

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_pWatcher = nullptr;
    bool m_bRegistered = false;
    bool m_bClient = false;
};
