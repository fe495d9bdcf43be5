#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <variant>

namespace lumvex::platform {
class Dialer;
}

// A call to the network service as its parts hand it on: what it may change, the work it
// asks for and what that work gives.
namespace lumvex::helper {

// A Change call may leave network changes or a dial in place, which then belong to its
// caller; a Read call leaves neither.
enum class CallKind { Read, Change };

// What a call's work gives: the reply's arguments, or an error, and a line for the log.
struct CallOutcome
{
    QList<QVariant> reply;
    QString errorName; // empty: success
    QString errorText;
    QString log;
};

// Work for the dialer: `run` on the dialer's thread, then `then` (may be empty) back on the
// service's thread before the reply goes.
struct DialJob
{
    std::function<CallOutcome(platform::Dialer&)> run;
    std::function<void(CallOutcome&)> then;
};

// A call's work, run under the journal lock once the caller is allowed: the outcome, or
// what the dialer is to do.
using CallStep = std::variant<CallOutcome, DialJob>;
using CallWork = std::function<CallStep()>;

} // namespace lumvex::helper
