// The start of the program: the journal left by an earlier run, the login window, and the
// main window made behind the login window's first paint.
#include "app/application.h"
#include "app/instancecommands.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/shutdowncontroller.h"
#include "dialogs/dialogcommands.h"
#include "dialogs/updatereminder.h"
#include "netconfig/networkjournal.h"

#include <QApplication>
#include <QEvent>
#include <utility>

namespace lumvex {

namespace {

// Runs `then` once, from the event loop, after the first paint of a window.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget& window, std::function<void()> then)
        : m_window(window), m_then(std::move(then))
    {
        window.installEventFilter(this);
    }
    ~FirstPaintWatch() override { m_window.removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Paint && m_then) {
            m_window.removeEventFilter(this);
            QMetaObject::invokeMethod(this, std::exchange(m_then, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<void()> m_then;
};

} // namespace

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

// Requests to end the program reach the close from the start on, the main window made
// first when they come ahead of it.
void Application::connectEndRequests()
{
    const auto end = [this] {
        ensureMainWindow();
        m_shutdown->endRequested();
    };
    if (m_platform.terminationRequests) {
        QObject::connect(m_platform.terminationRequests.get(),
                         &platform::TerminationRequests::terminationRequested, &m_connections, end);
    }
    // The end of the desktop session (log-out, shutdown), and a quit from anywhere else.
#if QT_CONFIG(sessionmanager)
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &m_connections, end);
#endif
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &m_connections, end);
}

// The main window and its controllers. The login window shows nothing of them: they are
// made once it has painted, or earlier when something it does (or a request from
// outside) reaches them first.
void Application::ensureMainWindow()
{
    if (m_main)
        return;
    if (m_platform.addDesktopServices)
        std::exchange(m_platform.addDesktopServices, {})(m_platform);
    if (!m_platform.globalHotkey)
        m_platform.globalHotkey = std::make_unique<platform::NoGlobalHotkey>();
    createMainWindow();
    createInstanceCommands();
    if (m_loginWindow && m_loginWindow->rememberedLanguage())
        m_main->relabel(m_loginWindow->rememberedLanguage());
}

// Commands from later starts of the program, from the login on.
void Application::connectInstanceCommands()
{
    if (!m_platform.instance)
        return;
    m_platform.instance->setHandler([this](const QString& command) {
        ensureMainWindow();
        return m_instanceCommands->handle(command);
    });
}

void Application::runLogin()
{
    LoginWindowContext context{.state = m_state,
                               .catalogue = m_catalogue,
                               .messages = m_messages,
                               .client = m_client,
                               .options = m_loginOptions,
                               .webFetcher = m_webFetcher,
                               .webEncoding = m_webEncoding,
                               .userCentreUrl = m_urls.userCentreUrl,
                               .siteUrl = m_urls.siteUrl,
                               .contactUrl = m_urls.contactUrl};
    LoginWindow login(std::move(context));
    m_loginWindow = &login;
    // As ConnectLoginWindow wires them, with the main window made on the way.
    QObject::connect(&login, &LoginWindow::languageChanged, &login, [this](int languageCode) {
        ensureMainWindow();
        m_main->relabel(languageCode);
    });
    QObject::connect(&login, &LoginWindow::loginAccepted, &login,
                     [this](const AcceptedLabels& labels) {
                         ensureMainWindow();
                         m_main->showAcceptedLogin(labels);
                     });
    // The remembered language may have been chosen while the window was made.
    m_qtTranslations.apply(m_state.login.LanguageCode);
    QObject::connect(&login, &LoginWindow::languageChanged, &login,
                     [this](int languageCode) { m_qtTranslations.apply(languageCode); });
    QObject::connect(&login, &LoginWindow::registrationRequested, &login, [this, &login] {
        ensureMainWindow();
        m_dialogs->openRegistration(&login);
    });
    QObject::connect(&login, &LoginWindow::updateReminderRequested, &login, [this] {
        ensureMainWindow();
        m_updateReminder->start();
    });
    FirstPaintWatch firstPaint(login, [this] { ensureMainWindow(); });
    m_inLogin = true;
    login.exec();
    m_loginWindow = nullptr;
    m_inLogin = false;
}

} // namespace lumvex
