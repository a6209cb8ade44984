// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes, cut into arbitrary reads, through the line channel as the service's session
// connection frames them: its payload commands, and the small caps before sign-in, lifted by a
// line "LSIN" as a sign-in lifts them.
#include "commandline.h"
#include "linechannel.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int step = 1 + data[0] % 64;
    const int jitter = data[1];
    const char *stream = reinterpret_cast<const char *>(data + 2);
    const int length = int(size - 2);

    LineChannel channel;
    channel.setPayloadCommands(
        {QStringLiteral("CTOC"), QStringLiteral("CMSG"), QStringLiteral("CPRF"), QStringLiteral("RMBG"), QStringLiteral("MVBG"), QStringLiteral("CPBG")});
    channel.setMaxLineLength(1024);
    channel.setMaxPayloadLength(256);
    bool closed = false;
    QObject::connect(&channel, &LineChannel::frameReceived, &channel, [&](const LineFramer::Frame &frame) {
        if (closed || frame.line.contains(QLatin1String("\r\n")) || frame.payload.size() > channel.maxPayloadLength()
            || (!frame.hasPayload && !frame.payload.isEmpty())) {
            std::abort();
        }
        if (CommandLine::field(frame.fields, 0) == QLatin1String("LSIN")) {
            channel.setMaxLineLength(CommandLine::MaxLineLength);
            channel.setMaxPayloadLength(CommandLine::MaxPayloadLength);
        }
    });
    QObject::connect(&channel, &LineChannel::closed, &channel, [&] {
        if (closed) {
            std::abort();
        }
        closed = true;
    });
    int pos = 0;
    int read = 0;
    while (pos < length && !closed) {
        const int n = qMin(length - pos, step + (jitter * ++read) % 97);
        channel.feed(QByteArray::fromRawData(stream + pos, n));
        pos += n;
    }
    return 0;
}
