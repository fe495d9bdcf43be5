#pragma once

#include "app/mainwindow.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace lumvex {

class ConnectionController;
class IpChangeHotkey;
class NetConfig;
class OptionBoxController;
class RegistrySavedSelection;

// The end of the program. The close request of the main window may refuse (a live
// connection the user wants to keep, options that fail their checks); the close itself
// saves the selection and options of a logged-in user, gives the hotkey back, ends a batch
// test, puts the network back flag by flag, hangs up, removes the tray icon and the two
// left-over batch files of the program's folder, and ends the event loop with exit code 0.
//
// A request to end from outside (SIGTERM, SIGINT, SIGHUP, the end of the desktop session)
// runs the same close at once, without the question and without any box; the close runs
// once, whoever asks first.
class ShutdownController final : public QObject, public MainWindow::CloseGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShutdownController)
public:
    static constexpr const char* kBatchFiles[] = {"delroute.bat", "route.bat"};

    struct Dependencies
    {
        MainWindow& main;
        AppState& state;
        Messages messages;
        OptionBoxController& options;
        IpChangeHotkey& hotkey;
        // Null: the selection is not kept.
        RegistrySavedSelection* savedSelection = nullptr;
        // Null: the platform makes no network changes.
        NetConfig* network = nullptr;
        // Null: the platform cannot dial.
        ConnectionController* connection = nullptr;
        // Ends the program's event loop with the code; empty: QCoreApplication::exit.
        std::function<void(int)> exit;
    };

    explicit ShutdownController(Dependencies deps, QObject* parent = nullptr);
    ~ShutdownController() override;

    bool closeAllowed() override;
    bool closed() const { return m_closed; }

public Q_SLOTS:
    // The close: the window's, once it was allowed.
    void windowClosing();
    // A request from outside to end: the close without asking.
    void endRequested();

Q_SIGNALS:
    // The close has run: the network is back and the dial hung up.
    void closeFinished();

private:
    void runClose();
    void saveSelection();

    QPointer<MainWindow> m_main;
    Dependencies m_deps;
    bool m_closed = false;
    // A request from outside is closing the window: it asks nothing.
    bool m_ending = false;
};

} // namespace lumvex
