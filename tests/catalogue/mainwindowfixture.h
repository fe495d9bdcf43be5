/*
 * Builds a main window over a simulated registry and a message recorder, so tests can drive its
 * start without touching real settings. Construction fills the state and runs FormCreate at once;
 * values a test sets afterwards reach only later steps, such as startUp.
 */
#pragma once

#include "app/loginstate.h"
#include "catalogue/frmmain.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"

#include <memory>

namespace lumvex::test {

// A logged-in main window over a simulated settings store, with a recorder for messages.
struct MainWindowFixture
{
    explicit MainWindowFixture(const QString& catalogue, frmmainHooks hooks = {})
    {
        state.login.LineCatalogue = LineCatalogue::fromText(catalogue);
        state.login.ServiceHost = QStringLiteral("127.0.0.1:1");
        // A test that brings no login hook is logged in at once. The lambda captures this, so the
        // fixture must stay where it was built.
        if (!hooks.runLogin)
            hooks.runLogin = [this](frmmain&) { state.login.LoggedIn = true; };
        window = std::make_unique<frmmain>(
            state, Messages(presenter, [this] { return state.login.LanguageCode; }), registry,
            std::move(hooks));
        window->FormCreate();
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

    // Runs the start-up step as the show event arms it.
    void startUp()
    {
        window->FormShow();
        window->mainshowTimer();
    }

    AppState state;
    PresenterRecorder presenter;
    platform::SimRegistry registry;
    // Declared last so that it is destroyed first, while the state, presenter and registry it was
    // given still exist.
    std::unique_ptr<frmmain> window;
};

} // namespace lumvex::test
