/*
 * Shows desktop notifications and tells whether something can host a tray icon. notify() sends its
 * call without blocking and handles the answer later from the event loop, keeping the returned id
 * for the next call. present() asks the bus first and falls back to a direct X11 query, while
 * appeared() comes from bus registration alone, so an X tray that starts later is noticed only
 * when present() is called again.
 */
#include "platform/linux/sessionbusdesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#include <xcb/xcb.h>

namespace lumvex::platform::linux_impl {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString applicationName,
                                                   QObject* parent)
    : DesktopNotifications(parent), m_bus(std::move(bus)),
      m_applicationName(std::move(applicationName))
{
}

void FreedesktopNotifications::notify(const QString& title, const QString& text, int timeoutMs,
                                      std::function<void()> unanswered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body is markup on many servers: the texts go as they are, escaped.
    call << m_applicationName << m_lastId << QStringLiteral("lumvex") << title
         << text.toHtmlEscaped() << QStringList() << QVariantMap() << qint32(timeoutMs);
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(
            this, [unanswered] { unanswered(); }, Qt::QueuedConnection);
        return;
    }
    // No answer within kAnswerMs arrives as an error reply. The watcher is a child of this object,
    // which is also the connection's context, so nothing runs once the object is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, unanswered](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // The watcher is the sender of the running signal, so it must not be deleted on
                // the spot.
                finished->deleteLater();
                if (reply.isError()) {
                    if (unanswered)
                        unanswered();
                    return;
                }
                // Goes out with the next Notify as the id to replace, so new text takes the place
                // of the old. It is 0 until a first answer, which asks for a fresh notification;
                // an error leaves it unchanged.
                m_lastId = reply.value();
            });
}

StatusNotifierWatch::StatusNotifierWatch(QDBusConnection bus, QString x11Display, QObject* parent)
    : TrayHostWatch(parent), m_bus(std::move(bus)), m_x11Display(std::move(x11Display))
{
    // Without a bus m_watcher stays null and appeared() is not emitted, but present() can still
    // find an X tray.
    if (!m_bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(QLatin1String(kWatcherService), m_bus,
                                        QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this](const QString&) { Q_EMIT appeared(); });
}

bool StatusNotifierWatch::present()
{
    // A failed bus query gives false and falls through to the X display.
    if (m_bus.isConnected() && m_bus.interface() &&
        m_bus.interface()->isServiceRegistered(QLatin1String(kWatcherService)).value())
        return true;
    return !m_x11Display.isEmpty() && HasX11Tray(m_x11Display);
}

bool HasX11Tray(const QString& display)
{
    int screen = 0;
    // xcb_connect returns an object even on failure, so both paths disconnect it. It also fills in
    // the screen: ":0.1" gives 1 and the name _NET_SYSTEM_TRAY_S1.
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    bool owned = false;
    // Replies are null on error, which leaves owned false; otherwise the caller must free them.
    if (xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
            nullptr)) {
        if (xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr)) {
            owned = owner->owner != XCB_NONE;
            free(owner);
        }
        free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

} // namespace lumvex::platform::linux_impl
