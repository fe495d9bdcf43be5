// lumvex: the client on this machine's network, against the operator's back end. It runs
// as the user; routes and DNS are changed by the network service lumvexd, which also keeps
// the journal of those changes.
//
//   lumvex                      the program
//   lumvex --restore-network    asks the network service to put back the routes and DNS
//                               servers that a run which did not end cleanly left
//                               changed, then exits: 0 restored or nothing to restore,
//                               1 incomplete, 2 damaged journal (routes left as they are),
//                               3 another running window's changes are applied, 4 the
//                               service cannot open its journal, 5 the service cannot be
//                               asked

#include "app/application.h"
#include "app/desktopsession.h"
#include "app/restorenetworkcommand.h"
#include "common/language.h"
#include "netconfig/networkjournal.h"
#include "platform/linux/fileregistry.h"
#include "platform/linux/keyringprotection.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxbrowsertraces.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxicmpecho.h"
#include "platform/linux/linuxl2tpreadiness.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/linux/signalterminationrequests.h"
#include "platform/linux/x11display.h"
#include "platform/linux/x11globalhotkey.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/servicejournal.h"
#include "platform/service/servicenotice.h"
#include "platform/service/serviceroutetable.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <cstring>

using namespace lumvex;

namespace {

constexpr int kServiceUnreachableExitCode = 5;

PlaybackReport ToPlaybackReport(const platform::ServicePlayback& playback)
{
    using S = PlaybackReport::Status;
    using W = netservice::PlaybackStatus;
    PlaybackReport report;
    report.failures = playback.failures;
    report.damagedCopy = playback.damagedCopy;
    if (!playback.reached) {
        report.status = S::Disabled; // the service's problem is told on its own
        return report;
    }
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

int RestoreNetworkThroughService()
{
    platform::ServiceConnection service(QDBusConnection::systemBus());
    const platform::ServicePlayback playback = platform::ServiceJournal(service).playBack();
    if (!playback.reached) {
        const auto problem = service.problem().value_or(platform::ServiceProblem::NoAnswer);
        std::fprintf(stderr, "%s\n",
                     platform::ServiceProblemText(problem, kEnglish).toLocal8Bit().constData());
        return kServiceUnreachableExitCode;
    }
    return ReportNetworkRestore(ToPlaybackReport(playback));
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--restore-network") == 0) {
            QCoreApplication app(argc, argv);
            return RestoreNetworkThroughService();
        }
    }

    const QString noDesktop = MissingDesktopSession(CurrentDisplaySettings(argc, argv),
                                                    platform::linux_impl::CanOpenX11Display);
    if (!noDesktop.isEmpty()) {
        std::fprintf(stderr, "lumvex: %s\n", qPrintable(noDesktop));
        return kNoDesktopSessionExitCode;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvex"));

    // Reading routes and adapters needs no privilege and happens here; changes go to the
    // network service.
    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::LinuxRouteTable localRoutes;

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
    platform.globalHotkey = std::make_unique<platform::linux_impl::X11GlobalHotkey>();
    // Dialling in this process for now (the tunnel's own routes go straight to the kernel);
    // the network service's proxy takes its place here.
    platform.dialer =
        std::make_unique<platform::LinuxDialer>(platform::LinuxDialerSettings{}, localRoutes);
    platform.l2tpReadiness =
        std::make_unique<platform::LinuxL2tpReadiness>(*platform.registry, *platform.dialer);
    // A kill, Ctrl+C or the terminal going away put the network back as the close does.
    platform.terminationRequests =
        std::make_unique<platform::linux_impl::SignalTerminationRequests>();

    Application application(std::move(platform), Hosts::FromEnvironment(),
                            ClientUrls::FromBuildConfig());
    platform::ShowServiceProblems(service, application.messages());
    return application.run();
}
