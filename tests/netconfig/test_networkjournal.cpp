/*
 * Checks that the journal of network changes lets a later start put the machine back after a run
 * that died. A whole session runs on a simulated machine while an observer copies the network, the
 * DNS settings and the journal at each write, and each copy is then played back as if the run had
 * ended there. The remaining tests play back journals that are damaged, owned by another instance
 * or no longer applicable, and check the status, the routing table and what becomes of the stored
 * bytes.
 */
#include "simmachine.h"

#include <QTest>

using namespace lumvex;
using namespace lumvex::test;

namespace {

// The machine and its journal as they were at one moment of a run.
struct Moment
{
    // These are full copies, because the session goes on changing the originals after the moment
    // is taken.
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    std::optional<QByteArray> journal;
};

// A whole session: start-up, connect with lock and bypass, tunnel up with DNS, drop,
// reconnect, close.
void RunSession(SimMachine& m)
{
    m.startUp();
    m.nc.ApplyBypassRoute(0);
    m.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    m.tunnelUp();
    m.nc.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
    m.tunnelDown();
    m.nc.UndoNetworkChanges();
    // The undo after a drop leaves the lock in place, so this call meets a machine that is already
    // locked. The close below must still lead back to the state before the first lock.
    m.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    m.nc.RestoreOnClose();
}

} // namespace

class TestNetworkJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanRunLeavesNoJournal();
    void killedAtAnyWriteThePlaybackRestoresTheMachine();
    void damagedJournalTouchesNothing_data();
    void damagedJournalTouchesNothing();
    void anotherInstanceOwnsTheJournal();
    void failuresAreReportedAndTheJournalIsDropped();
};

void TestNetworkJournal::cleanRunLeavesNoJournal()
{
    SimMachine m;
    QCOMPARE(m.journal.playBack(m.net, m.dns).status, PlaybackReport::Status::Nothing);
    RunSession(m);
    // Without this check the test would also pass if the session had journaled nothing at all.
    QVERIFY(m.store.writes > 0);
    QVERIFY(!m.store.bytes);
}

void TestNetworkJournal::killedAtAnyWriteThePlaybackRestoresTheMachine()
{
    // Each journal write is followed by the change it announces, so the moments right
    // after the writes (and the end) are every point at which a kill can leave the
    // machine: journal written, change not yet made, or made.
    SimMachine m;
    const QStringList initialTable = m.table();
    const QStringList initialIpv6 = m.ipv6();
    const auto initialDns = m.dns.adapter(QStringLiteral("eth0"));
    QList<Moment> moments;
    m.journal.setWriteObserver([&] { moments.append({m.net, m.dns, m.store.bytes}); });
    RunSession(m);
    // Guards against an empty pass: with no moments the loop below would check nothing.
    QVERIFY(moments.size() > 10);

    for (qsizetype i = 0; i < moments.size(); ++i) {
        Moment& at = moments[i];
        // The tunnel's own interface is gone after a crash.
        at.net.removeInterface(SimMachine::kTunnelIndex);
        // A store of its own for each round, so that a playback dropping its journal does not
        // affect the next one.
        platform::MemoryJournalStore store;
        store.bytes = at.journal;
        const PlaybackReport report = RestoreNetworkFromJournal(store, at.net, at.dns);
        // The index starts at 0 and the text counts from 1, so i = 0 is reported as "after journal
        // write 1".
        const QByteArray where = "after journal write " + QByteArray::number(i + 1);
        // The journal may announce a change that was not made yet; playback has to accept that
        // without reporting a failure.
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(QLatin1Char(';'))));
        QVERIFY2(DescribeRows(*at.net.readRows()) == initialTable, where);
        QVERIFY2(DescribeIpv6(at.net.ipv6Routes()) == initialIpv6, where);
        QVERIFY2(at.dns.adapter(QStringLiteral("eth0")).staticServers == initialDns.staticServers,
                 where);
        QVERIFY2(!store.bytes, where);
    }
}

