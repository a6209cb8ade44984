// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Sign-in of a user with 5,000 buddies in 50 groups against the local service: the real session
// connection from "LSIN" written to connected(), beside a bare socket loop that sends the same
// commands and only cuts the same answer into lines. Also the contact model's heap per buddy.

#include "account.h"
#include "buddylist.h"
#include "grouplist.h"
#include "servicestore.h"
#include "settings.h"
#include "signindigest.h"
#include "zemvikdpconnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
constexpr int BuddyCount = 5000;
constexpr int GroupCount = 50;
// Limit for starting the service, reading its announcement and each sign-in event loop.
constexpr int TimeoutMs = 30000;

const QString s_ownerId = QStringLiteral("bench@zemvik.example");
const QString s_password = QStringLiteral("bench1234");

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Two readings taken around a sign-in give the bytes still held afterwards; the difference can
    // be negative if memory was freed.
    return info.uordblks + info.hblkhd; // small chunks in use plus mmapped blocks
}

double median(std::vector<double> values)
{
    // Returns 0 for an empty vector.
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // The vector is taken by value, so the caller's order is kept; for an even size the two middle
    // values are averaged: {1, 2, 3, 4} gives 2.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

//! The service as a child process on a populated temporary data directory.
class BenchService
{
public:
    ~BenchService()
    {
        // Destroying the object shuts down the child process, which main does through delete
        // s_service.
        stop();
    }

    bool start()
    {
        // The accounts go in one commit each; a memory-backed directory keeps that quick.
        if (QDir(QStringLiteral("/dev/shm")).exists()) {
            // The directory is tried under /dev/shm first; if that fails to be created, an
            // ordinary temporary directory is used instead.
            m_pDir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/signinbench-XXXXXX"));
        }
        if (!m_pDir || !m_pDir->isValid()) {
            m_pDir = std::make_unique<QTemporaryDir>();
        }
        // The data is populated before the service starts, so the child opens a directory that
        // already holds every account and list.
        if (!m_pDir->isValid() || !populate()) {
            return false;
        }
        // Port 0 leaves the port choice to the service; the session port it picks is read from its
        // standard output below.
        m_process.start(QStringLiteral(ZEMVIK_LOCALSERVICE_PATH),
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
        if (!m_process.waitForStarted(TimeoutMs)) {
            return fail("the local service did not start");
        }
        QByteArray pending;
        QElapsedTimer clock;
        clock.start();
        while (m_port == 0 && clock.elapsed() < TimeoutMs) {
            // The loop stops early if a second passes with no output and the child is no longer
            // running.
            if (!m_process.waitForReadyRead(1000) && m_process.state() != QProcess::Running) {
                break;
            }
            pending += m_process.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl).trimmed();
                pending.remove(0, nl + 1);
                if (line.startsWith("session ")) {
                    const QByteArray hostPort = line.mid(8);
                    const int colon = hostPort.lastIndexOf(':');
                    m_host = QString::fromLatin1(hostPort.left(colon));
                    m_port = quint16(hostPort.mid(colon + 1).toUInt());
                }
            }
        }
        if (m_port == 0) {
            return fail("the local service announced no session listener");
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // Closing the child's stdin is tried first, with a 5 s wait, before falling back to
            // kill.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QString host() const
    {
        return m_host;
    }

    quint16 port() const
    {
        return m_port;
    }

private:
    bool fail(const char *what)
    {
        // Prints the reason with whatever the child wrote to stderr, and always returns false, so
        // callers can write return fail(...).
        std::fprintf(stderr, "signinbench: %s\n%s", what, m_process.readAllStandardError().constData());
        return false;
    }

    //! One owner with BuddyCount buddies, spread evenly over GroupCount groups.
    bool populate()
    {
        ServiceStore store;
        if (!store.open(m_pDir->path()) || !store.addAccount(s_ownerId, s_password, QStringLiteral("벤치 사용자"), QString())) {
            return fail(store.errorString().toUtf8().constData());
        }
        for (int i = 0; i < BuddyCount; ++i) {
            // Every third buddy (i % 3 == 0), 1667 of the 5000, gets a nickname; the others get an
            // empty string.
            const QString nick = i % 3 == 0 ? QStringLiteral("별명 %1 :)").arg(i) : QString();
            if (!store.addAccount(QStringLiteral("buddy%1@zemvik.example").arg(i, 4, 10, QLatin1Char('0')),
                                  s_password,
                                  QStringLiteral("친구 %1").arg(i),
                                  nick)) {
                return fail(store.errorString().toUtf8().constData());
            }
        }
        const int owner = store.account(s_ownerId).cmn;
        std::vector<int> groupIds;
        for (int g = 0; g < GroupCount; ++g) {
            int id = -1;
            // addGroup reports failure with a negative result and returns the new group's id
            // through the pointer.
            if (store.addGroup(owner, QStringLiteral("그룹 %1").arg(g + 1), &id) < 0) {
                return fail(store.errorString().toUtf8().constData());
            }
            groupIds.push_back(id);
        }
        // All 10,000 entries and 5000 memberships go into one transaction, unlike the per-account
        // commits above.
        if (!store.beginTransaction()) {
            return fail(store.errorString().toUtf8().constData());
        }
        for (int i = 0; i < BuddyCount; ++i) {
            const int buddy = store.account(QStringLiteral("buddy%1@zemvik.example").arg(i, 4, 10, QLatin1Char('0'))).cmn;
            StoredEntry mine;
            mine.buddyCmn = buddy;
            // Each pair is entered in both directions with all three flags set, so both accounts
            // list each other.
            mine.fl = mine.al = mine.rl = true;
            StoredEntry theirs;
            theirs.buddyCmn = owner;
            theirs.fl = theirs.al = theirs.rl = true;
            // Buddy i goes into group i % 50, giving exactly 100 buddies per group.
            if (!store.setEntry(owner, mine) || !store.setEntry(buddy, theirs) || !store.addMembership(owner, buddy, groupIds[size_t(i % GroupCount)])) {
                // The transaction is rolled back before reporting, so a half-written list is not
                // committed.
                store.rollback();
                return fail("cannot store a list entry");
            }
        }
        if (!store.commit()) {
            return fail(store.errorString().toUtf8().constData());
        }
        return true;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    QProcess m_process;
    QString m_host;
    quint16 m_port = 0;
};

BenchService *s_service = nullptr;

BenchService *service()
{
    // The service is started on first use and kept for the process; if setup fails, the program
    // exits with status 1.
    if (!s_service) {
        s_service = new BenchService;
        if (!s_service->start()) {
            std::fprintf(stderr, "signinbench: setting up the service failed\n");
            std::exit(1);
        }
    }
    return s_service;
}

struct Sample {
    // -1 means the sign-in never reached its end; BM_SignIn5000 treats any negative value as a
    // failure.
    double ms = -1;
    double bytesPerBuddy = 0;
    int buddies = 0;
    int groups = 0;
};

//! The real client: a fresh session connection signs in and downloads both lists.
Sample clientSignIn()
{
    Sample sample;
    // The account singleton is destroyed and recreated, so each run starts from fresh login info.
    CurrentAccount::destroyInstance();
    CurrentAccount::instance()->setLoginInfo(s_ownerId, s_password);
    CurrentAccount::instance()->setServer(service()->host(), service()->port());
    auto connection = std::make_unique<ZemvikDPConnection>();
    if (!connection->initialize()) {
        return sample;
    }
    QEventLoop loop;
    QElapsedTimer clock;
    size_t heapBefore = 0;
    size_t heapAfter = 0;
    // The clock and the heap baseline both start when the LSIN line is sent, so connecting the
    // socket is not counted.
    QObject::connect(connection.get(), &ZemvikConnection::messageSent, &loop, [&](const QString &text) {
        if (text.startsWith(QLatin1String("LSIN "))) {
            heapBefore = heapInUse();
            clock.start();
        }
    });
    QObject::connect(connection.get(), &ZemvikDPConnection::connected, &loop, [&] {
        sample.ms = double(clock.nsecsElapsed()) / 1e6;
        heapAfter = heapInUse();
        loop.quit();
    });
    // A disconnect or the timeout also ends the loop, leaving ms at -1 and the sample marked as
    // incomplete.
    QObject::connect(connection.get(), &ZemvikConnection::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    if (!connection->connectToServer()) {
        return sample;
    }
    loop.exec();
    sample.buddies = connection->buddyList()->count();
    sample.groups = connection->groupList()->count();
    if (sample.ms >= 0 && sample.buddies > 0) {
        // This is a signed heap difference spread over the buddies received; it is left at 0 if
        // the sign-in did not finish.
        sample.bytesPerBuddy = double(qint64(heapAfter) - qint64(heapBefore)) / sample.buddies;
    }
    connection->disconnectFromServer();
    // Both lists are emptied and the connection is destroyed before the account singleton, which
    // the connection was set up from.
    connection->buddyList()->deleteAll();
    connection->groupList()->deleteAll();
    connection.reset();
    CurrentAccount::destroyInstance();
    return sample;
}

//! Field index of a line ("CMD TID INDEX COUNT ...") as a number; -1 when missing.
int numberField(const char *line, int length, int index)
{
    // Fields are split on single spaces, and field 0 is the command; in "LIST 3 4999 5000 …",
    // field 2 is 4999 and field 3 is 5000.
    int field = 0;
    int pos = 0;
    while (pos < length && field < index) {
        if (line[pos++] == ' ') {
            ++field;
        }
    }
    // Returns -1 if the line ends before the requested field begins.
    if (field != index || pos >= length) {
        return -1;
    }
    int value = 0;
    bool any = false;
    while (pos < length && line[pos] >= '0' && line[pos] <= '9') {
        value = value * 10 + (line[pos++] - '0');
        any = true;
    }
    // Returns -1 when the field does not start with a digit.
    return any ? value : -1;
}

//! Index and count say it was the last line of a list.
bool isLastLine(const char *line, int length)
{
    const int index = numberField(line, length, 2);
    const int count = numberField(line, length, 3);
    // Index 4999 with count 5000 gives 4999 + 1 == 5000, so that line is the last; a missing field
    // makes the test false.
    return index >= 0 && index + 1 == count;
}

//! The baseline: the same commands on a bare socket, the answer only cut into lines.
Sample plainSignIn()
{
    Sample sample;
    QTcpSocket socket;
    QEventLoop loop;
    QElapsedTimer clock;
    // The stages advance only in order, and each one writes the next command when its expected
    // answer arrives.
    enum Stage { SignIn, Configuration, Groups, Buddies, Done } stage = SignIn;
    QByteArray buffer;
    int start = 0;
    int skip = 0; // payload bytes still to pass over
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        const QString digest = SignInDigest::digest(s_password, s_ownerId, Settings::serviceDomain());
        socket.write(QStringLiteral("LSIN 0 %1 %2 MD5 3.871 UTF8\r\n").arg(s_ownerId, digest).toUtf8());
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, [&] {
        // The clock starts on the first write completed during the SignIn stage, i.e. once the
        // LSIN command has gone out.
        if (stage == SignIn && !clock.isValid()) {
            clock.start();
        }
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        buffer.append(socket.readAll());
        for (;;) {
            if (skip > 0) {
                // CONF payload bytes are consumed as they arrive; if more are still due, the
                // handler waits for the next readyRead.
                const int n = std::min(skip, int(buffer.size()) - start);
                start += n;
                skip -= n;
                if (skip > 0) {
                    break;
                }
                socket.write("GLST 2 0\r\n");
                stage = Groups;
            }
            const char *base = buffer.constData() + start;
            const void *nl = std::memchr(base, '\n', size_t(buffer.size() - start));
            if (!nl) {
                break;
            }
            // The length leaves out the CR before the LF, which assumes CRLF line endings; start
            // then moves past both.
            const int length = int(static_cast<const char *>(nl) - base) - 1; // without CR LF
            start += length + 2;
            if (stage == SignIn && std::strncmp(base, "LSIN ", 5) == 0) {
                socket.write("CONF 1 0 0\r\n");
                stage = Configuration;
            } else if (stage == Configuration && std::strncmp(base, "CONF ", 5) == 0) {
                // Field 2 of the CONF answer is the payload size to skip; a 0 or a missing field
                // sends GLST at once.
                skip = std::max(0, numberField(base, length, 2));
                if (skip == 0) {
                    socket.write("GLST 2 0\r\n");
                    stage = Groups;
                }
            } else if (stage == Groups && std::strncmp(base, "GLST ", 5) == 0 && isLastLine(base, length)) {
                socket.write("LIST 3 \r\n");
                stage = Buddies;
            } else if (stage == Buddies && std::strncmp(base, "LIST ", 5) == 0) {
                // Every LIST line counts as one buddy, and the clock stops on the line whose index
                // is count − 1.
                ++sample.buddies;
                if (isLastLine(base, length)) {
                    sample.ms = double(clock.nsecsElapsed()) / 1e6;
                    stage = Done;
                    loop.quit();
                    return;
                }
            }
        }
        // The buffer is compacted only once more than half of it has been consumed, which avoids
        // shifting the data on every chunk.
        if (start > buffer.size() / 2) {
            buffer.remove(0, start);
            start = 0;
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(service()->host(), service()->port());
    loop.exec();
    // LOUT is sent only if the connection is still up; abort then drops the socket either way.
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.write("LOUT\r\n");
        socket.flush();
    }
    socket.abort();
    return sample;
}

// These collect samples across every run of BM_SignIn5000, so main can print one summary for all
// of them.
std::vector<double> s_clientMs;
std::vector<double> s_plainMs;
std::vector<double> s_bytesPerBuddy;

void BM_SignIn5000(benchmark::State &state)
{
    // The service is started and populated before any timing.
    service();
    // Warm the service's page cache and our own code paths once.
    (void)plainSignIn();
    (void)clientSignIn();
    std::vector<double> client;
    std::vector<double> plain;
    std::vector<double> bytes;
    bool odd = false;
    for (auto _ : state) {
        // Alternate the order so that neither side always finds the service just warmed up.
        Sample p;
        Sample c;
        if (odd) {
            c = clientSignIn();
            p = plainSignIn();
        } else {
            p = plainSignIn();
            c = clientSignIn();
        }
        odd = !odd;
        // The client reports 51 groups, the 50 created plus a default one; the plain pass is
        // checked only for its buddy count.
        if (c.ms < 0 || p.ms < 0 || c.buddies != BuddyCount || p.buddies != BuddyCount || c.groups != GroupCount + 1) { // and the default group
            state.SkipWithError("a sign-in did not complete with every buddy");
            break;
        }
        // Manual time reports only the client's sign-in; the plain time appears in the counters.
        state.SetIterationTime(c.ms / 1000);
        client.push_back(c.ms);
        plain.push_back(p.ms);
        bytes.push_back(c.bytesPerBuddy);
    }
    s_clientMs.insert(s_clientMs.end(), client.begin(), client.end());
    s_plainMs.insert(s_plainMs.end(), plain.begin(), plain.end());
    s_bytesPerBuddy.insert(s_bytesPerBuddy.end(), bytes.begin(), bytes.end());
    const double plainMedian = median(plain);
    state.counters["client_ms"] = median(client);
    state.counters["plain_ms"] = plainMedian;
    state.counters["ratio"] = plainMedian > 0 ? median(client) / plainMedian : 0;
    state.counters["bytes_per_buddy"] = median(bytes);
}
// UseManualTime makes the reported time come from SetIterationTime, not from the loop's wall
// clock.
BENCHMARK(BM_SignIn5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
}

int main(int argc, char **argv)
{
    // Initialize runs before QCoreApplication, so it removes benchmark flags from argv first; any
    // argument left unrecognized then makes the program exit with status 1.
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // The proxy setting is turned off before any connection is made.
    Settings::setUseProxy(false);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!s_clientMs.empty()) {
        const double client = median(s_clientMs);
        const double plain = median(s_plainMs);
        std::printf("signinbench: %d buddies in %d groups: client %.1f ms, plain socket %.1f ms, ratio %.2f (target 3), %.0f bytes per buddy\n",
                    BuddyCount,
                    GroupCount,
                    client,
                    plain,
                    plain > 0 ? client / plain : 0.0,
                    median(s_bytesPerBuddy));
    }
    // Deleting the service shuts down the child process through its destructor.
    delete s_service;
    s_service = nullptr;
    return 0;
}
