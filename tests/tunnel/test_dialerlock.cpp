/*
 * Dials real tunnels in a lab network while the network lock is put on and taken off, and checks
 * that the IPv4 routing table agrees with the recorded flags. NetConfig and the dialer write to
 * one shared route table, so a route that one of them leaves behind or removes too early shows up
 * in the other's checks. Each row is a list of steps; a lock choice is only remembered until the
 * next connect, which hangs up, applies the lock and then dials. After each step that acts on the
 * machine, the table is compared with the flags and with whether a handle is held.
 */
#include "diallab.h"
#include "netconfig/netconfig.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"
#include "skip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// The option values given to ApplyLocalLock: "2" asks for the lock and "1" for none.
const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");
const QString kLockServerRoute =
    QStringLiteral("203.0.113.10 via 10.77.0.1 dev veth0 proto static");
// The dialer's host route leads to the same server by the same gateway and differs by its metric
// alone. Rows are compared whole, so the lock's route is never taken for the dialer's, and both
// can stand in the table at once.
const QString kDialServerRoute = kLockServerRoute + QStringLiteral(" metric 17");
const QString kDefaultRoute = QStringLiteral("default via 10.77.0.1 dev veth0 proto static");

// The lock (the program's network configuration) and the dialer on one routing table.
struct Machine
{
    explicit Machine(DialLab& lab)
        : dns(LinuxDnsConfig::Backend::ResolverFile, lab.net().resolverFile()),
          store(journalDir.path()), dialer(lab.settings(), routes)
    {
    }

    // Members are built in this order, whatever the initialiser list says: the directory before
    // the store that takes its path, and the routes before the adapters, facts, configuration and
    // dialer that are given them. Destruction runs the other way round, so the order must be kept.
    QTemporaryDir journalDir;
    LinuxRouteTable routes;
    LinuxAdapters adapters{routes};
    LinuxDnsConfig dns;
    LinuxMachineFacts facts{routes, adapters};
    FileJournalStore store;
    NetworkJournal journal{&store};
    AppState state;
    NetConfig nc{{routes, adapters, dns, facts}, state, journal, [] { return QString(); }};
    LinuxDialer dialer;
    // 0 means that no connection is held; the steps reset it after each hang-up, and the checks
    // read it as "connected".
    quint32 handle = 0;
};

} // namespace

// The tunnel's routes and the network lock's server route on one table: whatever the
// order of connects, lock changes and disconnects, the table is what the flags say.
class TestDialerLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tableFollowsTheFlags_data();
    void tableFollowsTheFlags();
};

void TestDialerLock::initTestCase()
{
    requireRoot(QStringLiteral("Dialling with the network lock in a namespace"));
    requireTunnelDevice(QStringLiteral("Dialling with the network lock in a namespace"));
}

void TestDialerLock::tableFollowsTheFlags_data()
{
    QTest::addColumn<QStringList>("steps");
    // connect = the connect command's order: hang up, lock step, dial; hangup, then undo =
    // a disconnect (the end of a connection puts the lock's host routes away); close = the
    // program's end. The table is checked after every step.
    QTest::newRow("locked connect and disconnect")
        << QStringList{"lock", "connect", "hangup", "undo", "close"};
    QTest::newRow("unlocked, then locked at the next connect") << QStringList{
        "unlock", "connect", "hangup", "undo", "lock", "connect", "hangup", "undo", "close"};
    // The second connect applies "unlock" while the first tunnel is up, so the default route has
    // to come back in the middle of the row.
    QTest::newRow("lock lifted at a reconnect while connected")
        << QStringList{"lock", "connect", "unlock", "connect", "hangup", "undo", "close"};
    // There is no hangup before the close, so the close step itself has to end the live connection
    // before it restores the network.
    QTest::newRow("lock taken at a reconnect while connected")
        << QStringList{"unlock", "connect", "lock", "connect", "close"};
}

void TestDialerLock::tableFollowsTheFlags()
{
    QFETCH(QStringList, steps);
    // The lab is built first and so outlives the Machine, which takes its settings and resolver
    // file from it.
    DialLab lab(QStringLiteral("dk"));
    Machine m(lab);
    m.nc.routes().applyRouteType(0);
    QString lockMode = kOff;
    int dials = 0;
    for (const QString& step : steps) {
        if (step == QLatin1String("lock") || step == QLatin1String("unlock")) {
            lockMode = step == QLatin1String("lock") ? kOn : kOff;
            continue; // the option takes effect at the next connect
        }
        if (step == QLatin1String("connect")) {
            if (m.handle != 0)
                m.dialer.hangUp(m.handle, 3000);
            m.handle = 0;
            m.nc.ApplyLocalLock(lockMode, NetLab::kServer);
            // Each dial gets a fresh entry name, e1 and then e2, so a reconnect does not depend on
            // the entry of the dial before.
            const QString name = QStringLiteral("e%1").arg(++dials);
            QCOMPARE(m.dialer.writeEntry({name, NetLab::kServer, DeviceKind::Pptp, "u", "p",
                                          SecurityPreset::Enhanced}),
                     0);
            m.handle = m.dialer.startDial(name).handle;
            // startDial returns before the tunnel is up. The wait keeps the event loop running for
            // up to 10 s, and the table is read only once the dialer reports the connection.
            QTRY_COMPARE_WITH_TIMEOUT(m.dialer.dialStatus(m.handle).state, kDialStateConnected,
                                      10000);
        } else if (step == QLatin1String("hangup")) {
            m.dialer.hangUp(m.handle, 3000);
            m.handle = 0;
        } else if (step == QLatin1String("undo")) {
            m.nc.UndoNetworkChanges();
        } else if (step == QLatin1String("close")) {
            if (m.handle != 0)
                m.dialer.hangUp(m.handle, 3000);
            m.handle = 0;
            m.nc.RestoreOnClose();
        }
        const QStringList table = lab.net().routes4();
        const NetworkFlags& flags = m.state.network;
        const bool connected = m.handle != 0;
        const QString where = step + QStringLiteral(":\n") + table.join(QLatin1Char('\n'));
        // Comparing with == checks both directions: a route missing although its flag is set
        // fails, and so does a route left over after the flag was cleared.
        QVERIFY2(table.contains(kLockServerRoute) == flags.ServerRouteApplied, qPrintable(where));
        QVERIFY2(table.contains(kDialServerRoute) == connected, qPrintable(where));
        QVERIFY2(table.contains(kDefaultRoute) == !flags.DefaultRoutesRemoved, qPrintable(where));
        // The two /1 routes together cover all IPv4 addresses and win over the default route by
        // their longer prefix. Exactly one of each may exist while connected, so a leftover from
        // an earlier dial makes the count 2, or 1 after a hang-up.
        QVERIFY2(table.filter(QStringLiteral("0.0.0.0/1 dev ppp")).size() == int(connected),
                 qPrintable(where));
        QVERIFY2(table.filter(QStringLiteral("128.0.0.0/1 dev ppp")).size() == int(connected),
                 qPrintable(where));
    }
    // The rows all end with close, which must have given the default routes back whatever the lock
    // was.
    QVERIFY(!m.state.network.DefaultRoutesRemoved);
}

QTEST_GUILESS_MAIN(TestDialerLock)
#include "test_dialerlock.moc"
