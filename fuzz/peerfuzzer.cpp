// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes from a peer, cut into arbitrary reads, through a peer link: while it greets
// ("ATHC", "FRIN", "ACCEPT"), while it receives a file (the sender's "INFO", chunk headers, chunk
// data, an early "END"), and while it sends one ("START" at any offset). The received file must
// never grow beyond the size offered, and the link must end at most once.
#include "peerlink.h"
#include "sendfileinfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
QTemporaryDir *s_dir = nullptr;
constexpr quint32 Offered = 10000;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    static QTemporaryDir dir;
    s_dir = &dir;
    QFile source(dir.filePath(QStringLiteral("source")));
    source.open(QIODevice::WriteOnly);
    source.write(QByteArray(int(Offered), 'x'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    // The first byte chooses what the link does, the second the read sizes; the rest is the stream.
    const int mode = data[0] % 3;
    const int step = 1 + data[1] % 61;
    const char *stream = reinterpret_cast<const char *>(data + 2);
    const int length = int(size - 2);
    const QString partial = s_dir->filePath(QStringLiteral("partial"));
    QFile::remove(partial);
    {
        SendFileInfo record(QStringLiteral("me"), QStringLiteral("peer"), QStringLiteral("f"), Offered);
        record.fileId = QStringLiteral("1:2:3");
        PeerLink link;
        int ends = 0;
        QObject::connect(&link, &PeerLink::finished, &link, [&ends] {
            ++ends;
        });
        QObject::connect(&link, &PeerLink::failed, &link, [&ends] {
            ++ends;
        });
        if (mode == 1) {
            auto part = std::make_unique<QFile>(partial);
            part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
            link.receive(&record, std::move(part));
            link.feed("FILE 0 INFO FILENAME 10000 CHAT 0\r\n");
        } else if (mode == 2) {
            record.sending = true;
            auto source = std::make_unique<QFile>(s_dir->filePath(QStringLiteral("source")));
            source->open(QIODevice::ReadOnly);
            link.send(&record, std::move(source));
        }
        for (int pos = 0; pos < length; pos += step) {
            link.feed(QByteArray::fromRawData(stream + pos, qMin(step, length - pos)));
        }
        link.close();
        if (ends != 1) {
            std::abort(); // a link ends exactly once
        }
    }
    QCoreApplication::processEvents();
    if (QFile(partial).size() > qint64(Offered)) {
        std::abort(); // never more than was offered
    }
    return 0;
}
