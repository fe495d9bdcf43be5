#include "busmonitor.h"

#include <QDeadlineTimer>

namespace lumvex::test {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kFields = 8; // type, time, serial, sender, destination, path, interface, member
constexpr double kMsPerSecond = 1000.0;

} // namespace

BusMonitor::BusMonitor(const QString& address) : m_address(address) {}

BusMonitor::~BusMonitor()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool BusMonitor::start()
{
    m_process.start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--address"), m_address, QStringLiteral("--profile")});
    if (!m_process.waitForStarted())
        return false;
    // A monitor is told it lost its names once the bus made it one.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_output.contains("\tNameLost") && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        m_output += m_process.readAllStandardOutput();
    }
    return m_output.contains("\tNameLost");
}

QList<BusMonitor::Message> BusMonitor::stop()
{
    m_process.terminate();
    m_process.waitForFinished();
    m_output += m_process.readAllStandardOutput();
    QList<Message> messages;
    for (const QByteArray& line : m_output.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < kFields || line.startsWith('#'))
            continue;
        messages.append({QString::fromLatin1(f[0]), qint64(f[1].toDouble() * kMsPerSecond),
                         QString::fromUtf8(f[3]), QString::fromUtf8(f[4]), QString::fromUtf8(f[6]),
                         QString::fromUtf8(f[7])});
    }
    return messages;
}

} // namespace lumvex::test
