// lumvex: the client on this machine's network, against the operator's back end.
//
//   lumvex                      the program
//   lumvex --restore-network    puts back the routes and DNS servers that a run which did
//                               not end cleanly left changed, then exits

#include "app/application.h"
#include "app/desktopsession.h"
#include "app/restorenetworkcommand.h"
#include "netconfig/networkjournal.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/fileregistry.h"
#include "platform/linux/keyringprotection.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxbrowsertraces.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/linuxicmpecho.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/linux/x11display.h"
#include "platform/linux/x11globalhotkey.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

using namespace lumvex;

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--restore-network") == 0) {
            QCoreApplication app(argc, argv);
            platform::FileJournalStore store(NetworkJournal::kDefaultDirectory);
            platform::LinuxRouteTable routes;
            platform::LinuxDnsConfig dns;
            return RunRestoreNetworkCommand(store, routes, dns);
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

    PlatformServices platform;
    platform.registry =
        std::make_unique<platform::FileRegistry>(platform::DefaultRegistryFolders());
    platform.dataProtection = std::make_unique<platform::KeyringProtection>(
        platform::KeyringProtection::Settings{platform::DefaultKeyFolder()});
    platform.icmpEcho = std::make_unique<platform::LinuxIcmpEcho>();
    auto routes = std::make_shared<platform::LinuxRouteTable>();
    auto adapters = std::make_shared<platform::LinuxAdapters>(*routes);
    platform.machineFacts = std::make_unique<platform::LinuxMachineFacts>(*routes, *adapters);
    platform.routes = routes;
    platform.adapters = adapters;
    platform.dns = std::make_unique<platform::LinuxDnsConfig>();
    platform.browserTraces = std::make_unique<platform::LinuxBrowserTraces>();
    platform.journalStore =
        std::make_unique<platform::FileJournalStore>(NetworkJournal::kDefaultDirectory);
    platform.globalHotkey = std::make_unique<platform::linux_impl::X11GlobalHotkey>();

    Application application(std::move(platform), Hosts::FromEnvironment(),
                            ClientUrls::FromBuildConfig());
    return application.run();
}
