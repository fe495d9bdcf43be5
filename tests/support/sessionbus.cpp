#include "sessionbus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <functional>

namespace lumvex::test {

struct SessionBus::Records
{
    // Guards every field below. It is not recursive, so code holding it must not call a helper
    // that locks it again, such as Portal::record().
    mutable QMutex mutex;
    QList<Notification> notifications;
    QStringList items;
    QStringList portalCalls;
    QList<BoundShortcut> shortcuts;
    QString lastSession;
    bool portalLists = true;
    // Starts at 1 because 0 in a Notify call means "replaces nothing" and so cannot be a real id.
    uint nextId = 1;
};

namespace {

// Limit in milliseconds for each of start()'s two waits, so a daemon that stays mute can cost
// about twice this.
constexpr int kStartMs = 10000;

// (Plain literals: moc reads this file and does not understand raw strings.)
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kNotificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The StatusNotifier watcher of a panel: items register with it; a host is there.
class Watcher final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    explicit Watcher(std::shared_ptr<SessionBus::Records> records) : m_records(std::move(records))
    {
    }
    // True from the beginning, so an item that looks for a host before it registers need not wait
    // for one.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_records->mutex);
        return m_records->items;
    }

public Q_SLOTS:
    // The item is kept as bus name plus path when only a path is given: "/StatusNotifierItem" from
    // ":1.5" is stored as ":1.5/StatusNotifierItem". message() has a caller only while a D-Bus
    // call is being handled, so this slot cannot be called directly with a path. Registering twice
    // lists the item twice.
    void RegisterStatusNotifierItem(const QString& service)
    {
        // An item may give its bus name or only its object path.
        const QString item =
            service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
        {
            QMutexLocker lock(&m_records->mutex);
            m_records->items << item;
        }
        // Emitted after the lock is released, so that a directly connected slot may call items()
        // without blocking on the same mutex.
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    std::shared_ptr<SessionBus::Records> m_records;
};

// Shows nothing; it keeps what was sent for the test to compare and hands out ids as a real
// service would.
class Notifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(std::shared_ptr<SessionBus::Records> records)
        : m_records(std::move(records))
    {
    }

public Q_SLOTS:
    // The parameter types and their order form the D-Bus signature, so the unnamed ones (icon,
    // actions, hints) have to stay. A replacement is appended as a further record and keeps its
    // id: a new notification gets 1, one that replaces 1 gets 1 again, and the next new one gets
    // 2.
    uint Notify(const QString& application, uint replaces, const QString&, const QString& title,
                const QString& body, const QStringList&, const QVariantMap&, int timeoutMs)
    {
        QMutexLocker lock(&m_records->mutex);
        m_records->notifications.append({application, replaces, title, body, timeoutMs});
        return replaces != 0 ? replaces : m_records->nextId++;
    }
    // Actions are not offered, so a client that asks first knows that it cannot rely on buttons.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    std::shared_ptr<SessionBus::Records> m_records;
};

// A shortcut as the portal lists it: (sa{sv}).
struct ListedShortcut
{
    QString id;
    QVariantMap properties;
};

