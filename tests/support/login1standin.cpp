/*
 * Plays the login manager on a given bus so that a test can see which inhibitor locks are held and
 * announce sleep. start() must succeed before clients can reach it. Each Inhibit() call hands out
 * the write end of a new pipe and keeps the read end, from which held() tells whether the lock
 * still exists.
 */
#include "login1standin.h"

#include <QDBusError>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");

} // namespace

Login1StandIn::Login1StandIn(const QDBusConnection& bus) : m_bus(bus) {}

Login1StandIn::~Login1StandIn()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    for (const Inhibitor& inhibitor : m_inhibitors)
        ::close(inhibitor.readEnd);
}

bool Login1StandIn::start(QString* why)
{
    if (!m_bus.isConnected()) {
        *why = QStringLiteral("no connection to the bus: %1").arg(m_bus.lastError().message());
        return false;
    }
    // The object is registered before the name, so a client that sees the name appear already
    // finds the manager behind it.
    if (!m_bus.registerObject(
            kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        *why = QStringLiteral("the manager object cannot be offered");
        return false;
    }
    if (!m_bus.registerService(kService)) {
        *why = QStringLiteral("the bus refused the name %1: %2")
                   .arg(kService, m_bus.lastError().message());
        return false;
    }
    return true;
}

// This process must keep no write end open, or held() would go on reporting the lock after the
// client released it. A failed pipe gives an invalid descriptor and no entry.
QDBusUnixFileDescriptor Login1StandIn::Inhibit(const QString& what, const QString& who,
                                               const QString& why, const QString& mode)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    m_inhibitors.append(Inhibitor{what, who, why, mode, ends[0]});
    // The answer holds its own copy until it is sent.
    QDBusUnixFileDescriptor answer(ends[1]);
    ::close(ends[1]);
    return answer;
}

// The kernel reports POLLHUP on the read end once every copy of the write end is closed. The zero
// timeout makes this a check without waiting. The index must be within the list.
bool Login1StandIn::held(int index) const
{
    pollfd p{.fd = m_inhibitors.at(index).readEnd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR)) == 0;
}

int Login1StandIn::heldCount() const
{
    int count = 0;
    for (int i = 0; i < m_inhibitors.size(); ++i)
        count += held(i) ? 1 : 0;
    return count;
}

void Login1StandIn::prepareForSleep(bool start)
{
    Q_EMIT PrepareForSleep(start);
}

} // namespace lumvex::test
