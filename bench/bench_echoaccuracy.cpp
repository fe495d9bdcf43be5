// Accuracy of the Linux echo's round-trip time against the system's ping, for the same
// delaying responder, while the probe pool is full: 39 of its 40 threads wait on
// addresses that never answer and one measures, one request every 20 ms like the ping
// beside it. Needs root (network namespace, TUN).
//
//   bench_echoaccuracy [samples per delay, default 200]
#include "latency/latencyrules.h"
#include "netnamespace.h"
#include "platform/linux/linuxicmpecho.h"
#include "tunechoresponder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumvex;
using namespace std::chrono;

namespace {

// Tied to the pool's size, so the two groups of tasks fill it exactly: 39 + 1 with a maximum of
// 40. If the sum were larger, the measuring task would wait in the queue behind tasks that run
// until the end.
constexpr int kBusyThreads = kProbePoolMaxThreads - 1;
constexpr int kMeasuringThreads = kProbePoolMaxThreads - kBusyThreads;
// Must differ from the answering hosts 101, 120 and 250 set up in main.
constexpr int kSilentHost = 9;
constexpr milliseconds kSpacing{20};

// Picks the nearest rank and does not interpolate. For 200 values and p = 0.95, 0.95 * 199 + 0.5 =
// 189.55 is cut to index 189. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// Runs ping inside the namespace with the batch probe's payload size and the spacing of kSpacing.
// A request without a reply prints no time and so adds no value, which means the result can be
// shorter than count.
std::vector<double> pingTimes(const test::NetNamespace& ns, const QString& address, int count)
{
    QString output;
    ns.exec({QStringLiteral("ping"), QStringLiteral("-n"), QStringLiteral("-i"),
             QStringLiteral("0.02"), QStringLiteral("-s"), QString::number(kBatchProbePayloadBytes),
             QStringLiteral("-c"), QString::number(count), address},
            &output, 120000);
    std::vector<double> times;
    static const QRegularExpression time(QStringLiteral("time=([0-9.]+) ms"));
    for (auto it = time.globalMatch(output); it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi returns 0 for text that is not a number, which the lower bound turns into 10 samples.
    const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    if (::geteuid() != 0) {
        std::printf("bench_echoaccuracy: needs root (network namespace and TUN device)\n");
        return 0;
    }

    test::NetNamespace ns(QStringLiteral("bench"));
    // On Linux a network namespace belongs to a thread and is inherited by the threads it creates,
    // so this comes before the pool starts its own.
    ns.enter();
    test::TunEchoResponder responder(ns, QStringLiteral("lvxbench0"), 212);
    responder.setSilent(kSilentHost);
    // Each delay gets its own host at 100 + ms, so 1, 20 and 150 become 101, 120 and 250. A delay
    // above 154 would not fit in the last part of an address.
    const int delays[] = {1, 20, 150};
    for (const int ms : delays)
        responder.setDelay(100 + ms, milliseconds(ms));

    platform::LinuxIcmpEcho echo;
    QThreadPool pool;
    pool.setMaxThreadCount(kProbePoolMaxThreads);
    std::atomic<bool> stopBusy{false};
    for (int i = 0; i < kBusyThreads; ++i) {
        // A silent address makes each echo last until its timeout, so the task keeps its thread
        // busy almost without a gap. The same flag ends the loop and is handed to the request for
        // cancelling.
        pool.start([&] {
            while (!stopBusy) {
                platform::EchoRequest request;
                request.host = responder.address(kSilentHost);
                request.timeoutMs = kBatchProbeTimeoutMs;
                request.cancel = &stopBusy;
                echo.echo(request);
            }
        });
    }

    std::printf("round trip (ms) with %d of %d pool threads waiting on silent addresses,"
                " %d samples each\n",
                kBusyThreads, kProbePoolMaxThreads, samples);
    std::printf("%8s %10s %10s %10s %10s %12s %10s\n", "delay", "ours p50", "ping p50", "ours p95",
                "ping p95", "|d p50|", "|d p95|");
    for (const int ms : delays) {
        const QString address = responder.address(100 + ms);
        std::mutex mutex;
        std::vector<double> ours;
        // Shared by the measuring tasks: each iteration takes one sample by counting down. With
        // 200 samples, the values 200 to 1 are used and the next call sees 0, ends the loop and
        // leaves -1 behind.
        std::atomic<int> left{samples};
        for (int i = 0; i < kMeasuringThreads; ++i) {
            pool.start([&] {
                while (left.fetch_sub(1) > 0) {
                    platform::EchoRequest request;
                    request.host = address;
                    request.payloadSize = kBatchProbePayloadBytes;
                    request.ttl = kBatchProbeTtl;
                    request.timeoutMs = kBatchProbeTimeoutMs;
                    const platform::EchoResult r = echo.echo(request);
                    // Lost or failed echoes are left out instead of counted as a time, and the
                    // reply counts at the end of the row show how many are missing.
                    if (r.status == platform::EchoResult::Status::Reply) {
                        const std::lock_guard lock(mutex);
                        ours.push_back(duration_cast<nanoseconds>(r.rtt).count() / 1e6);
                    }
                    // The pause follows the finished echo, so at the 150 ms delay one round takes
                    // about 170 ms and 200 samples about 34 s.
                    std::this_thread::sleep_for(kSpacing);
                }
            });
        }
        // The system's ping runs at the same time, against the same responder.
        const std::vector<double> theirs = pingTimes(ns, address, samples);
        // Each task takes the counter one step below zero as it leaves, so this value means that
        // all of them are done. Their last samples are stored by then, and the list can be read
        // without the lock.
        while (left > -kMeasuringThreads)
            std::this_thread::sleep_for(milliseconds(10));
        // Longer than the delay just measured, so replies still on their way do not run into the
        // next row.
        std::this_thread::sleep_for(milliseconds(ms + 50));

        const double o50 = percentile(ours, 0.5), p50 = percentile(theirs, 0.5);
        const double o95 = percentile(ours, 0.95), p95 = percentile(theirs, 0.95);
        std::printf("%6d ms %10.3f %10.3f %10.3f %10.3f %12.3f %10.3f   (%zu/%zu replies)\n", ms,
                    o50, p50, o95, p95, std::abs(o50 - p50), std::abs(o95 - p95), ours.size(),
                    theirs.size());
    }
    stopBusy = true;
    // The tasks hold references to local variables, so they must end before main returns.
    pool.waitForDone();
    return 0;
}
