#pragma once

// The login window and a main window against the reference back end, with the message
// presenter recorded and the settings store and data protection in memory.

#include "app/loginoptions.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/mainwindowwiring.h"
#include "app/registrysavedselection.h"
#include "backend/hosts.h"
#include "backend/serviceclient.h"
#include "catalogue/linecatalogue.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/updatereminder.h"
#include "modalwindow.h"
#include "platform/sim/simdataprotection.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"
#include "refserverfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

namespace lumvex::test {

class LoginRig
{
public:
    LoginRig() = default;

    // Starts the back end; false (with a reason in error()) when it cannot listen.
    bool startBackend() { return backend.start(); }
    QString error() const { return backend.error(); }

    Hosts hosts() const
    {
        using refserver::ListenerRole;
        Hosts h;
        h.PrimaryCheckHost = backend.host(ListenerRole::Primary);
        h.FallbackCheckHost = backend.host(ListenerRole::Fallback);
        h.AccountHost = backend.host(ListenerRole::Account);
        h.BannerHost = backend.host(ListenerRole::Web);
        h.NoticeHost = backend.host(ListenerRole::Web);
        return h;
    }

    // The main window (no login run) and a login window beside it, wired as the program
    // wires them; the login window's web panes load their pages through `web` when given.
    void createWindows(std::shared_ptr<const WebFetcher> web = nullptr)
    {
        login.reset();
        main.reset();
        client = std::make_unique<ServiceClient>(hosts(), state.login);
        main = std::make_unique<MainWindow>(state, catalogue, messages, savedSelection);
        login = std::make_unique<LoginWindow>(
            LoginWindowContext{.state = state,
                               .catalogue = catalogue,
                               .messages = messages,
                               .client = *client,
                               .options = options,
                               .webFetcher = std::move(web),
                               .webEncoding = "GB18030",
                               .userCentreUrl = QStringLiteral("http://user.example/centre"),
                               .siteUrl = QStringLiteral("http://www.example/"),
                               .contactUrl = QStringLiteral("http://www.example/contact")});
        ConnectLoginWindow(*login, *main);
        QObject::connect(login.get(), &LoginWindow::updateReminderRequested, &reminder,
                         &UpdateReminder::start);
    }

    // Types into the window, presses the login button and waits for the login to end.
    void loginAs(const QString& user, const QString& password)
    {
        login->userNameEdit->setText(user);
        login->passwordEdit->setText(password);
        login->loginClicked();
        QVERIFY(waitForLogin());
    }

    // Runs the event loop until the login window's command has ended; false when it still
    // runs after `timeoutMs`.
    [[nodiscard]] bool waitForLogin(int timeoutMs = kLoginWaitMs)
    {
        return QTest::qWaitFor([this] { return !login->loginRunning(); }, timeoutMs);
    }
    // Longer than any login's requests take, time-outs and failover included.
    static constexpr int kLoginWaitMs = 180000;

    // Runs `action` on the next modal dialog shown (from inside its modal loop); fails the
    // test when none is shown in time (see test::onNextModal).
    template <typename Dialog> static void onNextModal(std::function<void(Dialog&)> action)
    {
        test::onNextModal<Dialog>(std::move(action));
    }

    // Logs in from the next login window shown, as the demo's subscriber by default.
    static void logInOnNextModal(const QString& user = QStringLiteral("demo"),
                                 const QString& password = QStringLiteral("demo123"))
    {
        onNextModal<LoginWindow>([user, password](LoginWindow& window) {
            window.userNameEdit->setText(user);
            window.passwordEdit->setText(password);
            window.loginButton->click();
        });
    }

    RefServerFixture backend;
    AppState state;
    LineCatalogue catalogue;
    PresenterRecorder recorder;
    Messages messages{recorder, [this] { return state.login.LanguageCode; }};
    platform::SimRegistry registry;
    RegistrySavedSelection savedSelection{registry};
    UpdateReminder reminder{state.login, messages};
    platform::SimDataProtection protection;
    LoginOptionsStore options{registry, protection};
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<LoginWindow> login;
};

} // namespace lumvex::test
