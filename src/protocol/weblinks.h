// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class Buddy;

//! The web pages the shell opens in the desktop's browser.
namespace WebLinks
{
//! The portal's redirect page "/index.php?code=<code>".
QUrl portalCode(const QString &code);
//! A page on the messenger's own web site.
QUrl webPage(const QString &path);
//! A page on the sister service's site.
QUrl mavreloPage(const QString &path);
QUrl portalHome();
//! The portal's redirect page with a code and further query values, each percent-encoded, so a
//! value from another member can never add a key of its own.
QUrl portalCode(const QString &code, const QList<QPair<QString, QString>> &values);
//! A member's profile page on the portal, by member number.
QUrl memberProfile(const QString &handle, const QString &ticket);
//! A buddy's profile page on the portal.
QUrl buddyProfile(const Buddy &buddy, const QString &ticket);
//! A buddy's personal page on the sister service (its main page when it has one).
QUrl buddyMiniKivra(const Buddy &buddy, const QString &ticket);
//! "\"name\" <id>": one memo recipient.
QString memoRecipient(const Buddy &buddy);
//! "\"name\" <id>"; the name loses every character that could end its quotes or pass for an
//! ID, so the ID is only ever what stands inside "<…>".
QString memoRecipient(const QString &name, const QString &id);
//! The sister service's main page.
QUrl mavreloMain();
//! The user's own personal page on the sister service: the main page when the link lookup found
//! one, else the page of the linked member.
QUrl ownMiniKivra(bool mainPageState, const QString &mainPageParam, const QString &mvCmn, const QString &ticket);
//! The portal's text message page: ticket, user ID and the two mobile number fields as one
//! percent-encoded value.
QUrl freeSms(const QString &ticket, const QString &userId, const QString &mobile1, const QString &mobile2);
void open(const QUrl &url);
//! The download folder ("Down_Path", the home directory when unset) in the desktop's file manager.
void openDownloadFolder();
void openPortalCode(const QString &code);
}
