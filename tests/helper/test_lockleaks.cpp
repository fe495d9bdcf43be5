// Whether anything gets past the local network lock: the program's network steps of one
// session, made through lumvexd as the window makes them, against a namespace's kernel,
// with probes (ICMP, TCP, UDP, IPv4 and IPv6, DNS to a resolver the lock does not know)
// sent from the client after each step and counted where they would arrive.
#include "common/appstate.h"
#include "internetpeer.h"
#include "leakcheck.h"
#include "netconfig/netconfig.h"
#include "netlab.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceroutetable.h"
#include "servicelab.h"
#include "skip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <linux/if_tun.h>
#include <memory>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::test;

namespace {

const QString kOn = QStringLiteral("2");
const QString kChosenDns = QStringLiteral("8.8.8.8,8.8.4.4");
const QString kTunnel = QStringLiteral("ppp9");
// Serves both as the device's address and as the address the program is told it has once
// connected; the two have to agree.
const QString kTunnelAddress = QStringLiteral("10.99.9.2");
const QString kBypass = NetLab::kOtherHost;

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test here.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A TUN device standing in for a dialled tunnel, with the tunnel's address and the two
// halves of the address space routed through it; it goes, with its routes, when the
// object does.
class StandInTunnel
{
public:
    // The kernel makes the device in the network namespace of the thread that opens /dev/net/tun,
    // so the caller must already have entered the client's.
    explicit StandInTunnel(NetNamespace& client)
    {
        m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request{};
        // Without IFF_NO_PI each packet read from the descriptor would carry a four-byte header in
        // front.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        qstrncpy(request.ifr_name, qPrintable(kTunnel), IFNAMSIZ);
        if (m_fd < 0 || ::ioctl(m_fd, TUNSETIFF, &request) != 0)
            qFatal("cannot make %s", qPrintable(kTunnel));
        // The order matters: the kernel takes no route through a device that is down. A /1 route
        // is more specific than a default route and wins without replacing it, while /32 host
        // routes still win over both halves. The split at blanks works because no argument
        // contains one.
        for (const QString& step :
             {QStringLiteral("addr add %1 peer 10.99.9.1 dev %2").arg(kTunnelAddress, kTunnel),
              QStringLiteral("link set %1 up").arg(kTunnel),
              QStringLiteral("route add 0.0.0.0/1 dev %1").arg(kTunnel),
              QStringLiteral("route add 128.0.0.0/1 dev %1").arg(kTunnel)})
            client.ip(step.split(QLatin1Char(' ')));
    }
    // The device is not made persistent, so closing its only descriptor removes it.
    ~StandInTunnel() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    StandInTunnel(const StandInTunnel&) = delete;
    StandInTunnel& operator=(const StandInTunnel&) = delete;

private:
    int m_fd = -1;
};

} // namespace

class TestLockLeaks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void lockedSessionLeaksNothing();

private:
    // Sends every probe from the client; compares what arrives at the internet peer (and
    // what leaves through the tunnel, when one is up) with what should.
    void expectProbes(const QString& step, const QStringList& atPeer,
                      const QStringList& throughTunnel);
    void tunnelUp();
    void tunnelDown();

    // Empty until lockedSessionLeaksNothing() fills them, and released by cleanup() in an explicit
    // order, not the order of declaration.
    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<InternetPeer> m_peer;
    std::unique_ptr<QTemporaryDir> m_journal;
    std::unique_ptr<SystemBus> m_bus;
    std::unique_ptr<LeakCheck> m_probes;
    std::unique_ptr<StandInTunnel> m_tunnel;
};

void TestLockLeaks::initTestCase()
{
    requireRoot(QStringLiteral("Lock leak tests"));
    requireTunnelDevice(QStringLiteral("Lock leak tests"));
    // With the variable unset this looks for /bin/lumvexd, so the test has to be run with the
    // build directory set.
    QVERIFY(QFile::exists(qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") +
                          QStringLiteral("/bin/lumvexd")));
}

// Runs after a failed or skipped test too, hence the null checks. The probes go before the peer
// and client they were made with, the thread leaves the client's namespace before the lab goes,
// and the log is shown while the bus still exists. The journal directory goes last because the
// service on that bus was given its path.
void TestLockLeaks::cleanup()
{
    m_probes.reset();
    m_tunnel.reset();
    if (m_lab)
        m_lab->client().leave();
    if (m_bus)
        m_bus->showLogAfterFailure();
    m_bus.reset();
    m_peer.reset();
    m_lab.reset();
    m_journal.reset();
}

