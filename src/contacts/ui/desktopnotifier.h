// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MuteList;

//! The second channel of announcements: desktop notifications of the events in
//! kzemvik.notifyrc, which the user routes in the desktop's notification settings (they show
//! nothing until turned on there; the client's own popups stay the default).
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    //! Muted buddies and conversations send nothing; not owned.
    void setMuteList(const MuteList *mutes);

    //! The notifyrc event of an announcement, named after the sound event it goes with.
    static QString eventId(Settings::SoundEvent event);

    //! Sends the event with a plain title and text (escaped here); false when muted.
    bool notify(Settings::SoundEvent event, const QString &title, const QString &text, const QString &sender = QString(), const QStringList &conversation = {});

Q_SIGNALS:
    //! A notification went to the desktop (tests, diagnostics).
    void sent(const QString &eventId, const QString &title, const QString &text);

private:
    QPointer<const MuteList> m_pMutes;
};
