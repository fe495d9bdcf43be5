#pragma once

#include "app/iphotkey.h"
#include "app/linelistrefresh.h"
#include "app/mainwindow.h"
#include "app/mainwindowwiring.h"
#include "app/optionboxcontroller.h"
#include "app/registrysavedselection.h"
#include "app/shutdowncontroller.h"
#include "app/startupcontroller.h"
#include "catalogue/linecatalogue.h"
#include "common/appstate.h"
#include "platform/sim/simglobalhotkey.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"

#include <memory>

namespace lumvex::test {

// What the fixture's main window runs on.
struct MainWindowSetup
{
    StartUpController::Network* network = nullptr;
    bool loggedIn = true;
};

// A main window with the controllers the program gives it before the latency tests
// (hotkey, option box, shutdown, start-up, line list refresh), over a simulated settings
// store and hotkey, with a recorder for messages. The login is taken as run: accepted,
// unless the setup says otherwise.
struct MainWindowFixture
{
    explicit MainWindowFixture(const QString& catalogueText, MainWindowSetup setup = {})
    {
        catalogue = LineCatalogue::fromText(catalogueText);
        state.login.ServiceHost = QStringLiteral("127.0.0.1:1");
        state.login.LoggedIn = setup.loggedIn;
        window = std::make_unique<MainWindow>(state, catalogue, messages, savedSelection);
        QObject::connect(window.get(), &MainWindow::closing, [this] { ++closings; });
        hotkey = std::make_unique<IpChangeHotkey>(keys);
        ConnectHotkey(*hotkey, *window);
        optionBox = std::make_unique<OptionBoxController>(*window, registry, state.options, *hotkey,
                                                          messages);
        shutdown = std::make_unique<ShutdownController>(ShutdownController::Dependencies{
            .main = *window,
            .state = state,
            .messages = messages,
            .options = *optionBox,
            .hotkey = *hotkey,
            .savedSelection = &savedSelection,
            .exit = [this](int code) { exitCodes.append(code); },
        });
        startUpController =
            std::make_unique<StartUpController>(*window, state, *optionBox, setup.network);
        refresh = std::make_unique<LineListRefresh>(*window, state.login, catalogue, messages);
        window->finishCreation();
    }

    void saveSelection(const QString& area, const QString& line)
    {
        const auto root = platform::RegistryRoot::LocalMachine;
        const QString key = QStringLiteral("\\SOFTWARE\\lumvexsoftclient");
        registry.setValue(root, key, QStringLiteral("AREACombobox2"),
                          platform::RegistryValue::fromText(area));
        registry.setValue(root, key, QStringLiteral("IPCombobox2"),
                          platform::RegistryValue::fromText(line));
    }

    // Runs the start-up step as a show arms it.
    void startUp()
    {
        startUpController->arm();
        startUpController->startUpTick();
    }

    AppState state;
    LineCatalogue catalogue;
    PresenterRecorder presenter;
    Messages messages{presenter, [this] { return state.login.LanguageCode; }};
    platform::SimRegistry registry;
    RegistrySavedSelection savedSelection{registry};
    platform::sim::SimGlobalHotkey keys;
    int closings = 0;
    QList<int> exitCodes; // the close's requests to end the event loop
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<IpChangeHotkey> hotkey;
    std::unique_ptr<OptionBoxController> optionBox;
    std::unique_ptr<ShutdownController> shutdown;
    std::unique_ptr<StartUpController> startUpController;
    std::unique_ptr<LineListRefresh> refresh;
};

} // namespace lumvex::test
