// lumvexd: the network service. Runs as root, started by the system bus when the window
// first calls it; changes routes and DNS and dials for allowed callers and puts everything
// back when they go. See helper/networkservice.h and platform/service/serviceprotocol.h.

#include "helper/authorizer.h"
#include "helper/dialerthread.h"
#include "helper/journalingdnsconfig.h"
#include "helper/journalingroutetable.h"
#include "helper/l2tpflagfile.h"
#include "helper/lockedroutetable.h"
#include "helper/lockhold.h"
#include "helper/networkservice.h"
#include "helper/servicelog.h"
#include "helper/servicesettings.h"
#include "helper/stopsignals.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/linux/linuxroutewatch.h"
#include "platform/linux/nftlockfirewall.h"
#include "platform/service/serviceprotocol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdio>

using namespace lumvex;

namespace {

constexpr int kUsageExitCode = 64;
constexpr int kStaleWaitMs = 2000;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto settings = helper::ParseServiceSettings(app.arguments().mid(1));
    if (!settings) {
        std::fputs(helper::kServiceUsage, stderr);
        return kUsageExitCode;
    }

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        helper::LogLine(QStringLiteral("cannot connect to the system bus: ") +
                        bus.lastError().message());
        return 1;
    }

    platform::LinuxRouteTable table;
    platform::LinuxAdapters adapters(table);
    platform::LinuxDnsConfig dns(settings->dnsBackend, settings->resolverFile, bus);
    platform::FileJournalStore store(settings->journalFolder);
    NetworkJournal journal(&store);
    // The machine before the first change, for when the journal is found damaged.
    journal.setSnapshotSource([&table, &dns, &adapters] {
        return MachineSnapshot::Take(table, dns, [&adapters](quint32 index) {
            if (const auto list = adapters.listAdapters())
                for (const platform::AdapterInfo& a : *list)
                    if (a.index == index)
                        return a.name;
            return QString();
        });
    });
    helper::JournalingRouteTable routes(table, journal);
    helper::JournalingDnsConfig journaledDns(dns, journal, [&adapters](const QString& name) {
        const auto list = adapters.listAdapters();
        if (!list)
            return true; // cannot tell: keep the record
        for (const platform::AdapterInfo& a : *list)
            if (a.name == name)
                return true;
        return false;
    });
    // The dialer's thread reaches the journal only through this lock (see NetworkService).
    QMutex journalLock;
    helper::LockedRouteTable dialerRoutes(routes, journalLock);
    helper::DialerThread dialer(settings->dialer, dialerRoutes);
    helper::L2tpFlagFile l2tpFlag(settings->journalFolder);
    helper::Authorizer authorizer(bus);
    platform::LinuxRouteWatch routeWatch;
    platform::NftLockFirewall nft(settings->nftPath);
    // Only the hold applies the filter, when the setting says so; playback removes one left
    // applied whatever the setting says now.
    helper::LockHold lockHold({table, adapters, routeWatch, settings->lockFirewall ? &nft : nullptr,
                               journal, journalLock});
    helper::NetworkService service(bus,
                                   {routes, journaledDns, table, dns, adapters, journal,
                                    journalLock, authorizer, dialer, l2tpFlag, lockHold, &nft},
                                   settings->idleExit);
    QObject::connect(&service, &helper::NetworkService::finished, &app, &QCoreApplication::quit);
    helper::QuitOnStopSignals(app);

    if (!bus.registerObject(netservice::kObjectPath, &service, QDBusConnection::ExportAdaptors)) {
        helper::LogLine(QStringLiteral("cannot offer the service object"));
        return 1;
    }
    if (!bus.registerService(netservice::kBusName)) {
        helper::LogLine(QStringLiteral("cannot own %1: %2")
                            .arg(netservice::kBusName, bus.lastError().message()));
        return 1;
    }
    helper::LogLine(QStringLiteral("started; journal in %1").arg(settings->journalFolder));
    // A killed service's pppd, pptp or xl2tpd (if any outlived it) and its dial files go
    // before playback.
    if (const int ended = platform::EndStaleDials(settings->dialer.runDirectory,
                                                  settings->dialer.pppPidDirectory, kStaleWaitMs))
        helper::LogLine(QStringLiteral("ended %1 dial programs left by an earlier run").arg(ended));
    service.start();
    const int status = app.exec();
    helper::LogLine(QStringLiteral("ending; dials still running are hung up"));
    dialer.stop();
    return status;
}
