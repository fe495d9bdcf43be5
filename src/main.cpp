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
//   lumvex --version            prints the program's name and version, then exits
//   lumvex --show | --connect | --disconnect | --change-ip
//                               the running window shows itself, connects, disconnects or
//                               changes the IP, then this exits: 0 done, 1 refused (the
//                               reason is printed), 2 no window runs
//   lumvex --minimized          the program, its main window kept in the tray after the
//                               login (the start with the desktop session)
//
// A plain start while the program runs shows the running window and exits.

#include "app/application.h"
#include "app/desktopsession.h"
#include "app/instancecommands.h"
#include "app/restorenetworkcommand.h"
#include "common/language.h"
#include "desktopplatform.h"
#include "normalplatform.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/linux/localsocketinstance.h"
#include "platform/linux/signalterminationrequests.h"
#include "platform/linux/x11display.h"
#include "platform/service/servicejournal.h"
#include "platform/service/servicenotice.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lumvex;

namespace {

constexpr int kServiceUnreachableExitCode = 5;
const QString kProgram = QStringLiteral("lumvex");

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
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumvex %s\n", LUMVEX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--restore-network") == 0) {
            QCoreApplication app(argc, argv);
            const int exitCode = RestoreNetworkThroughService();
            // The command's report is out; Qt's D-Bus teardown at exit can outlive the type
            // registry it uses and print warnings after that report. Nothing is left to save.
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
    }

    if (const std::optional<QString> command = InstanceCommandOf(argc, argv)) {
        QCoreApplication app(argc, argv);
        platform::linux_impl::LocalSocketInstance instance(kProgram);
        return SendInstanceCommand(instance, *command, kProgram);
    }

    const QString noDesktop = MissingDesktopSession(CurrentDisplaySettings(argc, argv),
                                                    platform::linux_impl::CanOpenX11Display);
    if (!noDesktop.isEmpty()) {
        std::fprintf(stderr, "lumvex: %s\n", qPrintable(noDesktop));
        return kNoDesktopSessionExitCode;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    auto instance = std::make_unique<platform::linux_impl::LocalSocketInstance>(kProgram);
    if (const std::optional<int> exitCode = ClaimInstance(*instance, argc, argv, kProgram))
        return *exitCode;

    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::LinuxRouteTable localRoutes;
    PlatformServices platform = MakeNormalPlatform(service, localRoutes);
    // A kill, Ctrl+C or the terminal going away put the network back as the close does.
    platform.terminationRequests =
        std::make_unique<platform::linux_impl::SignalTerminationRequests>();
    platform.instance = std::move(instance);
    platform.addDesktopServices = [](PlatformServices& services) {
        AddDesktopServices(services, QStringLiteral("Lumvex"));
    };
    Application application(std::move(platform), Hosts::FromEnvironment(),
                            ClientUrls::FromBuildConfig());
    application.setStartInTray(StartsInTray(argc, argv));
    platform::ShowServiceProblems(service, application.messages());
    return application.run();
}
