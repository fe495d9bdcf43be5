#pragma once

#include <QObject>

namespace lumvex::platform {

// The system's sleep (suspend, hibernation) as a program with a live connection sees it:
// a hold that makes the system wait before it sleeps, and the news before and after.
//
// Contract:
// - holdSleep() asks for the hold and returns at once; the hold may come later (or never,
//   where nothing on the machine manages sleep). Asking again while held or asked is
//   nothing new.
// - releaseSleep() gives the hold back (or drops a request still on its way); the system
//   sleeps once every holder has let go, or when its own patience ends.
// - sleepComing() is emitted, on the thread that owns the object, when the system is
//   about to sleep, whether or not the hold is held; resumed() when it woke again.
// - The hold ends with the object.
class SleepWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepWatch)
public:
    using QObject::QObject;
    ~SleepWatch() override = default;

    virtual void holdSleep() = 0;
    virtual void releaseSleep() = 0;
    virtual bool holdingSleep() const = 0;

Q_SIGNALS:
    void sleepComing();
    void resumed();
};

} // namespace lumvex::platform
