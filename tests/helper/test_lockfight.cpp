// The local network lock against the programs of a real desktop that put routes back: a
// DHCP client's renewal (Debian's dnsmasq serving, busybox udhcpc renewing), an IPv6
// router advertisement (Debian's radvd), a second link that comes up with its own default
// routes. The lock is applied through lumvexd as the window applies it, with the tunnel
// down; while each of them puts a default route back, probes (ICMP, TCP, UDP, DNS, IPv4
// and IPv6) stream from the client to hosts no lock knows and are counted where they
// would arrive. With the lock's packet filter none may arrive; without it, the service's
// route watch removes the route and the test reports what got out meanwhile. At the end
// the machine is as before, with the other programs' routes where their links still are.
#include "common/appstate.h"
#include "internetpeer.h"
#include "netconfig/netconfig.h"
#include "netlab.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/servicejournal.h"
#include "platform/service/serviceprotocol.h"
#include "platform/service/serviceroutetable.h"
#include "probes.h"
#include "servicelab.h"
#include "skip.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

using namespace lumvex;
using namespace lumvex::test;

namespace {

const QString kOn = QStringLiteral("2");
const QString kBypass = NetLab::kOtherHost;
constexpr int kRouteWaitMs = 15000;
constexpr int kSentinelWaitMs = 5000;
constexpr int kSettleMs = 200;

// What a desktop program does to the client's tables.
enum class Fight { DhcpRenewal, RouterAdvertisement, SecondLink, SecondLinkGoesFirst };

QString program(const char* name)
{
    const QString found = QStandardPaths::findExecutable(
        QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                    QStringLiteral("/sbin"), QStringLiteral("/bin")});
    return found;
}

// `ip monitor route` of a namespace: the lines the kernel reports, as they come.
class RouteMonitor
{
public:
    explicit RouteMonitor(const NetNamespace& ns)
    {
        m_process.start(program("ip"), {QStringLiteral("-n"), ns.name(), QStringLiteral("monitor"),
                                        QStringLiteral("route")});
        if (!m_process.waitForStarted())
            qFatal("cannot start ip monitor");
        QTest::qWait(100); // subscribed before anything happens
    }
    ~RouteMonitor()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Waits for a line that contains every one of `parts`; false when none came in time.
    bool waitFor(const QStringList& parts, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                m_lines << line;
                if (std::all_of(parts.begin(), parts.end(),
                                [&](const QString& p) { return line.contains(p); }))
                    return true;
            }
            if (deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    QString seen() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QProcess m_process;
    QStringList m_lines;
};

// Sends probes from the client without pause until stopped, then a last sentinel.
class ProbeStream
{
public:
    ProbeStream(const NetNamespace& client, QStringList addresses, QStringList resolvers)
        : m_client(client), m_addresses(std::move(addresses)), m_resolvers(std::move(resolvers))
    {
        m_thread = std::thread([this] {
            while (!m_stop)
                SendProbes(m_client, m_addresses, m_resolvers, kBypass, ++m_sent);
        });
    }
    // The number of the last sentinel sent.
    int stop()
    {
        m_stop = true;
        m_thread.join();
        SendProbes(m_client, {}, {}, kBypass, ++m_sent);
        return m_sent;
    }
    ~ProbeStream()
    {
        if (m_thread.joinable())
            stop();
    }

private:
    const NetNamespace& m_client;
    const QStringList m_addresses;
    const QStringList m_resolvers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// A program of the test, ended (and waited for) when the object goes.
class Daemon
{
public:
    Daemon(const NetNamespace& ns, const QStringList& command)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program("ip"),
                        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns.name()} +
                            command);
        if (!m_process.waitForStarted())
            qFatal("cannot start %s", qPrintable(command.join(QLatin1Char(' '))));
    }
    ~Daemon() { end(); }
    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

