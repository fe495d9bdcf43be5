#include "platform/linux/portalglobalhotkey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>

namespace lumvex::platform::linux_impl {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// The session's token, the same in every run: desktops that keep a session's shortcuts
// (and the trigger the user chose for them) find them again by it.
const QString kSessionToken = QStringLiteral("lumvex_change_ip");

// The shortcut's identifier: the same for the same key in every run, so that the desktop
// keeps what the user chose for it.
QString ShortcutId(quint32 keyCode)
{
    return QStringLiteral("change-ip-") + PortalGlobalHotkey::TriggerName(keyCode);
}

struct Shortcut
{
    QString id;
    QVariantMap properties;
};

} // namespace

} // namespace lumvex::platform::linux_impl

Q_DECLARE_METATYPE(lumvex::platform::linux_impl::Shortcut)

namespace lumvex::platform::linux_impl {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

PortalGlobalHotkey::PortalGlobalHotkey(QDBusConnection bus, QObject* parent)
    : GlobalHotkey(parent), m_bus(std::move(bus))
{
    RegisterTypes();
}

PortalGlobalHotkey::~PortalGlobalHotkey()
{
    closeSession();
}

QString PortalGlobalHotkey::TriggerName(quint32 keyCode)
{
    switch (keyCode) {
    case kKeyF6:
        return QStringLiteral("F6");
    case kKeyF7:
        return QStringLiteral("F7");
    case kKeyF8:
        return QStringLiteral("F8");
    case kKeyF9:
        return QStringLiteral("F9");
    case kKeyF10:
        return QStringLiteral("F10");
    case kKeyF11:
        return QStringLiteral("F11");
    case kKeyF12:
        return QStringLiteral("F12");
    case kKeyHome:
        return QStringLiteral("Home");
    case kKeyEnd:
        return QStringLiteral("End");
    default:
        return {};
    }
}

int PortalGlobalHotkey::addAtom(const QString& name)
{
    return m_atoms.add(name);
}

void PortalGlobalHotkey::deleteAtom(int id)
{
    m_atoms.remove(id);
}

bool PortalGlobalHotkey::available()
{
    if (m_presence >= 0)
        return m_presence == 1;
    m_presence = 0;
    if (!m_bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kInterface) << QStringLiteral("version");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, kPresenceMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        m_presence = 1;
    return m_presence == 1;
}

PortalGlobalHotkey::Result PortalGlobalHotkey::registerKey(int id, quint32 keyCode)
{
    if (!available())
        return Result::Unavailable;
    if (TriggerName(keyCode).isEmpty())
        return Result::Failed;
    for (const Key& key : std::as_const(m_keys)) {
        if (key.keyCode == keyCode)
            return key.id == id ? Result::Registered : Result::Failed;
    }
    m_keys.append({id, keyCode});
    if (!m_session.isEmpty())
        bindShortcuts();
    else
        createSession();
    return Result::Registered;
}

bool PortalGlobalHotkey::unregisterKey(int id)
{
    const qsizetype before = m_keys.size();
    m_keys.removeIf([id](const Key& key) { return key.id == id; });
    if (m_keys.size() == before)
        return false;
    // A session's shortcuts cannot be taken back one by one: a new session gets the rest.
    closeSession();
    if (!m_keys.isEmpty())
        createSession();
    return true;
}

QString PortalGlobalHotkey::newToken()
{
    return QStringLiteral("lumvex%1").arg(++m_tokens);
}

// The request object the portal makes for a call: its path is fixed by the caller's
// unique name and the call's token, so its Response is subscribed before the call.
QString PortalGlobalHotkey::requestPath(const QString& token) const
{
    QString sender = m_bus.baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Signals of other processes on the bus can only be connected by their slot's signature.
bool PortalGlobalHotkey::callPortal(const QString& method, const QVariantList& arguments,
                                    const QString& token, const char* responseSlot,
                                    std::function<void()> refused)
{
    if (!m_pendingRequest.isEmpty())
        m_bus.disconnect(QLatin1String(kService), m_pendingRequest, kRequestInterface,
                         QStringLiteral("Response"), this, nullptr);
    m_pendingRequest = requestPath(token);
    m_bus.connect(QLatin1String(kService), m_pendingRequest, kRequestInterface,
                  QStringLiteral("Response"), this, responseSlot);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), method);
    call.setArguments(arguments);
    if (!refused)
        return m_bus.send(call);
    if (!m_bus.isConnected())
        return false;
    // A portal without the method answers with an error and never with a Response.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QString request = m_pendingRequest;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, refused = std::move(refused)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!finished->isError() || m_pendingRequest != request)
                    return;
                m_bus.disconnect(QLatin1String(kService), request, kRequestInterface,
                                 QStringLiteral("Response"), this, nullptr);
                m_pendingRequest.clear();
                refused();
            });
    return true;
}

