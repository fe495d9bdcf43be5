// The resolved backend against a real systemd-resolved: a namespace with two links, the
// local network's (lan0, a veth with a server a network manager set over the bus, and the
// default route) and the tunnel's (vpn0, a point-to-point TUN device as the dialled PPP
// interface is), each reaching small DNS servers of its own: the local network's in a
// namespace of its own, the tunnel's behind the TUN device. The local network also answers
// at the tunnel server's address, as any router there could: a lookup sent out of lan0 to
// the user's server is seen there.

#include "dnsresponder.h"
#include "netnamespace.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/resolvedbus.h"
#include "resolvedlab.h"
#include "skip.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <net/if.h>
#include <sys/socket.h>

using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

const QString kLocal = QStringLiteral("lan0");
const QString kTunnel = QStringLiteral("vpn0");
const QString kLocalServer = QStringLiteral("10.71.1.2");
const QString kTunnelServer = QStringLiteral("10.71.2.2");
// What each server answers, so that an answer tells who gave it.
const QString kLocalAnswer = QStringLiteral("10.71.1.100");
const QString kTunnelAnswer = QStringLiteral("10.71.2.100");
constexpr int kLookupTimeoutMs = 15000;
const QString kUnreachable = QStringLiteral("10.71.1.3");

int indexOf(const QString& link)
{
    return int(::if_nametoindex(link.toLatin1().constData()));
}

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
    // The first IPv4 address resolved gives for name, or the error it answered.
    QString lookup(const QString& name);
    ResolvedLinkSettings link(const QString& name);
    int localQueries() const { return m_localDns->queries() + m_lanLookalikeDns->queries(); }
    std::unique_ptr<LinuxDnsConfig> makeDns() const
    {
        return std::make_unique<LinuxDnsConfig>(LinuxDnsConfig::Backend::Detect, stubLink(),
                                                m_resolved->bus());
    }
    QString stubLink() const { return m_files.filePath(QStringLiteral("resolv.conf")); }

    std::unique_ptr<NetNamespace> m_machine;
    std::unique_ptr<NetNamespace> m_lan;
    std::unique_ptr<DnsResponder> m_localDns;
    std::unique_ptr<DnsResponder> m_lanLookalikeDns;
    std::unique_ptr<DnsResponder> m_tunnelDns;
    std::unique_ptr<ResolvedLab> m_resolved;
    std::unique_ptr<ResolvedBus> m_bus;
    QTemporaryDir m_files;
    ResolvedLinkSettings m_tunnelBefore;
    ResolvedLinkSettings m_localBefore;
};

void TestResolvedDns::initTestCase()
{
    requireRoot(QStringLiteral("resolveddns (namespaces, a real systemd-resolved)"));
    requireTunnelDevice(QStringLiteral("resolveddns"));
    m_machine = std::make_unique<NetNamespace>(QStringLiteral("rsv"));
    m_lan = std::make_unique<NetNamespace>(QStringLiteral("rsvl"));
    m_machine->ip({QStringLiteral("link"), QStringLiteral("add"), kLocal, QStringLiteral("type"),
                   QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                   QStringLiteral("lanp"), QStringLiteral("netns"), m_lan->name()});
    m_machine->ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.71.1.1/24"),
                   QStringLiteral("dev"), kLocal});
    m_lan->ip({QStringLiteral("addr"), QStringLiteral("add"), kLocalServer + QStringLiteral("/24"),
               QStringLiteral("dev"), QStringLiteral("lanp")});
    m_lan->ip({QStringLiteral("addr"), QStringLiteral("add"), kTunnelServer + QStringLiteral("/32"),
               QStringLiteral("dev"), QStringLiteral("lanp")});
    m_machine->ip({QStringLiteral("link"), QStringLiteral("set"), kLocal, QStringLiteral("up")});
    m_lan->ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lanp"),
               QStringLiteral("up")});
    m_machine->ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                   QStringLiteral("via"), kLocalServer, QStringLiteral("dev"), kLocal});
    m_lan->enter();
    m_localDns =
        std::make_unique<DnsResponder>(QHostAddress(kLocalServer), QHostAddress(kLocalAnswer));
    m_lanLookalikeDns =
        std::make_unique<DnsResponder>(QHostAddress(kTunnelServer), QHostAddress(kLocalAnswer));
    m_lan->leave();

    m_resolved = std::make_unique<ResolvedLab>(*m_machine);
    m_bus = std::make_unique<ResolvedBus>(m_resolved->bus());
    // The rest of the test (and the tunnel) is in the machine's namespace.
    m_machine->enter();
    m_tunnelDns = std::make_unique<DnsResponder>(
        DnsResponder::TunPeer{kTunnel}, QHostAddress(kTunnelServer), QHostAddress(kTunnelAnswer));
    m_machine->ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.71.2.1"),
                   QStringLiteral("peer"), kTunnelServer, QStringLiteral("dev"), kTunnel});
    m_machine->ip({QStringLiteral("link"), QStringLiteral("set"), kTunnel, QStringLiteral("up")});
    QTRY_VERIFY(m_bus->link(indexOf(kTunnel)).has_value());
    // The local link as a network manager leaves it: its server set over the bus.
    QVERIFY2(m_bus->setServers(indexOf(kLocal), {kLocalServer}), qPrintable(m_bus->lastError()));
    m_localBefore = link(kLocal);
    m_tunnelBefore = link(kTunnel);
    QCOMPARE(m_localBefore.servers, QStringList{kLocalServer});
    QVERIFY(QFile::link(QStringLiteral("/run/systemd/resolve/stub-resolv.conf"), stubLink()));
}

