#pragma once

#include "platform/dialer.h"
#include "platform/service/serviceconnection.h"

#include <QList>
#include <QVariant>
#include <optional>

namespace lumvex::platform {

// The dialer as the window sees it: each operation is one call of the network service,
// which dials (the dial methods of serviceprotocol.h). Calls wait at most the connection's
// time-out, except hangUp (its wait and that time-out) and prepareL2tp (kPrepareTimeoutMs).
//
// When the service cannot be reached or refuses, operations fail with a number of their
// own: kDialErrorNotAllowed (this user may not dial), kDialErrorServiceUnavailable (no
// service answers, or it cannot keep its journal), kDialErrorAlreadyDialling (another
// window's connection holds the service); and the connection tells the user once why. A
// dial state that cannot be read reads as that number, so that the connection code ends
// the dial. Entries the service refuses to store give kDialErrorCannotWriteEntry.
class ServiceDialer final : public Dialer
{
public:
    static constexpr int kPrepareTimeoutMs = 30000;

    explicit ServiceDialer(ServiceConnection& service);

    int writeEntry(const DialEntry& entry) override;
    bool entryExists(const QString& name) override;
    QString entryServerAddress(const QString& name) override;
    int deleteEntry(const QString& name) override;
    DialStart startDial(const QString& entryName) override;
    DialStatus dialStatus(quint32 handle) override;
    QString lastErrorText() override;
    TunnelInfo tunnel(quint32 handle) override;
    TrafficCounters counters(quint32 handle) override;
    void resetCounters(quint32 handle) override;
    int hangUp(quint32 handle, int waitMs) override;
    ActiveConnection activeConnection() override;
    QStringList dialLog(quint32 handle, int from) override;
    int prepareL2tp() override;

private:
    struct Reply
    {
        QList<QVariant> arguments; // a method return's, when error is 0
        int error = 0;             // a dial error number for a failed call
    };
    Reply call(const QString& method, const QList<QVariant>& arguments, qsizetype expected,
               int argumentError, int timeoutMs = ServiceConnection::kCallTimeoutMs);

    ServiceConnection& m_service;
    QString m_startError; // the last start failed before the service answered: its text
};

// The dial error number that stands for a failed call of the service (an error reply's
// name); `argumentError` for a refusal of the call's arguments.
int DialErrorOfServiceError(const QString& errorName, int argumentError);

} // namespace lumvex::platform
