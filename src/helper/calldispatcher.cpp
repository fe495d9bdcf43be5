/*
 * Takes a D-Bus call through its checks to one reply. dispatch() turns away oversized arguments,
 * then gets a decision from the Authorizer, either at once or in a later callback. finish() acts
 * on that decision: it refuses, or runs the work under the journal lock. Work that yields a
 * DialJob goes on to the dialer and comes back by callback; other work ends right away, and both
 * paths meet in complete(). There the holder of the applied changes is settled before the reply is
 * sent, so the shared ClientHoldings must be up to date by then.
 */
#include "helper/calldispatcher.h"

#include "helper/callergate.h"
#include "helper/dialerthread.h"
#include "helper/servicelog.h"
#include "platform/service/serviceprotocol.h"

#include <QMutexLocker>
#include <QTimer>
#include <malloc.h>
#include <memory>
#include <utility>

namespace lumvex::helper {

namespace ns = netservice;

namespace {

// The sender is filled in last, so nothing in it can be taken for a place marker. A decision that
// never learned its caller keeps the default uid and is logged as "uid 4294967295 pid 0".
QString describeCaller(const QString& sender, const Authorizer::Decision& decision)
{
    return QStringLiteral("uid %1 pid %2 (%3)").arg(decision.uid).arg(decision.pid).arg(sender);
}

struct DialResult
{
    CallOutcome outcome;
    quint32 activeHandle = 0; // the dialer's dial in progress or connected afterwards
};

} // namespace

// Parts is copied, but apart from the bus connection it holds references: what they refer to must
// outlive the dispatcher.
CallDispatcher::CallDispatcher(Parts parts, QObject* parent) : QObject(parent), m_parts(parts) {}

// Takes the journal lock itself. QMutex is not recursive, so calling this with the lock held would
// deadlock.
bool CallDispatcher::journalEmpty()
{
    const QMutexLocker locked(&m_parts.journalLock);
    return m_parts.journal.isEmpty();
}

void CallDispatcher::queueTrim()
{
    // Once the call's arguments are freed, their pages go back to the system.
    if (!std::exchange(m_trimQueued, true))
        QTimer::singleShot(0, this, [this] {
            // Cleared before the trim, so a later oversized call can queue the next one. Ten such
            // calls handled before the timer fires share a single trim.
            m_trimQueued = false;
            ::malloc_trim(0);
        });
}

void CallDispatcher::dispatch(const QDBusMessage& request, const QString& method, CallKind kind,
                              CallWork work, const QString& action)
{
    const QString sender = request.service();
    if (const std::optional<QString> big =
            OversizedArgument(m_parts.interface, method, request.arguments())) {
        // The error text names the argument and its size, not its content, so the reply stays
        // small however large the call was.
        m_parts.bus.send(request.createErrorReply(ns::kErrorInvalidArgument, *big));
        queueTrim();
        return;
    }
    ClientHoldings& holdings = m_parts.holdings;
    // Skips only the question to the authority. The call still goes through finish(), where a
    // change is refused if the journal is unavailable or another client's changes are applied.
    if (OwnerMayWithoutAsking(method) &&
        (holdings.changeOwner == sender || holdings.holdsDial(sender))) {
        finish(request, sender,
               m_parts.authorizer.allowedWithoutAsking(
                   sender, QStringLiteral("its own changes or dial are in place")),
               method, action, kind, work);
        return;
    }
    // While a check waits for its answer the service stays; a call answered at once (its
    // caller's verdict is known) neither keeps nor wakes it.
    enum State { Checking, Answered, Waiting };
    // Shared with the callback, which may run after this function has returned. Answered during
    // check(): Checking becomes Answered, and the idle watch hears nothing. Answered later:
    // Checking becomes Waiting here, and the callback then finds Waiting and reports the end of
    // the check. So checkAnswered() only follows a checkStarted().
    const auto state = std::make_shared<State>(Checking);
    m_parts.authorizer.check(sender, action,
                             [this, state, request, sender, method, action, kind,
                              work = std::move(work)](const Authorizer::Decision& decision) {
                                 if (std::exchange(*state, Answered) == Waiting)
                                     m_parts.idle.checkAnswered();
                                 finish(request, sender, decision, method, action, kind, work);
                             });
    // Still Checking means that check() returned without running the callback.
    if (*state == Checking) {
        *state = Waiting;
        m_parts.idle.checkStarted();
    }
}

void CallDispatcher::finish(const QDBusMessage& request, const QString& sender,
                            const Authorizer::Decision& decision, const QString& method,
                            const QString& action, CallKind kind, const CallWork& work)
{
    const QString caller = describeCaller(sender, decision);
    ClientTracker& clients = m_parts.clients;
    // Only allowed callers count as clients (they keep the service from idling out).
    if (decision.allowed())
        clients.seen(sender);
    const bool change = kind == CallKind::Change;
    QDBusMessage reply;
    // The order decides which error a caller sees: authorization comes first, so a caller that is
    // not allowed learns nothing about the journal or about another client's changes. Calls that
    // are not changes skip the other refusals.
    if (!decision.allowed()) {
        LogLine(QStringLiteral("refused %1 to %2: %3").arg(method, caller, decision.reason));
        reply = RefusalReply(request, decision, action);
    } else if (change && !m_parts.journal.owner()) {
        reply = request.createErrorReply(
            ns::kErrorJournalUnavailable,
            QStringLiteral("The network service cannot keep its journal; nothing was changed."));
    } else if (change && !clients.connected(sender)) {
        // Queued before its sender left the bus: nobody would ever undo it.
        LogLine(
            QStringLiteral("dropped %1 from %2: the caller has left the bus").arg(method, caller));
        reply = request.createErrorReply(
            ns::kErrorBusy, QStringLiteral("The caller has left the bus; nothing was changed."));
    } else if (change && m_parts.holdings.changesOfOther(sender, clients)) {
        LogLine(QStringLiteral("refused %1 to %2: changes of %3 are applied")
                    .arg(method, caller, m_parts.holdings.changeOwner));
        reply = request.createErrorReply(
            ns::kErrorBusy,
            QStringLiteral("Another client's network changes are applied; nothing was changed."));
    } else {
        // Covers work() only. It is released before the dialer is started, so a long dial does not
        // hold up the journal, and before complete(), which takes the same lock through
        // journalEmpty().
        QMutexLocker locked(&m_parts.journalLock);
        CallStep step = work();
        locked.unlock();
        if (auto* job = std::get_if<DialJob>(&step)) {
            m_parts.dialer.run<DialResult>(
                [run = std::move(job->run)](platform::Dialer& dialer) {
                    // The handle is read in the same job, right after the dial work, so no other
                    // dialer job can come between the outcome and the handle reported with it.
                    return DialResult{run(dialer), dialer.activeConnection().handle};
                },
                this,
                [this, request, sender, caller, method, kind,
                 then = std::move(job->then)](const DialResult& result) {
                    // Stored before `then` and complete() run: complete() asks holdsDial(), which
                    // compares against this handle. With the old value a finished dial would be
                    // credited wrongly.
                    m_parts.holdings.activeDial = result.activeHandle;
                    // A copy, because `then` may still alter the outcome that is logged and sent.
                    CallOutcome outcome = result.outcome;
                    if (then)
                        then(outcome);
                    complete(request, sender, caller, method, kind, outcome);
                });
            return;
        }
        complete(request, sender, caller, method, kind, std::get<CallOutcome>(step));
        return;
    }
    // Reached by refusals only; calls whose work ran have returned above and are answered by
    // complete().
    m_parts.bus.send(reply);
    clients.recheck(sender);
    m_parts.idle.update();
}

void CallDispatcher::complete(const QDBusMessage& request, const QString& sender,
                              const QString& caller, const QString& method, CallKind kind,
                              const CallOutcome& outcome)
{
    QDBusMessage reply;
    if (!outcome.errorName.isEmpty()) {
        LogLine(QStringLiteral("rejected %1 from %2: %3").arg(method, caller, outcome.errorText));
        reply = request.createErrorReply(outcome.errorName, outcome.errorText);
    } else {
        // A successful call that gives no log text is answered without a log line.
        if (!outcome.log.isEmpty())
            LogLine(QStringLiteral("%1 for %2: %3").arg(method, caller, outcome.log));
        reply = request.createReply(outcome.reply);
    }
    ClientHoldings& holdings = m_parts.holdings;
    const bool change = kind == CallKind::Change;
    if (change) {
        // The sender holds something while the journal has entries or the active dial is its own.
        // A dial with an empty journal is therefore enough to keep or gain ownership. Once both
        // are gone, the owner's own call clears the name, and another client's change is no longer
        // refused on its account.
        const bool holds = !journalEmpty() || holdings.holdsDial(sender);
        if (!holds && holdings.changeOwner == sender)
            holdings.changeOwner.clear();
        else if (holds && holdings.changeOwner.isEmpty())
            holdings.changeOwner = sender;
    }
    // Before the reply: once the caller has it, what follows from its change is in place.
    if (change)
        Q_EMIT changeAnswered();
    m_parts.bus.send(reply);
    m_parts.clients.recheck(sender);
    // A sender that left while its change was being made: undo it at once.
    if (change && holdings.changeOwner == sender && !m_parts.clients.connected(sender))
        Q_EMIT ownerLeft(sender);
    m_parts.idle.update();
}

} // namespace lumvex::helper
