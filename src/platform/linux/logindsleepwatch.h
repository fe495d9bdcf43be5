#pragma once

#include "platform/sleepwatch.h"

#include <QDBusConnection>
#include <QString>

namespace lumvex::platform::linux_impl {

// The system's sleep through systemd-logind on the system bus: the hold is a delay
// inhibitor for "sleep" (Manager.Inhibit; the descriptor it returns is held, and closed to
// let go), the news its PrepareForSleep signal. Without logind on the bus the hold never
// comes and no news arrives. Calls are asynchronous.
class LogindSleepWatch final : public SleepWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindSleepWatch)
public:
    // `who` names the program in logind's list of inhibitors.
    LogindSleepWatch(const QDBusConnection& bus, const QString& who, QObject* parent = nullptr);
    ~LogindSleepWatch() override;

    void holdSleep() override;
    void releaseSleep() override;
    bool holdingSleep() const override { return m_fd >= 0; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void inhibitAnswered(int fd);

    QDBusConnection m_bus;
    QString m_who;
    int m_fd = -1;
    bool m_wanted = false;
    bool m_asking = false;
};

} // namespace lumvex::platform::linux_impl
