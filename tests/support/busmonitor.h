#pragma once

#include <QList>
#include <QProcess>
#include <QString>

namespace lumvex::test {

// Every message on a bus as its daemon routes it, from dbus-monitor as the bus's monitor
// (the bus must let root become one, as the machine's system bus does).
class BusMonitor
{
public:
    struct Message
    {
        QString type;  // "mc" (method call), "mr", "err", "sig"
        qint64 ms = 0; // when the bus routed it, in milliseconds since the epoch
        QString sender;
        QString destination; // "<none>" for a broadcast signal
        QString interface;
        QString member;
    };

    explicit BusMonitor(const QString& address);
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // False when dbus-monitor cannot run or the bus refuses it.
    bool start();
    // Ends the monitor; what it saw.
    QList<Message> stop();
    // dbus-monitor's output so far, for a failure's message.
    QString text() const { return QString::fromUtf8(m_output); }

private:
    QString m_address;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace lumvex::test
