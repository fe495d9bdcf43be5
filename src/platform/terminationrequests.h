#pragma once

#include <QObject>

namespace lumvex::platform {

// Requests from outside the program to end it at once: on Linux the termination signals
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in the terminal, the terminal or session
// going away).
//
// Contract:
// - While the object lives, those requests no longer end the process by themselves; each
//   emits terminationRequested(signalNumber) on the thread that owns the object (the
//   user-interface thread), from its event loop (also from a nested one, such as a modal
//   box). Nothing else runs in the signal's own context.
// - Requests that arrive before the loop runs are kept and delivered once it does.
// - Destroying the object gives the requests their default effect back.
// - At most one object exists at a time.
class TerminationRequests : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationRequests)
public:
    using QObject::QObject;
    ~TerminationRequests() override = default;

Q_SIGNALS:
    void terminationRequested(int signalNumber);
};

} // namespace lumvex::platform