void TestNetworkJournal::damagedJournalTouchesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage");
    // Ends in the middle of the key "version", as a partly written file would.
    QTest::newRow("cut short") << QByteArray("{\"format\": \"lumvex-network-journal\", \"vers");
    QTest::newRow("other format") << QByteArray("{\"format\": \"x\", \"version\": 1}");
    // Format, version and all four lists are present; only the next hop is wrong, with five parts
    // in place of four. One bad field must condemn the whole journal.
    QTest::newRow("bad address") << QByteArray(
        "{\"format\":\"lumvex-network-journal\",\"version\":1,\"addedRoutes\":[],"
        "\"removedRoutes\":[{\"destination\":\"0.0.0.0\",\"mask\":\"0.0.0.0\","
        "\"nextHop\":\"192.168.1.1.5\",\"ifIndex\":2,\"policy\":0,\"type\":4,"
        "\"protocol\":3,\"metric1\":100,\"record\":\"\"}],"
        "\"removedIpv6Routes\":[],\"dns\":[]}");
    // Three of the four lists are absent. They must not be read as empty lists, which would make
    // the journal look like one with nothing to undo.
    QTest::newRow("missing list") << QByteArray(
        "{\"format\":\"lumvex-network-journal\",\"version\":1,\"addedRoutes\":[]}");
}

void TestNetworkJournal::damagedJournalTouchesNothing()
{
    QFETCH(QByteArray, bytes);
    // The machine is locked first, so that a playback acting on a damaged journal would show up as
    // a changed table.
    SimMachine locked;
    locked.startUp();
    locked.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    const QStringList lockedTable = locked.table();

    platform::MemoryJournalStore store;
    store.bytes = bytes;
    const PlaybackReport report = RestoreNetworkFromJournal(store, locked.net, locked.dns);
    QCOMPARE(report.status, PlaybackReport::Status::Damaged);
    QCOMPARE(locked.table(), lockedTable);
    // The damaged bytes are kept unchanged as a copy, and the message to the user has to name it.
    QCOMPARE(store.setAsideBytes, bytes);
    QVERIFY(!report.damagedCopy.isEmpty());
    QVERIFY(DescribePlayback(report, 2).contains(report.damagedCopy));
}

void TestNetworkJournal::anotherInstanceOwnsTheJournal()
{
    SimMachine locked;
    locked.startUp();
    locked.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    const QStringList lockedTable = locked.table();

    platform::MemoryJournalStore store;
    store.bytes = locked.store.bytes;
    // Plays the part of a second instance that finds the same journal while its owner is still
    // running.
    store.ownedElsewhere = true;
    NetworkJournal journal(&store);
    QCOMPARE(journal.playBack(locked.net, locked.dns).status, PlaybackReport::Status::Busy);
    QCOMPARE(locked.table(), lockedTable);
    // The journal must survive as well, since its owner still needs it to undo the lock.
    QCOMPARE(store.bytes, locked.store.bytes);
}

void TestNetworkJournal::failuresAreReportedAndTheJournalIsDropped()
{
    SimMachine locked;
    locked.startUp();
    locked.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    // The adapter went away before the restart: its routes cannot come back.
    locked.net.removeInterface(platform::SimNetwork::kDefaultIfIndex);

    platform::MemoryJournalStore store;
    store.bytes = locked.store.bytes;
    const PlaybackReport report = RestoreNetworkFromJournal(store, locked.net, locked.dns);
    QCOMPARE(report.status, PlaybackReport::Status::Incomplete);
    QCOMPARE(report.failures.size(), 2); // the IPv4 and the IPv6 default route
    // The IPv4 route is reported first, and the text names the action and the route.
    QVERIFY(report.failures.first().startsWith(
        QLatin1String("restore 0.0.0.0/0.0.0.0 via 192.168.1.1")));
    // The journal is dropped even though the playback was incomplete, so the next start does not
    // repeat the same failures.
    QVERIFY(!store.bytes);
}

QTEST_GUILESS_MAIN(TestNetworkJournal)
#include "test_networkjournal.moc"
