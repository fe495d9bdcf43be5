#pragma once

#include "internetpeer.h"
#include "probes.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lumvex::test {

// Sends every leak probe (probes.h) from a client namespace to the addresses of an
// InternetPeer and compares what arrives there, and what leaves through a tunnel while one
// is watched, with what should. The sentinel goes to an address the client can always
// reach (a bypass route), so each check knows when everything that was going to arrive
// has.
class LeakCheck
{
public:
    LeakCheck(const NetNamespace& client, InternetPeer& peer, const QString& sentinelAddress);
    ~LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

    // From now on, also compares the probes leaving through `interface` of the client (a
    // tunnel); empty: no longer (before the tunnel goes).
    void watchTunnel(const QString& interface);

    // Sends the probes; empty when the addresses in `atPeer` and in `throughTunnel` got
    // exactly their probes, else what arrived and what should have, under `step`.
    QString check(const QString& step, const QStringList& atPeer,
                  const QStringList& throughTunnel = {});

private:
    const NetNamespace& m_client;
    QString m_sentinelAddress;
    std::unique_ptr<ProbeCounter> m_peer;
    std::unique_ptr<ProbeCounter> m_tunnel;
    int m_sentinel = 0;
};

// The IPv4 addresses among `addresses`.
QStringList Ipv4Only(const QStringList& addresses);
// `addresses` without those in `gone`.
QStringList Without(QStringList addresses, const QStringList& gone);

} // namespace lumvex::test
