#pragma once

#include "common/appstate.h"

#include <QObject>

class QTimer;

namespace lumvex {

class MainWindow;
class OptionBoxController;

// The main window's one-shot start-up after the login. Each show of the window (not a
// restore by the system) arms it; kStartUpDelayMs later it fills the line browser,
// computes the check keys, applies the route type, records the machine's DNS servers,
// restores the options and opens the web panes.
class StartUpController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartUpController)
public:
    static constexpr int kStartUpDelayMs = 1000;

    // What the start-up asks of the network configuration.
    class Network
    {
    public:
        virtual ~Network() = default;
        // The route type selector's handler, for its current index.
        virtual void applyRouteType(int index) = 0;
        // Records the machine's DNS servers; false when they could not be read.
        virtual bool snapshotDns() = 0;
    };

    // `network` null: the platform has no network layer and nothing is asked of it.
    StartUpController(MainWindow& main, AppState& state, OptionBoxController& options,
                      Network* network, QObject* parent = nullptr);

    QTimer* startUpTimer() const { return m_timer; }
    // True from a show until the start-up ran.
    bool isPending() const { return m_pending; }

public Q_SLOTS:
    void arm();
    void startUpTick();

private:
    MainWindow& m_main;
    AppState& m_state;
    OptionBoxController& m_options;
    Network* m_network;
    QTimer* m_timer = nullptr;
    bool m_pending = false;
    bool m_done = false;
};

} // namespace lumvex
