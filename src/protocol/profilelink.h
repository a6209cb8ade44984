// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sessionevents.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class ClientSession;

//! The user's profile, privacy and link to the other account type on the session: "CPRF" for
//! privacy and link changes and its answers, the service's notices about the personal pages,
//! the privacy the service keeps, and the web pages of profile and personal page.
class ProfileLink : public QObject
{
    Q_OBJECT
public:
    explicit ProfileLink(ClientSession *session, QObject *parent = nullptr);

    //! 'N' (portal account, may link Mavrelo) or 'C' (Mavrelo account, may link a portal ID); 0 signed out.
    char accountType() const;
    //! The Mavrelo account linked to a portal account.
    bool isMavreloLinked() const;
    QString mavreloId() const;
    //! The portal ID linked to a Mavrelo account.
    bool isPortalLinked() const;
    QString portalId() const;

    // ---- privacy
    //! "allow_nonbuddy_chat=N" when only people on the list may start a chat.
    int setOnlyPermittedChat(bool on);
    //! "allow_buddy_only=Y" when only buddies may send memos.
    int setOnlyBuddyMemos(bool on);
    //! The profile page's answer, one "key=value" per line: the privacy the service keeps.
    static void applyProfileAnswer(const QStringList &lines);

    // ---- link
    //! Links the other account with its password; an empty ID unlinks. -1 when signed out.
    int link(const QString &id, const QString &password);
    //! A changed personal-page setting ("mavrelo_open_mode=B", ...), sent as it is.
    int updateMavreloInfo(const QString &text);

    // ---- the allow and block lists and the nickname, as the preference dialog changes them
    void lockBuddy(const QString &loginId);
    void unlockBuddy(const QString &loginId);
    //! Off every list of the user's, for good.
    void deleteBuddy(const QString &loginId);
    //! Puts a person who has the user on their list onto the user's list, in group "0".
    void showOnList(const QString &loginId);
    void setNick(const QString &nick);

    // ---- web pages (empty while signed out)
    QUrl ownProfilePage() const;
    QUrl editProfilePage() const;
    QUrl mavreloMainPage() const;
    //! The user's personal page; empty when no Mavrelo account is linked.
    QUrl myMiniKivraPage() const;
    QUrl buddyProfilePage(const QString &loginId) const;

public Q_SLOTS:
    void handleProfileAnswer(const ProfileAnswer &answer);
    void handleSisterNotice(const SisterNotice &notice);
    void handleBuddyNotice(const BuddyNotice &notice);

Q_SIGNALS:
    //! The service's answer to link(): failed or linked.
    void linkAnswered(bool failed);
    //! The link is gone (unlinked here or elsewhere).
    void linkCanceled();
    //! A personal-page notice for the user: the text to show and the page a click opens.
    void notice(const QString &text, const QUrl &page);
    //! The user's own "new article" mark changed.
    void ownKivraNewChanged(bool isNew);

private:
    void signedIn();
    int sendProfile(const QString &payload);
    QUrl portalPage(const QString &code, const QString &param = QString(), bool withParam = true) const;

    ClientSession *m_pSession;
    char m_type = 0;
    QString m_mavreloId;
    QString m_mavreloLink = QStringLiteral("%00");
    QString m_portalId = QStringLiteral("%00");
    //! What the pending link request asked for: an ID to link, or empty to unlink.
    QString m_requestedId;
};
