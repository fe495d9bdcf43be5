// The machine facts that need an isolated network: a namespace with nothing but loopback,
// which only root can make.
#include "netnamespace.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/sim/simnetwork.h"
#include "skip.h"

#include <QTest>

using namespace lumvex::platform;

class TestLinuxMachineFactsNetns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void unresolvableNameGivesNothing();
};

void TestLinuxMachineFactsNetns::initTestCase()
{
    lumvex::test::requireRoot(QStringLiteral("The name lookup test"));
}

void TestLinuxMachineFactsNetns::unresolvableNameGivesNothing()
{
    // Asked from a namespace with nothing but loopback, the lookup cannot leave the machine.
    lumvex::test::NetNamespace ns(QStringLiteral("mf"));
    ns.enter();
    SimNetwork net;
    QCOMPARE(LinuxMachineFacts(net, net).ResolveIPv4(QStringLiteral("no-such-host.invalid")),
             std::nullopt);
    ns.leave();
}

QTEST_GUILESS_MAIN(TestLinuxMachineFactsNetns)
#include "test_linuxmachinefactsnetns.moc"
