// The window's side of the network service in a process of its own, for the service's
// tests: run inside the test's namespace (as any user), it makes the program's network
// changes through the service the way the window does, prints what the user was told, and
// then waits: "close" on standard input puts everything back as the window's close does;
// the test may kill it instead.
//
//   service_client LANGUAGE_CODE
//
// Output lines: "told: TEXT" for each message box, then "applied", then "closed".
#include "common/messagepresenter.h"
#include "netconfig/netconfig.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/servicejournal.h"
#include "platform/service/servicenotice.h"
#include "platform/service/serviceroutetable.h"
#include "presenterrecorder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <iostream>
#include <string>

using namespace lumvex;

namespace {

const QString kServer = QStringLiteral("203.0.113.10");
const QString kBypass = QStringLiteral("192.0.2.99");
const QString kTunnelAddress = QStringLiteral("10.99.0.2");
const QString kChosenDns = QStringLiteral("8.8.8.8,8.8.4.4");

void printTold(test::PresenterRecorder& presenter)
{
    QCoreApplication::processEvents();
    for (const MessagePresenter::Box& box : std::as_const(presenter.boxes))
        std::printf("told: %s\n", box.text.toUtf8().constData());
    presenter.clear();
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int language = app.arguments().value(1).toInt();

    test::PresenterRecorder presenter;
    const Messages messages(presenter, [language] { return language; });
    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::ShowServiceProblems(service, messages);

    platform::LinuxRouteTable localRoutes;
    platform::ServiceRouteTable routes(service, localRoutes);
    platform::LinuxAdapters adapters(localRoutes);
    platform::ServiceDnsConfig dns(service);
    platform::LinuxMachineFacts facts(localRoutes, adapters);
    NetworkJournal journal(nullptr); // the service keeps it
    AppState state;
    state.login.BypassAddress = kBypass;
    QString client;
    NetConfig nc({routes, adapters, dns, facts}, state, journal, [&client] { return client; });

    nc.routes().applyRouteType(0);
    if (nc.dns().recordLocalDns())
        state.network.DnsMode = QStringLiteral("1");
    nc.ApplyBypassRoute(0);
    nc.ApplyLocalLock(QStringLiteral("2"), kServer);
    client = kTunnelAddress;
    nc.ApplyTunnelDns(kChosenDns);
    // When the service goes, its successor puts the machine back as it starts.
    QObject::connect(&service, &platform::ServiceConnection::serviceGone, &service, [&] {
        nc.ServiceGone([&service] { platform::ServiceJournal(service).playBack(); });
    });
    printTold(presenter);
    std::printf("applied\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "close") {
            QCoreApplication::processEvents(); // the window's event loop ran meanwhile
            nc.RestoreOnClose();
            printTold(presenter);
            std::printf("closed\n");
            std::fflush(stdout);
            return 0;
        }
    }
    return 0;
}
