// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary proxy replies to a SOCKS 4 or SOCKS 5 negotiation (the first byte chooses the
// version and whether credentials are offered). A proxy of our own on 127.0.0.1 answers
// anything with the fuzzed bytes, in pieces, and then closes.
#include "proxynegotiator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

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
    if (size < 1) {
        return 0;
    }
    // One proxy listens on a free loopback port for the whole run; an input is skipped if it
    // cannot listen.
    static QTcpServer proxy;
    if (!proxy.isListening() && !proxy.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const QByteArray replies(reinterpret_cast<const char *>(data + 1), int(size - 1));
    // Bits 2 and 3 of the first byte give 1 to 4 pieces: with 13 (binary 1101), 13 / 4 = 3 and 3 %
    // 4 = 3, so 4 pieces, SOCKS 5 from bit 0, and no credentials since bit 1 is clear.
    const int pieces = 1 + data[0] / 4 % 4;

    QTcpSocket socket;
    ProxyNegotiator negotiator(&socket);
    // Set by whichever outcome comes first; a second outcome of either kind aborts.
    bool done = false;
    QObject::connect(&negotiator, &ProxyNegotiator::succeeded, &negotiator, [&] {
        if (done) {
            std::abort(); // one outcome only
        }
        done = true;
    });
    QObject::connect(&negotiator, &ProxyNegotiator::failed, &negotiator, [&] {
        if (done) {
            std::abort();
        }
        done = true;
    });
    ProxyNegotiator::Config config;
    config.type = data[0] & 1 ? ProxyNegotiator::Socks5 : ProxyNegotiator::Socks4;
    config.server = QStringLiteral("127.0.0.1");
    config.port = proxy.serverPort();
    if (data[0] & 2) {
        config.user = QStringLiteral("user");
        config.password = QStringLiteral("secret");
    }
    if (!negotiator.start(config, QStringLiteral("127.0.0.1"), 5004)) {
        return 0;
    }
    QTcpSocket *peer = nullptr;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    // Events run in slices of up to 10 ms until an outcome arrives or two seconds pass, so a
    // negotiation that never ends still lets the input finish.
    while (!done && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!peer && proxy.hasPendingConnections()) {
            peer = proxy.nextPendingConnection();
        }
        if (peer && sent < pieces) {
            // Integer division splits the replies without gaps or overlap: 10 bytes in 3 pieces
            // are bytes 0–3, 3–6 and 6–10.
            const int from = replies.size() * sent / pieces;
            const int to = replies.size() * (sent + 1) / pieces;
            peer->write(replies.mid(from, to - from));
            peer->flush();
            if (++sent == pieces) {
                // After the last piece the proxy closes, so the negotiator also meets an early end
                // of the stream.
                peer->disconnectFromHost();
            }
        }
    }
    negotiator.abort();
    // The accepted socket is a child of the static server and would otherwise pile up across
    // inputs.
    delete peer;
    return 0;
}
