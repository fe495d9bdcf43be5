#include "app/application.h"

#include "app/frmlogin.h"
#include "app/language.h"
#include "app/webpane.h"
#include "app/widgetpresenter.h"
#include "backend/webfetcher.h"
#include "catalogue/frmmain.h"
#include "dialogs/dialogcommands.h"
#include "dialogs/form6.h"
#include "dialogs/mainhotkey.h"
#include "dialogs/updatereminder.h"
#include "latency/mainwindowlatency.h"
#include "netconfig/netconfig.h"
#include "netconfig/networkjournal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <lumvex/buildconfig.h>

namespace lumvex {

ClientUrls ClientUrls::FromBuildConfig()
{
    return {QString::fromUtf8(config::kUserCentreUrl), QString::fromUtf8(config::kSiteUrl),
            QString::fromUtf8(config::kContactUrl)};
}

QString ProgramDirectory()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

Application::Application(PlatformServices platform, Hosts hosts, ClientUrls urls,
                         std::unique_ptr<MessagePresenter> presenter)
    : m_platform(std::move(platform)), m_client(std::move(hosts), m_state.login),
      m_urls(std::move(urls)),
      m_presenter(presenter ? std::move(presenter) : std::make_unique<WidgetPresenter>()),
      m_messages(*m_presenter, [this] { return m_state.login.LanguageCode; }),
      m_loginOptions(*m_platform.registry, *m_platform.dataProtection),
      m_webFetcher(std::make_shared<HttpWebFetcher>()), m_webEncoding(config::kBackendEncoding)
{
    m_state.login.ProgramDirectory = ProgramDirectory();
    if (m_platform.routes && m_platform.adapters && m_platform.dns && m_platform.machineFacts) {
        m_journal = std::make_unique<NetworkJournal>(m_platform.journalStore.get());
        m_network = std::make_unique<NetConfig>(
            NetConfig::Platform{*m_platform.routes, *m_platform.adapters, *m_platform.dns,
                                *m_platform.machineFacts},
            m_state, *m_journal, std::function<QString()>());
    }
}

Application::~Application() = default;

bool Application::start()
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle(m_state.login.LanguageCode));
    // The login window may close before any other window exists; that alone must not
    // end the program's event loop.
    QApplication::setQuitOnLastWindowClosed(false);

    restoreNetworkLeftOver();
    frmmainHooks hooks;
    installHooks(hooks);
    m_main = std::make_unique<frmmain>(m_state, m_messages, *m_platform.registry, hooks);
    createDialogCommands();
    m_main->FormCreate();
    if (!m_state.login.LoggedIn)
        return false;

    createHiddenWindows();
    QApplication::setQuitOnLastWindowClosed(true);
    return true;
}

int Application::run()
{
    if (!start())
        return 0;
    m_main->show();
    return QApplication::exec();
}

void Application::installHooks(frmmainHooks& hooks)
{
    hooks.runLogin = [this](frmmain& main) { runLogin(main); };
    hooks.vercheckTimer = [this] {
        if (vercheckTick(m_state.login, m_messages) && m_main)
            m_main->vercheck->stop();
    };
    if (m_network) {
        hooks.getlocaldns = [this] { return m_network->dns().getlocaldns(); };
        hooks.routetypeChange = [this] {
            if (m_main)
                m_network->routes().routetypeChange(m_main->routetype->currentIndex());
        };
    }
    // A connect command begins by checking and saving the option box; the dialling that
    // follows joins here with the connection subsystem.
    hooks.btn_connClick = [this] { m_dialogs->SaveOptions(); };
    hooks.btn_conn2Click = [this] { m_dialogs->SaveOptions(); };
    // The close is refused while an option check fails; a logged-in user's options are
    // saved and the hotkey given back. Putting the network back joins here with the
    // shutdown.
    hooks.FormCloseQuery = [this] {
        return m_dialogs->CheckOptionsForClose() == OptionCheckResult::Passed;
    };
    hooks.FormClose = [this] {
        if (m_state.login.LoggedIn)
            m_dialogs->SaveOptions();
        m_hotkey->RemoveHotKey();
    };
    // The subsystems that own the other hooks (dial-up, routes and DNS) install them here.
}

// A run that ended without putting the network back (crash, kill, power loss) left its
// journal: routes and DNS go back to how they were before it, ahead of the login.
void Application::restoreNetworkLeftOver()
{
    if (!m_journal)
        return;
    const PlaybackReport report = m_platform.journalPlayback
                                      ? m_platform.journalPlayback()
                                      : m_journal->playBack(*m_platform.routes, *m_platform.dns);
    using S = PlaybackReport::Status;
    const QString text = DescribePlayback(report, m_state.login.LanguageCode);
    if (report.status == S::Restored)
        m_messages.InfoBox(text);
    else if (report.status == S::Incomplete || report.status == S::Damaged)
        m_messages.WarnBox(text);
}

void Application::runLogin(frmmain& main)
{
    frmloginContext context{
        .state = m_state,
        .messages = m_messages,
        .client = m_client,
        .options = m_loginOptions,
        .webFetcher = m_webFetcher,
        .webEncoding = m_webEncoding,
        .mainWindow = &main,
        .runRegistration = [this](QWidget* parent) { m_dialogs->OpenRegistration(parent); },
        .UserCentreUrl = m_urls.UserCentreUrl,
        .SiteUrl = m_urls.SiteUrl,
        .ContactUrl = m_urls.ContactUrl};
    auto login = std::make_unique<frmlogin>(std::move(context));
    login->exec();
}

void Application::createHiddenWindows()
{
    // In this order: speed test, registration, password change, update notice, settings.
    m_latency = std::make_unique<MainWindowLatency>(*m_main, *m_platform.icmpEcho);
    m_form6 = std::make_unique<Form6>(m_state.login, m_messages);
    // The settings window's creation loads the saved DNS choice and tray option. The
    // registration and password change windows made here would never be shown: their
    // commands make their own.
    m_dialogs->CreateHiddenSettings();
}

void Application::createDialogCommands()
{
    if (!m_platform.globalHotkey)
        m_platform.globalHotkey = std::make_unique<platform::NoGlobalHotkey>();
    m_hotkey = std::make_unique<MainHotkey>(*m_platform.globalHotkey);
    platform::MachineFacts* facts = m_platform.machineFacts.get();
    DialogCommands::Dependencies deps{
        .state = m_state,
        .messages = m_messages,
        .registry = *m_platform.registry,
        .hotkey = *m_hotkey,
        .client = m_client,
        .userCentreUrl = m_urls.UserCentreUrl,
        .machineIdentity = [facts] { return facts ? IdentityOf(*facts) : MachineIdentity{}; },
        .setlocaldns =
            [this](const QString& dnsipgroup) {
                if (m_network)
                    m_network->dns().setlocaldns(dnsipgroup);
            },
    };
    m_dialogs = std::make_unique<DialogCommands>(*m_main, std::move(deps));
    m_dialogs->install();
}

} // namespace lumvex
