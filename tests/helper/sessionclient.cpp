// The window's network steps of whole sessions in a process of its own, for the restore
// tests: run as root inside the test's namespace, it makes the program's route, lock and
// DNS changes through the network service as the connection code does, with a TUN device
// of its own standing in for the dialled tunnel (it goes when this process ends, as a
// tunnel goes with its dial). Commands come one a line on standard input:
//
//   connect   the connect command's network steps (bypass route, lock)
//   up        the tunnel is up: its device and routes, then the chosen DNS servers
//   down      the tunnel is gone (dropped, or hung up by a disconnect or an IP change):
//             the end of a connection's network steps
//   close     the close of the program: everything put back
//
//   session_client [PAUSE_AT]
//
// With PAUSE_AT, the process stops dead after its PAUSE_AT-th change through the service,
// printing "paused", so that the test can kill it there. Output lines: "ok COMMAND" after
// each command; after close, "changes N" (the changes made through the service).
#include "netconfig/netconfig.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceroutetable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <linux/if_tun.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace lumvex;

namespace {

const QString kServer = QStringLiteral("203.0.113.10");
const QString kBypass = QStringLiteral("192.0.2.99");
const QString kChosenDns = QStringLiteral("8.8.8.8,8.8.4.4");
const QString kLockOn = QStringLiteral("2");
const char* const kTunnelName = "ppp7";
const QString kTunnelAddress = QStringLiteral("10.99.7.2");

// Counts the changes that go through it and stops the process dead after the chosen one.
class Gate
{
public:
    explicit Gate(int pauseAt) : m_pauseAt(pauseAt) {}

    template <typename Result> Result pass(Result result)
    {
        if (++m_changes == m_pauseAt) {
            std::printf("paused\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return result;
    }
    int changes() const { return m_changes; }

private:
    int m_pauseAt;
    int m_changes = 0;
};

class GatedRoutes final : public platform::RouteTable
{
public:
    GatedRoutes(platform::RouteTable& inner, Gate& gate) : m_inner(inner), m_gate(gate) {}

    std::optional<QList<platform::RouteRow>> readRows() override { return m_inner.readRows(); }
    platform::RouteStatus createRow(const platform::RouteRow& row) override
    {
        return m_gate.pass(m_inner.createRow(row));
    }
    platform::RouteStatus deleteRow(const platform::RouteRow& row) override
    {
        return m_gate.pass(m_inner.deleteRow(row));
    }
    platform::RouteStatus restoreRow(const platform::RouteRow& row) override
    {
        return m_gate.pass(m_inner.restoreRow(row));
    }
    std::optional<QList<platform::Ipv6Route>> readIpv6DefaultRoutes() override
    {
        return m_inner.readIpv6DefaultRoutes();
    }
    platform::RouteStatus deleteIpv6Route(const platform::Ipv6Route& route) override
    {
        return m_gate.pass(m_inner.deleteIpv6Route(route));
    }
    platform::RouteStatus restoreIpv6Route(const platform::Ipv6Route& route) override
    {
        return m_gate.pass(m_inner.restoreIpv6Route(route));
    }

private:
    platform::RouteTable& m_inner;
    Gate& m_gate;
};

class GatedDns final : public platform::DnsConfig
{
public:
    GatedDns(platform::DnsConfig& inner, Gate& gate) : m_inner(inner), m_gate(gate) {}

    std::optional<QString> staticServers(const QString& adapter) override
    {
        return m_inner.staticServers(adapter);
    }
    std::optional<QString> learnedServers(const QString& adapter) override
    {
        return m_inner.learnedServers(adapter);
    }
    bool writeStaticServers(const QString& adapter, const QString& servers) override
    {
        return m_gate.pass(m_inner.writeStaticServers(adapter, servers));
    }
    bool clearStaticServers(const QString& adapter) override
    {
        return m_gate.pass(m_inner.clearStaticServers(adapter));
    }
    QByteArray saveState(const QString& adapter) override { return m_inner.saveState(adapter); }
    bool restoreState(const QByteArray& state) override { return m_inner.restoreState(state); }

private:
    platform::DnsConfig& m_inner;
    Gate& m_gate;
};

void ip(const QString& args)
{
    if (QProcess::execute(QStringLiteral("ip"), args.split(QLatin1Char(' '))) != 0)
        qFatal("ip %s failed", qPrintable(args));
}

// A TUN device that lives as long as its descriptor, with the tunnel's address and the
// two halves of the address space routed through it.
int OpenTunnel()
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    qstrncpy(request.ifr_name, kTunnelName, IFNAMSIZ);
    if (fd < 0 || ::ioctl(fd, TUNSETIFF, &request) != 0)
        qFatal("cannot make %s", kTunnelName);
    const QString name = QString::fromLatin1(kTunnelName);
    ip(QStringLiteral("addr add %1 peer 10.99.7.1 dev %2").arg(kTunnelAddress, name));
    ip(QStringLiteral("link set %1 up").arg(name));
    ip(QStringLiteral("route add 0.0.0.0/1 dev %1").arg(name));
    ip(QStringLiteral("route add 128.0.0.0/1 dev %1").arg(name));
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Gate gate(app.arguments().value(1).toInt());

    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::LinuxRouteTable localRoutes;
    platform::ServiceRouteTable serviceRoutes(service, localRoutes);
    GatedRoutes routes(serviceRoutes, gate);
    platform::LinuxAdapters adapters(localRoutes);
    platform::ServiceDnsConfig serviceDns(service);
    GatedDns dns(serviceDns, gate);
    platform::LinuxMachineFacts facts(localRoutes, adapters);
    NetworkJournal journal(nullptr); // the service keeps it
    AppState state;
    state.login.BypassAddress = kBypass;
    QString client;
    NetConfig nc({routes, adapters, dns, facts}, state, journal, [&client] { return client; });
    nc.routes().applyRouteType(0);
    if (nc.dns().recordLocalDns())
        state.network.DnsMode = QStringLiteral("1");

    int tunnel = -1;
    const QHash<QString, std::function<void()>> commands{
        {QStringLiteral("connect"),
         [&] {
             nc.ApplyBypassRoute(0);
             nc.ApplyLocalLock(kLockOn, kServer);
         }},
        {QStringLiteral("up"),
         [&] {
             tunnel = OpenTunnel();
             client = kTunnelAddress;
             nc.ApplyTunnelDns(kChosenDns);
         }},
        {QStringLiteral("down"),
         [&] {
             ::close(tunnel);
             tunnel = -1;
             client.clear();
             nc.UndoNetworkChanges();
         }},
        {QStringLiteral("close"), [&] { nc.RestoreOnClose(); }},
    };

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (!commands.contains(command)) {
            std::fprintf(stderr, "session_client: unknown command %s\n", line.c_str());
            return 64;
        }
        commands.value(command)();
        std::printf("ok %s\n", line.c_str());
        std::fflush(stdout);
        if (command == QLatin1String("close")) {
            std::printf("changes %d\n", gate.changes());
            return service.problem() ? 1 : 0;
        }
    }
    return 0;
}
