// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "lineframer.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class LineChannel;
class QTcpServer;
class QTcpSocket;
class QTimer;
class RelayPipe;

//! Where a member meets a peer at the relay, and the key that lets the two of them in.
struct RelayTicket {
    QString host;
    quint16 port = 0;
    QString key;

    bool isValid() const
    {
        return !host.isEmpty() && port != 0 && !key.isEmpty();
    }
};

//! The relay role: two members who cannot reach each other meet here to transfer a file. The
//! member who asks ("REFR") gets a one-time key bound to both of them and waits with
//! "FRIN 0 peer key"; the peer arrives with "ATHC n peer member cookie key 6004 0". The waiting side
//! receives that line, and from then on every byte either side sends reaches the other. A key is
//! used once, lapses unused, and lets in no one but the two members it names.
class RelayServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultKeyLifetimeMs = 60000;
    //! A connection must introduce itself within this time.
    static constexpr int GreetingTimeoutMs = 15000;
    static constexpr int MaxKeys = 1024;
    //! Unused keys one member may hold: one member cannot use up the relay for everybody.
    static constexpr int MaxKeysPerMember = 16;
    static constexpr int MaxPipes = 64;
    static constexpr int MaxGreeters = 64;

    //! The relay serves the session server it is a child of.
    explicit RelayServer(QObject *sessionServer);
    ~RelayServer() override;
    //! The relay beside a session server, or nullptr.
    static RelayServer *of(const QObject *sessionServer);

    bool listen(const QHostAddress &address, quint16 port);
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const;

    //! A key for requesterId to meet peerId here; an invalid ticket when none can be given.
    RelayTicket issue(const QString &requesterId, const QString &peerId);
    void setKeyLifetime(int ms);
    //! Keys issued and not used yet.
    int keyCount() const;
    //! Pairs carrying bytes now.
    int pipeCount() const;

private:
    struct Key {
        QString requester;
        QString peer;
        QDeadlineTimer until;
        LineChannel *waiting = nullptr; //!< the requester's connection, once it has said "FRIN"
    };

    void acceptConnections();
    void onGreeting(LineChannel *channel, const LineFramer::Frame &frame);
    void waitForPeer(LineChannel *channel, const QStringList &fields);
    void joinPeer(LineChannel *channel, const LineFramer::Frame &frame);
    void refuse(LineChannel *channel, const char *why);
    void dropGreeter(LineChannel *channel);
    void expireKeys();

    QTcpServer *m_pServer;
    QTimer *m_pExpiry;
    QHash<QString, Key> m_keys;
    QList<LineChannel *> m_greeters;
    QList<RelayPipe *> m_pipes;
    int m_keyLifetimeMs = DefaultKeyLifetimeMs;
};
