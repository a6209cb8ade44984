// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
// A 1 GiB file over loopback: from one transfer manager to another directly, and through the
// local service's relay, beside a plain socket copy (sendfile on one side, read and write on the
// other) of the same file in the same run. Each side runs on its own thread, as two programs would.
// While the file travels, the receiving thread's event loop is watched for stalls.
#include "relayserver.h"
#include "sendfileinfo.h"
#include "transfermanager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
const QString s_sender = QStringLiteral("sender@zemvik.example");
const QString s_receiver = QStringLiteral("receiver@zemvik.example");

qint64 fileSize()
{
    const int mb = qEnvironmentVariableIntValue("KZEMVIK_TRANSFER_BENCH_MB");
    return qint64(mb > 0 ? mb : 1024) * 1024 * 1024;
}

//! The file every pass sends, written once.
struct Files {
    Files()
    {
        source = dir.filePath(QStringLiteral("source.bin"));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (char &c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        for (qint64 written = 0; written < fileSize(); written += block.size()) {
            file.write(block.constData(), qMin<qint64>(block.size(), fileSize() - written));
        }
    }
    QString target(const char *name) const
    {
        return dir.filePath(QString::fromLatin1(name));
    }
    QTemporaryDir dir;
    QString source;
};

Files &files()
{
    static Files s_files;
    return s_files;
}

// ---- the plain copy ------------------------------------------------------------------------------

//! Seconds for sendfile() on one thread into read() and write() on another.
double plainCopy()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const QString target = files().target("plain.bin");
    QElapsedTimer clock;
    clock.start();
    std::thread sender([address] {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        const int in = ::open(QFile::encodeName(files().source).constData(), O_RDONLY);
        off_t offset = 0;
        while (offset < fileSize() && ::sendfile(socket, in, &offset, size_t(fileSize() - offset)) > 0) { }
        ::close(in);
        ::close(socket);
    });
    const int connection = ::accept(listener, nullptr, nullptr);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buffer(1024 * 1024);
    qint64 total = 0;
    for (ssize_t n; (n = ::read(connection, buffer.data(), buffer.size())) > 0;) {
        total += n;
        if (::write(out, buffer.data(), size_t(n)) != n) {
            break;
        }
    }
    ::close(out);
    const double seconds = clock.nsecsElapsed() / 1e9;
    sender.join();
    ::close(connection);
    ::close(listener);
    QFile::remove(target);
    return total == fileSize() ? seconds : -1;
}

// ---- the transfer managers ---------------------------------------------------------------------

