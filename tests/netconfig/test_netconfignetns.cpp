/*
 * Applies and undoes the bypass route, the network lock and the tunnel's DNS servers inside a
 * network namespace, and judges the result by pings, route listings and the resolver file. Global
 * data rows run each test twice, with the changes made in this process and through lumvexd. init()
 * builds a lab, notes its routes, enters the client's namespace and only then builds the Machine;
 * cleanup() takes these down in reverse. Tests that change the network call startUp() first, and
 * the journal file must be gone once everything is undone.
 */
#include "netconfig/netconfig.h"
#include "netlab.h"
#include "platform/adapters.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceroutetable.h"
#include "servicelab.h"
#include "skip.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;

namespace {

// Values for the lock option; kOff is also the DnsMode that startUp() sets.
const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");

// A file that cannot be opened reads as empty. A negated contains() check would accept that, so
// put a positive check on the same bytes before it.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's network configuration on the Linux layer, inside the lab's client: routes
// and DNS changed in this process (with its own journal), or, as the normal program does
// it, through the network service lumvexd on a private system bus (which keeps the
// journal). Reading routes and adapters happens here either way.
struct Machine
{
    Machine(NetLab& lab, bool throughService)
    {
        // The host that ApplyBypassRoute() gives a route of its own. The lock test pings the same
        // host as one that must be out of reach.
        state.login.BypassAddress = NetLab::kOtherHost;
        if (throughService) {
            // The service is told to journal in this object's directory, so journalFile() names
            // the right file in both modes.
            bus = std::make_unique<SystemBus>(
                SystemBus::Options{LumvexdCommand(lab, journalDir.path()), {}});
            service = std::make_unique<platform::ServiceConnection>(
                bus->connect(QStringLiteral("netconfignetns")));
            serviceRoutes = std::make_unique<platform::ServiceRouteTable>(*service, localRoutes);
            serviceDns = std::make_unique<platform::ServiceDnsConfig>(*service);
            // There is no store here, as the file belongs to the service, but the object must
            // exist because NetConfig is given *journal below.
            journal = std::make_unique<NetworkJournal>(nullptr);
        } else {
            linuxDns = std::make_unique<platform::LinuxDnsConfig>(
                platform::LinuxDnsConfig::Backend::ResolverFile, lab.resolverFile());
            store = std::make_unique<platform::FileJournalStore>(journalDir.path());
            journal = std::make_unique<NetworkJournal>(store.get());
        }
        // The casts to the base class let the two branches of ?: have one type. serviceRoutes and
        // serviceDns are set only in service mode, so testing them picks the mode.
        platform::RouteTable& routes =
            serviceRoutes ? static_cast<platform::RouteTable&>(*serviceRoutes) : localRoutes;
        platform::DnsConfig& dns = serviceDns ? static_cast<platform::DnsConfig&>(*serviceDns)
                                              : static_cast<platform::DnsConfig&>(*linuxDns);
        config = std::make_unique<NetConfig>(NetConfig::Platform{routes, adapters, dns, facts},
                                             state, *journal, [this] { return clientAddress; });
    }
    ~Machine()
    {
        // The destructor's body runs before any member is destroyed, so the connection's name is
        // given up while the private bus still exists. The next Machine in service mode uses the
        // same name again.
        if (bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("netconfignetns"));
    }

    void startUp()
    {
        nc().routes().applyRouteType(0);
        if (nc().dns().recordLocalDns())
            state.network.DnsMode = kOff;
    }

    NetConfig& nc() { return *config; }
    QString journalFile() const
    {
        return journalDir.filePath(platform::FileJournalStore::kFileName);
    }

    // Declared before the journal store and the bus, so the directory is removed only after they
    // are gone.
    QTemporaryDir journalDir;
    platform::LinuxRouteTable localRoutes;
    // Order matters from here: adapters refers to localRoutes, and facts to both.
    platform::LinuxAdapters adapters{localRoutes};
    platform::LinuxMachineFacts facts{localRoutes, adapters};
    std::unique_ptr<platform::LinuxDnsConfig> linuxDns;
    std::unique_ptr<platform::FileJournalStore> store;
    std::unique_ptr<SystemBus> bus;
    std::unique_ptr<platform::ServiceConnection> service;
    std::unique_ptr<platform::ServiceRouteTable> serviceRoutes;
    std::unique_ptr<platform::ServiceDnsConfig> serviceDns;
    std::unique_ptr<NetworkJournal> journal;
    AppState state;
    QString clientAddress;
    // Declared last and so destroyed first: it works on the routes, DNS, state and journal above
    // and calls back into this object for the client address.
    std::unique_ptr<NetConfig> config;
};

} // namespace

