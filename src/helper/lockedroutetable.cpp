/*
 * Forwards each call to another route table while holding a mutex shared with the table's other
 * users. The lock spans one call, not a sequence: rows read by one call may have changed by the
 * next. QMutex is not recursive, so a thread that already holds the lock must not call in here.
 */
#include "helper/lockedroutetable.h"

#include <QMutexLocker>

namespace lumvex::helper {

using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

std::optional<QList<RouteRow>> LockedRouteTable::readRows()
{
    // Released after the result has been built, so the rows are one consistent reading.
    const QMutexLocker locked(&m_lock);
    return m_table.readRows();
}

RouteStatus LockedRouteTable::createRow(const RouteRow& row)
{
    const QMutexLocker locked(&m_lock);
    return m_table.createRow(row);
}

RouteStatus LockedRouteTable::deleteRow(const RouteRow& row)
{
    const QMutexLocker locked(&m_lock);
    return m_table.deleteRow(row);
}

RouteStatus LockedRouteTable::restoreRow(const RouteRow& row)
{
    const QMutexLocker locked(&m_lock);
    return m_table.restoreRow(row);
}

std::optional<QList<Ipv6Route>> LockedRouteTable::readIpv6DefaultRoutes()
{
    const QMutexLocker locked(&m_lock);
    return m_table.readIpv6DefaultRoutes();
}

RouteStatus LockedRouteTable::deleteIpv6Route(const Ipv6Route& route)
{
    const QMutexLocker locked(&m_lock);
    return m_table.deleteIpv6Route(route);
}

RouteStatus LockedRouteTable::restoreIpv6Route(const Ipv6Route& route)
{
    const QMutexLocker locked(&m_lock);
    return m_table.restoreIpv6Route(route);
}

} // namespace lumvex::helper
