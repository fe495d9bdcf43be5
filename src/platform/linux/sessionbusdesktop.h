#pragma once

#include "platform/desktopnotifications.h"

#include <QDBusConnection>
#include <QString>
#include <functional>

class QDBusServiceWatcher;

namespace lumvex::platform::linux_impl {

// Notifications through org.freedesktop.Notifications on the session bus (Notify).
class FreedesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotifications)
public:
    static constexpr int kAnswerMs = 3000;

    // `applicationName`: the name the desktop shows with the notification.
    FreedesktopNotifications(QDBusConnection bus, QString applicationName,
                             QObject* parent = nullptr);

    void notify(const QString& title, const QString& text, int timeoutMs,
                std::function<void()> unanswered) override;

private:
    QDBusConnection m_bus;
    QString m_applicationName;
    uint m_lastId = 0;
};

// The StatusNotifier watcher (org.kde.StatusNotifierWatcher) on the session bus, and,
// in an X11 session, the X tray (the _NET_SYSTEM_TRAY selection of the screen).
class StatusNotifierWatch final : public TrayHostWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierWatch)
public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    // `x11Display`: the X display to look at for an X tray; empty: none.
    StatusNotifierWatch(QDBusConnection bus, QString x11Display, QObject* parent = nullptr);

    bool present() override;

private:
    QDBusConnection m_bus;
    QString m_x11Display;
    QDBusServiceWatcher* m_watcher = nullptr;
};

// Whether the X display has a tray manager (an owner of _NET_SYSTEM_TRAY_Sn for its
// default screen).
bool HasX11Tray(const QString& display);

} // namespace lumvex::platform::linux_impl
