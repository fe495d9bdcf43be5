/*
 * Asks the service to play back its journal and returns a result marked as reached only when the
 * reply has three arguments and a known status name.
 */
#include "platform/service/servicejournal.h"

namespace lumvex::platform {

ServicePlayback ServiceJournal::playBack()
{
    ServicePlayback result;
    const QDBusMessage reply = m_service.call(netservice::kPlayBack);
    const QList<QVariant> args = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 3)
        return result;
    const auto status = netservice::PlaybackStatusFromName(args.at(0).toString());
    // An unknown status name leaves the defaults, so `status` means something only when `reached`
    // is true.
    if (!status)
        return result;
    result.reached = true;
    result.status = *status;
    result.failures = args.at(1).toStringList();
    result.damagedCopy = args.at(2).toString();
    return result;
}

} // namespace lumvex::platform
