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
    void damagedJournalPutsTheSnapshotBack();
    void snapshotIsTakenOnlyBeforeTheFirstChange();
    void anotherInstanceOwnsTheJournal();
    void failuresAreReportedAndTheJournalIsDropped();
    void aTornAppendIsDroppedAndTheMachineRestored();
    void aDamagedLineBeforeTheLastIsDamage();
    void changesAreAppendedNotRewritten();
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

namespace {

void TakeSnapshots(SimMachine& m)
{
    m.journal.setSnapshotSource([&m] {
        return MachineSnapshot::Take(m.net, m.dns, [&m](quint32 index) {
            for (const platform::AdapterInfo& a :
                 m.net.listAdapters().value_or(QList<platform::AdapterInfo>()))
                if (a.index == index)
                    return a.name;
            return QString();
        });
    });
}

} // namespace

void TestNetworkJournal::damagedJournalPutsTheSnapshotBack()
{
    SimMachine m;
    TakeSnapshots(m);
    const QStringList initialTable = m.table();
    const QStringList initialIpv6 = m.ipv6();
    const auto initialDns = m.dns.adapter(QStringLiteral("eth0"));
    m.startUp();
    m.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    m.tunnelUp();
    m.nc.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
    QVERIFY(m.store.snapshot);
    m.tunnelDown();
    QVERIFY(m.table() != initialTable);
    QVERIFY(m.dns.adapter(QStringLiteral("eth0")).staticServers != initialDns.staticServers);

    platform::MemoryJournalStore store;
    store.bytes = QByteArray("{\"format\": \"lumvex-network-journal\", \"vers");
    store.snapshot = m.store.snapshot;
    const PlaybackReport report = RestoreNetworkFromJournal(store, m.net, m.dns);
    QCOMPARE(report.status, PlaybackReport::Status::Damaged);
    QVERIFY(report.fromSnapshot);
    QCOMPARE(report.failures, QStringList());
    // The default routes, both families, and the resolver come back; what else the run
    // added stays, as nothing knows it any more.
    QCOMPARE(m.table().filter(QStringLiteral("0.0.0.0/0.0.0.0")),
             initialTable.filter(QStringLiteral("0.0.0.0/0.0.0.0")));
    QCOMPARE(m.ipv6(), initialIpv6);
    QCOMPARE(m.dns.adapter(QStringLiteral("eth0")).staticServers, initialDns.staticServers);
    QVERIFY(!store.snapshot);
    QVERIFY(!store.bytes);
    QVERIFY(DescribePlayback(report, 1).contains(report.damagedCopy));

    // The adapter of the snapshot's routes is gone by the next start: the user learns what
    // did not come back.
    SimMachine later;
    store.bytes = QByteArray("not a journal");
    store.snapshot = m.store.snapshot;
    later.net.removeInterface(platform::SimNetwork::kDefaultIfIndex);
    const PlaybackReport failed = RestoreNetworkFromJournal(store, later.net, later.dns);
    QVERIFY(failed.fromSnapshot);
    QVERIFY(!failed.failures.isEmpty());
    QVERIFY(DescribePlayback(failed, 1).contains(failed.failures.first()));
}