void TestResolvedDns::cleanupTestCase()
{
    if (m_resolved && QTest::currentTestFailed())
        qInfo().noquote() << "resolved's log:\n" << m_resolved->log();
    m_bus.reset();
    m_resolved.reset();
    if (m_machine)
        m_machine->leave();
}

void TestResolvedDns::init()
{
    QVERIFY(m_resolved);
    // Every case starts with names going to the local server.
    QCOMPARE(lookup(QStringLiteral("%1.start.lab").arg(QTest::currentTestFunction())),
             kLocalAnswer);
    m_localDns->reset();
    m_lanLookalikeDns->reset();
    m_tunnelDns->reset();
}

void TestResolvedDns::cleanup()
{
    // Whatever a failed case left: the links as the network manager had them.
    m_bus->revert(indexOf(kTunnel));
    m_bus->revert(indexOf(kLocal));
    m_bus->setServers(indexOf(kLocal), {kLocalServer});
}

QString TestResolvedDns::lookup(const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.resolve1"), QStringLiteral("/org/freedesktop/resolve1"),
        QStringLiteral("org.freedesktop.resolve1.Manager"), QStringLiteral("ResolveHostname"));
    call.setArguments({qint32(0), name, qint32(AF_INET), quint64(0)});
    const QDBusMessage reply = m_resolved->bus().call(call, QDBus::Block, kLookupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return reply.errorName();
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

ResolvedLinkSettings TestResolvedDns::link(const QString& name)
{
    const auto settings = m_bus->link(indexOf(name));
    if (!settings)
        qWarning() << "cannot read link" << name << m_bus->lastError();
    return settings.value_or(ResolvedLinkSettings{{QStringLiteral("<unreadable>")}, {}, {}, {}});
}

void TestResolvedDns::tunnelLinkTakesEveryName()
{
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QVERIFY(dns.usesResolved());
    QVERIFY(!dns.saveState(kTunnel).isEmpty());
    QVERIFY(dns.writeStaticServers(kTunnel, kTunnelServer));

    // Every name goes to the tunnel's server, none to the local one.
    QStringList asked;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("name%1.connected.lab").arg(i);
        QCOMPARE(lookup(name), kTunnelAnswer);
        asked << name;
    }
    QCOMPARE(localQueries(), 0);
    for (const QString& name : asked)
        QVERIFY2(m_tunnelDns->names().contains(name), qPrintable(name));

    // As resolved shows the link: the routing-only root domain, the server, the flag.
    const ResolvedLinkSettings tunnel = link(kTunnel);
    QCOMPARE(tunnel.servers, QStringList{kTunnelServer});
    QCOMPARE(tunnel.domains.size(), 1);
    QCOMPARE(tunnel.domains.first().name, QStringLiteral("."));
    QVERIFY(tunnel.domains.first().routingOnly);
    QVERIFY(tunnel.defaultRoute);
    QCOMPARE(tunnel.dnsOverTls, QStringLiteral("no"));
    QVERIFY2(m_resolved->resolvConf().contains("nameserver " + kTunnelServer.toLatin1()),
             m_resolved->resolvConf().constData());
    QCOMPARE(dns.staticServers(kTunnel), kTunnelServer);

    QVERIFY(dns.clearStaticServers(kTunnel));
    const ResolvedLinkSettings after = link(kTunnel);
    QCOMPARE(after.servers, m_tunnelBefore.servers);
    QCOMPARE(after.domains, m_tunnelBefore.domains);
    QCOMPARE(after.defaultRoute, m_tunnelBefore.defaultRoute);
    QVERIFY(!m_resolved->resolvConf().contains(kTunnelServer.toLatin1()));
    QCOMPARE(link(kLocal).servers, QStringList{kLocalServer});
    m_tunnelDns->reset();
    QCOMPARE(lookup(QStringLiteral("after.lab")), kLocalAnswer);
    QCOMPARE(m_tunnelDns->queries(), 0);
}

