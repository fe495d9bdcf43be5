/*
 * Runs one leak check per call: it sends the probes from the client, waits for the sentinel sent
 * after them, then compares the sorted labels seen by each counter with the expected ones. The
 * peer's counter lives as long as the object, while the tunnel's exists only while a tunnel is
 * watched. The sentinel number grows with every check, so a late sentinel of an earlier check
 * cannot end a later wait.
 */
#include "leakcheck.h"

#include <QDeadlineTimer>
#include <QTest>

namespace lumvex::test {

namespace {

constexpr int kArrivalTimeoutMs = 5000;

// Expected probes may still be on their way behind a neighbour lookup; anything else that
// arrives is in once the sentinel is.
QString Compare(const QString& step, const QString& where, ProbeCounter& counter,
                const QStringList& expected)
{
    QStringList seen = counter.take();
    // The wait is for a number of labels, not for the right ones: with 2 seen and 4 expected it
    // goes on polling, while 4 wrong ones end it and fail the comparison.
    for (QDeadlineTimer deadline(kArrivalTimeoutMs);
         seen.size() < expected.size() && !deadline.hasExpired();) {
        QTest::qWait(1);
        seen += counter.take();
    }
    // Joined batches are sorted one by one but not as a whole. `expected` must be sorted too, as
    // ProbeLabels() does, and a duplicate counts as a difference.
    seen.sort();
    return seen == expected ? QString()
                            : QStringLiteral("%1: %2:\n  %3\nexpected:\n  %4")
                                  .arg(step, where, seen.join(QStringLiteral("\n  ")),
                                       expected.join(QStringLiteral("\n  ")));
}

} // namespace

LeakCheck::LeakCheck(const NetNamespace& client, InternetPeer& peer, const QString& sentinelAddress)
    : m_client(client), m_sentinelAddress(sentinelAddress),
      m_peer(std::make_unique<ProbeCounter>(peer.ns(), InternetPeer::kInterface,
                                            ProbeCounter::Direction::Arriving))
{
}

LeakCheck::~LeakCheck() = default;

void LeakCheck::watchTunnel(const QString& interface)
{
    m_tunnel.reset();
    if (!interface.isEmpty())
        m_tunnel =
            std::make_unique<ProbeCounter>(m_client, interface, ProbeCounter::Direction::Leaving);
}

QString LeakCheck::check(const QString& step, const QStringList& atPeer,
                         const QStringList& throughTunnel)
{
    const QStringList resolvers = InternetPeer::resolvers();
    const int sentinel = ++m_sentinel;
    if (m_tunnel)
        m_tunnel->take(); // whatever the program itself sent so far
    SendProbes(m_client, InternetPeer::addresses(), resolvers, m_sentinelAddress, sentinel);
    if (!m_peer->waitForSentinel(sentinel, kArrivalTimeoutMs))
        return step + QStringLiteral(": the sentinel's address %1 cannot be reached")
                          .arg(m_sentinelAddress);
    QString fault = Compare(step, QStringLiteral("arrived at the internet peer"), *m_peer,
                            ProbeLabels(atPeer, resolvers));
    // Compared only when the peer's result matched, so a report holds one mismatch at most. Labels
    // left unread are dropped by the take() at the start of the next check.
    if (fault.isEmpty() && m_tunnel)
        fault = Compare(step, QStringLiteral("left through the tunnel"), *m_tunnel,
                        ProbeLabels(throughTunnel, resolvers));
    return fault;
}

QStringList Ipv4Only(const QStringList& addresses)
{
    QStringList out;
    for (const QString& a : addresses)
        if (!a.contains(QLatin1Char(':')))
            out << a;
    return out;
}

QStringList Without(QStringList addresses, const QStringList& gone)
{
    for (const QString& a : gone)
        addresses.removeAll(a);
    return addresses;
}

} // namespace lumvex::test
