// Responsiveness of the main window during a batch latency test over a large tree: the
// gaps between the ticks of a 5 ms timer on the user-interface thread while results
// arrive, the re-sort timer sorts every 2 s and the tree repaints. The echo is the simulated one
// in real time (20 to 280 ms, about one address in fifteen never answers).
//
//   bench_latencyui [rows, default 2000] [seconds, default 30]
#include "../tests/app/mainwindowfixture.h"
#include "app/mainwindowlatency.h"
#include "catalogue/linetreemodel.h"
#include "latency/batchlatencytest.h"
#include "latency/latencycontroller.h"
#include "platform/sim/simicmpecho.h"
#include "refserver/scramble.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumvex;

namespace {

constexpr int kProbeTimerMs = 5;

// Nearest rank without interpolation: for 100 values and p = 0.99, 0.99 * 99 + 0.5 = 98.51 is cut
// to index 98, the second largest. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which reads the variable when it is constructed. A platform
    // already set in the environment is kept, so the test can also run on a real display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;

    QString catalogue = QStringLiteral("[Bench]\n");
    for (int i = 0; i < rows; ++i) {
        const QByteArray address = QStringLiteral("10.%1.%2.%3")
                                       .arg(i / 65536)
                                       .arg(i / 256 % 256)
                                       .arg(i % 256 + 1)
                                       .toLatin1();
        // Padding to five digits makes the names sort in the order of their numbers, up to 99999.
        catalogue += QStringLiteral("L%1=%2,50%,1,1|1\n")
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(refserver::ScrambleB(address));
    }
    test::MainWindowFixture fixture(catalogue);
    platform::SimIcmpEcho echo;
    // Makes the echo take its simulated time, so results arrive spread over the run as they would
    // from a network.
    echo.setRealTime(true);
    MainWindowLatency latency(*fixture.window, echo, fixture.state.connection.SpeedTestRunning,
                              fixture.catalogue);
    fixture.startUp();
    MainWindow& w = *fixture.window;
    w.show();

    int applied = 0;
    QObject::connect(&latency.controller().batch(), &BatchLatencyTest::resultsApplied,
                     [&](int updates) { applied += updates; });
    // Counts the signals, where the connection above adds up the rows they carry; together they
    // show how well updates are bundled.
    int handOvers = 0;
    QObject::connect(&latency.controller().batch(), &BatchLatencyTest::resultsApplied,
                     [&] { ++handOvers; });

    std::vector<double> gaps;
    QElapsedTimer clock;
    QTimer probe;
    // Qt's default coarse timer may shift its ticks, which would mix with the delays to be
    // measured.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeTimerMs);
    // A negative value means no tick yet: the first tick only sets the reference and adds no gap.
    qint64 last = -1;
    // Missed ticks are not made up one by one. If the thread is blocked for 40 ms, that shows as
    // one gap of about 40 ms instead of eight short ones.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.push_back((now - last) / 1e6);
        last = now;
    });

    // The click's own work is done before the clock starts and so is not part of the gaps.
    w.batchTestButton->click();
    clock.start();
    probe.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    probe.stop();
    // The second click ends the batch test, so that its results do not disturb the sort figures
    // below.
    w.batchTestButton->click();

    // One re-sort of the measured tree on its own, and with the repaint it causes.
    QElapsedTimer sortClock;
    sortClock.start();
    // Turning the order round before each of the two sorts gives both of them rows to move;
    // sorting an already ordered tree would say little.
    w.lineTreeModel->setSortOrder(Qt::DescendingOrder);
    latency.controller().resortTick();
    const double sortMs = sortClock.nsecsElapsed() / 1e6;
    sortClock.restart();
    w.lineTreeModel->setSortOrder(Qt::AscendingOrder);
    latency.controller().resortTick();
    // repaint() draws at once, within the measured time, where update() would only ask for a later
    // paint.
    w.repaint();
    const double sortPaintMs = sortClock.nsecsElapsed() / 1e6;

    // Each comparison adds 0 or 1. Any text other than NA counts as measured, not just a number.
    int measured = 0;
    for (int i = 0; i < w.lineTreeModel->rowCount(); ++i)
        measured += w.lineTreeModel->record(i).delay != QStringLiteral("NA");
    std::printf("batch test over %d rows for %d s (offscreen, window shown)\n", rows, seconds);
    std::printf("5 ms timer gaps (ms): p50 %.2f  p99 %.2f  max %.2f  (%zu ticks)\n",
                percentile(gaps, 0.5), percentile(gaps, 0.99),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()), gaps.size());
    std::printf("results written %d in %d hand-overs; rows measured %d; peak probes in flight %d\n",
                applied, handOvers, measured, echo.peakInFlight());
    std::printf("one re-sort of %d rows: %.2f ms; with the repaint: %.2f ms\n", rows, sortMs,
                sortPaintMs);
    return 0;
}
