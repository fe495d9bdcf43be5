#pragma once

#include "platform/dialer.h"
#include "platform/service/serviceconnection.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace lumvex::platform {

// The dialer as the window sees it, through the proxy generated from the service's
// interface: dial() is one Dial call of the network service, which dials; endDial and
// hangUp one HangUp call. Everything else answers from what the service pushed about the
// dial (its state with the tunnel's addresses, its log lines, its counters while
// connected), without a call: the connection code may read it as often as it likes. Only
// countersNow, for the report a disconnect sends, asks the service (ReadCounters). The
// pushed news are taken only from the owner of the service's name, and only for the dial
// this window started. Calls wait at most the connection's time-out, except hangUp (its
// wait and that time-out) and prepareL2tp (kPrepareTimeoutMs).
//
// When the service cannot be reached or refuses, operations fail with a number of their
// own: kDialErrorNotAllowed (this user may not dial), kDialErrorServiceUnavailable (no
// service answers, or it cannot keep its journal), kDialErrorAlreadyDialling (another
// window's connection holds the service); and the connection tells the user once why. A
// dial whose service went from the bus reads as kDialErrorServiceUnavailable, so that the
// connection code ends it. Entries the service refuses to take give
// kDialErrorCannotWriteEntry.
//
// Entries live in the service only for the Dial call and the dial it started: writeEntry
// keeps the entry here for a later startDial; deleteEntry and entryExists concern that one.
class ServiceDialer final : public QObject, public Dialer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceDialer)

public:
    static constexpr int kPrepareTimeoutMs = 30000;

    explicit ServiceDialer(ServiceConnection& service, QObject* parent = nullptr);

    DialStart dial(const DialEntry& entry) override;
    int endDial(quint32 handle, const QString& entryName, int waitMs) override;

    int writeEntry(const DialEntry& entry) override;
    bool entryExists(const QString& name) override;
    QString entryServerAddress(const QString& name) override;
    int deleteEntry(const QString& name) override;
    DialStart startDial(const QString& entryName) override;
    DialStatus dialStatus(quint32 handle) override;
    QString lastErrorText() override;
    TunnelInfo tunnel(quint32 handle) override;
    TrafficCounters counters(quint32 handle) override;
    TrafficCounters countersNow(quint32 handle) override;
    void resetCounters(quint32 handle) override;
    int hangUp(quint32 handle, int waitMs) override;
    ActiveConnection activeConnection() override;
    QStringList dialLog(quint32 handle, int from) override;
    int prepareL2tp() override;

Q_SIGNALS:
    // The service pushed news of the dial: its state, or its counters.
    void stateArrived();
    void countersArrived();

private:
    struct Dial
    {
        quint32 handle = 0;
        QString entryName;
        DialStatus status;
        TunnelInfo tunnel;
        QStringList log;
        TrafficCounters counters; // as pushed
        TrafficCounters base;     // at the last resetCounters
    };

    void stateChanged(uint handle, const QString& outcome, int state, const QString& text,
                      const QString& clientAddress, const QString& serverAddress,
                      const QString& interfaceName);
    void logLines(uint handle, const QStringList& lines);
    void countersPushed(uint handle, uint sentBytes, uint receivedBytes);
    void serviceGone();
    bool isDial(quint32 handle) const { return handle != 0 && handle == m_dial.handle; }

    ServiceConnection& m_service;
    std::optional<DialEntry> m_entry; // written, not yet dialled
    Dial m_dial;                      // the last dial started
    QString m_lastError;
};

// The dial error number that stands for a failed call of the service (an error reply's
// name); `argumentError` for a refusal of the call's arguments.
int DialErrorOfServiceError(const QString& errorName, int argumentError);

} // namespace lumvex::platform
