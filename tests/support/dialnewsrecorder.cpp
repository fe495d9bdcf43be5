/*
 * Subscribes to the network service's three dial signals on the given bus and copies what they
 * carry into public fields for a test to read. Each slot first asks mine(), which counts the
 * signal and filters by dial handle. State fields and byte counts hold the latest values, while
 * log lines accumulate.
 */
#include "dialnewsrecorder.h"

#include "platform/service/serviceprotocol.h"

namespace lumvex::test {

namespace ns = netservice;

DialNewsRecorder::DialNewsRecorder(QDBusConnection bus, QObject* parent) : QObject(parent)
{
    // QDBusConnection::connect takes the slot by its signature only.
    bus.connect(ns::kBusName, ns::kObjectPath, ns::kInterface, ns::kDialStateChanged, this,
                SLOT(stateChanged(uint, QString, int, QString, QString, QString, QString)));
    bus.connect(ns::kBusName, ns::kObjectPath, ns::kInterface, ns::kDialLogLines, this,
                SLOT(logLines(uint, QStringList)));
    bus.connect(ns::kBusName, ns::kObjectPath, ns::kInterface, ns::kDialCounters, this,
                SLOT(counters(uint, uint, uint)));
}

// The count goes up before the filter, so signals() includes news of dials that are then ignored.
// With handle 5, a signal for dial 7 is counted but not recorded.
bool DialNewsRecorder::mine(uint dial)
{
    ++m_signals;
    return handle == 0 || dial == handle;
}

void DialNewsRecorder::stateChanged(uint dial, const QString& phase, int dialState,
                                    const QString& stateText, const QString& client, const QString&,
                                    const QString& interface)
{
    if (!mine(dial))
        return;
    outcome = phase;
    state = dialState;
    text = stateText;
    clientAddress = client;
    interfaceName = interface;
}

void DialNewsRecorder::logLines(uint dial, const QStringList& lines)
{
    if (mine(dial))
        log += lines;
}

void DialNewsRecorder::counters(uint dial, uint sent, uint received)
{
    if (!mine(dial))
        return;
    ++counterPushes;
    sentBytes = sent;
    receivedBytes = received;
}

} // namespace lumvex::test
