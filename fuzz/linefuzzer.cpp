// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes, cut into arbitrary reads, through the line channel's framing: lines, counted
// payloads, raw blocks asked for by a line, and a line cap that a line may lower.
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
    if (size < 3) {
        return 0;
    }
    // The first two bytes choose the read sizes, the third the line cap; the rest is the stream.
    const int step = 1 + data[0] % 64;
    const int jitter = data[1];
    const int maxLine = data[2] == 0 ? CommandLine::MaxLineLength : 4 * data[2];
    const char *stream = reinterpret_cast<const char *>(data + 3);
    const int length = int(size - 3);

    LineChannel channel;
    channel.setPayloadCommands({QStringLiteral("CONF"), QStringLiteral("CTOC")});
    channel.setMaxLineLength(maxLine);
    bool closed = false;
    int expectedBlock = -1;
    QObject::connect(&channel, &LineChannel::frameReceived, &channel, [&](const LineFramer::Frame &frame) {
        if (closed || expectedBlock >= 0 || frame.line.contains(QLatin1String("\r\n")) || frame.line.size() > channel.maxLineLength()
            || frame.payload.size() > channel.maxPayloadLength() || (!frame.hasPayload && !frame.payload.isEmpty())) {
            std::abort();
        }
        const QString word = CommandLine::field(frame.fields, 0);
        if (word == QLatin1String("BLOCK")) {
            const int n = CommandLine::intField(frame.fields, 1, -1);
            if (channel.expectBlock(n)) {
                expectedBlock = n;
            }
        } else if (word == QLatin1String("CAP")) {
            channel.setMaxLineLength(CommandLine::intField(frame.fields, 1));
        }
    });
    QObject::connect(&channel, &LineChannel::blockReceived, &channel, [&](const QByteArray &bytes) {
        if (closed || bytes.size() != expectedBlock) {
            std::abort();
        }
        expectedBlock = -1;
    });
    QObject::connect(&channel, &LineChannel::closed, &channel, [&] {
        if (closed) {
            std::abort(); // said once only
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
    if (channel.bytesReceived() != pos) {
        std::abort();
    }
    return 0;
}
