#include "app/application.h"

#include "app/connectionlogcommand.h"
#include "app/fastestline.h"
#include "app/instancecommands.h"
#include "app/iphotkey.h"
#include "app/linelistrefresh.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/mainwindowlatency.h"
#include "app/mainwindowwiring.h"
#include "app/optionboxcontroller.h"
#include "app/registrysavedselection.h"
#include "app/shutdowncontroller.h"
#include "app/startupcontroller.h"
#include "app/widgetpresenter.h"
#include "backend/webfetcher.h"
#include "common/language.h"
#include "dialogs/dialogcommands.h"
#include "dialogs/updatenoticedialog.h"
#include "dialogs/updatereminder.h"
#include "latency/latencycontroller.h"
#include "netconfig/netconfig.h"
#include "netconfig/networkjournal.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectionlog.h"
#include "tunnel/ipchange.h"
#include "tunnel/publicip.h"
#include "tunnel/sleephandling.h"

#include <QApplication>
#include <QTimer>
#include <lumvex/buildconfig.h>

namespace lumvex {

// The start-up's view of the network configuration.
class NetworkAtStartUp final : public StartUpController::Network
{
public:
    explicit NetworkAtStartUp(NetConfig& network) : m_network(network) {}
    void applyRouteType(int index) override { m_network.routes().applyRouteType(index); }
    bool snapshotDns() override { return m_network.dns().recordLocalDns(); }

private:
    // Borrowed from Application, which declares m_network before m_networkAtStartUp and so
    // destroys it later.
    NetConfig& m_network;
};

ClientUrls ClientUrls::FromBuildConfig()
{
    return {QString::fromUtf8(config::kUserCentreUrl), QString::fromUtf8(config::kSiteUrl),
            QString::fromUtf8(config::kContactUrl)};
}

QString ProgramDirectory()
{
    // Qt needs an application object for this path, so a QApplication must exist before an
    // Application is built.
    QString dir = QCoreApplication::applicationDirPath();
    // A program in the root folder yields "/", which stays as it is, while "/opt/app" becomes
    // "/opt/app/"; a file name can then be appended directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

namespace {

// Returns the given presenter, or makes a WidgetPresenter and also reports it through the second
// argument. With a given one that argument is left untouched, so m_widgetPresenter stays null and
// the later steps set no balloon or browser sink.
std::unique_ptr<MessagePresenter> PresenterOrWidgets(std::unique_ptr<MessagePresenter> given,
                                                     WidgetPresenter*& widgetPresenter)
{
    if (given)
        return given;
    auto own = std::make_unique<WidgetPresenter>();
    widgetPresenter = own.get();
    return own;
}

} // namespace

Application::Application(PlatformServices platform, Hosts hosts, ClientUrls urls,
                         std::unique_ptr<MessagePresenter> presenter)
    : m_platform(std::move(platform)), m_client(std::move(hosts), m_state.login),
      m_urls(std::move(urls)),
      m_presenter(PresenterOrWidgets(std::move(presenter), m_widgetPresenter)),
      m_messages(*m_presenter, [this] { return m_state.login.LanguageCode; }),
      m_loginOptions(*m_platform.registry, *m_platform.dataProtection),
      m_savedSelection(std::make_unique<RegistrySavedSelection>(*m_platform.registry)),
      m_webFetcher(std::make_shared<HttpWebFetcher>()), m_webEncoding(config::kBackendEncoding),
      m_connectionLog(std::make_unique<ConnectionLog>())
{
    m_state.login.ProgramDirectory = ProgramDirectory();
    if (m_widgetPresenter)
        m_widgetPresenter->setUrlFailureSink(
            [this](const QString& url) { m_messages.UrlNotOpened(url); });
    if (m_platform.routes && m_platform.adapters && m_platform.dns && m_platform.machineFacts) {
        m_journal = std::make_unique<NetworkJournal>(m_platform.journalStore.get());
        m_network = std::make_unique<NetConfig>(
            NetConfig::Platform{*m_platform.routes, *m_platform.adapters, *m_platform.dns,
                                *m_platform.machineFacts},
            m_state, *m_journal, std::function<QString()>());
        if (m_platform.watchServiceGone)
            m_platform.watchServiceGone([this] {
                m_network->ServiceGone([this] {
                    if (m_platform.journalPlayback)
                        m_platform.journalPlayback();
                });
                // A lock the service held is gone with it.
                if (m_main)
                    m_main->refreshTrayState();
            });
    }
}

Application::~Application()
{
    // Balloons must not reach a window that is going away, nor a browser's late failure
    // the messages of this object.
    if (m_widgetPresenter) {
        m_widgetPresenter->setBalloonSink({});
        m_widgetPresenter->setUrlFailureSink({});
    }
    if (m_platform.instance)
        m_platform.instance->setHandler({});
}

bool Application::start()
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle(m_state.login.LanguageCode));
    m_qtTranslations.apply(m_state.login.LanguageCode);
    // Only the close path ends the program: not the login window closing before any other
    // window exists, nor a box without a parent closing while the main window is in the
    // tray.
    QApplication::setQuitOnLastWindowClosed(false);

