// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Floods a hostile peer can send the local service, each against a fresh service process: while a
// flood runs, a well-behaved client keeps asking the dispatch server for the session address, and
// the service's resident memory is read from /proc. Reported per flood: the longest wait of that
// client (stall, and its ratio to the same client's wait on a quiet service measured in the same
// run), the peak and the settled resident memory, and what the flood achieved.
//
//   floodbench                                   the service built with this tree
//   KZEMVIK_FLOOD_SERVICE=/path/zemvik-localservice floodbench   any other build (an older one)

#include "signindigest.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int ProbeIntervalMs = 50;
constexpr int ProbeTimeoutMs = 60000;
const QString s_password = QStringLiteral("flood1234");

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

//! A blocking TCP connection to 127.0.0.1 with plain reads and writes.
class Socket
{
public:
    explicit Socket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool isValid() const
    {
        return m_fd >= 0;
    }
    //! Writes everything unless the peer closes; false then.
    bool write(const std::string &bytes)
    {
        size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += size_t(n);
        }
        return done == bytes.size();
    }
    //! Reads what arrives within timeoutMs; false once the peer has closed (or on error).
    bool read(std::string *into, int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return true;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return false;
        }
        if (into) {
            into->append(buffer, size_t(n));
        }
        return true;
    }
    //! Waits until a line starting with prefix arrived; false on close or time-out.
    bool waitFor(const std::string &prefix, int timeoutMs, std::string *received = nullptr)
    {
        std::string local;
        std::string &text = received ? *received : local;
        const Clock::time_point start = Clock::now();
        while (msSince(start) < timeoutMs) {
            if (text.compare(0, prefix.size(), prefix) == 0 || text.find("\n" + prefix) != std::string::npos) {
                return true;
            }
            if (!read(&text, 50)) {
                return text.find(prefix) != std::string::npos;
            }
        }
        return false;
    }
    //! The peer has closed the connection (reads what is pending on the way).
    bool isClosed(int timeoutMs)
    {
        const Clock::time_point start = Clock::now();
        do {
            if (!read(nullptr, std::max(0, std::min(50, timeoutMs - int(msSince(start)))))) {
                return true;
            }
        } while (msSince(start) < timeoutMs);
        return false;
    }

private:
    int m_fd = -1;
};

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

//! A fresh service process with a few accounts.
class Service
{
public:
    bool start(const QStringList &accounts)
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        for (const QString &id : accounts) {
            QProcess add;
            add.start(binary(), {QStringLiteral("--data"), m_pDir->path(), QStringLiteral("add-account"), id, s_password, id.section(QLatin1Char('@'), 0, 0)});
            if (!add.waitForFinished(30000) || add.exitCode() != 0) {
                std::fprintf(stderr, "floodbench: cannot add %s\n", qPrintable(id));
                return false;
            }
        }
        m_process.start(binary(),
                        {QStringLiteral("--data"),
                         m_pDir->path(),
                         QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("--dispatch-port"),
                         QStringLiteral("0"),
                         QStringLiteral("--web-port"),
                         QStringLiteral("0"),
                         QStringLiteral("--no-bots"),
                         QStringLiteral("--watch-stdin")});
        if (!m_process.waitForStarted(30000)) {
            return false;
        }
        QByteArray pending;
        const Clock::time_point start = Clock::now();
        while ((m_dispatch == 0 || m_session == 0 || m_switchboard == 0) && msSince(start) < 30000) {
            m_process.waitForReadyRead(500);
            pending += m_process.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl).trimmed();
                pending.remove(0, nl + 1);
                const quint16 port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
                if (line.startsWith("dispatch ")) {
                    m_dispatch = port;
                } else if (line.startsWith("session ")) {
                    m_session = port;
                } else if (line.startsWith("switchboard ")) {
                    m_switchboard = port;
                }
            }
        }
        return m_dispatch != 0 && m_session != 0;
    }
    ~Service()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    static QString binary()
    {
        const QByteArray other = qgetenv("KZEMVIK_FLOOD_SERVICE");
        return other.isEmpty() ? QStringLiteral(ZEMVIK_LOCALSERVICE_PATH) : QString::fromLocal8Bit(other);
    }
    qint64 pid() const
    {
        return m_process.processId();
    }
    QString dataDirectory() const
    {
        return m_pDir->path();
    }
    quint16 m_dispatch = 0;
    quint16 m_session = 0;
    quint16 m_switchboard = 0;

