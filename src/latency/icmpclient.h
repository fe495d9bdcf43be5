#pragma once

#include "platform/icmpecho.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace lumvex {

// The echo client of the speed test window: one request at a time to host.
//
// ping() sends the request from a background thread and dispatches pending events while
// it waits, so the window stays responsive (and a retry can start a nested series). The
// reply, or the time-out with the time waited (never less than receiveTimeoutMs), is
// reported through replyReceived in milliseconds.
class IcmpClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IcmpClient)

public:
    explicit IcmpClient(platform::IcmpEcho& echo, QObject* parent = nullptr);
    // Cuts pending waits short and waits for them.
    ~IcmpClient() override;

    QString host;
    int receiveTimeoutMs = 1000;
    int packetSize = 32;
    int ttl = 128;

    // False when the request could not be made (no usable address, no permission, no
    // route); nothing is reported then.
    bool ping();

Q_SIGNALS:
    void replyReceived(qint64 milliseconds);

private:
    platform::IcmpEcho& m_echo;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // Requests wait here, not in the shared pool, where other work could hold them up;
    // a retry nests a series inside another, so more than one can be out.
    QThreadPool m_requests;
};

} // namespace lumvex
