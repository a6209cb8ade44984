// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary lines from up to four members into one switchboard: the first byte of each line
// chooses the member who says it, and "$K" in a line stands for the chat's key, so that entries
// can succeed. a@z owns the key; b@z and c@z are invited.
#include "linechannel.h"
#include "switchboardserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *server = new SwitchboardServer;
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return 0;
    }
    const SwitchboardTicket ticket = server->issue(QStringLiteral("a@z"));
    server->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("b@z"));
    server->recordInvitation(ticket.key, QStringLiteral("a@z"), QStringLiteral("c@z"));
    QPointer<LineChannel> members[4];
    for (QPointer<LineChannel> &member : members) {
        member = new LineChannel;
        server->addConnection(member);
    }
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        QByteArray text = line.mid(1);
        text.replace("$K", ticket.key.toLatin1());
        if (LineChannel *member = members[uint8_t(line.at(0)) % 4]) {
            member->feed(text + '\n');
        }
    }
    delete server;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