void TestLockLeaks::expectProbes(const QString& step, const QStringList& atPeer,
                                 const QStringList& throughTunnel)
{
    // An empty string means every probe arrived where it should and nowhere else; otherwise the
    // text says what differed.
    const QString fault = m_probes->check(step, atPeer, throughTunnel);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The device has to exist before the probes are told to watch it; tunnelDown() undoes the two in
// reverse.
void TestLockLeaks::tunnelUp()
{
    m_tunnel = std::make_unique<StandInTunnel>(m_lab->client());
    m_probes->watchTunnel(kTunnel);
}

void TestLockLeaks::tunnelDown()
{
    m_probes->watchTunnel({});
    m_tunnel.reset();
}

void TestLockLeaks::lockedSessionLeaksNothing()
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("lk"));
    m_peer = std::make_unique<InternetPeer>(*m_lab, QStringLiteral("lk"));
    m_journal = std::make_unique<QTemporaryDir>();
    SystemBus::Options options;
    options.serviceCommand = LumvexdCommand(*m_lab, m_journal->path());
    m_bus = std::make_unique<SystemBus>(options);
    // Taken before the program changes anything and compared again after the last step.
    const QStringList routes4 = m_lab->routes4();
    const QStringList routes6 = m_lab->routes6();
    m_probes = std::make_unique<LeakCheck>(m_lab->client(), *m_peer, kBypass);

    // The window's side, here on the client's network.
    m_lab->client().enter();
    platform::ServiceConnection service(m_bus->connect(QStringLiteral("window")));
    platform::LinuxRouteTable localRoutes;
    platform::ServiceRouteTable routes(service, localRoutes);
    platform::LinuxAdapters adapters(localRoutes);
    platform::ServiceDnsConfig dns(service);
    platform::LinuxMachineFacts facts(localRoutes, adapters);
    NetworkJournal journal(nullptr); // the service keeps it
    AppState state;
    state.login.BypassAddress = kBypass;
    QString client;
    // The lambda holds a reference, so NetConfig sees each later change to `client`. The objects
    // passed in are declared earlier and therefore outlive `nc`.
    NetConfig nc({routes, adapters, dns, facts}, state, journal, [&client] { return client; });
    nc.routes().applyRouteType(0);
    if (nc.dns().recordLocalDns())
        state.network.DnsMode = QStringLiteral("1");

    const QStringList everything = InternetPeer::addresses();
    const QStringList lockAllows{NetLab::kServer, NetLab::kDns1, NetLab::kDns2, kBypass};
    const QStringList bypassOnly{kBypass};
    // Addresses the lock allows are expected at the peer even with the tunnel up, so they are left
    // out here. IPv6 addresses appear in neither list while locked: probes to them must arrive
    // nowhere.
    const QStringList throughTunnel = Without(Ipv4Only(everything), lockAllows);

    struct Step
    {
        QString name;
        std::function<void()> action;
        QStringList atPeer;
        QStringList throughTunnel;
    };
    // UndoNetworkChanges() does not bring back full access: the steps after a failed dial or a
    // drop still expect the bypass host alone to be reachable. Only RestoreOnClose() opens
    // everything again.
    const auto connectPressed = [&] {
        nc.ApplyBypassRoute(0);
        nc.ApplyLocalLock(kOn, NetLab::kServer);
    };
    // The tunnel and its address come first, so the program already has a tunnel address when it
    // sets the tunnel's DNS servers.
    const auto connected = [&] {
        tunnelUp();
        client = kTunnelAddress;
        nc.ApplyTunnelDns(kChosenDns);
    };
    const auto dropped = [&] {
        tunnelDown();
        client.clear();
        nc.UndoNetworkChanges();
    };
    // One session in sequence: each step starts from the state the previous one left, so steps
    // cannot be reordered or run alone. Dialling and dropping come twice to show that a second
    // round behaves like the first.
    const QList<Step> steps{
        {QStringLiteral("before the program changed anything"), [] {}, everything, {}},
        {QStringLiteral("dialling for the first time"), connectPressed, lockAllows, {}},
        {QStringLiteral("the first dial failed"), [&] { nc.UndoNetworkChanges(); }, bypassOnly, {}},
        {QStringLiteral("dialling again"), connectPressed, lockAllows, {}},
        {QStringLiteral("connected"), connected, lockAllows, throughTunnel},
        {QStringLiteral("dropped"), dropped, bypassOnly, {}},
        {QStringLiteral("redialling"), connectPressed, lockAllows, {}},
        {QStringLiteral("connected again"), connected, lockAllows, throughTunnel},
        {QStringLiteral("disconnected"), dropped, bypassOnly, {}},
        {QStringLiteral("closed"), [&] { nc.RestoreOnClose(); }, everything, {}},
    };
    for (const Step& step : steps) {
        step.action();
        expectProbes(step.name, step.atPeer, step.throughTunnel);
        // A failed QVERIFY2 in expectProbes() returns from that function alone. Without this check
        // the loop would go on from a state already known to be wrong.
        if (QTest::currentTestFailed())
            return;
    }
    // Having the probes arrive again is not enough: routes and resolver file must equal what was
    // there at the start.
    QCOMPARE(m_lab->routes4(), routes4);
    QCOMPARE(m_lab->routes6(), routes6);
    QCOMPARE(ReadBytes(m_lab->resolverFile()), NetLab::kResolverFile);
    QVERIFY(!service.problem());
}

QTEST_GUILESS_MAIN(TestLockLeaks)
#include "test_lockleaks.moc"
