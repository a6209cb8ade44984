// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>

class IdleSource;

//! Automatic away: after the away time without input an online user is shown away, and shown
//! online again on return. Only an away that this object set is ever undone: a user who chose
//! busy or appear offline keeps it, and input after a sleep or a clock jump changes nobody.
class AutoAway : public QObject
{
    Q_OBJECT
public:
    //! source is not owned; it must outlive this object.
    explicit AutoAway(IdleSource *source, QObject *parent = nullptr);

    //! "Use_Away_Time" and "Away_Time" (minutes). Turning it off while away shows the user back.
    void setSettings(bool enabled, int minutes);
    bool isEnabled() const;
    int awayMinutes() const;

    //! The status the user chose (0 online ... 5 appear offline; signed out counts as 5). Only
    //! an online user is watched; a choice made while auto-away is in force ends it without undo.
    void setChosenStatus(int number);
    int chosenStatus() const;

    //! True between wentAway() and cameBack().
    bool isAway() const;

    //! The idle time that sets the user away: the minutes in milliseconds, at least 5 s.
    static int idleMsec(int minutes);

Q_SIGNALS:
    //! Idle for the away time: show and send away; the chosen status stays what it was.
    void wentAway();
    //! Back after wentAway(), or auto-away turned off meanwhile: show and send online.
    void cameBack();

private:
    void slotIdle();
    void slotActive();
    void arm();

    IdleSource *m_pSource;
    bool m_enabled = false;
    int m_minutes = 10;
    int m_chosen = 5;
    bool m_away = false;
};
