#pragma once

#include "platform/defaultroutewatch.h"
#include "platform/sleepwatch.h"

namespace lumvex::platform {

// Sleep on demand: the hold is taken at once, and sleep() and resume() send the news.
class SimSleepWatch final : public SleepWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimSleepWatch)
public:
    using SleepWatch::SleepWatch;

    void holdSleep() override { m_held = true; }
    void releaseSleep() override { m_held = false; }
    bool holdingSleep() const override { return m_held; }

    void sleep() { Q_EMIT sleepComing(); }
    void resume() { Q_EMIT resumed(); }

private:
    bool m_held = false;
};

// The way out on demand: setDefaultInterface() changes it and sends the news.
class SimDefaultRouteWatch final : public DefaultRouteWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimDefaultRouteWatch)
public:
    explicit SimDefaultRouteWatch(const QString& interface = QStringLiteral("eth0"),
                                  QObject* parent = nullptr)
        : DefaultRouteWatch(parent), m_interface(interface)
    {
    }

    QString defaultInterface() override { return m_interface; }
    void setDefaultInterface(const QString& interface)
    {
        m_interface = interface;
        Q_EMIT changed();
    }

private:
    QString m_interface;
};

} // namespace lumvex::platform
