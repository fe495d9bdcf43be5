#include "normalplatform.h"

#include "platform/linux/fileregistry.h"
#include "platform/linux/keyringprotection.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxbrowsertraces.h"
#include "platform/linux/linuxicmpecho.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/logindsleepwatch.h"
#include "platform/linux/netlinkdefaultroutewatch.h"
#include "platform/linux/xdgautostart.h"
#include "platform/service/servicedialer.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/servicel2tpreadiness.h"
#include "platform/service/serviceroutetable.h"

#include <QCoreApplication>

namespace lumvex {

PlaybackReport ToPlaybackReport(const platform::ServicePlayback& playback)
{
    using S = PlaybackReport::Status;
    using W = netservice::PlaybackStatus;
    // The failures and the damaged copy are carried over before the reachability test, so the
    // early return hands them on too.
    PlaybackReport report;
    report.failures = playback.failures;
    report.damagedCopy = playback.damagedCopy;
    // Without contact the status field of the answer is not consulted at all.
    if (!playback.reached) {
        report.status = S::Disabled; // the service's problem is told on its own
        return report;
    }
    // There is no default branch: a value outside these cases leaves the status that
    // PlaybackReport starts with.
    switch (playback.status) {
    case W::Nothing:
        report.status = S::Nothing;
        break;
    case W::Restored:
        report.status = S::Restored;
        break;
    case W::Incomplete:
        report.status = S::Incomplete;
        break;
    case W::Damaged:
        report.status = S::Damaged;
        break;
    case W::Busy:
        report.status = S::Busy;
        break;
    case W::Unavailable:
        report.status = S::Unavailable;
        break;
    }
    return report;
}

PlatformServices MakeNormalPlatform(platform::ServiceConnection& service,
                                    platform::LinuxRouteTable& localRoutes)
{
    PlatformServices platform;
    platform.registry =
        std::make_unique<platform::FileRegistry>(platform::DefaultRegistryFolders());
    platform.dataProtection = std::make_unique<platform::KeyringProtection>(
        platform::KeyringProtection::Settings{platform::DefaultKeyFolder()});
    platform.icmpEcho = std::make_unique<platform::LinuxIcmpEcho>();
    auto routes = std::make_shared<platform::ServiceRouteTable>(service, localRoutes);
    auto adapters = std::make_shared<platform::LinuxAdapters>(localRoutes);
    platform.machineFacts = std::make_unique<platform::LinuxMachineFacts>(localRoutes, *adapters);
    platform.routes = routes;
    platform.adapters = adapters;
    platform.dns = std::make_unique<platform::ServiceDnsConfig>(service);
    platform.browserTraces = std::make_unique<platform::LinuxBrowserTraces>();
    platform.journalPlayback = [&service] {
        return ToPlaybackReport(platform::ServiceJournal(service).playBack());
    };
    platform.watchServiceGone = [&service](std::function<void()> gone) {
        QObject::connect(&service, &platform::ServiceConnection::serviceGone, &service,
                         std::move(gone));
    };
    // The global keys come with the desktop's services (AddDesktopServices).
    platform.autostart = std::make_unique<platform::linux_impl::XdgAutostart>(
        QCoreApplication::applicationFilePath(), QStringLiteral("lumvex"),
        QStringLiteral("Lumvex"));
    // Dials run in the network service; the tunnel's routes go into its journal.
    platform.dialer = std::make_unique<platform::ServiceDialer>(service);
    platform.l2tpReadiness =
        std::make_unique<platform::ServiceL2tpReadiness>(service, *platform.dialer);
    // A live connection ends before the system sleeps and when the way out changes.
    platform.sleepWatch = std::make_unique<platform::linux_impl::LogindSleepWatch>(
        QDBusConnection::systemBus(), QStringLiteral("Lumvex"));
    platform.defaultRoutes = std::make_unique<platform::linux_impl::NetlinkDefaultRouteWatch>();
    return platform;
}

} // namespace lumvex