    restoreNetworkLeftOver();
    connectEndRequests();
    connectInstanceCommands();
    runLogin();
    ensureMainWindow();
    m_main->finishCreation();
    if (!m_state.login.LoggedIn)
        return false;

    if (m_widgetPresenter) {
        MainWindow* main = m_main.get();
        m_widgetPresenter->setBalloonSink(
            [main](const QString& title, const QString& text) { main->showBalloon(title, text); });
    }
    createHiddenWindows();
    return true;
}

int Application::run()
{
    if (!start())
        return 0;
    if (!m_startInTray || !m_main->trayIcon || !m_main->trayIcon->isVisible())
        m_main->show();
    return exec();
}

int Application::exec()
{
    // A close during the login has already made its exit call. A loop entered now would not see
    // that call and would wait on.
    if (m_shutdown->closed())
        return 0;
    m_inMainLoop = true;
    const int code = QApplication::exec();
    m_inMainLoop = false;
    return code;
}

// Outside an event loop of its own (a test driving the windows) nothing is to end.
void Application::endEventLoop(int code)
{
    if (m_inMainLoop || m_inLogin)
        QCoreApplication::exit(code);
}

void Application::createShutdown()
{
    m_shutdown = std::make_unique<ShutdownController>(ShutdownController::Dependencies{
        .main = *m_main,
        .state = m_state,
        .messages = m_messages,
        .options = *m_optionBox,
        .hotkey = *m_hotkey,
        .savedSelection = m_savedSelection.get(),
        .network = m_network.get(),
        .connection = m_connection.get(),
        .exit = [this](int code) { endEventLoop(code); },
    });
}

void Application::createMainWindow()
{
    m_main = std::make_unique<MainWindow>(m_state, m_catalogue, m_messages, *m_savedSelection,
                                          nullptr, m_platform.trayHost.get());
    MainWindow& main = *m_main;
    main.setDesktopNotifications(m_platform.notifications.get());
    m_connectionLogCommand =
        std::make_unique<ConnectionLogCommand>(*m_connectionLog, m_messages, &main);
    QObject::connect(&main, &MainWindow::connectionLogRequested, m_connectionLogCommand.get(),
                     &ConnectionLogCommand::open);

    m_hotkey = std::make_unique<IpChangeHotkey>(*m_platform.globalHotkey);
    ConnectHotkey(*m_hotkey, main);
    m_optionBox = std::make_unique<OptionBoxController>(main, *m_platform.registry, m_state.options,
                                                        *m_hotkey, m_messages);
    createConnection();
    createShutdown();

    platform::MachineFacts* facts = m_platform.machineFacts.get();
    DialogCommands::Dependencies deps{
        .state = m_state,
        .messages = m_messages,
        .registry = *m_platform.registry,
        .client = m_client,
        .userCentreUrl = m_urls.userCentreUrl,
        .machineIdentity = [facts] { return facts ? IdentityOf(*facts) : MachineIdentity{}; },
        .setLocalDns =
            [this](const QString& servers) {
                if (m_network)
                    m_network->dns().setLocalDns(servers);
            },
        .autostart = m_platform.autostart.get(),
        .globalKeys = [this] { return m_platform.globalHotkey->available(); },
        .program = QCoreApplication::applicationName(),
    };
    m_dialogs = std::make_unique<DialogCommands>(&main, std::move(deps));
    ConnectDialogCommands(main, *m_dialogs);

    m_updateReminder = std::make_unique<UpdateReminder>(m_state.login, m_messages);

    if (m_network) {
        m_networkAtStartUp = std::make_unique<NetworkAtStartUp>(*m_network);
        NetConfig* network = m_network.get();
        QObject::connect(&main, &MainWindow::routeTypeChanged, &main,
                         [network](int index) { network->routes().applyRouteType(index); });
    }
    m_startUp =
        std::make_unique<StartUpController>(main, m_state, *m_optionBox, m_networkAtStartUp.get());
    m_lineListRefresh =
        std::make_unique<LineListRefresh>(main, m_state.login, m_catalogue, m_messages);
}