// Without the begin and end calls the two fields would go out as separate values and not as one
// structure. The reading operator below has to keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const ListedShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType() needs both operators, even for a type that is only sent here.
const QDBusArgument& operator>>(const QDBusArgument& argument, ListedShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace lumvex::test

// The macro has to stand at global scope, which is why the namespaces are closed before it and
// opened again after it.
Q_DECLARE_METATYPE(lumvex::test::ListedShortcut)

namespace lumvex::test {
namespace {

// The portal's GlobalShortcuts: each request answers at once through its request object.
// Like a desktop that keeps what was bound, it lists a session's shortcuts (by its path,
// which the token fixes) also after the session was closed.
class Portal final : public QDBusVirtualObject
{
public:
    // Both types have to be registered before the first ListShortcuts answer, or QtDBus cannot
    // marshal the list inside its variant.
    Portal(QDBusConnection bus, std::shared_ptr<SessionBus::Records> records)
        : m_bus(std::move(bus)), m_records(std::move(records))
    {
        qDBusRegisterMetaType<ListedShortcut>();
        qDBusRegisterMetaType<QList<ListedShortcut>>();
    }

    QString introspect(const QString&) const override { return {}; }

    // Receives calls to the portal's path and to the paths below it. True means that a reply has
    // been sent from here; false leaves it to QtDBus to answer with an error. Arguments are read
    // with value(), which yields an invalid variant for a missing one, so a short call does not
    // read past the list.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get") && args.value(0).toString() == kShortcutsInterface) {
            // The property's name is not looked at: a Get on this interface is answered with 1, as
            // a variant holding an unsigned integer.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close")) {
            record(QStringLiteral("Close"));
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != kShortcutsInterface)
            return false;
        if (member == QLatin1String("CreateSession")) {
            record(member);
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // The path depends only on the caller's bus name and its token: ":1.42" with the token
            // "abc" gives ".../session/1_42/abc". The same connection using the same token again
            // therefore finds its earlier shortcuts.
            const QString session =
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(Sender(message),
                         options.value(QStringLiteral("session_handle_token")).toString());
            {
                // Stored before the answer goes out, so a test that has seen the answer can
                // already read lastSession().
                QMutexLocker lock(&m_records->mutex);
                m_records->lastSession = session;
            }
            answer(message, connection, options, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            record(member);
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            // A list of structures arrives undecoded, so it is walked by hand; each begin call
            // needs its matching end call before the next entry is read.
            const QDBusArgument list = args.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                // Locked for each entry, after record() has let go of the mutex. Binding an id
                // again appends a second entry rather than replacing the first.
                QMutexLocker lock(&m_records->mutex);
                m_records->shortcuts.append(
                    {session, id,
                     properties.value(QStringLiteral("preferred_trigger")).toString()});
            }
            list.endArray();
            answer(message, connection, qdbus_cast<QVariantMap>(args.value(3)), {});
            return true;
        }
        if (member == QLatin1String("ListShortcuts")) {
            // Asked before record(), so a refused call does not show up in portalCalls().
            if (!lists())
                return false; // an unknown method to the caller
            record(member);
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            QList<ListedShortcut> listed;
            {
                QMutexLocker lock(&m_records->mutex);
                // The filter is the session path alone, so a session without bindings gets an
                // empty list and still a successful response.
                for (const SessionBus::BoundShortcut& bound : std::as_const(m_records->shortcuts)) {
                    if (bound.session == session)
                        listed.append(
                            {bound.id,
                             {{QStringLiteral("trigger_description"), bound.preferredTrigger}}});
                }
            }
            answer(message, connection, qdbus_cast<QVariantMap>(args.value(1)),
                   {{QStringLiteral("shortcuts"), QVariant::fromValue(listed)}});
            return true;
        }
        return false;
    }

private:
    // Turns a unique bus name into the form used in portal paths: ":1.42" loses its colon and
    // becomes "1_42".
    static QString Sender(const QDBusMessage& message)
    {
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return sender;
    }

    bool lists() const
    {
        QMutexLocker lock(&m_records->mutex);
        return m_records->portalLists;
    }

    void record(const QString& call)
    {
        QMutexLocker lock(&m_records->mutex);
        m_records->portalCalls << call;
    }

    // The request object's path back, then its Response.
    void answer(const QDBusMessage& message, const QDBusConnection& connection,
                const QVariantMap& options, const QVariantMap& results)
    {
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(Sender(message), options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // Addressed to the caller alone and sent right behind the reply. The caller should already
        // be listening on the request path, which it can work out from its own bus name and
        // handle_token.
        QDBusMessage response = QDBusMessage::createTargetedSignal(
            message.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        response << uint(0) << results;
        connection.send(response);
    }

    QDBusConnection m_bus;
    std::shared_ptr<SessionBus::Records> m_records;
};

// Lives on the stand-ins' thread and owns their connection.
class Worker final : public QObject
{
    Q_OBJECT
public:
    Worker(QString address, std::shared_ptr<SessionBus::Records> records)
        : m_address(std::move(address)), m_records(std::move(records))
    {
    }
    // Disconnects only if tearDown() has not done so already. The connection name is shared by the
    // whole process and has to be the same here, in setUp() and in tearDown().
    ~Worker() override
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(QStringLiteral("lumvex-standins"));
    }

public Q_SLOTS:
    void setUp()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("lumvex-standins")));
        m_connected = true;
        m_watcher = std::make_unique<Watcher>(m_records);
        m_notifications = std::make_unique<Notifications>(m_records);
        m_portal = std::make_unique<Portal>(*m_bus, m_records);
    }
    // The object is registered before the name is requested, so a client that reacts to the name
    // appearing finds the object in place.
    void bringUp(int service)
    {
        switch (SessionBus::Service(service)) {
        case SessionBus::Service::Watcher:
            // The watcher also exports its properties and signals; for the notification service
            // the slots are enough.
            m_bus->registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher.get(),
                                  QDBusConnection::ExportAllContents);
            m_bus->registerService(kWatcherName);
            break;
        case SessionBus::Service::Notifications:
            m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                  m_notifications.get(), QDBusConnection::ExportAllSlots);
            m_bus->registerService(kNotificationsName);
            break;
        case SessionBus::Service::Portal:
            // SubPath also covers the session paths below the portal's own, which is how Close on
            // a session reaches handleMessage().
            m_bus->registerVirtualObject(kPortalPath, m_portal.get(), QDBusConnection::SubPath);
            m_bus->registerService(kPortalName);
            break;
        }
    }
    // The reverse of bringUp(): the name goes first, so clients see the service leave before its
    // object disappears.
    void takeDown(int service)
    {
        switch (SessionBus::Service(service)) {
        case SessionBus::Service::Watcher:
            m_bus->unregisterService(kWatcherName);
            m_bus->unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            break;
        case SessionBus::Service::Notifications:
            m_bus->unregisterService(kNotificationsName);
            m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            break;
        case SessionBus::Service::Portal:
            m_bus->unregisterService(kPortalName);
            m_bus->unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
            break;
        }
    }
    // Broadcast, unlike Response. The session and id are not checked against the bound shortcuts,
    // so a test can also send ones the program never bound.
    void activate(const QString& session, const QString& shortcutId)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcutsInterface,
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId << qulonglong(1)
               << QVariantMap();
        m_bus->send(signal);
    }
    // Run through RunOn() so that the objects are destroyed on the thread they belong to. Clearing
    // m_connected keeps the destructor from disconnecting a second time.
    void tearDown()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("lumvex-standins"));
        m_connected = false;
        m_watcher.reset();
        m_notifications.reset();
        m_portal.reset();
    }

