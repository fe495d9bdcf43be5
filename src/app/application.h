#pragma once

#include "app/loginoptions.h"
#include "app/qttranslations.h"
#include "backend/hosts.h"
#include "backend/serviceclient.h"
#include "catalogue/linecatalogue.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "netconfig/networkjournal.h"
#include "platform/adapters.h"
#include "platform/autostart.h"
#include "platform/browsertraces.h"
#include "platform/dataprotection.h"
#include "platform/defaultroutewatch.h"
#include "platform/desktopnotifications.h"
#include "platform/dialer.h"
#include "platform/dnsconfig.h"
#include "platform/globalhotkey.h"
#include "platform/icmpecho.h"
#include "platform/instancechannel.h"
#include "platform/journalstore.h"
#include "platform/l2tpreadiness.h"
#include "platform/machinefacts.h"
#include "platform/registry.h"
#include "platform/routetable.h"
#include "platform/sleepwatch.h"
#include "platform/terminationrequests.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace lumvex {

class ConnectionController;
class ConnectionLog;
class ConnectionLogCommand;
class DialogCommands;
class FastestLineController;
class IpChangeController;
class InstanceCommands;
class IpChangeHotkey;
class LineListRefresh;
class LoginWindow;
class MainWindow;
class MainWindowLatency;
class NetConfig;
class NetworkAtStartUp;
class NetworkJournal;
class OptionBoxController;
class PublicIpController;
class RegistrySavedSelection;
class ShutdownController;
class SleepHandling;
class StartUpController;
class UpdateNoticeDialog;
class UpdateReminder;
class WebFetcher;
class WidgetPresenter;

// The operating-system services the program runs on. The two programs fill it: the normal
// one with the Linux implementations, the demo with the simulated ones. Nothing else
// chooses between them.
struct PlatformServices
{
    std::unique_ptr<platform::Registry> registry;
    std::unique_ptr<platform::DataProtection> dataProtection;
    // Keys pressed anywhere on the desktop; none when unset.
    std::unique_ptr<platform::GlobalHotkey> globalHotkey;
    std::unique_ptr<platform::IcmpEcho> icmpEcho;

    // The network layer. Routes and adapters may be one object (shared); machine facts
    // may refer to both. A null journal store turns the journal of network changes off.
    // Without routes, adapters and DNS the program makes no network changes at all.
    std::shared_ptr<platform::RouteTable> routes;
    std::shared_ptr<platform::Adapters> adapters;
    std::unique_ptr<platform::DnsConfig> dns;
    std::unique_ptr<platform::MachineFacts> machineFacts;
    std::unique_ptr<platform::BrowserTraces> browserTraces;
    std::unique_ptr<platform::JournalStore> journalStore;
    // Set where the journal is kept by the network service rather than in this process:
    // asks the service to play back what a run that did not end cleanly left behind.
    std::function<PlaybackReport()> journalPlayback;
    // Set where that service can end while the program runs: `watch(gone)` calls `gone`
    // each time the service went away (its successor puts the machine back).
    std::function<void(std::function<void()>)> watchServiceGone;

    // Dialling. Without both the program cannot connect: the connect commands only check
    // and save the option box. The readiness may refer to the dialer and the registry.
    std::unique_ptr<platform::Dialer> dialer;
    std::unique_ptr<platform::L2tpReadiness> l2tpReadiness;
    // The system's sleep and the default route's interface, which end a live connection
    // (sleephandling.h); null: not watched.
    std::unique_ptr<platform::SleepWatch> sleepWatch;
    std::unique_ptr<platform::DefaultRouteWatch> defaultRoutes;

    // Requests from outside to end the program (termination signals); they run the close.
    // Null: they keep their default effect.
    std::unique_ptr<platform::TerminationRequests> terminationRequests;

    // The program's name for the user, already claimed: later starts of the program send
    // their commands (show, connect, ...) through it. Null: none reach this run.
    std::unique_ptr<platform::InstanceChannel> instance;
    // The start with the desktop session, offered in the settings; none: not offered.
    std::unique_ptr<platform::Autostart> autostart;
    // The desktop's tray and notifications. Without a watch, the tray is decided once at
    // start; without notifications, balloons without a tray are in-window notices.
    std::unique_ptr<platform::TrayHostWatch> trayHost;
    std::unique_ptr<platform::DesktopNotifications> notifications;
    // Set where the global keys, the tray watch and the notifications come from the
    // desktop session: fills them once the login window is on the screen (they talk to
    // the session bus, which that window does not need), before the main window is made.
    std::function<void(PlatformServices&)> addDesktopServices;
};

// Web addresses of the operator that are not back-end hosts.
struct ClientUrls
{
    QString userCentreUrl; // recharge page
    QString siteUrl;
    QString contactUrl;

    static ClientUrls FromBuildConfig();
};