// Bypass route, network lock and DNS switching against the kernel of a namespace, made in
// this process and through the network service.
class TestNetConfigNetns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void initTestCase_data();
    void init();
    void cleanup();

    void bypassRouteAppliedAndRemoved();
    void lockLetsOnlyServerAndDnsOut();
    void closeWhileConnectedPutsEverythingBack();
    void everyDefaultRouteComesBackAsItWas();
    void gatewayMacIsTheGatewayAdaptersAddress();

private:
    // Only the default route over ppp0 comes and goes. The interface is not created here and
    // clientAddress is not set, so a test that needs the address sets it itself.
    void tunnelUp() { m_lab->client().ip({"route", "add", "default", "dev", "ppp0"}); }
    void tunnelDown() { m_lab->client().ip({"route", "del", "default", "dev", "ppp0"}); }

    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<Machine> m;
    QStringList m_routes4;
    QStringList m_routes6;
};

void TestNetConfigNetns::initTestCase()
{
    // Creating namespaces and changing kernel routes takes root rights, so this is checked before
    // the first lab is built.
    requireRoot(QStringLiteral("Network lock tests"));
}

void TestNetConfigNetns::initTestCase_data()
{
    QTest::addColumn<bool>("throughService");
    QTest::newRow("in process") << false;
    QTest::newRow("through lumvexd") << true;
}

void TestNetConfigNetns::init()
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("nc"));
    m_routes4 = m_lab->routes4();
    m_routes6 = m_lab->routes6();
    // On Linux a socket or child process belongs to the namespace its thread was in when it was
    // created, so entering comes before the Machine is built.
    m_lab->client().enter();
    QFETCH_GLOBAL(bool, throughService);
    m = std::make_unique<Machine>(*m_lab, throughService);
}

void TestNetConfigNetns::cleanup()
{
    // The Machine goes while the thread is still in the client's namespace and the lab's files
    // exist; the lab goes last.
    m.reset();
    m_lab->client().leave();
    m_lab.reset();
}

void TestNetConfigNetns::bypassRouteAppliedAndRemoved()
{
    m->startUp();
    m->nc().ApplyBypassRoute(0);
    QCOMPARE(m->nc().lists().defaultGateway, NetLab::kGateway);
    QVERIFY2(m_lab->routes4().contains(
                 QStringLiteral("192.0.2.99 via 10.77.0.1 dev veth0 proto static")),
             qPrintable(m_lab->routes4().join('\n')));
    // The journal is on disk as long as the route is in place, and gone once its removal leaves
    // nothing to undo.
    QVERIFY(QFile::exists(m->journalFile()));

    m->nc().routes().RemoveBypassRoute();
    QCOMPARE(m_lab->routes4(), m_routes4);
    QVERIFY(!QFile::exists(m->journalFile()));
}

void TestNetConfigNetns::lockLetsOnlyServerAndDnsOut()
{
    // Both hosts must answer before the lock; otherwise the failed pings further down would prove
    // nothing.
    QVERIFY(m_lab->ping(NetLab::kOtherHost));
    QVERIFY(m_lab->ping(NetLab::kOtherHost6));
    m->startUp();
    QCOMPARE(m->state.network.DefaultAdapterId, QStringLiteral("veth0"));
    QCOMPARE(m->state.network.OriginalDnsServers, QStringLiteral("198.51.100.53 198.51.100.54"));
    QCOMPARE(m->state.network.OriginalDnsKind, QStringLiteral("3"));

    m->nc().ApplyLocalLock(kOn, NetLab::kServer);
    QVERIFY(m_lab->ping(NetLab::kServer));
    QVERIFY(m_lab->ping(NetLab::kDns1));
    QVERIFY(m_lab->ping(NetLab::kDns2));
    QVERIFY(!m_lab->ping(NetLab::kOtherHost));
    QVERIFY(!m_lab->ping(NetLab::kOtherHost6));

    // The tunnel carries everything while it is up; after it drops only the subnet is left.
    tunnelUp();
    // The default route now leads into ppp0, where no reply comes back, and not to the gateway.
    QVERIFY(!m_lab->ping(NetLab::kOtherHost));
    tunnelDown();
    // Takes away the access to the server and the DNS servers but does not lift the lock: even
    // kServer is out of reach afterwards, and DefaultRoutesRemoved stays set so that the default
    // routes can still be put back.
    m->nc().UndoNetworkChanges();
    QVERIFY(!m_lab->ping(NetLab::kServer));
    QVERIFY(!m_lab->ping(NetLab::kDns1));
    QVERIFY(!m_lab->ping(NetLab::kOtherHost));
    QVERIFY(m->state.network.DefaultRoutesRemoved);

    // The next connect with the option off lifts the lock.
    m->nc().ApplyLocalLock(kOff, NetLab::kServer);
    // Compared with the listings init() took before startUp(), so a leftover or altered route
    // fails the test.
    QCOMPARE(m_lab->routes4(), m_routes4);
    QCOMPARE(m_lab->routes6(), m_routes6);
    QVERIFY(m_lab->ping(NetLab::kOtherHost));
    QVERIFY(m_lab->ping(NetLab::kOtherHost6));
    QVERIFY(!QFile::exists(m->journalFile()));
}

