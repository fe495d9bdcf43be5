/*
 * Asks the service for a playback and unpacks its three-part answer into a ServicePlayback.
 */
#include "platform/service/servicejournal.h"

#include "networkserviceproxy.h"

namespace lumvex::platform {

ServicePlayback ServiceJournal::playBack()
{
    ServicePlayback result;
    const QDBusPendingReply<QString, QStringList, QString> reply =
        m_service.send([this] { return m_service.proxy().PlayBack(); });
    if (reply.isError())
        return result;
    const auto status = netservice::PlaybackStatusFromName(reply.argumentAt<0>());
    // An unknown status name also leaves reached false, so the default status Nothing is not
    // mistaken for an answer.
    if (!status)
        return result;
    result.reached = true;
    result.status = *status;
    result.failures = reply.argumentAt<1>();
    result.damagedCopy = reply.argumentAt<2>();
    return result;
}

} // namespace lumvex::platform
