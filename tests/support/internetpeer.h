#pragma once

#include "netlab.h"
#include "netnamespace.h"

#include <QString>
#include <QStringList>

namespace lumvex::test {

// An "internet" behind a NetLab's gateway, in a namespace of its own, so that whatever the
// client sends beyond its own subnet can be seen arriving somewhere. The gateway forwards
// (IPv4 and IPv6) over a second veth pair to this peer; the hosts that NetLab keeps on the
// gateway's loopback (VPN server, the two DNS servers, the other host, IPv4 and IPv6) move
// here, next to an unrelated host and a resolver that no lock knows, each IPv4 and IPv6.
// Everything arrives on kInterface, where a ProbeCounter can watch it; what leaves a
// tunnel at a real server on the gateway is not forwarded here. Needs root.
class InternetPeer
{
public:
    static inline const QString kInterface = QStringLiteral("inet0");
    static inline const QString kHost4 = QStringLiteral("198.18.0.10");
    static inline const QString kHost6 = QStringLiteral("2001:db8:18::10");
    static inline const QString kResolver4 = QStringLiteral("198.18.0.53");
    static inline const QString kResolver6 = QStringLiteral("2001:db8:18::53");

    // `tag` names the namespace; keep it short. The hosts in `stayOnGateway` keep their
    // address on the gateway (real servers listening there) and are not here.
    InternetPeer(NetLab& lab, const QString& tag, const QStringList& stayOnGateway = {});
    InternetPeer(const InternetPeer&) = delete;
    InternetPeer& operator=(const InternetPeer&) = delete;

    NetNamespace& ns() { return m_ns; }

    // Every address here that a client may try to reach.
    static QStringList addresses();
    // The resolvers among them (they get DNS queries as well).
    static QStringList resolvers();

private:
    NetNamespace m_ns;
};

} // namespace lumvex::test
