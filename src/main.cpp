// lumvex: the client on this machine's network, against the operator's back end.
//
//   lumvex                      the program
//   lumvex --restore-network    puts back the routes and DNS servers that a run which did
//                               not end cleanly left changed, then exits

#include "app/application.h"
#include "platform/linux/fileregistry.h"
#include "platform/linux/keyringprotection.h"
#include "platform/linux/linuxicmpecho.h"
#include "platform/linux/restorenetwork.h"
#include "platform/linux/x11globalhotkey.h"

#include <QApplication>

#include <cstring>

using namespace lumvex;

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--restore-network") == 0) {
            QCoreApplication app(argc, argv);
            return platform::RunRestoreNetworkCommand();
        }
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvex"));

    PlatformServices platform;
    platform.registry =
        std::make_unique<platform::FileRegistry>(platform::DefaultRegistryFolders());
    platform.dataProtection = std::make_unique<platform::KeyringProtection>(
        platform::KeyringProtection::Settings{platform::DefaultKeyFolder()});
    platform.icmpEcho = std::make_unique<platform::LinuxIcmpEcho>();
    platform.globalHotkey = std::make_unique<platform::linux_impl::X11GlobalHotkey>();

    Application application(std::move(platform), Hosts::FromEnvironment(),
                            ClientUrls::FromBuildConfig());
    return application.run();
}