private:
    QString m_address;
    std::shared_ptr<SessionBus::Records> m_records;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<Notifications> m_notifications;
    std::unique_ptr<Portal> m_portal;
    bool m_connected = false;
};

// Runs `call` on the stand-ins' thread and waits until it has run.
void RunOn(QObject* worker, const std::function<void(Worker&)>& call)
{
    auto* w = static_cast<Worker*>(worker);
    QMetaObject::invokeMethod(
        w, [w, &call] { call(*w); }, Qt::BlockingQueuedConnection);
}

} // namespace

SessionBus::SessionBus() : m_records(std::make_shared<Records>()) {}

SessionBus::~SessionBus()
{
    if (m_worker) {
        RunOn(m_worker, [](Worker& w) { w.tearDown(); });
        m_thread.quit();
        m_thread.wait();
        delete m_worker; // its thread has ended
    }
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(3000)) {
            m_bus.kill();
            m_bus.waitForFinished(3000);
        }
    }
}

bool SessionBus::start(QString* why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *why = QStringLiteral("dbus-daemon is needed (package dbus)");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // The configuration and the daemon's socket share the temporary folder, so both go away with
    // it.
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // Closing flushes the text to disk before the daemon reads it.
    file.close();
    // --nofork keeps the daemon our direct child, so that m_bus can stop it; the address comes on
    // its standard output.
    m_bus.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(kStartMs)) {
        *why = QStringLiteral("dbus-daemon does not start");
        return false;
    }
    const QDeadlineTimer deadline(kStartMs);
    // One wait may bring only part of the line, so this goes on until a whole line is there or the
    // time is up.
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon gives no address");
        return false;
    }
    return true;
}

QObject* SessionBus::worker()
{
    if (!m_worker) {
        auto* worker = new Worker(m_address, m_records);
        worker->moveToThread(&m_thread);
        m_thread.start();
        m_worker = worker;
        RunOn(worker, [](Worker& w) { w.setUp(); });
    }
    return m_worker;
}

QDBusConnection SessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

void SessionBus::bringUp(Service service)
{
    RunOn(worker(), [service](Worker& w) { w.bringUp(int(service)); });
}

void SessionBus::takeDown(Service service)
{
    RunOn(worker(), [service](Worker& w) { w.takeDown(int(service)); });
}

void SessionBus::activate(const QString& session, const QString& shortcutId)
{
    // Capturing by reference is fine because RunOn() returns only after the signal has been handed
    // to the connection.
    RunOn(worker(), [&](Worker& w) { w.activate(session, shortcutId); });
}

QList<SessionBus::Notification> SessionBus::notifications() const
{
    // The copy is made under the lock, so the caller gets a snapshot that later calls do not
    // change.
    QMutexLocker lock(&m_records->mutex);
    return m_records->notifications;
}

QStringList SessionBus::registeredItems() const
{
    QMutexLocker lock(&m_records->mutex);
    return m_records->items;
}

QStringList SessionBus::portalCalls() const
{
    QMutexLocker lock(&m_records->mutex);
    return m_records->portalCalls;
}

void SessionBus::setPortalLists(bool lists)
{
    // Takes effect with the next ListShortcuts call and may be set before the portal is brought
    // up.
    QMutexLocker lock(&m_records->mutex);
    m_records->portalLists = lists;
}

QList<SessionBus::BoundShortcut> SessionBus::boundShortcuts() const
{
    QMutexLocker lock(&m_records->mutex);
    return m_records->shortcuts;
}

QString SessionBus::lastSession() const
{
    QMutexLocker lock(&m_records->mutex);
    return m_records->lastSession;
}

} // namespace lumvex::test

#include "sessionbus.moc"
