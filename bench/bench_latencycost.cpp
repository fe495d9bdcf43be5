// What a batch latency test costs the process: open file descriptors, threads and memory
// while it runs over trees of different sizes, with the Linux echo against a responder
// where most addresses never answer (every such probe holds its socket for 4 s). Needs
// root (network namespace, TUN); without it the simulated echo stands in.
//
//   bench_latencycost [seconds per run, default 12]
#include "../tests/latency/rowtable.h"
#include "latency/batchlatencytest.h"
#include "netnamespace.h"
#include "platform/linux/linuxicmpecho.h"
#include "platform/sim/simicmpecho.h"
#include "presenterrecorder.h"
#include "tunechoresponder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace lumvex;
using namespace std::chrono;

namespace {

// The /proc/self/fd folder has one entry for each open descriptor and /proc/self/task one for each
// thread, so the length of the listing is the count.
int entries(const char* dir)
{
    return int(
        QDir(QString::fromLatin1(dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A line such as "VmRSS:   20480 kB" loses its label, is trimmed and cut at the first space, which
// gives 20480. The result is 0 if the file cannot be opened or has no such line.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The lower bound of 5 s keeps a run longer than the 4 s for which a silent probe holds its
    // socket.
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 12;
    const bool root = ::geteuid() == 0;

    // Destroyed in reverse order: the echo first, then the responder, and last the namespace the
    // responder was built on.
    std::unique_ptr<test::NetNamespace> ns;
    std::unique_ptr<test::TunEchoResponder> responder;
    std::unique_ptr<platform::IcmpEcho> echo;
    if (root) {
        ns = std::make_unique<test::NetNamespace>(QStringLiteral("cost"));
        ns->enter();
        responder = std::make_unique<test::TunEchoResponder>(*ns, QStringLiteral("lvxcost0"), 213);
        // Hosts 2..254: one in five answers after 30 ms, the rest never.
        for (int host = 2; host < 255; ++host) {
            // Hosts 5, 10 and so on up to 250 answer, which is 50 of the 253.
            if (host % 5 == 0)
                responder->setDelay(host, milliseconds(30));
            else
                responder->setSilent(host);
        }
        echo = std::make_unique<platform::LinuxIcmpEcho>();
    } else {
        // Held by its concrete type until real time is switched on, then handed over as the
        // general interface.
        auto sim = std::make_unique<platform::SimIcmpEcho>();
        sim->setRealTime(true);
        echo = std::move(sim);
        std::printf("not root: simulated echo (no sockets)\n");
    }

    // Taken once the echo and the responder exist, so what they already hold is part of the
    // baseline and not of the test's cost.
    const int baseFds = entries("/proc/self/fd");
    const int baseThreads = entries("/proc/self/task");
    std::printf("before: %d fds, %d threads, %ld KiB resident\n", baseFds, baseThreads,
                residentKiB());
    std::printf("%7s %8s %12s %12s %12s %12s\n", "rows", "seconds", "max fds", "max threads",
                "rss KiB", "results");
    for (const int rows : {100, 1000, 5000}) {
        test::PresenterRecorder recorder;
        test::RowTable table;
        for (int i = 0; i < rows; ++i)
            table.fill({QStringLiteral("10.213.0.%1").arg(2 + i % 253)});
        // These outlive the inner block because the test and the timer's callback refer to them,
        // and the counts are printed after it.
        std::atomic<bool> running{false};
        int maxFds = 0;
        int maxThreads = 0;
        int results = 0;
        {
            // The test and the sampler are destroyed at the end of this block. The resident memory
            // in the table is read after that, while the descriptor and thread maxima come from
            // the time of the run.
            BatchLatencyTest test(table, *echo, running, Messages(recorder, [] { return 1; }));
            QObject::connect(&test, &BatchLatencyTest::resultsApplied,
                             [&](int n) { results += n; });
            // Looks every 100 ms, so a peak shorter than that can go unseen.
            QTimer sampler;
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                maxFds = std::max(maxFds, entries("/proc/self/fd"));
                maxThreads = std::max(maxThreads, entries("/proc/self/task"));
            });
            sampler.start(100);
            test.start();
            // The timers fire only inside exec(), which this one ends after the chosen time.
            QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
            app.exec();
            test.pause();
        }
        std::printf("%7d %8d %12d %12d %12ld %12d\n", rows, seconds, maxFds, maxThreads,
                    residentKiB(), results);
    }
    std::printf("after: %d fds, %d threads\n", entries("/proc/self/fd"),
                entries("/proc/self/task"));
    return 0;
}