QByteArray kDhcpScript = "#!/bin/sh\n"
                         "# What a DHCP client's script does with a lease: address and default "
                         "route.\n"
                         "case \"$1\" in\n"
                         "bound|renew)\n"
                         "  ip addr replace \"$ip/$mask\" dev \"$interface\"\n"
                         "  ip route replace default via \"$router\" dev \"$interface\" "
                         "proto dhcp metric 50\n"
                         "  echo \"$1\" >> \"$LEASE_LOG\"\n"
                         "  ;;\n"
                         "esac\n"
                         "exit 0\n";

QStringList WithoutLinesOf(QStringList routes, const QStringList& patterns)
{
    routes.removeIf([&](const QString& line) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const QString& p) { return line.contains(p); });
    });
    return routes;
}

} // namespace

class TestLockFight : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void routesPutBackWhileLocked_data();
    void routesPutBackWhileLocked();
    void filterGoesWithoutTheWindowsClose_data();
    void filterGoesWithoutTheWindowsClose();

private:
    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<InternetPeer> m_peer;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SystemBus> m_bus;
    std::list<std::unique_ptr<Daemon>> m_daemons;
};

void TestLockFight::initTestCase()
{
    requireRoot(QStringLiteral("Lock fight tests"));
    for (const char* name : {"dnsmasq", "busybox", "radvd", "nft"})
        if (program(name).isEmpty())
            skipTest(QStringLiteral("Lock fight tests: %1 is missing (scripts/setup installs it)")
                         .arg(QString::fromLatin1(name)));
    QVERIFY(QFile::exists(qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") +
                          QStringLiteral("/bin/lumvexd")));
}

void TestLockFight::cleanup()
{
    m_daemons.clear();
    if (m_lab)
        m_lab->client().leave();
    if (m_bus)
        m_bus->showLogAfterFailure();
    m_bus.reset();
    m_peer.reset();
    m_lab.reset();
    m_dir.reset();
}

void TestLockFight::routesPutBackWhileLocked_data()
{
    QTest::addColumn<Fight>("fight");
    QTest::addColumn<bool>("firewall");
    const std::pair<const char*, Fight> fights[] = {
        {"a DHCP renewal", Fight::DhcpRenewal},
        {"a router advertisement", Fight::RouterAdvertisement},
        {"a second link", Fight::SecondLink},
        {"a second link that goes before the end", Fight::SecondLinkGoesFirst},
    };
    for (const auto& [name, fight] : fights) {
        QTest::addRow("%s, packet filter", name) << fight << true;
        QTest::addRow("%s, routes only", name) << fight << false;
    }
}

