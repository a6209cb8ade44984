// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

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
//! A buddy's profile page on the portal.
QUrl buddyProfile(const Buddy &buddy, const QString &ticket);
//! A buddy's personal page on the sister service (its main page when it has one).
QUrl buddyMiniKivra(const Buddy &buddy, const QString &ticket);
//! "\"name\" <id>": one memo recipient.
QString memoRecipient(const Buddy &buddy);
void open(const QUrl &url);
//! The download folder ("Down_Path", the home directory when unset) in the desktop's file manager.
void openDownloadFolder();
void openPortalCode(const QString &code);
}
