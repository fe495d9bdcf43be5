/*
 * Joins two namespaces, a ResolvedLab and three DNS responders into a machine whose lookups can be
 * traced to the link they left by. The constructor wires the local network first, starts resolved
 * in the machine's namespace, then adds the tunnel and waits for resolved to notice it. It leaves
 * the calling thread in that namespace, which the interface lookups behind link() and resetLinks()
 * need. Tests then ask through lookup() and compare answers, query counts and link settings.
 */
#include "resolvedmachine.h"

#include "skip.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <net/if.h>
#include <sys/socket.h>

namespace lumvex::test {

namespace {

constexpr int kLookupTimeoutMs = 15000;
constexpr int kLinkTimeoutMs = 10000;
constexpr int kPollIntervalMs = 20;

} // namespace

// Looks in the calling thread's network namespace, so the thread must be in the machine's. A link
// that does not exist gives 0.
int ResolvedMachine::IndexOf(const QString& link)
{
    return int(::if_nametoindex(link.toLatin1().constData()));
}

ResolvedMachine::ResolvedMachine(const QStringList& busPolicies)
{
    requireRoot(QStringLiteral("a real systemd-resolved in namespaces"));
    requireTunnelDevice(QStringLiteral("the resolved machine's tunnel"));
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    m_machine = std::make_unique<NetNamespace>(s("rsv"));
    m_lan = std::make_unique<NetNamespace>(s("rsvl"));
    m_machine->ip({s("link"), s("add"), kLocal, s("type"), s("veth"), s("peer"), s("name"),
                   s("lanp"), s("netns"), m_lan->name()});
    m_machine->ip({s("addr"), s("add"), s("10.71.1.1/24"), s("dev"), kLocal});
    m_lan->ip({s("addr"), s("add"), kLocalServer + s("/24"), s("dev"), s("lanp")});
    m_lan->ip({s("addr"), s("add"), kTunnelServer + s("/32"), s("dev"), s("lanp")});
    m_machine->ip({s("link"), s("set"), kLocal, s("up")});
    m_lan->ip({s("link"), s("set"), s("lanp"), s("up")});
    m_machine->ip({s("route"), s("add"), s("default"), s("via"), kLocalServer, s("dev"), kLocal});
    // A socket belongs to the network namespace it was made in, so these two responders are made
    // while the thread is inside the local network's.
    m_lan->enter();
    m_localDns =
        std::make_unique<DnsResponder>(QHostAddress(kLocalServer), QHostAddress(kLocalAnswer));
    m_lanLookalikeDns =
        std::make_unique<DnsResponder>(QHostAddress(kTunnelServer), QHostAddress(kLocalAnswer));
    m_lan->leave();

    // Made from outside the namespaces: the first run fetches the package.
    m_resolved = std::make_unique<ResolvedLab>(*m_machine, busPolicies);
    m_bus = std::make_unique<platform::ResolvedBus>(m_resolved->bus());
    // From here on the thread stays inside: the TUN device has to appear in this namespace, and
    // IndexOf() has to find both links.
    m_machine->enter();
    m_tunnelDns = std::make_unique<DnsResponder>(
        DnsResponder::TunPeer{kTunnel}, QHostAddress(kTunnelServer), QHostAddress(kTunnelAnswer));
    m_machine->ip(
        {s("addr"), s("add"), s("10.71.2.1"), s("peer"), kTunnelServer, s("dev"), kTunnel});
    m_machine->ip({s("link"), s("set"), kTunnel, s("up")});
    // resolved hears of a new link from the kernel a little later, so its settings cannot be read
    // right away. When the time runs out, construction goes on and tunnelBefore holds the
    // "<unreadable>" mark.
    const QDeadlineTimer deadline(kLinkTimeoutMs);
    while (!m_bus->link(IndexOf(kTunnel)) && !deadline.hasExpired())
        QThread::msleep(kPollIntervalMs);
    if (!m_bus->setServers(IndexOf(kLocal), {kLocalServer}))
        qFatal("resolved does not take the local link's server: %s",
               qPrintable(m_bus->lastError() + QLatin1Char('\n') + m_resolved->log()));
    // Taken after the local server is set and before a test can change a link, so these are the
    // values to compare with.
    localBefore = link(kLocal);
    tunnelBefore = link(kTunnel);
    // A symbolic link can be made without its target existing, which matters because resolved's
    // /run is a mount of its own.
    if (!QFile::link(s("/run/systemd/resolve/stub-resolv.conf"), stubLink()))
        qFatal("cannot make the stub link");
}

// The bus wrapper goes before the lab that closes its connection, and the tunnel's responder while
// the thread is still in the namespace. The other responders are members declared after the
// namespaces, so they are destroyed before them.
ResolvedMachine::~ResolvedMachine()
{
    m_bus.reset();
    m_resolved.reset();
    m_tunnelDns.reset();
    if (m_machine)
        m_machine->leave();
}

QString ResolvedMachine::lookup(const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.resolve1"), QStringLiteral("/org/freedesktop/resolve1"),
        QStringLiteral("org.freedesktop.resolve1.Manager"), QStringLiteral("ResolveHostname"));
    // D-Bus compares argument types exactly, so the widths are spelled out: interface index, name,
    // address family and 64-bit flags. Index 0 stands for any interface.
    call.setArguments({qint32(0), name, qint32(AF_INET), quint64(0)});
    // A timeout also comes back as an error message, so it is returned by name like an error from
    // resolved.
    const QDBusMessage reply = m_resolved->bus().call(call, QDBus::Block, kLookupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return reply.errorName();
    // The first result is an array of structures: interface index, address family and the raw
    // address bytes.
    const QDBusArgument addresses = reply.arguments().first().value<QDBusArgument>();
    addresses.beginArray();
    while (!addresses.atEnd()) {
        qint32 ifindex = 0, family = 0;
        QByteArray bytes;
        addresses.beginStructure();
        addresses >> ifindex >> family >> bytes;
        addresses.endStructure();
        if (family == AF_INET && bytes.size() == 4)
            return QStringLiteral("%1.%2.%3.%4")
                .arg(quint8(bytes[0]))
                .arg(quint8(bytes[1]))
                .arg(quint8(bytes[2]))
                .arg(quint8(bytes[3]));
    }
    return QStringLiteral("<no address>");
}

// The mark in place of the servers makes a comparison with localBefore or tunnelBefore fail
// visibly, with no separate error to check.
platform::ResolvedLinkSettings ResolvedMachine::link(const QString& name)
{
    const auto settings = m_bus->link(IndexOf(name));
    if (!settings)
        return platform::ResolvedLinkSettings{{QStringLiteral("<unreadable>")}, {}, {}, {}};
    return *settings;
}

void ResolvedMachine::resetCounts()
{
    m_localDns->reset();
    m_lanLookalikeDns->reset();
    m_tunnelDns->reset();
}

// Reverting drops all that was set on a link over the bus, including the local server the
// constructor set, so that one is set again. The tunnel started with none.
void ResolvedMachine::resetLinks()
{
    m_bus->revert(IndexOf(kTunnel));
    m_bus->revert(IndexOf(kLocal));
    m_bus->setServers(IndexOf(kLocal), {kLocalServer});
}

} // namespace lumvex::test
