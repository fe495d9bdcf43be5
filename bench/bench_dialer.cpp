// The Linux dialer's own cost with the stand-in pppd answering at once: time from
// startDial to the connected state, hang-up time, and processes started per dial. Needs
// root (a network namespace); prints figures and asserts nothing.
#include "diallab.h"
#include "platform/linux/childprocess.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxroutetable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// Each of the two loops runs this many rounds, and it is also the divisor for processes per dial.
constexpr int kDials = 30;

// The list comes in by value, so sorting it leaves the caller's order alone. It must not be empty,
// since first() and last() need an element. With 30 values the median is index 15 and the p90
// index 27, the 28th smallest.
void print(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-32s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", what, ms.first(),
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.last());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exit code 0 keeps a run without root from counting as a failure.
    if (::geteuid() != 0) {
        std::printf("bench_dialer needs root (network namespace); skipped\n");
        return 0;
    }
    DialLab lab(QStringLiteral("bd"));
    LinuxRouteTable table;
    LinuxDialer dialer(lab.settings(), table);
    QList<double> connectMs;
    QList<double> hangUpMs;
    const int startedBefore = ChildProcessesStarted();
    for (int i = 0; i < kDials; ++i) {
        const QString name = QStringLiteral("bench%1").arg(i);
        dialer.writeEntry({name, NetLab::kServer, DeviceKind::Pptp, QStringLiteral("u"),
                           QStringLiteral("p"), SecurityPreset::Enhanced});
        // Started after writeEntry, so the connect time leaves out the writing of the entry.
        QElapsedTimer timer;
        timer.start();
        const DialStart start = dialer.startDial(name);
        // Events are processed between two polls of the state. A dial that never connects ends the
        // wait after 10 s and still enters the list as a sample of about 10000 ms.
        while (dialer.dialStatus(start.handle).state != kDialStateConnected &&
               timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        connectMs << double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        dialer.hangUp(start.handle, 3000);
        hangUpMs << double(timer.nsecsElapsed()) / 1e6;
        dialer.deleteEntry(name);
    }
    // Taken before the second loop, whose own child processes would otherwise raise the count. It
    // covers whatever the whole round starts, including the hang-up and the removal of the entry.
    const double perDial = double(ChildProcessesStarted() - startedBefore) / kDials;
    // The stand-in's own start and end, for comparison: run it to exit at once.
    lab.setScript({QStringLiteral("outcome=exit"), QStringLiteral("exit=0")});
    QList<double> standinMs;
    const QStringList env = lab.settings().environment;
    for (int i = 0; i < kDials; ++i) {
        QElapsedTimer timer;
        timer.start();
        int error = 0;
        auto run = ChildProcess::start({DialLab::standinPath(), {}, env}, &error);
        if (run)
            run->waitForExit(10000);
        standinMs << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("PPTP dials with the stand-in pppd (%d dials)\n", kDials);
    print("stand-in alone: start to exit", standinMs);
    print("start to connected (8192)", connectMs);
    print("hang-up (routes, process, files)", hangUpMs);
    std::printf("%-32s %.1f\n", "processes started per dial", perDial);
    return 0;
}
