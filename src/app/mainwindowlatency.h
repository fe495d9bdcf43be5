#pragma once

#include "latency/linetreelatencyrows.h"

#include <atomic>
#include <memory>

namespace lumvex {

class LatencyController;
class LineCatalogue;
class MainWindow;

namespace platform {
class IcmpEcho;
}

// The latency tests attached to the main window: its batch and single test intents reach
// the controller, the speed test window is made hidden now, and probes still queued for
// rows that a refill removes are not sent. The main window must outlive this object.
class MainWindowLatency final
{
public:
    MainWindowLatency(MainWindow& main, platform::IcmpEcho& echo, std::atomic<bool>& running,
                      const LineCatalogue& catalogue);
    ~MainWindowLatency();
    MainWindowLatency(const MainWindowLatency&) = delete;
    MainWindowLatency& operator=(const MainWindowLatency&) = delete;

    LatencyController& controller() { return *m_controller; }

private:
    LineTreeLatencyRows m_rows;
    std::unique_ptr<LatencyController> m_controller;
};

} // namespace lumvex
