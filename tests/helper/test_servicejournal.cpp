/*
 * Checks, on a simulated machine, that the service can undo a window's network changes from a
 * journal it fills by watching the calls pass through. The window's NetConfig works on journaling
 * wrappers around the simulated routes and DNS; the wrappers record into the service's journal,
 * while the window's own journal has no store. One test stops a connection's life after each step
 * and plays the journal back, which must restore the starting state. The others check that failed
 * changes, and routes that went with their interface, leave no record.
 */
#include "helper/journalingdnsconfig.h"
#include "helper/journalingroutetable.h"
#include "netconfig/netconfig.h"
#include "platform/ipv4.h"
#include "platform/sim/memoryjournalstore.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"

#include <QTest>
#include <functional>

using namespace lumvex;
using platform::RouteRow;
using platform::RouteStatus;

namespace {

constexpr quint32 kTunnelIndex = 9;

// Where each route leads. The lock puts the default route back through the gateway with
// the fields of its own choosing, so type, protocol and metric are left out.
QStringList Describe(const QList<RouteRow>& rows)
{
    QStringList out;
    for (const RouteRow& r : rows)
        out << QStringLiteral("%1/%2 via %3 if %4")
                   .arg(platform::FormatDottedIPv4(r.destination),
                        platform::FormatDottedIPv4(r.mask), platform::FormatDottedIPv4(r.nextHop))
                   .arg(r.ifIndex);
    return out;
}

// The service's side (journaled configuration) and, on top of it, the window's network
// configuration with its own journal off, as in the normal program: a simulated machine
// (eth0 192.168.1.100/24, gateway 192.168.1.1, learned DNS 198.51.100.53 and .54).
struct Session
{
    // The order of these members matters: each is built from references or pointers to earlier
    // ones, and C++ initialises them in the order of declaration. The lambdas also hold `this`, so
    // a Session must stay where it was made.
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    platform::MemoryJournalStore store;
    NetworkJournal journal{&store};
    helper::JournalingRouteTable routes{net, journal};
    helper::JournalingDnsConfig journaledDns{dns, journal, [this](const QString& name) {
                                                 for (const auto& i : net.interfaces())
                                                     if (i.name == name)
                                                         return true;
                                                 return false;
                                             }};
    platform::SimMachineFacts facts{net, net};
    NetworkJournal windowJournal{nullptr};
    AppState state;
    QString client;
    // Route and DNS changes go through the wrappers and are recorded.
    NetConfig nc{
        {routes, net, journaledDns, facts}, state, windowJournal, [this] { return client; }};

    Session()
    {
        state.login.BypassAddress = QStringLiteral("203.0.113.200");
        facts.addHost(QStringLiteral("vpn.example"), QStringLiteral("203.0.113.10"));
        // No static servers, only learned ones; windowGoneAfter expects the static list to be
        // empty again after the playback.
        dns.setAdapter(QStringLiteral("eth0"),
                       {QString(), QStringLiteral("198.51.100.53 198.51.100.54")});
    }

    // Plays the dialler's part by changing `net` directly, past the wrapper, so the journal knows
    // nothing of this interface and route. The client address is set first because the interface's
    // address is parsed from it.
    void tunnelUp()
    {
        client = QStringLiteral("10.8.0.6");
        net.addInterface(
            {QStringLiteral("ppp0"), kTunnelIndex, {}, {{*platform::ParseDottedIPv4(client), 32}}});
        RouteRow def;
        def.ifIndex = kTunnelIndex;
        def.type = platform::kRouteTypeDirect;
        def.protocol = platform::kRouteProtoNetMgmt;
        net.insertRow(def);
    }
    void tunnelDown()
    {
        net.removeInterface(kTunnelIndex);
        // An empty address is what NetConfig then gets from its callback, and what tells
        // windowGoneAfter that no tunnel is up.
        client.clear();
    }

    // One connection's life as the window drives it.
    QList<std::pair<const char*, std::function<void()>>> steps()
    {
        const QString on = QStringLiteral("2"), off = QStringLiteral("1");
        const QString server = QStringLiteral("vpn.example");
        return {
            {"start-up",
             [this] {
                 nc.routes().applyRouteType(0);
                 if (nc.dns().recordLocalDns())
                     state.network.DnsMode = QStringLiteral("1");
             }},
            {"bypass route", [this] { nc.ApplyBypassRoute(0); }},
            {"lock", [=, this] { nc.ApplyLocalLock(on, server); }},
            {"tunnel up", [this] { tunnelUp(); }},
            {"tunnel DNS", [this] { nc.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4")); }},
            {"tunnel down", [this] { tunnelDown(); }},
            {"disconnect", [this] { nc.UndoNetworkChanges(); }},
            {"connect again, locked", [=, this] { nc.ApplyLocalLock(on, server); }},
            {"connect with the lock off", [=, this] { nc.ApplyLocalLock(off, server); }},
            {"close", [this] { nc.RestoreOnClose(); }},
        };
    }
};

} // namespace

// The service infers its journal from the window's calls: whenever the window goes, a
// playback of it puts the machine back as it was, and a window that ended cleanly leaves
// nothing recorded.
class TestServiceJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowGoneAfter_data();
    void windowGoneAfter();
    void failedChangesLeaveNoRecord_data();
    void failedChangesLeaveNoRecord();
    void routeGoneWithItsInterfaceIsForgotten();
};

void TestServiceJournal::windowGoneAfter_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("nothingRecorded"); // before the playback

