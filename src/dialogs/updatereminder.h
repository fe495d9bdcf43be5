#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"

namespace lumvex {

// One tick of the main window's update reminder (every 15 s once the login found a newer
// version): a balloon on each of the first two ticks, then the reminder ends. Returns true
// when the timer is to stop.
bool vercheckTick(LoginState& state, const Messages& messages);

} // namespace lumvex