// The program, and the place where its parts are put together: it owns the run's state
// and the line catalogue, the platform services, the message presenter, the windows and
// the controllers, and connects the windows' intents to the controllers. It runs the
// start: network left-over, main window, login, then (for an accepted login) the hidden
// windows, and the event loop.
class Application final
{
public:
    // `presenter` null: the widget presenter (message boxes, tray, desktop browser).
    Application(PlatformServices platform, Hosts hosts, ClientUrls urls,
                std::unique_ptr<MessagePresenter> presenter = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates the main window and runs the login. False when no account was accepted: the
    // program is to end quietly; nothing else was created.
    bool start();
    // start(), then the event loop; the exit code of the program.
    int run();
    // Started with the desktop session: after the login the main window stays in the tray
    // (shown as usual where there is none).
    void setStartInTray(bool inTray) { m_startInTray = inTray; }
    // The event loop, until the close ends it; at once when the close has already run.
    int exec();

    AppState& state() { return m_state; }
    const LineCatalogue& catalogue() const { return m_catalogue; }
    const Messages& messages() const { return m_messages; }
    ServiceClient& client() { return m_client; }
    MainWindow* mainWindow() const { return m_main.get(); }
    // Routes, lock and DNS of the run; null when the platform has no network layer.
    NetConfig* network() const { return m_network.get(); }
    platform::BrowserTraces* browserTraces() const { return m_platform.browserTraces.get(); }
    // The connection; null when the platform cannot dial.
    ConnectionController* connection() const { return m_connection.get(); }
    // The IP change; null when the platform cannot dial.
    IpChangeController* ipChange() const { return m_ipChange.get(); }
    // The public address of each connection; null when the platform cannot dial.
    PublicIpController* publicIp() const { return m_publicIp.get(); }
    ShutdownController& shutdown() const { return *m_shutdown; }
    // The steps of the current and the last few dials.
    ConnectionLog& connectionLog() const { return *m_connectionLog; }
    ConnectionLogCommand& connectionLogCommand() const { return *m_connectionLogCommand; }
    // Made once the login was accepted.
    FastestLineController* fastestLine() const { return m_fastestLine.get(); }

private:
    void restoreNetworkLeftOver();
    void createMainWindow();
    void connectInstanceCommands();
    void createInstanceCommands();
    void connectEndRequests();
    void ensureMainWindow();
    void createConnection();
    void runLogin();
    void createHiddenWindows();
    void createShutdown();
    // Ends the event loop that runs (the program's, or the login's) with the code.
    void endEventLoop(int code);

    AppState m_state;
    LineCatalogue m_catalogue;
    PlatformServices m_platform;
    std::unique_ptr<NetworkJournal> m_journal;
    std::unique_ptr<NetConfig> m_network;
    ServiceClient m_client;
    ClientUrls m_urls;
    // The presenter when it is the windowed program's own (balloons then go to the main
    // window's tray icon); null when one was given. Set while m_presenter is made.
    WidgetPresenter* m_widgetPresenter = nullptr;
    std::unique_ptr<MessagePresenter> m_presenter;
    Messages m_messages;
    // Qt's own texts in the chosen language.
    QtTranslations m_qtTranslations;
    LoginOptionsStore m_loginOptions;
    std::unique_ptr<RegistrySavedSelection> m_savedSelection;
    std::shared_ptr<const WebFetcher> m_webFetcher;
    QByteArray m_webEncoding;

    std::unique_ptr<ConnectionLog> m_connectionLog;
    // The main window and its controllers, in the order they are made; the controllers go
    // before the window.
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<ConnectionLogCommand> m_connectionLogCommand;
    std::unique_ptr<InstanceCommands> m_instanceCommands;
    LoginWindow* m_loginWindow = nullptr; // while the login runs
    std::unique_ptr<IpChangeHotkey> m_hotkey;
    std::unique_ptr<OptionBoxController> m_optionBox;
    std::unique_ptr<ConnectionController> m_connection;
    std::unique_ptr<IpChangeController> m_ipChange;
    std::unique_ptr<PublicIpController> m_publicIp;
    std::unique_ptr<SleepHandling> m_sleepHandling;
    std::unique_ptr<ShutdownController> m_shutdown;
    std::unique_ptr<DialogCommands> m_dialogs;
    std::unique_ptr<UpdateReminder> m_updateReminder;
    std::unique_ptr<NetworkAtStartUp> m_networkAtStartUp;
    std::unique_ptr<StartUpController> m_startUp;
    std::unique_ptr<LineListRefresh> m_lineListRefresh;
    // Made once the login was accepted: the latency tests with the speed test window,
    // and the windows kept hidden.
    std::unique_ptr<MainWindowLatency> m_latency;
    std::unique_ptr<FastestLineController> m_fastestLine;
    std::unique_ptr<UpdateNoticeDialog> m_updateNotice;
    // Which event loop runs: the close ends it.
    bool m_inLogin = false;
    bool m_inMainLoop = false;
    bool m_startInTray = false;
    // Context of the connections to this object's own functions from outside objects
    // (the application, the termination requests): they end with it.
    QObject m_connections;
};

// The folder of the running executable, with a trailing separator.
QString ProgramDirectory();

} // namespace lumvex
