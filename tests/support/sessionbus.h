#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <memory>

namespace lumvex::test {

// A private session bus (dbus-daemon in a temporary folder, no activatable services) and
// stand-ins for the desktop services the program talks to on it, at the bus boundary:
// a StatusNotifier watcher, a notification service and the portal's GlobalShortcuts.
// The stand-ins answer from a thread of their own (the program's blocking calls would
// otherwise wait on the thread that has to answer them), each under its real bus name,
// and only once brought up.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False, with the reason, when dbus-daemon is missing or does not come up. Needs no
    // application object yet (a test may have to point the session bus address at it
    // first); the stand-ins need one.
    bool start(QString* why);
    QString address() const { return m_address; }
    // A new connection of this process to the bus.
    QDBusConnection connect(const QString& name) const;

    // --- The stand-ins --------------------------------------------------------------
    enum class Service { Watcher, Notifications, Portal };
    // Takes the service's name on the bus (and offers its object), or gives it up.
    void bringUp(Service service);
    void takeDown(Service service);

    struct Notification
    {
        QString application;
        uint replaces = 0;
        QString title;
        QString body;
        int timeoutMs = 0;
    };
    QList<Notification> notifications() const;
    // The services that registered an item with the watcher.
    QStringList registeredItems() const;

    struct BoundShortcut
    {
        QString session;
        QString id;
        QString preferredTrigger;
    };
    // Calls of the portal, in order ("CreateSession", "ListShortcuts", "BindShortcuts",
    // "Close").
    QStringList portalCalls() const;
    // Whether the portal offers ListShortcuts (an older one answers it with an error).
    void setPortalLists(bool lists);
    QList<BoundShortcut> boundShortcuts() const;
    QString lastSession() const;
    // The portal's Activated signal for a shortcut of a session.
    void activate(const QString& session, const QString& shortcutId);

    struct Records;

private:
    QObject* worker();

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    QThread m_thread;
    QObject* m_worker = nullptr;
    std::shared_ptr<Records> m_records;
};

} // namespace lumvex::test