void PortalGlobalHotkey::createSession()
{
    if (m_creating)
        return;
    m_creating = true;
    const QString token = newToken();
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), kSessionToken}};
    if (!callPortal(QStringLiteral("CreateSession"), {options}, token,
                    SLOT(sessionCreated(uint, QVariantMap))))
        m_creating = false;
}

void PortalGlobalHotkey::sessionCreated(uint response, const QVariantMap& results)
{
    m_creating = false;
    m_pendingRequest.clear();
    if (response != 0)
        return;
    // The handle comes as a string or as an object path, depending on the portal.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_session = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                    ? handle.value<QDBusObjectPath>().path()
                    : handle.toString();
    if (m_session.isEmpty())
        return;
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (m_keys.isEmpty())
        closeSession();
    else
        listShortcuts();
}

// A desktop that keeps a session's shortcuts may hand them back with the session; binding
// them again would ask the user once more (Plasma opens its shortcut dialog for every bind).
void PortalGlobalHotkey::listShortcuts()
{
    const QString token = newToken();
    const bool sent =
        callPortal(QStringLiteral("ListShortcuts"),
                   {QVariant::fromValue(QDBusObjectPath(m_session)),
                    QVariantMap{{QStringLiteral("handle_token"), token}}},
                   token, SLOT(shortcutsListed(uint, QVariantMap)), [this] { bindShortcuts(); });
    if (!sent)
        bindShortcuts();
}

void PortalGlobalHotkey::shortcutsListed(uint response, const QVariantMap& results)
{
    m_pendingRequest.clear();
    QStringList listed;
    if (response == 0) {
        for (const Shortcut& shortcut :
             qdbus_cast<QList<Shortcut>>(results.value(QStringLiteral("shortcuts"))))
            listed << shortcut.id;
    }
    for (const Key& key : std::as_const(m_keys)) {
        if (!listed.contains(ShortcutId(key.keyCode))) {
            bindShortcuts();
            return;
        }
    }
}

void PortalGlobalHotkey::bindShortcuts()
{
    QList<Shortcut> shortcuts;
    for (const Key& key : std::as_const(m_keys)) {
        shortcuts.append({ShortcutId(key.keyCode),
                          {{QStringLiteral("description"), QStringLiteral("Change the IP")},
                           {QStringLiteral("preferred_trigger"), TriggerName(key.keyCode)}}});
    }
    const QString token = newToken();
    callPortal(QStringLiteral("BindShortcuts"),
               {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts),
                QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
               token, SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalGlobalHotkey::shortcutsBound(uint, const QVariantMap&)
{
    // Refused or chosen otherwise by the user: nothing for the program to do; the key
    // then simply never reports.
    m_pendingRequest.clear();
}

void PortalGlobalHotkey::activated(const QDBusObjectPath& session, const QString& shortcutId,
                                   qulonglong, const QVariantMap&)
{
    if (session.path() != m_session)
        return;
    for (const Key& key : std::as_const(m_keys)) {
        if (ShortcutId(key.keyCode) == shortcutId) {
            Q_EMIT hotKeyPressed(key.id);
            return;
        }
    }
}

void PortalGlobalHotkey::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.send(QDBusMessage::createMethodCall(QLatin1String(kService), m_session, kSessionInterface,
                                              QStringLiteral("Close")));
    m_session.clear();
}

} // namespace lumvex::platform::linux_impl