void TestResolvedDns::playbackRevertsTheLink()
{
    QByteArray record;
    {
        const auto writer = makeDns();
        record = writer->saveState(kTunnel);
        QVERIFY(writer->writeStaticServers(kTunnel, kTunnelServer));
    } // the writer dies without clearing; resolved keeps the link's settings
    QCOMPARE(link(kTunnel).servers, QStringList{kTunnelServer});
    QCOMPARE(lookup(QStringLiteral("orphaned.lab")), kTunnelAnswer);

    // What the journal's playback (and --restore-network) does with the record.
    const auto again = makeDns();
    LinuxDnsConfig& next = *again;
    QVERIFY(next.restoreState(record));
    const ResolvedLinkSettings after = link(kTunnel);
    QCOMPARE(after.servers, m_tunnelBefore.servers);
    QCOMPARE(after.domains, m_tunnelBefore.domains);
    QCOMPARE(after.defaultRoute, m_tunnelBefore.defaultRoute);
    m_localDns->reset();
    QCOMPARE(lookup(QStringLiteral("played-back.lab")), kLocalAnswer);
    QCOMPARE(m_localDns->queries() > 0, true);
    // Played back again (a crash during the playback): nothing changes.
    QVERIFY(next.restoreState(record));
    QCOMPARE(link(kTunnel).servers, m_tunnelBefore.servers);
}

void TestResolvedDns::localLinkGetsItsSettingsBack()
{
    // The default adapter's servers replaced and put back: only its servers change, and
    // since the revert drops the network manager's server too, that is set again.
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QCOMPARE(dns.learnedServers(kLocal), kLocalServer);
    QVERIFY(dns.writeStaticServers(kLocal, kUnreachable));
    const ResolvedLinkSettings written = link(kLocal);
    QCOMPARE(written.servers, QStringList{kUnreachable});
    QCOMPARE(written.domains, m_localBefore.domains);
    QCOMPARE(written.defaultRoute, m_localBefore.defaultRoute);
    QCOMPARE(dns.learnedServers(kLocal), kLocalServer);
    QVERIFY(dns.clearStaticServers(kLocal));
    const ResolvedLinkSettings after = link(kLocal);
    QCOMPARE(after.servers, m_localBefore.servers);
    QCOMPARE(after.domains, m_localBefore.domains);
    QCOMPARE(after.defaultRoute, m_localBefore.defaultRoute);
    QCOMPARE(after.dnsOverTls, m_localBefore.dnsOverTls);
    QCOMPARE(lookup(QStringLiteral("back.lab")), kLocalAnswer);
}

void TestResolvedDns::bothLinksWrittenNamesStillGoThroughTheTunnel()
{
    // As a connect does it: the user's server on the default adapter, then on the tunnel.
    const auto config = makeDns();
    LinuxDnsConfig& dns = *config;
    QVERIFY(dns.writeStaticServers(kLocal, kTunnelServer));
    QVERIFY(dns.writeStaticServers(kTunnel, kTunnelServer));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lookup(QStringLiteral("name%1.both.lab").arg(i)), kTunnelAnswer);
    // None left by the local network, not even to the user's server.
    QCOMPARE(localQueries(), 0);

    // The teardown puts the default adapter back; the tunnel's link goes.
    QVERIFY(dns.clearStaticServers(kLocal));
    QVERIFY(dns.clearStaticServers(kTunnel));
    QCOMPARE(link(kLocal).servers, m_localBefore.servers);
    QCOMPARE(link(kTunnel).servers, m_tunnelBefore.servers);
    QCOMPARE(lookup(QStringLiteral("both-after.lab")), kLocalAnswer);
}

void TestResolvedDns::tunnelIsThePointToPointLink()
{
    // What tells the tunnel's link from the others where nothing else says it.
    QVERIFY(ResolvedDns::IsPointToPointLink(kTunnel));
    QVERIFY(!ResolvedDns::IsPointToPointLink(kLocal));
    QVERIFY(!ResolvedDns::IsPointToPointLink(QStringLiteral("nosuch0")));
}

QTEST_GUILESS_MAIN(TestResolvedDns)
#include "test_resolveddns.moc"
