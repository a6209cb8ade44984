// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "servicelimits.h"
#include "server_debug.h"

#include <sys/resource.h>

#include <algorithm>

namespace
{
// Pairs a "--limit" name with a pointer to the ServiceLimits field it sets, so set() and names()
// read the same table and a new limit needs only one new row here.
struct Entry {
    const char *name;
    int ServiceLimits::*member;
};

// The order of the rows is the order names() returns, and so the order the help text and the
// "unknown limit" error list them in.
const Entry s_entries[] = {
    {"session-connections", &ServiceLimits::sessionConnections},
    {"switchboard-connections", &ServiceLimits::switchboardConnections},
    {"dispatch-connections", &ServiceLimits::dispatchConnections},
    {"output-bytes", &ServiceLimits::outputBytes},
    {"signin-line-bytes", &ServiceLimits::signInLineBytes},
    {"signin-payload-bytes", &ServiceLimits::signInPayloadBytes},
    {"signin-lines", &ServiceLimits::signInLines},
    {"signin-failures", &ServiceLimits::signInFailures},
    {"signin-idle-ms", &ServiceLimits::signInIdleMs},
    {"account-free-failures", &ServiceLimits::accountFreeFailures},
    {"account-delay-ms", &ServiceLimits::accountDelayMs},
    {"account-max-delay-ms", &ServiceLimits::accountMaxDelayMs},
    {"account-memory-ms", &ServiceLimits::accountMemoryMs},
    {"session-idle-ms", &ServiceLimits::sessionIdleMs},
    {"switchboard-entry-idle-ms", &ServiceLimits::switchboardEntryIdleMs},
    {"switchboard-idle-ms", &ServiceLimits::switchboardIdleMs},
    {"live-keys-per-member", &ServiceLimits::liveKeysPerMember},
    {"unused-key-lifetime-ms", &ServiceLimits::unusedKeyLifetimeMs},
    {"participants-per-chat", &ServiceLimits::participantsPerChat},
    {"invitations-per-chat", &ServiceLimits::invitationsPerChat},
    {"dispatch-idle-ms", &ServiceLimits::dispatchIdleMs},
    {"dispatch-lifetime-ms", &ServiceLimits::dispatchLifetimeMs},
};

//! Descriptors the service needs besides these connections: the store, listeners, pipes, timers,
//! and the web role's own connections (WebServer::MaxConnections).
constexpr rlim_t ReservedDescriptors = 128;
// Floor for each connection cap after scaling, so even a tiny descriptor limit leaves every
// listener a few connections instead of zero.
constexpr int MinConnections = 8;
}

// With no '=', eq is -1, left(-1) returns the whole text as the name and ok stays false. A known
// name then gets the positive-number error, and an unknown one the list of names. Example: "
// signin-lines = 20 " gives the name "signin-lines" and the value 20.
bool ServiceLimits::set(const QString &assignment, QString *error)
{
    const int eq = assignment.indexOf(QLatin1Char('='));
    const QString name = assignment.left(eq).trimmed();
    bool ok = false;
    const int value = eq < 0 ? 0 : assignment.mid(eq + 1).trimmed().toInt(&ok);
    for (const Entry &entry : s_entries) {
        if (name == QLatin1String(entry.name)) {
            if (!ok || value <= 0) {
                if (error) {
                    *error = QStringLiteral("the limit %1 takes a positive number").arg(name);
                }
                return false;
            }
            // Writes through the member pointer, so the table row alone decides which field
            // changes.
            this->*entry.member = value;
            return true;
        }
    }
    // No row matched. The reason lists every known name, joined by ", ".
    if (error) {
        *error = QStringLiteral("unknown limit \"%1\" (%2)").arg(name, names().join(QStringLiteral(", ")));
    }
    return false;
}

QStringList ServiceLimits::names()
{
    QStringList list;
    for (const Entry &entry : s_entries) {
        list.append(QLatin1String(entry.name));
    }
    return list;
}

// Only the three connection caps change here. The other limits are not bounded by descriptors.
void ServiceLimits::fitToDescriptorLimit()
{
    struct rlimit limit = {};
    // When the limit cannot be read, the caps stay as they are.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    // The soft limit is raised to the hard one. If setrlimit refuses, the old soft limit is kept
    // and used below.
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // The sum is taken in rlim_t so that large caps cannot overflow int.
    const rlim_t wanted = rlim_t(sessionConnections) + rlim_t(switchboardConnections) + rlim_t(dispatchConnections);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted + ReservedDescriptors) {
        return;
    }
    // Each cap gets the same share of what remains after the reserve. Example: with the defaults
    // (512, 1024 and 64, so 1600 wanted) and 1024 descriptors, share = (1024 - 128) / 1600 = 0.56,
    // giving 286, 573 and 35, which total 894. At 128 descriptors or fewer, share is 0 and every
    // cap falls to MinConnections.
    const double share = limit.rlim_cur > ReservedDescriptors ? double(limit.rlim_cur - ReservedDescriptors) / double(wanted) : 0.0;
    for (int ServiceLimits::*cap : {&ServiceLimits::sessionConnections, &ServiceLimits::switchboardConnections, &ServiceLimits::dispatchConnections}) {
        // int() truncates, so the scaled caps together never exceed the descriptors left after the
        // reserve, except where MinConnections lifts a cap.
        this->*cap = std::max(MinConnections, int(this->*cap * share));
    }
    qCWarning(KZEMVIK_SERVER) << "only" << limit.rlim_cur << "descriptors: connections capped at" << sessionConnections << "session," << switchboardConnections
                              << "switchboard," << dispatchConnections << "dispatch";
}
