#pragma once

// The login window and a main window against the reference back end, with the message
// presenter recorded and the settings store and data protection in memory.

#include "app/frmlogin.h"
#include "app/loginoptions.h"
#include "app/loginstate.h"
#include "app/messagepresenter.h"
#include "backend/hosts.h"
#include "backend/serviceclient.h"
#include "catalogue/frmmain.h"
#include "modalwindow.h"
#include "platform/sim/simdataprotection.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"
#include "refserverfixture.h"

#include <QLineEdit>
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

    // The main window (not created, no login run) and a login window beside it; the
    // login window's web panes load their pages through `web` when given.
    void createWindows(std::shared_ptr<const WebFetcher> web = nullptr)
    {
        login.reset();
        main.reset();
        client = std::make_unique<ServiceClient>(hosts(), state.login);
        main = std::make_unique<frmmain>(state, messages, registry);
        login = std::make_unique<frmlogin>(
            frmloginContext{.state = state,
                            .messages = messages,
                            .client = *client,
                            .options = options,
                            .webFetcher = std::move(web),
                            .webEncoding = "GB18030",
                            .mainWindow = main.get(),
                            .runRegistration = {},
                            .UserCentreUrl = QStringLiteral("http://user.example/centre"),
                            .SiteUrl = QStringLiteral("http://www.example/"),
                            .ContactUrl = QStringLiteral("http://www.example/contact")});
    }

    // Types into the window and presses the login button.
    void loginAs(const QString& user, const QString& password)
    {
        login->edt_user->setText(user);
        login->edt_pass->setText(password);
        login->btn_loginClick();
    }

    // Runs `action` on the next modal dialog shown (from inside its modal loop); fails the
    // test when none is shown in time (see test::onNextModal).
    template <typename Dialog> static void onNextModal(std::function<void(Dialog&)> action)
    {
        test::onNextModal<Dialog>(std::move(action));
    }

    RefServerFixture backend;
    AppState state;
    PresenterRecorder recorder;
    Messages messages{recorder, [this] { return state.login.LanguageCode; }};
    platform::SimRegistry registry;
    platform::SimDataProtection protection;
    LoginOptionsStore options{registry, protection};
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<frmmain> main;
    std::unique_ptr<frmlogin> login;
};

} // namespace lumvex::test
