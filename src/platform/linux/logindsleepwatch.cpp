#include "platform/linux/logindsleepwatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace lumvex::platform::linux_impl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kWhy = QStringLiteral("The VPN connection is ended before the system sleeps");

} // namespace

LogindSleepWatch::LogindSleepWatch(const QDBusConnection& bus, const QString& who, QObject* parent)
    : SleepWatch(parent), m_bus(bus), m_who(who)
{
    // QDBusConnection offers only the string form for bus signals.
    m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
}

LogindSleepWatch::~LogindSleepWatch()
{
    releaseSleep();
}

void LogindSleepWatch::holdSleep()
{
    m_wanted = true;
    if (m_fd >= 0 || m_asking)
        return;
    m_asking = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << m_who << kWhy << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                m_asking = false;
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
                if (reply.isError() || !reply.value().isValid())
                    return;
                // The reply's own copy closes with it.
                inhibitAnswered(::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
            });
}

void LogindSleepWatch::inhibitAnswered(int fd)
{
    if (fd < 0)
        return;
    if (!m_wanted || m_fd >= 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

void LogindSleepWatch::releaseSleep()
{
    m_wanted = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LogindSleepWatch::prepareForSleep(bool start)
{
    if (start)
        Q_EMIT sleepComing();
    else
        Q_EMIT resumed();
}

} // namespace lumvex::platform::linux_impl