void TestLockFight::routesPutBackWhileLocked()
{
    QFETCH(Fight, fight);
    QFETCH(bool, firewall);
    m_lab = std::make_unique<NetLab>(QStringLiteral("lf"));
    m_peer = std::make_unique<InternetPeer>(*m_lab, QStringLiteral("lf"));
    m_dir = std::make_unique<QTemporaryDir>();
    NetNamespace& client = m_lab->client();
    NetNamespace& gateway = m_lab->gateway();
    const QString dir = m_dir->path();

    // What runs before the program starts.
    const QString leaseLog = dir + QStringLiteral("/leases");
    if (fight == Fight::DhcpRenewal) {
        const QString script = dir + QStringLiteral("/dhcp-script");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(kDhcpScript) == kDhcpScript.size());
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_daemons.push_back(std::make_unique<Daemon>(
            gateway,
            QStringList{program("dnsmasq"), QStringLiteral("--no-daemon"),
                        QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--port=0"),
                        QStringLiteral("--interface=veth1"), QStringLiteral("--bind-interfaces"),
                        QStringLiteral("--user=root"),
                        QStringLiteral("--dhcp-range=10.77.0.100,10.77.0.150,255.255.255.0,2m"),
                        QStringLiteral("--dhcp-option=option:router,10.77.0.1"),
                        QStringLiteral("--dhcp-leasefile=") + dir +
                            QStringLiteral("/dnsmasq.leases"),
                        QStringLiteral("--pid-file=") + dir + QStringLiteral("/dnsmasq.pid")}));
        qputenv("LEASE_LOG", leaseLog.toLocal8Bit());
        m_daemons.push_back(std::make_unique<Daemon>(
            client, QStringList{program("busybox"), QStringLiteral("udhcpc"), QStringLiteral("-f"),
                                QStringLiteral("-i"), QStringLiteral("veth0"), QStringLiteral("-s"),
                                script, QStringLiteral("-t"), QStringLiteral("10"),
                                QStringLiteral("-T"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(leaseLog), kRouteWaitMs);
    }
    const QStringList routes4 = m_lab->routes4();
    const QStringList routes6 = m_lab->routes6();

    QStringList args;
    if (!firewall)
        args << QStringLiteral("--lock-firewall") << QStringLiteral("off");
    SystemBus::Options options;
    options.serviceCommand = LumvexdCommand(*m_lab, dir, args);
    m_bus = std::make_unique<SystemBus>(options);

    // The window's side, on the client's network: lock on, a dial that failed.
    client.enter();
    // A connection name of its own per run: a name is one connection for the whole process.
    static int runs = 0;
    platform::ServiceConnection service(m_bus->connect(QStringLiteral("window-%1").arg(++runs)));
    platform::LinuxRouteTable localRoutes;
    platform::ServiceRouteTable routes(service, localRoutes);
    platform::LinuxAdapters adapters(localRoutes);
    platform::ServiceDnsConfig dns(service);
    platform::LinuxMachineFacts facts(localRoutes, adapters);
    NetworkJournal journal(nullptr); // the service keeps it
    AppState state;
    state.login.BypassAddress = kBypass;
    NetConfig nc({routes, adapters, dns, facts}, state, journal, [] { return QString(); });
    nc.routes().applyRouteType(0);
    nc.ApplyBypassRoute(0);
    nc.ApplyLocalLock(kOn, NetLab::kServer);
    nc.UndoNetworkChanges();
    client.leave();
    QVERIFY(!m_lab->ping(InternetPeer::kHost4));

    // The peer counts what arrives; probes stream while the other program acts.
    ProbeCounter counter(m_peer->ns(), InternetPeer::kInterface, ProbeCounter::Direction::Arriving);
    const QStringList targets{InternetPeer::kHost4, InternetPeer::kHost6, InternetPeer::kResolver4,
                              InternetPeer::kResolver6};
    const QStringList resolvers{InternetPeer::kResolver4, InternetPeer::kResolver6};
    RouteMonitor monitor(client);
    auto stream = std::make_unique<ProbeStream>(client, targets, resolvers);
    QStringList taken;  // what the removal looks like in `ip monitor`
    QStringList theirs; // the other programs' routes the end puts back
    switch (fight) {
    case Fight::DhcpRenewal:
        m_daemons.back()->signal(SIGUSR1); // renew now
        taken = {QStringLiteral("Deleted default via 10.77.0.1"), QStringLiteral("proto dhcp")};
        break;
    case Fight::RouterAdvertisement: {
        const QString conf = dir + QStringLiteral("/radvd.conf");
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("interface veth1 {\n"
                "  AdvSendAdvert on;\n"
                "  MinRtrAdvInterval 3;\n"
                "  MaxRtrAdvInterval 4;\n"
                "  AdvDefaultLifetime 600;\n"
                "  prefix fd00:77::/64 { AdvOnLink off; AdvAutonomous off; };\n"
                "};\n");
        f.close();
        m_daemons.push_back(std::make_unique<Daemon>(
            gateway, QStringList{program("radvd"), QStringLiteral("-n"), QStringLiteral("-C"), conf,
                                 QStringLiteral("-p"), dir + QStringLiteral("/radvd.pid"),
                                 QStringLiteral("-m"), QStringLiteral("stderr")}));
        // Left to the router's next advertisement at the end, not put back.
        taken = {QStringLiteral("Deleted default via fe80::"), QStringLiteral("proto ra")};
        break;
    }
    case Fight::SecondLink:
    case Fight::SecondLinkGoesFirst:
        client.ip({"link", "add", "lan1", "type", "veth", "peer", "name", "lan1g"});
        client.ip({"link", "set", "lan1g", "netns", gateway.name()});
        gateway.ip({"addr", "add", "10.78.0.1/24", "dev", "lan1g"});
        gateway.ip({"addr", "add", "fd00:78::1/64", "dev", "lan1g", "nodad"});
        gateway.ip({"link", "set", "lan1g", "up"});
        // The gateway forwards what comes in over the new link too.
        gateway.sysctl(QStringLiteral("net.ipv4.conf.lan1g.forwarding"), QStringLiteral("1"));
        client.ip({"addr", "add", "10.78.0.2/24", "dev", "lan1"});
        client.ip({"addr", "add", "fd00:78::2/64", "dev", "lan1", "nodad"});
        client.ip({"link", "set", "lan1", "up"});
        client.ip({"route", "add", "default", "via", "10.78.0.1", "dev", "lan1", "metric", "600"});
        client.ip(
            {"-6", "route", "add", "default", "via", "fd00:78::1", "dev", "lan1", "metric", "600"});
        taken = {QStringLiteral("Deleted default via 10.78.0.1 dev lan1")};
        theirs = {QStringLiteral("dev lan1")};
        break;
    }
    const bool removed = monitor.waitFor(taken, kRouteWaitMs);
    QTest::qWait(kSettleMs);
    const int last = stream->stop();
    stream.reset();
    QVERIFY2(removed, qPrintable(monitor.seen()));
    QVERIFY2(counter.waitForSentinel(last, kSentinelWaitMs), "the last sentinel did not arrive");
    const QStringList leaked = counter.take();
    QStringList kinds = leaked;
    kinds.removeDuplicates();
    qInfo("%s: %lld probe packets reached the internet while the route was there (%s)",
          firewall ? "with the packet filter" : "routes only", qlonglong(leaked.size()),
          qPrintable(kinds.join(QStringLiteral(", "))));
    if (firewall)
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    // Whatever got out before, nothing does now.
    QVERIFY(!m_lab->ping(InternetPeer::kHost4));
    const QStringList now4 = m_lab->routes4();
    const QStringList now6 = m_lab->routes6();
    QVERIFY2(std::none_of(now4.begin(), now4.end(),
                          [](const QString& r) { return r.startsWith(QLatin1String("default")); }),
             qPrintable(now4.join(QLatin1Char('\n'))));
    QVERIFY2(std::none_of(now6.begin(), now6.end(),
                          [](const QString& r) { return r.startsWith(QLatin1String("default")); }),
             qPrintable(now6.join(QLatin1Char('\n'))));

    // The end of the program: the other programs stop first (their routes would come back
    // anyway), then the window closes.
    m_daemons.clear();
    if (fight == Fight::SecondLinkGoesFirst) {
        client.ip({"link", "del", "lan1"});
        theirs.clear();
    }
    client.enter();
    nc.RestoreOnClose();
    client.leave();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dir + QStringLiteral("/network-journal.json")), 5000);
    const QStringList end4 = m_lab->routes4();
    const QStringList end6 = m_lab->routes6();
    QVERIFY2(
        WithoutLinesOf(end4, theirs) == routes4,
        qPrintable(
            (end4 + QStringList{QStringLiteral("-- before:")} + routes4).join(QLatin1Char('\n'))));
    QVERIFY2(
        WithoutLinesOf(end6, theirs) == routes6,
        qPrintable(
            (end6 + QStringList{QStringLiteral("-- before:")} + routes6).join(QLatin1Char('\n'))));
    if (!theirs.isEmpty())
        QVERIFY2(std::any_of(end4.begin(), end4.end(),
                             [&](const QString& r) {
                                 return r.startsWith(QLatin1String("default")) &&
                                        r.contains(theirs.first());
                             }) ||
                     std::any_of(end6.begin(), end6.end(),
                                 [&](const QString& r) {
                                     return r.startsWith(QLatin1String("default")) &&
                                            r.contains(theirs.first());
                                 }),
                 qPrintable((end4 + end6).join(QLatin1Char('\n'))));
    QVERIFY(!service.problem());
}

