// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

//! Every bound the service puts on its peers, in one place: connections per listener, what may be
//! said before signing in, how long silence is tolerated, output that may wait for a reader, and
//! how fast sign-in attempts and switchboard keys may come. Deployments and tests change them
//! with "--limit NAME=VALUE".
struct ServiceLimits {
    // Connections each listener serves at once (lingering closed sockets included).
    int sessionConnections = 512;
    int switchboardConnections = 1024;
    int dispatchConnections = 64;

    //! Bytes that may wait for a peer that does not read before its connection is aborted.
    int outputBytes = 8 * 1024 * 1024;

    // Before sign-in only the sign-in is read: short lines, tiny payloads, a few lines at most.
    int signInLineBytes = 1024;
    int signInPayloadBytes = 256;
    int signInLines = 16;
    //! Wrong IDs or passwords on one connection before it is closed.
    int signInFailures = 3;
    //! Silence (no complete command) tolerated before sign-in.
    int signInIdleMs = 30000;

    // Attempts at one account after this many failures wait, doubling from the first delay.
    int accountFreeFailures = 3;
    int accountDelayMs = 1000;
    int accountMaxDelayMs = 16000;
    //! Failures older than this are forgotten.
    int accountMemoryMs = 15 * 60 * 1000;

    //! Silence tolerated from a signed-in client (clients ping every 10 s).
    int sessionIdleMs = 180000;

    //! Silence tolerated on a switchboard connection before "ENTR", and in a conversation.
    int switchboardEntryIdleMs = 30000;
    int switchboardIdleMs = 30 * 60 * 1000;
    //! Switchboard keys a member holds that nobody has entered with yet.
    int liveKeysPerMember = 32;
    int unusedKeyLifetimeMs = 10 * 60 * 1000;
    int participantsPerChat = 32;
    int invitationsPerChat = 64;

    //! A dispatch connection is aborted after this long without a command, and after its lifetime.
    int dispatchIdleMs = 10000;
    int dispatchLifetimeMs = 30000;

    //! Applies "NAME=VALUE"; false with a reason for an unknown name or a value that is not a
    //! positive number.
    bool set(const QString &assignment, QString *error = nullptr);
    //! The names "--limit" knows, for its help text.
    static QStringList names();
    //! Lowers the connection caps so that together they stay below the process's descriptor
    //! limit (raised to its hard limit first): a listener that runs out of descriptors spins.
    void fitToDescriptorLimit();
};
