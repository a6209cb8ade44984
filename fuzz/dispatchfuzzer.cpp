// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a client's handshake lines to the dispatch server.
#include "dispatchserver.h"
#include "linechannel.h"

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
    // One server serves the whole run; each input adds one connection and removes it again.
    static DispatchServer server;
    server.setSessionServer(QString(), 5005);
    // If the channel is deleted while the bytes are handled, the guarded pointer turns null and
    // the delete below does nothing.
    QPointer<LineChannel> channel = new LineChannel;
    server.addConnection(channel);
    channel->feed(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    delete channel;
    // Objects scheduled with deleteLater are destroyed now, before the next input starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