void TestNetworkJournal::snapshotIsTakenOnlyBeforeTheFirstChange()
{
    // A snapshot that could not be written at the first change is not taken later, from
    // a machine that carries the changes; a clean end removes it, and the next first
    // change takes a new one.
    SimMachine m;
    TakeSnapshots(m);
    m.startUp();
    m.store.failSnapshotWrites = true;
    m.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    QVERIFY(m.store.bytes);
    m.store.failSnapshotWrites = false;
    m.tunnelUp();
    m.nc.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
    QVERIFY(!m.store.snapshot);
    m.tunnelDown();
    m.nc.RestoreOnClose();
    QVERIFY(!m.store.bytes);

    m.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    QVERIFY(m.store.snapshot);
    const auto snapshot = MachineSnapshot::parse(*m.store.snapshot);
    QVERIFY(snapshot);
    QVERIFY(!snapshot->defaultRoutes.isEmpty());
    QVERIFY(!snapshot->ipv6DefaultRoutes.isEmpty());
    m.nc.RestoreOnClose();
    QVERIFY(!m.store.snapshot);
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

void TestNetworkJournal::aTornAppendIsDroppedAndTheMachineRestored()
{
    // A kill during an append leaves the record with a prefix of its last line, and the
    // machine without the change that line announces. Every such prefix (and a line
    // whose bytes did not all reach the disk) must play back to the machine as it was.
    SimMachine m;
    const QStringList initialTable = m.table();
    const auto initialDns = m.dns.adapter(QStringLiteral("eth0"));
    QList<Moment> moments;
    std::optional<QByteArray> previous;
    int appends = 0;
    m.journal.setWriteObserver([&] {
        // The machine before the change of this write, with the record of the one before
        // it and a torn copy of this line.
        if (previous && m.store.bytes && m.store.bytes->startsWith(*previous) &&
            m.store.bytes->size() > previous->size()) {
            ++appends;
            const QByteArray line = m.store.bytes->mid(previous->size());
            for (const qsizetype cut : {qsizetype(1), line.size() / 2, line.size() - 1})
                moments.append({m.net, m.dns, *previous + line.left(cut)});
            QByteArray flipped = line;
            flipped[line.size() / 2] = char(flipped[line.size() / 2] ^ 0x20);
            moments.append({m.net, m.dns, *previous + flipped});
        }
        previous = m.store.bytes;
    });
    RunSession(m);
    QVERIFY(appends > 5);

    for (qsizetype i = 0; i < moments.size(); ++i) {
        Moment& at = moments[i];
        at.net.removeInterface(SimMachine::kTunnelIndex);
        platform::MemoryJournalStore store;
        store.bytes = at.journal;
        const PlaybackReport report = RestoreNetworkFromJournal(store, at.net, at.dns);
        const QByteArray where = "torn copy " + QByteArray::number(i);
        QVERIFY2(report.status != PlaybackReport::Status::Damaged, where);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(QLatin1Char(';'))));
        QVERIFY2(DescribeRows(*at.net.readRows()) == initialTable, where);
        QVERIFY2(at.dns.adapter(QStringLiteral("eth0")).staticServers == initialDns.staticServers,
                 where);
        QVERIFY2(!store.bytes, where);
    }
}

void TestNetworkJournal::aDamagedLineBeforeTheLastIsDamage()
{
    JournalRecord base;
    base.lockFirewall = true;
    JournalChange on;
    on.kind = JournalChange::Kind::Firewall;
    on.on = true;
    QByteArray line = on.encode();
    line[line.size() / 2] = char(line[line.size() / 2] ^ 0x01);
    QVERIFY(!ParseJournalFile(base.serialize() + line + on.encode()));
    // The same line last is a torn append, dropped.
    const auto torn = ParseJournalFile(base.serialize() + on.encode() + line);
    QVERIFY(torn && torn->torn);
    QCOMPARE(torn->changes, 1);
    // A record as earlier versions wrote it, whole, is read as it is.
    const auto old = ParseJournalFile(base.serialize());
    QVERIFY(old && !old->torn && old->changes == 0 && old->record.lockFirewall);
}

void TestNetworkJournal::changesAreAppendedNotRewritten()
{
    // A thousand routes added and taken back one at a time: each is an append of one
    // line, not a rewrite of all before it, and the record read back at any moment is
    // the one in memory.
    platform::MemoryJournalStore store;
    NetworkJournal journal(&store);
    constexpr int kRoutes = 1000;
    auto route = [](int i) {
        platform::RouteRow r;
        r.destination = 0x0a000000u + quint32(i) * 256;
        r.mask = 0xffffff00u;
        r.nextHop = 0xc0a80101u;
        r.ifIndex = 2;
        r.metric1 = 1;
        return r;
    };
    for (int i = 0; i < kRoutes; ++i) {
        QVERIFY(journal.recordAddedRoute(route(i)));
        journal.settleAddedRoute(route(i), QByteArray("record ") + QByteArray::number(i));
        if (i % 97 == 0) {
            const auto file = ParseJournalFile(*store.bytes);
            QVERIFY(file);
            QCOMPARE(file->record.added.size(), journal.addedRoutes().size());
            QCOMPARE(file->record.added.last().record, journal.addedRoutes().last().record);
        }
    }
    for (int i = 0; i < kRoutes - 1; ++i)
        journal.forgetAddedRoute(route(i));
    const auto file = ParseJournalFile(*store.bytes);
    QVERIFY(file);
    QCOMPARE(file->record.added.size(), 1);
    QCOMPARE(file->record.added.first().destination, route(kRoutes - 1).destination);
    journal.forgetAddedRoute(route(kRoutes - 1));
    QVERIFY(!store.bytes);
    // Written whole only at the first change and when the lines outgrew the record.
    QVERIFY2(store.writes < 40, qPrintable(QString::number(store.writes)));
    QVERIFY(store.appends > 3 * kRoutes - 40);
}

QTEST_GUILESS_MAIN(TestNetworkJournal)
#include "test_networkjournal.moc"