    // Serves only for the names and the number of steps; none of its steps is run.
    Session session;
    const auto steps = session.steps();
    QTest::newRow("nothing done") << 0 << true;
    for (int i = 0; i < steps.size(); ++i) {
        // Start-up changes nothing that needs undoing and closing undoes the rest, so only after
        // the first and the last step is the journal empty. Row i runs i + 1 steps: "tunnel DNS"
        // is at index 4, runs five and expects records.
        const bool clean = i == 0 || i == steps.size() - 1;
        QTest::addRow("%s", steps.at(i).first) << i + 1 << clean;
    }
}

void TestServiceJournal::windowGoneAfter()
{
    QFETCH(int, steps);
    QFETCH(bool, nothingRecorded);

    Session s;
    const QStringList table = Describe(s.net.rows());
    const auto ipv6 = s.net.ipv6Routes().size();
    const auto session = s.steps();
    for (int i = 0; i < steps; ++i)
        session.at(i).second();
    QCOMPARE(s.journal.isEmpty(), nothingRecorded);

    // Plays back onto the bare network and DNS, not through the wrappers, which would record the
    // restoring as new changes.
    const PlaybackReport report = s.journal.playBackRecorded(s.net, s.dns);
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join('\n')));
    // True for the rows that stop at "tunnel up" or "tunnel DNS". The interface was never in the
    // journal, so the playback leaves it, and it has to go before the tables are compared.
    if (!s.client.isEmpty())
        s.tunnelDown(); // the dialler went with the window
    QCOMPARE(Describe(s.net.rows()), table);
    QCOMPARE(s.net.ipv6Routes().size(), ipv6);
    QCOMPARE(s.dns.adapter(QStringLiteral("eth0")).staticServers, QString());
    QVERIFY(s.journal.isEmpty());
    // An empty journal must also be gone from the store, not just from memory.
    QVERIFY(!s.store.bytes);
}

void TestServiceJournal::failedChangesLeaveNoRecord_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a route on an interface the machine lacks") << 0;
    QTest::newRow("a deletion that matches nothing") << 1;
    QTest::newRow("DNS servers the configuration refuses") << 2;
    QTest::newRow("an IPv6 default route that is not there") << 3;
    QTest::newRow("putting back an IPv6 route never removed") << 4;
}

// Nothing was changed in any of these cases, so a record left behind would make a later playback
// undo something that never happened.
void TestServiceJournal::failedChangesLeaveNoRecord()
{
    QFETCH(int, change);

    Session s;
    RouteRow row;
    row.destination = *platform::ParseDottedIPv4(QStringLiteral("192.0.2.0"));
    row.mask = platform::MaskOfPrefixLength(24);
    row.nextHop = *platform::ParseDottedIPv4(QStringLiteral("192.168.1.1"));
    platform::Ipv6Route v6{QStringLiteral("::"), 0, QStringLiteral("fe80::99"), 2, 1024, {}};
    switch (change) {
    case 0:
        row.ifIndex = 77;
        QCOMPARE(s.routes.createRow(row), RouteStatus::NoInterface);
        break;
    case 1:
        row.ifIndex = platform::SimNetwork::kDefaultIfIndex;
        QCOMPARE(s.routes.deleteRow(row), RouteStatus::NotFound);
        break;
    case 2:
        QVERIFY(!s.journaledDns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("x")));
        break;
    case 3:
        QCOMPARE(s.routes.deleteIpv6Route(v6), RouteStatus::NotFound);
        break;
    case 4:
        // This route is still in the table and was never deleted through the wrapper, so there is
        // nothing to put back.
        QCOMPARE(s.routes.restoreIpv6Route(s.net.ipv6Routes().first()), RouteStatus::NotFound);
        break;
    }
    QVERIFY(s.journal.isEmpty());
    QVERIFY(!s.store.bytes);
}

// The tunnel's routes vanish with its interface before the dialer takes them away: their
// records go, or a later playback would have nothing to match and the journal would stay.
void TestServiceJournal::routeGoneWithItsInterfaceIsForgotten()
{
    Session s;
    s.tunnelUp();
    RouteRow half;
    half.mask = platform::MaskOfPrefixLength(1);
    half.ifIndex = kTunnelIndex;
    QCOMPARE(s.routes.createRow(half), RouteStatus::Ok);
    QVERIFY(!s.journal.isEmpty());

    // Goes past the wrapper, so the record of the route is still in the journal at this point.
    s.tunnelDown();
    // The deletion reports NotFound and still has to drop the record, as the route it stood for no
    // longer exists.
    QCOMPARE(s.routes.deleteRow(half), RouteStatus::NotFound);
    QVERIFY(s.journal.isEmpty());
    QVERIFY(!s.store.bytes);
}

QTEST_GUILESS_MAIN(TestServiceJournal)
#include "test_servicejournal.moc"