// Made with the main window; later starts reach it through connectInstanceCommands.
void Application::createInstanceCommands()
{
    if (!m_platform.instance)
        return;
    m_instanceCommands = std::make_unique<InstanceCommands>(InstanceCommands::Dependencies{
        .state = m_state,
        .main = *m_main,
        .loginWindow = [this] { return m_loginWindow; },
        .ipChangeLockedOut =
            [this] { return m_ipChange && m_ipChange->lockoutTimer()->isActive(); },
    });
}

// The connect commands begin by checking and saving the option box; without a dialer
// that is all they do.
void Application::createConnection()
{
    MainWindow& main = *m_main;
    OptionBoxController* optionBox = m_optionBox.get();
    if (!m_platform.dialer || !m_platform.l2tpReadiness) {
        QObject::connect(&main, &MainWindow::connectRequested, optionBox,
                         &OptionBoxController::save);
        QObject::connect(&main, &MainWindow::ipChangeConnectRequested, optionBox,
                         &OptionBoxController::save);
        return;
    }
    m_connection = std::make_unique<ConnectionController>(ConnectionController::Dependencies{
        .view = main.connectionView(),
        .state = m_state,
        .catalogue = m_catalogue,
        .messages = m_messages,
        .client = m_client,
        .dialer = *m_platform.dialer,
        .l2tp = *m_platform.l2tpReadiness,
        .network = m_network.get(),
        .facts = m_platform.machineFacts.get(),
        .browserTraces = m_platform.browserTraces.get(),
        .saveOptions = [optionBox] { return optionBox->save() == OptionCheckResult::Passed; },
        .log = m_connectionLog.get(),
    });
    ConnectConnection(main, *m_connection);
    m_ipChange = std::make_unique<IpChangeController>(IpChangeController::Dependencies{
        .view = main.connectionView(),
        .state = m_state,
        .messages = m_messages,
        .connection = *m_connection,
        .browserTraces = m_platform.browserTraces.get(),
    });
    ConnectIpChange(main, *m_ipChange);

    platform::Dialer* dialer = m_platform.dialer.get();
    const ConnectionState& connection = m_state.connection;
    m_publicIp = std::make_unique<PublicIpController>(
        PublicIpController::Dependencies{
            .view = main.publicIpView(),
            .messages = m_messages,
            .hosts = m_client.hosts(),
            .sourceAddress =
                [dialer, &connection] {
                    return dialer->tunnelSourceAddress(quint32(connection.ConnHandle));
                },
        },
        *m_connection);
    ConnectPublicIp(main, *m_publicIp);

    m_sleepHandling = std::make_unique<SleepHandling>(SleepHandling::Dependencies{
        .connection = *m_connection,
        .state = m_state.connection,
        .sleep = m_platform.sleepWatch.get(),
        .routes = m_platform.defaultRoutes.get(),
        .tunnelInterface =
            [dialer, &connection] {
                const platform::TunnelInfo tunnel = dialer->tunnel(quint32(connection.ConnHandle));
                return tunnel.error == 0 ? tunnel.interfaceName : QString();
            },
    });
}

// Runs only after an accepted login. The latency object comes first because the fastest line
// controller takes its controller(). The echo service is dereferenced without a test and must be
// set.
void Application::createHiddenWindows()
{
    // In this order: speed test, registration, password change, update notice, settings.
    m_latency = std::make_unique<MainWindowLatency>(
        *m_main, *m_platform.icmpEcho, m_state.connection.SpeedTestRunning, m_catalogue);
    if (m_connection)
        QObject::connect(m_connection.get(), &ConnectionController::batchTestEndRequested,
                         &m_latency->controller(), &LatencyController::endBatchTest);
    m_fastestLine = std::make_unique<FastestLineController>(
        m_main->fastestLineView(), m_latency->controller(), m_messages, m_main.get());
    ConnectFastestLine(*m_main, *m_fastestLine);
    m_updateNotice = std::make_unique<UpdateNoticeDialog>(m_state.login, m_messages);
    // The settings window's creation loads the saved DNS choice and tray option. The
    // registration and password change windows made here would never be shown: their
    // commands make their own.
    m_dialogs->createHiddenSettings();
}

} // namespace lumvex
