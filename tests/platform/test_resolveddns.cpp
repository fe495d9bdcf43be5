// The resolved backend against a real systemd-resolved (see ResolvedMachine): the local
// network's link with a network manager's server, and the tunnel's point-to-point link.

#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/resolvedbus.h"
#include "resolvedmachine.h"

#include <QTest>
#include <memory>

using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

using M = ResolvedMachine;
const QString kUnreachable = QStringLiteral("10.71.1.3");

} // namespace

class TestResolvedDns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tunnelLinkTakesEveryName();
    void playbackRevertsTheLink();
    void localLinkGetsItsSettingsBack();
    void bothLinksWrittenNamesStillGoThroughTheTunnel();
    void tunnelIsThePointToPointLink();

private:
    std::unique_ptr<LinuxDnsConfig> makeDns() const
    {
        return std::make_unique<LinuxDnsConfig>(LinuxDnsConfig::Backend::Detect,
                                                m_machine->stubLink(), m_machine->resolved().bus());
    }

    std::unique_ptr<ResolvedMachine> m_machine;
};

void TestResolvedDns::initTestCase()
{
    m_machine = std::make_unique<ResolvedMachine>();
    QCOMPARE(m_machine->localBefore.servers, QStringList{M::kLocalServer});
}

void TestResolvedDns::cleanupTestCase()
{
    if (m_machine && QTest::currentTestFailed())
        qInfo().noquote() << "resolved's log:\n" << m_machine->resolved().log();
    m_machine.reset();
}

void TestResolvedDns::init()
{
    QVERIFY(m_machine);
    // Every case starts with names going to the local server.
    QCOMPARE(m_machine->lookup(QStringLiteral("%1.start.lab").arg(QTest::currentTestFunction())),
             M::kLocalAnswer);
    m_machine->resetCounts();
}

void TestResolvedDns::cleanup()
{
    // Whatever a failed case left: the links as the network manager had them.
    m_machine->resetLinks();
}

void TestResolvedDns::tunnelLinkTakesEveryName()
{
    ResolvedMachine& m = *m_machine;
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QVERIFY(dns.usesResolved());
    QVERIFY(!dns.saveState(M::kTunnel).isEmpty());
    QVERIFY(dns.writeStaticServers(M::kTunnel, M::kTunnelServer));

    // Every name goes to the tunnel's server, none to the local one.
    QStringList asked;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("name%1.connected.lab").arg(i);
        QCOMPARE(m.lookup(name), M::kTunnelAnswer);
        asked << name;
    }
    QCOMPARE(m.localQueries(), 0);
    for (const QString& name : asked)
        QVERIFY2(m.tunnelDns().names().contains(name), qPrintable(name));

    // As resolved shows the link: the routing-only root domain, the server, the flag.
    const ResolvedLinkSettings tunnel = m.link(M::kTunnel);
    QCOMPARE(tunnel.servers, QStringList{M::kTunnelServer});
    QCOMPARE(tunnel.domains.size(), 1);
    QCOMPARE(tunnel.domains.first().name, QStringLiteral("."));
    QVERIFY(tunnel.domains.first().routingOnly);
    QVERIFY(tunnel.defaultRoute);
    QCOMPARE(tunnel.dnsOverTls, QStringLiteral("no"));
    const QByteArray listed = m.resolved().resolvConf();
    QVERIFY2(listed.contains("nameserver " + M::kTunnelServer.toLatin1()), listed.constData());
    QCOMPARE(dns.staticServers(M::kTunnel), M::kTunnelServer);

    QVERIFY(dns.clearStaticServers(M::kTunnel));
    const ResolvedLinkSettings after = m.link(M::kTunnel);
    QCOMPARE(after.servers, m.tunnelBefore.servers);
    QCOMPARE(after.domains, m.tunnelBefore.domains);
    QCOMPARE(after.defaultRoute, m.tunnelBefore.defaultRoute);
    QVERIFY(!m.resolved().resolvConf().contains(M::kTunnelServer.toLatin1()));
    QCOMPARE(m.link(M::kLocal).servers, QStringList{M::kLocalServer});
    m.resetCounts();
    QCOMPARE(m.lookup(QStringLiteral("after.lab")), M::kLocalAnswer);
    QCOMPARE(m.tunnelDns().queries(), 0);
}

