// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class ClientSession;
class InviteWeb;
class QNetworkAccessManager;
class WebCGI;

//! The service's data pages a sign-in asks for besides the memos: the privacy settings kept with
//! the profile, the greetings of buddy requests waiting for the user, and the repair of buddies
//! the list put in no group. Failures change nothing and only leave a log line.
class ServiceWebCalls : public QObject
{
    Q_OBJECT
public:
    explicit ServiceWebCalls(ClientSession *session, QObject *parent = nullptr);

    //! The greeting of a waiting request from member cmn; empty when there is none.
    QString inviteMessage(const QString &cmn) const;
    //! Every member's greeting the invitation page gave, by CMN.
    QHash<QString, QString> inviteMessages() const;
    //! "allow_buddy_only" and "allow_nonbuddy_chat" lines of the profile answer into the privacy settings.
    static void applyPrivacy(const QStringList &lines);

public Q_SLOTS:
    //! Asks every page for the signed-in member.
    void start();

Q_SIGNALS:
    void privacyUpdated();
    void inviteMessagesReceived();

private:
    ClientSession *m_pSession;
    QNetworkAccessManager *m_pNetwork;
    WebCGI *m_pProfile;
    WebCGI *m_pRepair;
    InviteWeb *m_pInvite;
    QHash<QString, QString> m_inviteMessages;
};
