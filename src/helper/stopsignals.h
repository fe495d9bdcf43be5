#pragma once

#include <QCoreApplication>

namespace lumvex::helper {

// Makes SIGTERM and SIGINT end the event loop of `app` (as the idle exit does), so that the
// service hangs up its dials before it ends instead of dying with them running.
void QuitOnStopSignals(QCoreApplication& app);

} // namespace lumvex::helper
