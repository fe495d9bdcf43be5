// Dialling through the network service with the stand-in pppd answering at once: time from
// the dial state reaching the connected state (8192, as the window's poll sees it) to the
// routes and DNS servers of the connected state being in place, made as the window makes
// them; and the hang-up's round trip through the service. Needs root (a network namespace,
// a private system bus); prints figures and asserts nothing.
#include "common/appstate.h"
#include "netconfig/netconfig.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/servicedialer.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceroutetable.h"
#include "servicelab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

constexpr int kDials = 30;
constexpr int kDialDeadlineMs = 10000;
constexpr int kHangUpWaitMs = 3000;
const QString kChosenDns = QStringLiteral("8.8.8.8,8.8.4.4");

void print(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s min %7.2f  median %7.2f  p90 %7.2f  max %7.2f ms\n", what, ms.first(),
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.last());
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The tunnel's half routes and the chosen DNS servers, as the connected state has them.
bool connectedStateInPlace(RouteTable& table, const QString& resolverFile, quint32 ifIndex)
{
    int halves = 0;
    if (const auto rows = table.readRows())
        for (const RouteRow& r : *rows)
            halves += r.ifIndex == ifIndex && r.mask == 0x80000000u;
    QFile file(resolverFile);
    return halves == 2 && file.open(QIODevice::ReadOnly) &&
           file.readAll().contains("nameserver 8.8.8.8\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::printf("bench_servicedial needs root (network namespace, system bus); skipped\n");
        return 0;
    }
    ServiceLab lab(QStringLiteral("bs"), {});
    ServiceConnection service(lab.bus().connect(QStringLiteral("bench")));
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

    QList<double> connectedMs, inPlaceMs, hangUpMs;
    for (int i = 0; i < kDials; ++i) {
        if (network.dns().recordLocalDns())
            state.network.DnsMode = QStringLiteral("1");
        const QString name = QStringLiteral("bench%1").arg(i);
        dialer.writeEntry({name, NetLab::kServer, DeviceKind::Pptp, QStringLiteral("u"),
                           QStringLiteral("p"), SecurityPreset::Enhanced});
        QElapsedTimer timer;
        timer.start();
        handle = dialer.startDial(name).handle;
        while (dialer.dialStatus(handle).state != kDialStateConnected &&
               timer.elapsed() < kDialDeadlineMs) {
        }
        connectedMs << msSince(timer);

        // What the window does once its poll sees the connected state.
        timer.restart();
        network.ApplyTunnelDns(kChosenDns);
        const quint32 ifIndex = [&] {
            const TunnelInfo tunnel = dialer.tunnel(handle);
            const auto list = adapters.listAdapters();
            if (list)
                for (const AdapterInfo& a : *list)
                    if (a.name == tunnel.interfaceName)
                        return a.index;
            return 0u;
        }();
        if (!connectedStateInPlace(localRoutes, lab.net().resolverFile(), ifIndex))
            std::printf("dial %d: the connected state is not in place\n", i);
        inPlaceMs << msSince(timer);

        timer.restart();
        dialer.hangUp(handle, kHangUpWaitMs);
        hangUpMs << msSince(timer);
        network.UndoNetworkChanges();
        dialer.deleteEntry(name);
    }
    std::printf("PPTP dials through lumvexd with the stand-in pppd (%d dials)\n", kDials);
    print("start to connected (8192) seen by the window", connectedMs);
    print("8192 seen to routes and DNS in place", inPlaceMs);
    print("hang-up round trip through the service", hangUpMs);
    return 0;
}
