#pragma once

#include "platform/service/serviceconnection.h"
#include "platform/service/serviceprotocol.h"

#include <QStringList>

namespace lumvex::platform {

// What the service's journal playback did; `reached` is false when the service could not
// be asked at all (its connection's problem() says why).
struct ServicePlayback
{
    bool reached = false;
    netservice::PlaybackStatus status = netservice::PlaybackStatus::Nothing;
    QStringList failures;
    QString damagedCopy;
};

// The journal of network changes is the service's: it plays it back by itself when its
// client goes away and at its own start. This asks it to play back now (what
// `lumvex --restore-network` and the window's start do); the service refuses while
// another connected client's changes are applied (status Busy). When the service was just
// started and played back a journal left by a killed run, the first caller gets that
// playback's report.
class ServiceJournal final
{
public:
    explicit ServiceJournal(ServiceConnection& service) : m_service(service) {}

    ServicePlayback playBack();

private:
    ServiceConnection& m_service;
};

} // namespace lumvex::platform
