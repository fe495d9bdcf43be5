#pragma once

#include "app/loginoptions.h"
#include "app/loginstate.h"
#include "app/messagepresenter.h"
#include "backend/hosts.h"
#include "backend/serviceclient.h"
#include "netconfig/networkjournal.h"
#include "platform/adapters.h"
#include "platform/browsertraces.h"
#include "platform/dataprotection.h"
#include "platform/dnsconfig.h"
#include "platform/globalhotkey.h"
#include "platform/icmpecho.h"
#include "platform/journalstore.h"
#include "platform/machinefacts.h"
#include "platform/registry.h"
#include "platform/routetable.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace lumvex {

class DialogCommands;
class Form6;
class NetConfig;
class MainHotkey;
class MainWindowLatency;
class WebFetcher;
class frmmain;
struct frmmainHooks;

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
};

// Web addresses of the operator that are not back-end hosts.
struct ClientUrls
{
    QString UserCentreUrl; // recharge page
    QString SiteUrl;
    QString ContactUrl;

    static ClientUrls FromBuildConfig();
};

// The program: owns the run's state, the platform services, the message presenter and
// the windows, and runs the start-up: main window (whose creation runs the login), the
// hidden windows, then the event loop.
class Application final
{
public:
    // `presenter` null: the widget presenter (message boxes, tray, desktop browser).
    Application(PlatformServices platform, Hosts hosts, ClientUrls urls,
                std::unique_ptr<MessagePresenter> presenter = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates the main window, which runs the login. False when no account was accepted:
    // the program is to end quietly; nothing else was created.
    bool start();
    // start(), then the event loop; the exit code of the program.
    int run();

    AppState& state() { return m_state; }
    const Messages& messages() const { return m_messages; }
    ServiceClient& client() { return m_client; }
    frmmain* mainWindow() const { return m_main.get(); }
    // Routes, lock and DNS of the run; null when the platform has no network layer.
    NetConfig* network() const { return m_network.get(); }
    platform::BrowserTraces* browserTraces() const { return m_platform.browserTraces.get(); }
    // SaveOptions and the option checks of the close, for the connect command and the
    // shutdown; null before start().
    DialogCommands* dialogCommands() const { return m_dialogs.get(); }

private:
    void installHooks(frmmainHooks& hooks);
    void runLogin(frmmain& main);
    void createHiddenWindows();
    void restoreNetworkLeftOver();
    void createDialogCommands();

    AppState m_state;
    PlatformServices m_platform;
    std::unique_ptr<NetworkJournal> m_journal;
    std::unique_ptr<NetConfig> m_network;
    ServiceClient m_client;
    ClientUrls m_urls;
    std::unique_ptr<MessagePresenter> m_presenter;
    Messages m_messages;
    LoginOptionsStore m_loginOptions;
    std::shared_ptr<const WebFetcher> m_webFetcher;
    QByteArray m_webEncoding;
    std::unique_ptr<frmmain> m_main;
    // The IP-change hotkey, and the account and settings commands of the main window.
    std::unique_ptr<MainHotkey> m_hotkey;
    std::unique_ptr<DialogCommands> m_dialogs;
    // Made once the login was accepted: the latency tests with the speed test window,
    // and the windows kept hidden.
    std::unique_ptr<MainWindowLatency> m_latency;
    std::unique_ptr<Form6> m_form6;
};

// The folder of the running executable, with a trailing separator.
QString ProgramDirectory();

} // namespace lumvex
