#pragma once

#include <functional>

namespace lumvex {

// Waiting on the user-interface thread without freezing it: events (timer ticks, clicks,
// repaints) are dispatched meanwhile, so handlers may run in between.

// Waits until at least `ms` milliseconds have passed, dispatching events. Returns at once
// when the application is quitting (its event loops are told to end).
void PumpWait(int ms);

// Dispatches the events that are pending now, once.
void DispatchPendingEvents();

// Runs `work` on a worker thread and dispatches events until it has finished; its result.
// `work` must not touch windows or timers.
int RunWhilePumping(std::function<int()> work);

} // namespace lumvex
