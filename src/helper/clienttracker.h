#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>

namespace lumvex::helper {

// The service's clients: the unique bus names that have called it and are still on the
// bus. Tells when one goes (closed, crashed or killed: the bus sees its connection end).
class ClientTracker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientTracker)

public:
    explicit ClientTracker(QDBusConnection bus, QObject* parent = nullptr);

    // A call from `name` arrived. A name that is already gone is reported at once.
    void seen(const QString& name);
    bool connected(const QString& name) const { return m_clients.contains(name); }
    bool empty() const { return m_clients.isEmpty(); }
    // Asks whether `name` is still on the bus; reports it gone when not.
    void recheck(const QString& name);

Q_SIGNALS:
    void clientGone(const QString& name);

private:
    void gone(const QString& name);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QSet<QString> m_clients;
};

} // namespace lumvex::helper