private:
    std::unique_ptr<QTemporaryDir> m_pDir;
    QProcess m_process;
};

//! The well-behaved client: a dispatch handshake every ProbeIntervalMs, and the memory sampler.
class Probe
{
public:
    Probe(quint16 dispatchPort, qint64 pid)
        : m_port(dispatchPort)
        , m_pid(pid)
    {
        m_thread = std::thread([this] {
            run();
        });
    }
    ~Probe()
    {
        stop();
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    double worstMs() const
    {
        return m_worstMs;
    }
    long peakKiB() const
    {
        return m_peakKiB;
    }
    //! One handshake now, outside the sampling loop.
    static double handshakeMs(quint16 port)
    {
        const Clock::time_point start = Clock::now();
        Socket socket(port);
        if (!socket.isValid() || !socket.write("PVER 0 3.871 3.0\r\n") || !socket.waitFor("PVER 0", ProbeTimeoutMs)) {
            return ProbeTimeoutMs;
        }
        return msSince(start);
    }

private:
    void run()
    {
        while (!m_stop) {
            m_worstMs = std::max(m_worstMs.load(), handshakeMs(m_port));
            m_peakKiB = std::max(m_peakKiB.load(), residentKiB(m_pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(ProbeIntervalMs));
        }
    }

    quint16 m_port;
    qint64 m_pid;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_worstMs{0};
    std::atomic<long> m_peakKiB{0};
};

std::string signInLine(int tid, const QString &id, const QString &password)
{
    return QStringLiteral("LSIN %1 %2 %3 MD5 3.871 UTF8\r\n")
        .arg(tid)
        .arg(id, SignInDigest::digest(password, id, QStringLiteral("zemvik.example")))
        .toStdString();
}

//! Signs in on a new session connection; nullptr when the service refused.
std::unique_ptr<Socket> signedIn(quint16 port, const QString &id)
{
    auto socket = std::make_unique<Socket>(port);
    if (!socket->isValid() || !socket->write(signInLine(0, id, s_password)) || !socket->waitFor("LSIN 0", 10000)) {
        return nullptr;
    }
    return socket;
}

//! Reads and counts lines until count have come, the peer closed, or timeoutMs passed.
int drainLines(Socket &socket, int count, int timeoutMs, bool *closed = nullptr)
{
    std::string text;
    int lines = 0;
    const Clock::time_point start = Clock::now();
    while (lines < count && msSince(start) < timeoutMs) {
        std::string chunk;
        if (!socket.read(&chunk, 100)) {
            if (closed) {
                *closed = true;
            }
            break;
        }
        lines += int(std::count(chunk.begin(), chunk.end(), '\n'));
    }
    return lines;
}

double s_quietMs = 0;

void report(benchmark::State &state, const Probe &probe, long settledKiB)
{
    state.counters["stall_ms"] = probe.worstMs();
    state.counters["stall_ratio"] = s_quietMs > 0 ? probe.worstMs() / s_quietMs : 0;
    state.counters["rss_peak_MiB"] = double(probe.peakKiB()) / 1024.0;
    state.counters["rss_after_MiB"] = double(settledKiB) / 1024.0;
}

//! The baseline: the same handshake on a quiet service.
void Quiet(benchmark::State &state)
{
    Service service;
    if (!service.start({})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            times.push_back(Probe::handshakeMs(service.m_dispatch));
        }
        std::sort(times.begin(), times.end());
        s_quietMs = times.back();
        state.counters["handshake_ms"] = s_quietMs;
        state.counters["rss_MiB"] = double(residentKiB(service.pid())) / 1024.0;
    }
}

//! 20,000 pipelined "RESS" from one signed-in member.
void KeyRequests(benchmark::State &state)
{
    Service service;
    if (!service.start({QStringLiteral("flood@zemvik.example")})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        auto flooder = signedIn(service.m_session, QStringLiteral("flood@zemvik.example"));
        if (!flooder) {
            state.SkipWithError("no sign-in");
            return;
        }
        std::string requests;
        for (int i = 1; i <= 20000; ++i) {
            requests += "RESS " + std::to_string(i) + "\r\n";
        }
        Probe probe(service.m_dispatch, service.pid());
        const Clock::time_point start = Clock::now();
        flooder->write(requests);
        const int answered = drainLines(*flooder, 20000, 120000);
        state.counters["answered_ms"] = msSince(start);
        state.counters["answers"] = answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        probe.stop();
        report(state, probe, residentKiB(service.pid()));
    }
}

//! 300 client messages of 1 MiB to a signed-in member who never reads.
void NonReadingRecipient(benchmark::State &state)
{
    Service service;
    if (!service.start({QStringLiteral("flood@zemvik.example"), QStringLiteral("sleeper@zemvik.example")})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        auto sleeper = signedIn(service.m_session, QStringLiteral("sleeper@zemvik.example"));
        auto flooder = signedIn(service.m_session, QStringLiteral("flood@zemvik.example"));
        if (!sleeper || !flooder) {
            state.SkipWithError("no sign-in");
            return;
        }
        const std::string payload(1024 * 1024, 'x');
        const std::string line = "CTOC 1 sleeper@zemvik.example N " + std::to_string(payload.size()) + "\r\n" + payload;
        Probe probe(service.m_dispatch, service.pid());
        std::atomic<bool> done{false};
        std::string replies;
        std::thread reader([&] {
            while (!done) {
                flooder->read(&replies, 50);
            }
        });
        for (int sent = 0; sent < 300; ++sent) {
            if (!flooder->write(line)) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        done = true;
        reader.join();
        const long during = residentKiB(service.pid());
        // Once the service drops the member who does not read, what follows is refused ("217").
        state.counters["recipient_dropped"] = replies.find("217 1") != std::string::npos ? 1 : 0;
        flooder.reset();
        sleeper.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        probe.stop();
        state.counters["rss_before_close_MiB"] = double(during) / 1024.0;
        report(state, probe, residentKiB(service.pid()));
    }
}

//! 200 connections that each send a 1 MiB payload before signing in.
void PayloadsBeforeSignIn(benchmark::State &state)
{
    Service service;
    if (!service.start({})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        const std::string payload(1024 * 1024, 'x');
        const std::string line = "CTOC 1 nobody@zemvik.example N " + std::to_string(payload.size()) + "\r\n" + payload;
        Probe probe(service.m_dispatch, service.pid());
        std::vector<std::unique_ptr<Socket>> sockets;
        int delivered = 0;
        for (int i = 0; i < 200; ++i) {
            sockets.push_back(std::make_unique<Socket>(service.m_session));
            delivered += sockets.back()->write(line) ? 1 : 0;
        }
        // The service reads what the system has buffered for it as it gets to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        const long during = residentKiB(service.pid());
        int open = 0;
        for (auto &socket : sockets) {
            open += socket->isClosed(10) ? 0 : 1;
        }
        sockets.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        probe.stop();
        state.counters["payloads_taken"] = delivered;
        state.counters["still_open"] = open;
        state.counters["rss_before_close_MiB"] = double(during) / 1024.0;
        report(state, probe, residentKiB(service.pid()));
    }
}

//! 5,000 wrong passwords on one connection.
void WrongPasswords(benchmark::State &state)
{
    Service service;
    if (!service.start({QStringLiteral("victim@zemvik.example")})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        Socket socket(service.m_session);
        std::string guesses;
        for (int i = 0; i < 5000; ++i) {
            guesses += signInLine(i, QStringLiteral("victim@zemvik.example"), QStringLiteral("guess%1").arg(i));
        }
        Probe probe(service.m_dispatch, service.pid());
        const Clock::time_point start = Clock::now();
        socket.write(guesses);
        bool closed = false;
        const int answers = drainLines(socket, 5000, 10000, &closed);
        state.counters["answers"] = answers;
        state.counters["answered_ms"] = msSince(start);
        state.counters["closed"] = closed || socket.isClosed(100) ? 1 : 0;
        // The right password on a new connection: how long the account makes it wait now.
        const Clock::time_point again = Clock::now();
        auto owner = signedIn(service.m_session, QStringLiteral("victim@zemvik.example"));
        state.counters["owner_wait_ms"] = owner ? msSince(again) : -1;
        probe.stop();
        report(state, probe, residentKiB(service.pid()));
    }
}

//! 1,000 connections held open without a word.
void Connections(benchmark::State &state)
{
    Service service;
    if (!service.start({})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        Probe probe(service.m_dispatch, service.pid());
        std::vector<std::unique_ptr<Socket>> sockets;
        for (int i = 0; i < 1000; ++i) {
            sockets.push_back(std::make_unique<Socket>(service.m_session));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        int open = 0;
        for (auto &socket : sockets) {
            open += socket->isClosed(5) ? 0 : 1;
        }
        state.counters["held_open"] = open;
        probe.stop();
        report(state, probe, residentKiB(service.pid()));
    }
}

//! One 1 MiB memo naming 100 letter-case variants of one member who is not signed in, then that
//! member's sign-in and buddy list.
void MemoCaseVariants(benchmark::State &state)
{
    Service service;
    if (!service.start({QStringLiteral("flood@zemvik.example"), QStringLiteral("away@zemvik.example")})) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        auto flooder = signedIn(service.m_session, QStringLiteral("flood@zemvik.example"));
        if (!flooder) {
            state.SkipWithError("no sign-in");
            return;
        }
        // "away@zemvik" has ten letters: 100 of their upper/lower-case mixes name one member.
        const std::string base = "away@zemvik.example";
        std::vector<size_t> letters;
        for (size_t i = 0; i < base.size() && letters.size() < 10; ++i) {
            if (std::isalpha(static_cast<unsigned char>(base[i]))) {
                letters.push_back(i);
            }
        }
        std::string recipients;
        for (int i = 0; i < 100; ++i) {
            std::string id = base;
            for (size_t bit = 0; bit < letters.size(); ++bit) {
                if (i & (1 << bit)) {
                    id[letters[bit]] = char(std::toupper(static_cast<unsigned char>(id[letters[bit]])));
                }
            }
            recipients += id + " ";
        }
        const std::string memo = "IMSG\r\ntitle:x\r\n\r\n" + std::string(1024 * 1024 - 200 - recipients.size(), 'm');
        const std::string payload = recipients + "\r\n" + memo;
        Probe probe(service.m_dispatch, service.pid());
        flooder->write("CMSG 1 N " + std::to_string(payload.size()) + "\r\n" + payload);
        // The answer: "CMSG 1 OK", or a refusal.
        std::string answer;
        while (answer.find('\n') == std::string::npos && flooder->read(&answer, 100)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        qint64 stored = 0;
        for (const QFileInfo &file : QDir(service.dataDirectory()).entryInfoList(QDir::Files)) {
            stored += file.size();
        }
        state.counters["store_MiB"] = double(stored) / 1024.0 / 1024.0;
        auto away = signedIn(service.m_session, QStringLiteral("away@zemvik.example"));
        if (away) {
            away->write("LIST 1\r\n");
            drainLines(*away, 1000000, 5000);
        }
        probe.stop();
        report(state, probe, residentKiB(service.pid()));
    }
}
}

BENCHMARK(Quiet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyRequests)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NonReadingRecipient)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PayloadsBeforeSignIn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WrongPasswords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Connections)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoCaseVariants)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The floods hold many sockets at once.
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