void TestLockFight::filterGoesWithoutTheWindowsClose_data()
{
    QTest::addColumn<bool>("serviceKilled");
    QTest::newRow("the window dies") << false;
    QTest::newRow("the service is killed, then the network restored") << true;
}

// The packet filter, and the route a second link added while the lock was in force, are
// put back as the machine was when no close of the window does it: when the window dies
// (its bus connection goes), and when the service itself was killed and the next one plays
// its journal back (`lumvex --restore-network` starts it).
void TestLockFight::filterGoesWithoutTheWindowsClose()
{
    QFETCH(bool, serviceKilled);
    m_lab = std::make_unique<NetLab>(QStringLiteral("lg"));
    m_dir = std::make_unique<QTemporaryDir>();
    NetNamespace& client = m_lab->client();
    NetNamespace& gateway = m_lab->gateway();
    client.ip({"link", "add", "lan1", "type", "veth", "peer", "name", "lan1g"});
    client.ip({"link", "set", "lan1g", "netns", gateway.name()});
    gateway.ip({"addr", "add", "10.78.0.1/24", "dev", "lan1g"});
    gateway.ip({"link", "set", "lan1g", "up"});
    client.ip({"addr", "add", "10.78.0.2/24", "dev", "lan1"});
    client.ip({"link", "set", "lan1", "up"});
    const QStringList routes4 = m_lab->routes4();
    const QStringList routes6 = m_lab->routes6();
    SystemBus::Options options;
    options.serviceCommand = LumvexdCommand(*m_lab, m_dir->path());
    m_bus = std::make_unique<SystemBus>(options);
    const auto filterThere = [&] {
        return client.exec({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                            QStringLiteral("inet"), QStringLiteral("lumvex_lock")}) == 0;
    };

    static int runs = 0;
    const QString name = QStringLiteral("dying-window-%1").arg(++runs);
    {
        client.enter();
        platform::ServiceConnection service(m_bus->connect(name));
        platform::LinuxRouteTable localRoutes;
        platform::ServiceRouteTable routes(service, localRoutes);
        platform::LinuxAdapters adapters(localRoutes);
        platform::ServiceDnsConfig dns(service);
        platform::LinuxMachineFacts facts(localRoutes, adapters);
        NetworkJournal journal(nullptr);
        AppState state;
        state.login.BypassAddress = kBypass;
        NetConfig nc({routes, adapters, dns, facts}, state, journal, [] { return QString(); });
        nc.routes().applyRouteType(0);
        nc.ApplyBypassRoute(0);
        nc.ApplyLocalLock(kOn, NetLab::kServer);
        client.leave();
        QVERIFY(filterThere());
        RouteMonitor monitor(client);
        client.ip({"route", "add", "default", "via", "10.78.0.1", "dev", "lan1", "metric", "600"});
        QVERIFY2(monitor.waitFor({QStringLiteral("Deleted default via 10.78.0.1")}, kRouteWaitMs),
                 qPrintable(monitor.seen()));
        if (serviceKilled) {
            const uint pid = m_bus->ownerPid(netservice::kBusName);
            QVERIFY(pid != 0);
            QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
            QTRY_VERIFY_WITH_TIMEOUT(m_bus->ownerPid(netservice::kBusName) == 0, 5000);
            QVERIFY(filterThere()); // nobody took it away
        }
    }
    // The window's connection goes as it would with the window's process.
    QDBusConnection::disconnectFromBus(name);
    if (serviceKilled) {
        platform::ServiceConnection restorer(
            m_bus->connect(QStringLiteral("restore-network-%1").arg(runs)));
        const platform::ServicePlayback playback = platform::ServiceJournal(restorer).playBack();
        QVERIFY(playback.reached);
        QCOMPARE(playback.status, netservice::PlaybackStatus::Restored);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!filterThere(), 5000);
    const QString theirs = QStringLiteral("default via 10.78.0.1 dev lan1");
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->routes4().count() == routes4.count() + 1, 5000);
    const QStringList end4 = m_lab->routes4();
    QVERIFY2(WithoutLinesOf(end4, {theirs}) == routes4, qPrintable(end4.join(QLatin1Char('\n'))));
    QCOMPARE(m_lab->routes6(), routes6);
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/network-journal.json")));
}

QTEST_GUILESS_MAIN(TestLockFight)
#include "test_lockfight.moc"
