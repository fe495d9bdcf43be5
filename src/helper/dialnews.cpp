/*
 * Polls the dialer for every followed dial and sends what changed to the client of that dial over
 * D-Bus. A timer tick enters lookAll(), which queues a read on the dialer's thread; the Look it
 * returns comes back to seen() on this object's thread. So m_dials is used on this thread only and
 * needs no lock. Followed remembers what was last sent, and seen() compares each look with it.
 */
#include "helper/dialnews.h"

#include "helper/dialerthread.h"
#include "platform/dialer.h"
#include "platform/service/serviceprotocol.h"

#include <QDBusMessage>

namespace lumvex::helper {

namespace ns = netservice;

// A snapshot filled on the dialer's thread and handed over whole, so that seen() never has to call
// the dialer. The tunnel and the counters keep their defaults unless the dial was connected.
struct DialNews::Look
{
    platform::DialStatus status;
    int from = 0;      // the line the look read from
    QStringList lines; // from there on
    platform::TunnelInfo tunnel;
    bool withCounters = false;
    platform::TrafficCounters counters;
    quint32 active = 0;
};

DialNews::DialNews(QDBusConnection bus, DialerThread& dialer, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_dialer(dialer)
{
    m_lookTimer.setInterval(kLookMs);
    m_countersTimer.setInterval(ns::kCountersIntervalMs);
    // Qt's default coarse timer may be off by about 5 percent of the interval.
    m_countersTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lookTimer, &QTimer::timeout, this, [this] { lookAll(false); });
    connect(&m_countersTimer, &QTimer::timeout, this, [this] { lookAll(true); });
}

void DialNews::follow(quint32 handle, const QString& client, const QString& entryName)
{
    Followed& dial = m_dials[handle];
    dial.client = client;
    dial.entryName = entryName;
    updateTimers();
    lookAll(false); // its first state at once
}

QString DialNews::forget(quint32 handle)
{
    // The name is empty for an unknown handle too, and once seen() has taken it for entryDone.
    const QString entry = m_dials.value(handle).entryName;
    m_dials.remove(handle);
    updateTimers();
    return entry;
}

void DialNews::updateTimers()
{
    if (m_dials.isEmpty()) {
        m_lookTimer.stop();
        m_countersTimer.stop();
        return;
    }
    // start() on a running timer would begin its interval again, so each new dial would delay the
    // next look at the others.
    if (!m_lookTimer.isActive())
        m_lookTimer.start();
    if (!m_countersTimer.isActive())
        m_countersTimer.start();
}

void DialNews::lookAll(bool withCounters)
{
    for (auto it = m_dials.begin(); it != m_dials.end(); ++it) {
        Followed& dial = it.value();
        const bool connected = dial.state == platform::kDialStateConnected;
        // A plain look waits for the one before it. A counters' look of a connected dial does not,
        // or a slow plain look could cost it its turn.
        if (dial.looking && !(withCounters && connected))
            continue;
        dial.looking = true;
        const quint32 handle = it.key();
        const int from = dial.logLines;
        m_dialer.run<Look>(
            [handle, from, withCounters](platform::Dialer& dialer) {
                Look look;
                look.from = from;
                look.status = dialer.dialStatus(handle);
                look.lines = dialer.dialLog(handle, from);
                if (look.status.state == platform::kDialStateConnected) {
                    look.tunnel = dialer.tunnel(handle);
                    look.withCounters = withCounters;
                    if (withCounters)
                        look.counters = dialer.counters(handle);
                }
                look.active = dialer.activeConnection().handle;
                return look;
            },
            this, [this, handle](const Look& look) { seen(handle, look); });
    }
}

void DialNews::seen(quint32 handle, const Look& look)
{
    Q_EMIT activeDialSeen(look.active);
    // operator[] would bring a forgotten dial back with an empty client.
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return; // hung up or its client went meanwhile
    Followed& dial = it.value();
    dial.looking = false;
    const auto send = [this, &dial](const QString& name, const QList<QVariant>& arguments) {
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(dial.client, ns::kObjectPath, ns::kInterface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    };
    // The lines first: a state that ends the dial comes after what its programs said. A
    // counters' look may have run beside a plain one from the same line: what the other
    // sent already is not sent again.
    const qsizetype sent = dial.logLines - look.from;
    if (look.status.error == 0 && sent >= 0 && look.lines.size() > sent) {
        const QStringList fresh = look.lines.mid(sent);
        dial.logLines += int(fresh.size());
        send(ns::kDialLogLines, {uint(handle), fresh});
    }
    const platform::DialStatus& status = look.status;
    if (status.error == 0 && (status.state != dial.state || status.text != dial.text)) {
        dial.state = status.state;
        dial.text = status.text;
        const ns::DialPhase phase = ns::DialPhaseOfState(status.state);
        const bool up = phase == ns::DialPhase::Connected && look.tunnel.error == 0;
        send(ns::kDialStateChanged, {uint(handle), ns::DialPhaseName(phase), status.state,
                                     status.text, up ? look.tunnel.clientAddress : QString(),
                                     up ? look.tunnel.serverAddress : QString(),
                                     up ? look.tunnel.interfaceName : QString()});
        // The exchange empties the name, so entryDone comes once for each follow().
        if (phase != ns::DialPhase::Dialling && !dial.entryName.isEmpty())
            Q_EMIT entryDone(handle, std::exchange(dial.entryName, QString()));
    }
    // Counters go out even when unchanged, unlike lines and state.
    if (look.withCounters && look.counters.error == 0)
        send(ns::kDialCounters,
             {uint(handle), uint(look.counters.sentBytes), uint(look.counters.receivedBytes)});
}

} // namespace lumvex::helper
