// The memory of lumvexd over connect/disconnect cycles: PPTP dials through the service with
// the stand-in pppd, each with the connected state's routes and DNS made and undone as the
// window makes them, and the resident size of lumvexd read after every cycle; prints the
// growth per cycle (least squares, after a warm-up). Needs root (a network namespace, a
// private system bus); prints figures and asserts nothing.
//
//   bench_cycles [N]   (default 200)
#include "common/appstate.h"
#include "netconfig/netconfig.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/servicedialer.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceprotocol.h"
#include "platform/service/serviceroutetable.h"
#include "servicelab.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

constexpr int kWarmUp = 10;
constexpr int kDialDeadlineMs = 10000;
constexpr int kHangUpWaitMs = 3000;

// VmRSS of `pid` in KiB; 0 when it cannot be read.
double rssKiB(uint pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Least-squares slope of ys against their index.
double slope(const QList<double>& ys)
{
    const double n = double(ys.size());
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < ys.size(); ++i) {
        sx += double(i);
        sy += ys[i];
        sxy += double(i) * ys[i];
        sxx += double(i) * double(i);
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::printf("bench_cycles needs root (network namespace, system bus); skipped\n");
        return 0;
    }
    const int cycles = argc > 1 ? std::max(kWarmUp + 2, std::atoi(argv[1])) : 200;
    ServiceLab lab(QStringLiteral("bc"), {});
    QDBusConnection bus = lab.bus().connect(QStringLiteral("bench"));
    ServiceConnection service(bus);
    LinuxRouteTable localRoutes;
    ServiceRouteTable routes(service, localRoutes);
    LinuxAdapters adapters(localRoutes);
    ServiceDnsConfig dns(service);
    LinuxMachineFacts facts(localRoutes, adapters);
    ServiceDialer dialer(service);
    NetworkJournal journal(nullptr); // the service keeps it
    AppState state;
    quint32 handle = 0;
    NetConfig network({routes, adapters, dns, facts}, state, journal, [&dialer, &handle] {
        const TunnelInfo tunnel = dialer.tunnel(handle);
        return tunnel.error == 0 ? tunnel.clientAddress : QString();
    });

    QList<double> rss;
    uint pid = 0;
    int unconnected = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < cycles; ++i) {
        if (network.dns().recordLocalDns())
            state.network.DnsMode = QStringLiteral("1");
        const QString name = QStringLiteral("cycle%1").arg(i % 4);
        dialer.writeEntry({name, NetLab::kServer, DeviceKind::Pptp, QStringLiteral("u"),
                           QStringLiteral("p"), SecurityPreset::Enhanced});
        QElapsedTimer timer;
        timer.start();
        handle = dialer.startDial(name).handle;
        while (dialer.dialStatus(handle).state != kDialStateConnected &&
               timer.elapsed() < kDialDeadlineMs) {
        }
        unconnected += dialer.dialStatus(handle).state != kDialStateConnected;
        network.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
        dialer.hangUp(handle, kHangUpWaitMs);
        network.UndoNetworkChanges();
        dialer.deleteEntry(name);
        if (pid == 0)
            pid = bus.interface()->servicePid(netservice::kBusName).value();
        rss << rssKiB(pid);
    }
    const QList<double> measured = rss.mid(kWarmUp);
    std::printf("lumvexd over %d connect/disconnect cycles (%.1f s; %d did not connect)\n", cycles,
                double(total.elapsed()) / 1000.0, unconnected);
    std::printf("RSS after cycle 1 %.0f KiB, after %d %.0f KiB, after %d %.0f KiB\n", rss.first(),
                kWarmUp, rss.at(kWarmUp - 1), cycles, rss.last());
    std::printf("slope after the first %d cycles: %.2f KiB per cycle\n", kWarmUp, slope(measured));
    return 0;
}
