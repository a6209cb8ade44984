// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "linechannel.h"
#include "lineframer.h"
#include "servicestore.h"
#include "sessionendpoint.h"

#include <QObject>

class QTcpSocket;
class QTimer;
class SessionServer;

//! One client connection to the session server: signs the member in and carries out their commands.
//! The signed-in ID is the only identity a connection ever acts for. Until it signs in, it may say
//! little: short lines, tiny payloads, a few commands, a few wrong passwords (ServiceLimits).
class SessionClient : public QObject, public SessionEndpoint
{
    Q_OBJECT
public:
    //! How often a fresh ticket is handed out.
    static constexpr int TicketIntervalMs = 10 * 60 * 1000;
    static constexpr int MaxGroupNameLength = 60;
    static constexpr int MaxNickLength = 100;
    static constexpr int MaxRequestMessageLength = 400;

    //! Takes over socket; the client is a child of server and deletes itself when the connection ends.
    //! Without a socket its channel (a child) is fed by hand, and answers go nowhere (fuzzing).
    SessionClient(QTcpSocket *socket, SessionServer *server);
    ~SessionClient() override;

    void deliver(const QByteArray &bytes) override;
    void kill() override;
    bool hasUnsentOutput() const override;
    //! The server is going away: forget it without calling back.
    void detach();

private:
    void onClosed(LineChannel::CloseReason reason);
    void handle(const LineFramer::Frame &frame);
    void process(const LineFramer::Frame &frame);
    void close();

    void reply(const QString &line);
    //! No line from a signed-in client for a while: ask it ("PING", "PACK"), or drop it when it
    //! did not answer the last question.
    void keepAlive();
    void error(int number, const QString &tid);

    void signIn(const QStringList &f, const QString &tid);
    //! A wrong ID or password: answered, and the connection closed after too many.
    void signInFailed(int number, const QString &tid);
    //! The wait for an account under attack is over: the held attempt, then what came meanwhile.
    void resumeSignIn();
    void sendConfiguration(const QString &tid);
    void sendGroupList(const QString &tid);
    void sendBuddyList(const QString &tid);
    void changeStatus(const QStringList &f, const QString &tid);
    void changeNick(const QString &line, const QString &tid);
    void addGroup(const QStringList &f, const QString &line, const QString &tid);
    void removeGroup(const QStringList &f, const QString &tid);
    void renameGroup(const QStringList &f, const QString &line, const QString &tid);
    void editMemberships(const QString &command, const QStringList &f, const QByteArray &payload, const QString &tid);
    void addToList(const QStringList &f, const QString &tid);
    void removeFromList(const QStringList &f, const QString &tid);
    void buddyRequest(const QStringList &f, const QString &tid);
    void changeProfile(const QByteArray &payload, const QString &tid);
    void requestSwitchboard(const QString &tid);
    void requestRelay(const QStringList &f, const QString &tid);
    void routeClientMessage(const QStringList &f, const QByteArray &payload, const QString &tid);
    void sendMemo(const QByteArray &payload, const QString &tid);

    //! Writes an edited pair of list rows (mine for the buddy, the buddy's for me) in one transaction
    //! and tells both sides what they see of each other afterwards.
    bool writeEntries(const StoredEntry &mine, const StoredEntry &theirs, bool addToDefaultGroup);
    //! A member may refuse messages from people who are not on their list.
    bool refusesFrom(int recipient, const QString &privacyKey) const;
    QString linkedId() const;

    LineChannel *m_pChannel;
    SessionServer *m_pServer;
    ServiceStore *m_pStore;
    QTimer *m_pTicketTimer;
    QTimer *m_pKeepAliveTimer;
    int m_keepAliveSeq = 0;
    bool m_keepAliveAsked = false;
    QTimer *m_pSignInTimer = nullptr; //!< runs while an attempt waits for its account's delay
    LineFramer::Frame m_heldSignIn;
    QList<LineFramer::Frame> m_waiting; //!< what came after the held attempt
    StoredAccount m_account; //!< valid once signed in
    int m_linesBeforeSignIn = 0;
    int m_signInFailures = 0;
    bool m_closing = false;
};