void TestResolvedDns::playbackRevertsTheLink()
{
    ResolvedMachine& m = *m_machine;
    QByteArray record;
    {
        const auto writer = makeDns();
        record = writer->saveState(M::kTunnel);
        QVERIFY(writer->writeStaticServers(M::kTunnel, M::kTunnelServer));
    } // the writer dies without clearing; resolved keeps the link's settings
    QCOMPARE(m.link(M::kTunnel).servers, QStringList{M::kTunnelServer});
    QCOMPARE(m.lookup(QStringLiteral("orphaned.lab")), M::kTunnelAnswer);

    // What the journal's playback (and --restore-network) does with the record.
    const auto next = makeDns();
    QVERIFY(next->restoreState(record));
    const ResolvedLinkSettings after = m.link(M::kTunnel);
    QCOMPARE(after.servers, m.tunnelBefore.servers);
    QCOMPARE(after.domains, m.tunnelBefore.domains);
    QCOMPARE(after.defaultRoute, m.tunnelBefore.defaultRoute);
    m.resetCounts();
    QCOMPARE(m.lookup(QStringLiteral("played-back.lab")), M::kLocalAnswer);
    QVERIFY(m.localQueries() > 0);
    // Played back again (a crash during the playback): nothing changes.
    QVERIFY(next->restoreState(record));
    QCOMPARE(m.link(M::kTunnel).servers, m.tunnelBefore.servers);
}

void TestResolvedDns::localLinkGetsItsSettingsBack()
{
    // The default adapter's servers replaced and put back: only its servers change, and
    // since the revert drops the network manager's server too, that is set again.
    ResolvedMachine& m = *m_machine;
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QCOMPARE(dns.learnedServers(M::kLocal), M::kLocalServer);
    QVERIFY(dns.writeStaticServers(M::kLocal, kUnreachable));
    const ResolvedLinkSettings written = m.link(M::kLocal);
    QCOMPARE(written.servers, QStringList{kUnreachable});
    QCOMPARE(written.domains, m.localBefore.domains);
    QCOMPARE(written.defaultRoute, m.localBefore.defaultRoute);
    QCOMPARE(dns.learnedServers(M::kLocal), M::kLocalServer);
    QVERIFY(dns.clearStaticServers(M::kLocal));
    const ResolvedLinkSettings after = m.link(M::kLocal);
    QCOMPARE(after.servers, m.localBefore.servers);
    QCOMPARE(after.domains, m.localBefore.domains);
    QCOMPARE(after.defaultRoute, m.localBefore.defaultRoute);
    QCOMPARE(after.dnsOverTls, m.localBefore.dnsOverTls);
    QCOMPARE(m.lookup(QStringLiteral("back.lab")), M::kLocalAnswer);
}

void TestResolvedDns::bothLinksWrittenNamesStillGoThroughTheTunnel()
{
    // As a connect does it: the user's server on the default adapter, then on the tunnel.
    ResolvedMachine& m = *m_machine;
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QVERIFY(dns.writeStaticServers(M::kLocal, M::kTunnelServer));
    QVERIFY(dns.writeStaticServers(M::kTunnel, M::kTunnelServer));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m.lookup(QStringLiteral("name%1.both.lab").arg(i)), M::kTunnelAnswer);
    // None left by the local network, not even to the user's server.
    QCOMPARE(m.localQueries(), 0);

    // The teardown puts the default adapter back; the tunnel's link goes.
    QVERIFY(dns.clearStaticServers(M::kLocal));
    QVERIFY(dns.clearStaticServers(M::kTunnel));
    QCOMPARE(m.link(M::kLocal).servers, m.localBefore.servers);
    QCOMPARE(m.link(M::kTunnel).servers, m.tunnelBefore.servers);
    QCOMPARE(m.lookup(QStringLiteral("both-after.lab")), M::kLocalAnswer);
}

void TestResolvedDns::tunnelIsThePointToPointLink()
{
    // What tells the tunnel's link from the others where nothing else says it.
    QVERIFY(ResolvedDns::IsPointToPointLink(M::kTunnel));
    QVERIFY(!ResolvedDns::IsPointToPointLink(M::kLocal));
    QVERIFY(!ResolvedDns::IsPointToPointLink(QStringLiteral("nosuch0")));
}

QTEST_GUILESS_MAIN(TestResolvedDns)
#include "test_resolveddns.moc"
