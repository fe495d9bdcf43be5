// lumvex-demo: the same client against the bundled reference back end, started here on
// loopback, with the simulated network layer. It needs no rights and changes nothing on
// the machine.
//
// `lumvex-demo --version` prints the program's name and version, then exits.
//
// LUMVEX_DEMO_STATE_FILE, when set, names a file that receives one line describing what
// the windows show whenever that changes (used by the end-to-end check).
//
// Like lumvex it runs once per user, under its own name: `lumvex-demo --change-ip` (and
// --show, --connect, --disconnect) talk to the running demo, never to a running lumvex.

#include "app/application.h"
#include "app/desktopsession.h"
#include "app/instancecommands.h"
#include "app/mainwindow.h"
#include "catalogue/linetreemodel.h"
#include "demoplatform.h"
#include "desktopplatform.h"
#include "platform/linux/localsocketinstance.h"
#include "platform/linux/signalterminationrequests.h"
#include "platform/linux/x11display.h"
#include "platform/sim/simicmpecho.h"
#include "refserver/refserver.h"

#include <QApplication>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace lumvex;
using refserver::ListenerRole;

namespace {

constexpr int kStatePollMs = 250;
const QString kProgram = QStringLiteral("lumvex-demo");
// How long the simulated first-use L2TP preparation takes, so that its notice can be read.
constexpr int kDemoL2tpPrepareMs = 2000;

// One line of what the program shows: login accepted, main window visible, the areas of
// the catalogue, the rows of the line tree, the account and the public address fields,
// the line in the status area and the status.
QString describe(Application& app)
{
    const LoginState& s = app.state().login;
    MainWindow* main = app.mainWindow();
    const bool mainVisible = main && main->isVisible();
    const int rows = main && main->lineTreeModel ? main->lineTreeModel->rowCount() : 0;
    return QStringLiteral("loggedin=%1 main=%2 areas=%3 rows=%4 user=%5 publicip=%6 line=%7 "
                          "status=%8\n")
        .arg(s.LoggedIn ? 1 : 0)
        .arg(mainVisible ? 1 : 0)
        .arg(app.catalogue().listAreas().join(QLatin1Char(',')))
        .arg(rows)
        .arg(main ? main->accountLabel->text() : QString())
        .arg(main ? main->publicAddressLabel->text() : QString())
        .arg(main ? main->currentLineLabel->text() : QString())
        .arg(main ? main->statusLabel->text() : QString());
}

void writeState(const QString& path, const QString& line)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(line.toUtf8());
    file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumvex-demo %s\n", LUMVEX_VERSION);
            return 0;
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
        std::fprintf(stderr, "lumvex-demo: %s\n", qPrintable(noDesktop));
        return kNoDesktopSessionExitCode;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    auto instance = std::make_unique<platform::linux_impl::LocalSocketInstance>(kProgram);
    if (const std::optional<int> exitCode = ClaimInstance(*instance, argc, argv, kProgram))
        return *exitCode;

    refserver::RefServer server(refserver::Fixture::demo());
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "lumvex-demo: the demo back end cannot start: %s\n",
                     qPrintable(error));
        return 2;
    }
    Hosts hosts;
    hosts.PrimaryCheckHost = server.host(ListenerRole::Primary);
    hosts.FallbackCheckHost = server.host(ListenerRole::Fallback);
    hosts.AccountHost = server.host(ListenerRole::Account);
    hosts.BannerHost = server.host(ListenerRole::Web);
    hosts.NoticeHost = server.host(ListenerRole::Web);

    // Everything in memory; nothing on disk. Latencies take as long as they claim.
    QString platformError;
    std::optional<DemoPlatform> demo = MakeDemoPlatform(&platformError, kDemoL2tpPrepareMs);
    if (!demo) {
        std::fprintf(stderr, "lumvex-demo: the demo dial script is unusable: %s\n",
                     qPrintable(platformError));
        return 2;
    }
    demo->echo->setRealTime(true);
    PlatformServices& platform = demo->services;
    // The hotkey, the tray and the notifications are the desktop's real ones: they change
    // nothing on the machine and end with the program, and the demo's IP change should
    // answer the key.
    platform.addDesktopServices = [](PlatformServices& services) {
        AddDesktopServices(services, QStringLiteral("Lumvex demo"));
    };
    // Ctrl+C, kill and the terminal going away close the program as its close box does.
    platform.terminationRequests =
        std::make_unique<platform::linux_impl::SignalTerminationRequests>();
    platform.instance = std::move(instance);

    // "帐户充值" opens the back end's own user-centre page.
    ClientUrls urls = ClientUrls::FromBuildConfig();
    urls.userCentreUrl =
        server.url(ListenerRole::Web, QStringLiteral("/lumvexclient/usercentre.htm"));
    Application application(std::move(platform), hosts, std::move(urls));
    application.setStartInTray(StartsInTray(argc, argv));

    const QString statePath = qEnvironmentVariable("LUMVEX_DEMO_STATE_FILE");
    QTimer stateTimer;
    QString lastState;
    if (!statePath.isEmpty()) {
        QObject::connect(&stateTimer, &QTimer::timeout, [&] {
            const QString line = describe(application);
            if (line != lastState) {
                lastState = line;
                writeState(statePath, line);
            }
        });
        stateTimer.start(kStatePollMs);
    }

    std::fprintf(stdout, "lumvex-demo: demo back end on %s; log in as demo / demo123\n",
                 qPrintable(server.host(ListenerRole::Primary)));
    std::fflush(stdout);
    const int code = application.run();
    server.stop();
    return code;
}
