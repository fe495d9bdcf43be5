#pragma once

#include "common/messagepresenter.h"
#include "platform/service/serviceconnection.h"

namespace lumvex::platform {

// The sentence that tells the user why routes and DNS cannot be changed, in the language
// of `languageCode`.
QString ServiceProblemText(ServiceProblem problem, int languageCode);

// Shows the connection's problem as a warning box, once, after the step that met it has
// run its own failure path (the box waits for the event loop).
void ShowServiceProblems(ServiceConnection& connection, const Messages& messages);

} // namespace lumvex::platform
