#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace lumvex::platform {

// The desktop's own notifications (the bubbles a notification service shows), for the
// program's balloons where it has no tray icon to show them from.
//
// Contract:
// - notify() hands one notification to the desktop and returns at once. A notification
//   replaces the one this object showed before, as a tray balloon replaces the last one.
// - `unanswered` runs later, on the thread that owns the object, when no notification
//   service took it (none runs, or it answered with an error or not within a few
//   seconds); it does not run when the service took it.
class DesktopNotifications : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifications)
public:
    using QObject::QObject;
    ~DesktopNotifications() override = default;

    virtual void notify(const QString& title, const QString& text, int timeoutMs,
                        std::function<void()> unanswered) = 0;
};

// Whether a tray (a StatusNotifier host, or another tray the toolkit can show an icon in)
// is there, and when one comes after the program started: panels start after
// programs of the session, or restart.
//
// Contract:
// - present() asks now.
// - appeared() is emitted, on the thread that owns the object, each time a StatusNotifier
//   watcher comes onto the session (first start, or a restart of the panel).
class TrayHostWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayHostWatch)
public:
    using QObject::QObject;
    ~TrayHostWatch() override = default;

    virtual bool present() = 0;

Q_SIGNALS:
    void appeared();
};

} // namespace lumvex::platform