void TestNetConfigNetns::closeWhileConnectedPutsEverythingBack()
{
    m->startUp();
    m->nc().ApplyBypassRoute(0);
    m->nc().ApplyLocalLock(kOn, NetLab::kServer);
    tunnelUp();
    // Has to be set before ApplyTunnelDns(), since the tunnel's adapter is found by this address.
    m->clientAddress = NetLab::kTunnelAddress;
    m->nc().ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
    const QByteArray overridden = ReadBytes(m_lab->resolverFile());
    // The comma-separated choice becomes one nameserver line per server in the same order. The
    // search line stays, and the old servers are replaced, not kept as further entries.
    QVERIFY2(overridden.contains("nameserver 8.8.8.8\nnameserver 8.8.4.4\n"), overridden);
    QVERIFY(overridden.contains("search lab.example\n"));
    QVERIFY(!overridden.contains("198.51.100.53"));

    // Called with the tunnel still up. Unlike UndoNetworkChanges() after a drop, this also lifts
    // the lock.
    m->nc().RestoreOnClose();
    // Needed before the comparison, because the default route over ppp0 is not in the listing from
    // init().
    tunnelDown(); // the hang-up that follows
    QCOMPARE(m_lab->routes4(), m_routes4);
    QCOMPARE(m_lab->routes6(), m_routes6);
    QCOMPARE(ReadBytes(m_lab->resolverFile()), NetLab::kResolverFile);
    QVERIFY(!QFile::exists(m->journalFile()));
}

void TestNetConfigNetns::everyDefaultRouteComesBackAsItWas()
{
    // Two IPv4 default routes with their own protocol, source and metric, and two IPv6
    // ones, as a machine with a wired and a wireless link has them.
    NetNamespace& client = m_lab->client();
    // Drops the lab's own IPv4 default route so that just the two added below are there.
    client.ip({"route", "del", "default"});
    client.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "veth0", "proto", "dhcp",
               "src", "10.77.0.2", "metric", "100"});
    // Same destination and gateway as the route before; the different metric lets the kernel keep
    // both.
    client.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "veth0", "proto", "static",
               "metric", "600"});
    // The lab's IPv6 default route was not deleted, so this one is the second.
    client.ip({"-6", "route", "add", "default", "via", "fd00:77::1", "dev", "veth0", "proto", "ra",
               "metric", "600"});
    // Listed anew, as the routes noted by init() no longer match this setup.
    const QStringList before4 = m_lab->routes4();
    const QStringList before6 = m_lab->routes6();
    m->startUp();

    m->nc().ApplyLocalLock(kOn, NetLab::kServer);
    QVERIFY(!m_lab->routes4().join(QLatin1Char('\n')).contains(QLatin1String("default")));
    QVERIFY(!m_lab->routes6().join(QLatin1Char('\n')).contains(QLatin1String("default")));
    m->nc().ApplyLocalLock(kOff, NetLab::kServer);
    QCOMPARE(m_lab->routes4(), before4);
    QCOMPARE(m_lab->routes6(), before6);

    // Locks a second time so that the other way out, RestoreOnClose(), has to bring back the same
    // routes as switching the option off did.
    m->nc().ApplyLocalLock(kOn, NetLab::kServer);
    m->nc().RestoreOnClose();
    QCOMPARE(m_lab->routes4(), before4);
    QCOMPARE(m_lab->routes6(), before6);
    QVERIFY(!QFile::exists(m->journalFile()));
}

void TestNetConfigNetns::gatewayMacIsTheGatewayAdaptersAddress()
{
    const auto adapters = m->adapters.listAdapters();
    // QVERIFY leaves the test on failure, so first() is not reached without a list or with an
    // empty one.
    QVERIFY(adapters && !adapters->isEmpty());
    QCOMPARE(adapters->first().name, QStringLiteral("veth0"));
    QCOMPARE(m->facts.GatewayMac(),
             platform::FormatHardwareAddress(adapters->first().hardwareAddress));
    // The comparison above would also hold if both sides were zeros, so that case is ruled out
    // here.
    QVERIFY(m->facts.GatewayMac() != QStringLiteral("00-00-00-00-00-00"));
}

QTEST_GUILESS_MAIN(TestNetConfigNetns)
#include "test_netconfignetns.moc"