//! An event loop on a thread of its own for the sending side or the relay.
class Worker
{
public:
    explicit Worker(const char *name)
    {
        m_thread.setObjectName(QString::fromLatin1(name)); // shows in a profile
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~Worker()
    {
        run([this] {
            delete m_context;
        });
        m_thread.quit();
        m_thread.wait();
    }
    template<typename F>
    void run(F f)
    {
        QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }
    QObject *context() const
    {
        return m_context;
    }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
};

struct Result {
    double seconds = -1;
    qint64 longestStallMs = 0; //!< the longest time the loop did not turn
    qint64 longestBusyMs = 0; //!< the most CPU time the thread itself spent in one such gap
};

//! CPU time of the whole process so far (every thread), in seconds.
double processCpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

qint64 threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

//! Seconds from the acceptance to the whole file in place, directly or through a relay.
Result managedCopy(bool relay)
{
    Worker senderThread("sender");
    Worker relayThread("relay");
    RelayServer *relayServer = nullptr;
    if (relay) {
        relayThread.run([&] {
            relayServer = new RelayServer(relayThread.context());
            relayServer->listen(QHostAddress::LocalHost, 0);
        });
    }

    QTemporaryDir downloads(files().target("downloads"));
    TransferManager *sender = nullptr;
    senderThread.run([&] {
        sender = new TransferManager(senderThread.context());
    });
    TransferManager receiver;
    // The service carries the requests: queued onto the other side's thread.
    auto signalling = [&](TransferManager *self, const QString &id, TransferManager *other) {
        TransferManager::Signalling s;
        s.ownId = [id] {
            return id;
        };
        s.cmn = [] {
            return QStringLiteral("1");
        };
        s.localAddress = [] {
            return QStringLiteral("127.0.0.1");
        };
        s.sendPayload = [id, other](const QString &, const QString &payload) {
            const QStringList words = payload.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QMetaObject::invokeMethod(other, [other, id, words] {
                other->handleRequest(FileRequest{id, words.value(1), words.mid(2)});
            });
            return true;
        };
        if (relay) {
            s.requestRelay = [self, id, relayServer](const QString &peer) {
                static std::atomic<int> s_tid{1};
                const int tid = s_tid++;
                QMetaObject::invokeMethod(relayServer, [self, id, peer, relayServer, tid] {
                    const RelayTicket ticket = relayServer->issue(id, peer);
                    QMetaObject::invokeMethod(self, [self, tid, ticket] {
                        self->handleRelayAnswer(RelayAddress{tid, ticket.host, ticket.port, ticket.key});
                    });
                });
                return tid;
            };
        }
        self->setSignalling(s);
        self->setListenAddress(QHostAddress::LocalHost);
        self->setListenPort(0);
        self->setDirectConnections(!relay);
        self->setTimeouts(5000, 30000);
    };
    senderThread.run([&] {
        signalling(sender, s_sender, &receiver);
        auto *offer = new SendFileInfo(s_sender, s_receiver, files().source, quint32(fileSize()));
        offer->cookie = QStringLiteral("1:1:1");
        sender->addOutgoing(offer);
    });
    signalling(&receiver, s_receiver, sender);
    receiver.setDownloadDirectory([&downloads] {
        return downloads.path();
    });

    // The receiving thread is the one with the windows: how long does it go without its loop
    // turning, and how much of that is its own work (on a busy machine the rest is waiting for a core)?
    QElapsedTimer ticks;
    qint64 longest = 0;
    qint64 busiest = 0;
    qint64 cpu = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        longest = std::max(longest, ticks.restart());
        const qint64 now = threadCpuNs();
        busiest = std::max(busiest, (now - cpu) / 1000000);
        cpu = now;
    });

    Result result;
    QElapsedTimer clock;
    auto *accepted = new SendFileInfo(s_receiver, s_sender, QStringLiteral("big.bin"), quint32(fileSize()));
    accepted->cookie = QStringLiteral("1:1:1");
    bool done = false;
    QObject::connect(&receiver, &TransferManager::transferEnded, &receiver, [&](SendFileInfo *info) {
        if (info->state == SendFileInfo::State::Finished && QFile(info->localPath).size() == fileSize()) {
            result.seconds = clock.nsecsElapsed() / 1e9;
        }
        done = true;
    });
    clock.start();
    ticks.start();
    cpu = threadCpuNs();
    watch.start();
    receiver.acceptIncoming(accepted);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    watch.stop();
    result.longestStallMs = std::max(longest, ticks.elapsed());
    result.longestBusyMs = std::max(busiest, (threadCpuNs() - cpu) / 1000000);
    senderThread.run([&] {
        delete sender;
    });
    if (relay) {
        relayThread.run([&] {
            delete relayServer;
        });
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void compare(benchmark::State &state, bool relay)
{
    std::vector<double> plain;
    std::vector<double> managed;
    std::vector<double> ratios; //!< of each pair run back to back, so both saw the machine alike
    double plainCpu = 0;
    double managedCpu = 0;
    qint64 stall = 0;
    qint64 busy = 0;
    for (auto _ : state) {
        // Each copy starts with the disk caught up, so none pays for the one before.
        ::sync();
        const double c0 = processCpu();
        const double p = plainCopy();
        const double c1 = processCpu();
        ::sync();
        const double c2 = processCpu();
        const Result m = managedCopy(relay);
        const double c3 = processCpu();
        plainCpu += c1 - c0;
        managedCpu += c3 - c2;
        if (p <= 0 || m.seconds <= 0) {
            state.SkipWithError("a copy did not arrive whole");
            return;
        }
        plain.push_back(p);
        managed.push_back(m.seconds);
        ratios.push_back(p / m.seconds);
        stall = std::max(stall, m.longestStallMs);
        busy = std::max(busy, m.longestBusyMs);
        state.SetIterationTime(m.seconds);
    }
    const double mib = double(fileSize()) / (1024 * 1024);
    // The median of the pairs' ratios: on a machine shared with others, a pair sees the same weather.
    const double ratio = median(ratios);
    state.counters["ratio"] = ratio;
    state.counters["MiB/s"] = mib / median(managed);
    state.counters["plain MiB/s"] = mib / median(plain);
    state.counters["stall ms"] = double(stall);
    state.counters["busy ms"] = double(busy);
    // What each copy costs the machine, whatever else runs on it: CPU seconds per GiB.
    const double gib = double(fileSize()) / (1024.0 * 1024 * 1024) * double(plain.size());
    std::printf("transferbench: %s: CPU per GiB %.2f s, plain copy %.2f s\n", relay ? "through the relay" : "direct", managedCpu / gib, plainCpu / gib);
    std::printf(
        "transferbench: %s: %.0f MiB/s, plain copy %.0f MiB/s, ratio %.2f (each pair %.2f to %.2f; target >= 0.5); longest stall of the "
        "receiving loop %lld ms, %lld ms of it its own work (target <= 100)\n",
        relay ? "through the relay" : "direct",
        mib / median(managed),
        mib / median(plain),
        ratio,
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()),
        static_cast<long long>(stall),
        static_cast<long long>(busy));
}

void BM_Direct(benchmark::State &state)
{
    compare(state, false);
}

void BM_Relay(benchmark::State &state)
{
    compare(state, true);
}
}

BENCHMARK(BM_Direct)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Relay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kzemvik.*=false"));
    benchmark::Initialize(&argc, argv);
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
