#pragma once

#include "helper/authorizer.h"
#include "helper/clientholdings.h"
#include "helper/clienttracker.h"
#include "helper/idlewatch.h"
#include "helper/servicecall.h"
#include "netconfig/networkjournal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QString>

struct QMetaObject;

namespace lumvex::helper {

class DialerThread;

// Takes each call of the network service from its arrival to its reply. In this order: a
// call with an oversized argument is refused before anything else; the caller is
// authorized (at once when its changes or dial are in place and the call is one it may
// make without asking, else by the Authorizer); a change is refused while the journal
// cannot be kept, when its caller has left the bus, or while another client's changes are
// applied; then the work runs under the journal lock, on the dialer's thread for what the
// dialer does, and the reply goes. A refused call changes nothing.
//
// Allowed callers become clients. After a change it settles who holds the applied changes;
// when their caller has left the bus meanwhile it says so (ownerLeft), for them to be
// undone.
class CallDispatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallDispatcher)

public:
    struct Parts
    {
        QDBusConnection bus;
        const QMetaObject& interface; // the methods' argument types, for the size check
        Authorizer& authorizer;
        ClientTracker& clients;
        ClientHoldings& holdings;
        IdleWatch& idle;
        NetworkJournal& journal;
        QMutex& journalLock;
        DialerThread& dialer;
    };

    explicit CallDispatcher(Parts parts, QObject* parent = nullptr);

    // Takes `request`, a call of `method` whose reply its receiver has delayed: checked,
    // `work` done, logged and answered as above.
    void dispatch(const QDBusMessage& request, const QString& method, CallKind kind, CallWork work,
                  const QString& action);

Q_SIGNALS:
    // `client` left the bus while its change was being made; its changes are applied.
    void ownerLeft(const QString& client);
    // A change call is about to be answered (made or refused): what is applied may differ
    // now. Emitted before the reply is sent.
    void changeAnswered();

private:
    void finish(const QDBusMessage& request, const QString& sender,
                const Authorizer::Decision& decision, const QString& method, const QString& action,
                CallKind kind, const CallWork& work);
    void complete(const QDBusMessage& request, const QString& sender, const QString& caller,
                  const QString& method, CallKind kind, const CallOutcome& outcome);
    void queueTrim();
    bool journalEmpty();

    Parts m_parts;
    bool m_trimQueued = false; // memory of refused oversized calls to be given back
};

} // namespace lumvex::helper
