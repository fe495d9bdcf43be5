/*
 * Keeps the set of bus names that count as clients and reports each departure through clientGone.
 * Word of a departure comes from two sources, the service watcher and the answer to a NameHasOwner
 * query, and both end in gone(), which acts on the first and ignores the other.
 */
#include "helper/clienttracker.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumvex::helper {

ClientTracker::ClientTracker(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(bus),
      m_watcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ClientTracker::gone);
}

void ClientTracker::seen(const QString& name)
{
    if (name.isEmpty() || m_clients.contains(name))
        return;
    // The name must be in the set before recheck(), which ignores unknown names. The watch is also
    // set before the query, so a departure at any moment is caught by one or the other.
    m_clients.insert(name);
    m_watcher.addWatchedService(name);
    // It may have gone before the watch was in place.
    recheck(name);
}

void ClientTracker::recheck(const QString& name)
{
    if (!m_clients.contains(name))
        return;
    // Asked without waiting: the service's thread never blocks on the bus.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << name;
    // Owned by the tracker, so a query still open when the tracker is destroyed goes with it.
    // Otherwise the handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<bool> registered = *w;
                // Only a clear "no owner" removes the client. An error or a timeout proves
                // nothing, so the name stays.
                if (registered.isValid() && !registered.value())
                    gone(name);
            });
}

void ClientTracker::gone(const QString& name)
{
    // Makes a second report of the same departure harmless: the name is already out and no signal
    // follows.
    if (!m_clients.remove(name))
        return;
    m_watcher.removeWatchedService(name);
    // Emitted last, so a slot that asks connected() or empty() sees the set without this client.
    Q_EMIT clientGone(name);
}

} // namespace lumvex::helper
