#pragma once

#include "dnsresponder.h"
#include "netnamespace.h"
#include "platform/linux/resolvedbus.h"
#include "resolvedlab.h"

#include <QTemporaryDir>
#include <memory>

namespace lumvex::test {

// A machine with systemd-resolved (ResolvedLab) and two links, each with DNS servers of
// its own that count what they are asked:
// - the local network's, kLocal: a veth to a namespace of its own, the default route
//   through it, and its server kLocalServer set over the bus as a network manager would.
//   The local network also answers at the tunnel server's address (a look-alike, as any
//   router there could), so that a lookup sent out of kLocal to that address is seen;
// - the tunnel's, kTunnel: a point-to-point TUN device as the dialled PPP interface is,
//   with kTunnelServer behind it.
// Each side answers every A query with an address of its own (kLocalAnswer,
// kTunnelAnswer). The calling thread is left in the machine's namespace (left again when
// the object goes). Skips the test (exit 77) without root, a TUN device or the package.
class ResolvedMachine
{
public:
    static inline const QString kLocal = QStringLiteral("lan0");
    static inline const QString kTunnel = QStringLiteral("vpn0");
    static inline const QString kLocalServer = QStringLiteral("10.71.1.2");
    static inline const QString kTunnelServer = QStringLiteral("10.71.2.2");
    static inline const QString kLocalAnswer = QStringLiteral("10.71.1.100");
    static inline const QString kTunnelAnswer = QStringLiteral("10.71.2.100");

    explicit ResolvedMachine(const QStringList& busPolicies = {});
    ~ResolvedMachine();
    ResolvedMachine(const ResolvedMachine&) = delete;
    ResolvedMachine& operator=(const ResolvedMachine&) = delete;

    NetNamespace& machine() { return *m_machine; }
    ResolvedLab& resolved() { return *m_resolved; }
    platform::ResolvedBus& bus() { return *m_bus; }
    // A resolver file that links to resolved's stub, as Debian's package makes
    // /etc/resolv.conf.
    QString stubLink() const { return m_files.filePath(QStringLiteral("resolv.conf")); }

    // The first IPv4 address resolved gives for name (asked of resolved itself, on no
    // particular link), or the error it answered.
    QString lookup(const QString& name);
    // The link's settings as resolved shows them; servers "<unreadable>" when it cannot.
    platform::ResolvedLinkSettings link(const QString& name);
    static int IndexOf(const QString& link);

    // Queries the local network's servers and the tunnel's were asked since resetCounts().
    int localQueries() const { return m_localDns->queries() + m_lanLookalikeDns->queries(); }
    DnsResponder& tunnelDns() { return *m_tunnelDns; }
    void resetCounts();
    // Both links as the network manager left them, whatever a test did to them.
    void resetLinks();

    // The links' settings once the machine was made.
    platform::ResolvedLinkSettings localBefore;
    platform::ResolvedLinkSettings tunnelBefore;

private:
    std::unique_ptr<NetNamespace> m_machine;
    std::unique_ptr<NetNamespace> m_lan;
    std::unique_ptr<DnsResponder> m_localDns;
    std::unique_ptr<DnsResponder> m_lanLookalikeDns;
    std::unique_ptr<DnsResponder> m_tunnelDns;
    std::unique_ptr<ResolvedLab> m_resolved;
    std::unique_ptr<platform::ResolvedBus> m_bus;
    QTemporaryDir m_files;
};

} // namespace lumvex::test
