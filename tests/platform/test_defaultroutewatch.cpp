// The default route's interface read from the kernel, and the news of its changes, in the
// client namespace of a lab made per test (veth0 with the default route; a second veth
// pair added here).
#include "netlab.h"
#include "platform/linux/netlinkdefaultroutewatch.h"
#include "skip.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;

// Opens a watch in a fresh lab namespace, runs the row's ip commands under it and compares the
// interface it then reports with the row's. A row holds just commands and a result, so its
// addresses and link names must match the set-up in followsTheKernel().
class TestDefaultRouteWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void followsTheKernel_data();
    void followsTheKernel();
};

void TestDefaultRouteWatch::initTestCase()
{
    requireRoot(QStringLiteral("The default route watch"));
}

void TestDefaultRouteWatch::followsTheKernel_data()
{
    QTest::addColumn<QStringList>("commands"); // ip commands in the client namespace, in turn
    QTest::addColumn<QString>("interface");    // the default route's interface after them

    QTest::newRow("the lab's default route") << QStringList{} << "veth0";
    QTest::newRow("no default route") << QStringList{"route del default"} << "";
    QTest::newRow("a second default route with a higher metric changes nothing")
        << QStringList{"route add default via 10.99.0.1 dev veth9 metric 600"} << "veth0";
    QTest::newRow("the lowest metric wins")
        << QStringList{"route add default via 10.99.0.1 dev veth9 metric 600",
                       "route del default via 10.77.0.1 dev veth0"}
        << "veth9";
    QTest::newRow("a link going down takes its default route")
        << QStringList{"route del default", "route add default via 10.99.0.1 dev veth9",
                       "link set veth9 down"}
        << "";
    QTest::newRow("a default route in another table is not the way out")
        << QStringList{"route del default", "route add default via 10.99.0.1 dev veth9 table 7"}
        << "";
}

void TestDefaultRouteWatch::followsTheKernel()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, interface);

    NetLab lab(QStringLiteral("drw"));
    NetNamespace& client = lab.client();
    const auto ip = [&client](const QString& command) {
        client.ip(command.split(QLatin1Char(' ')));
    };
    ip(QStringLiteral("link add veth9 type veth peer name veth9p"));
    ip(QStringLiteral("addr add 10.99.0.2/24 dev veth9"));
    // A veth end has carrier only while its peer is up too.
    ip(QStringLiteral("link set veth9p up"));
    ip(QStringLiteral("link set veth9 up"));
    client.enter();
    {
        // A netlink socket belongs to the namespace it is opened in, so the watch is made after
        // enter() and gone before leave().
        platform::linux_impl::NetlinkDefaultRouteWatch watch;
        QCOMPARE(watch.defaultInterface(), QStringLiteral("veth0"));
        QSignalSpy changed(&watch, &platform::DefaultRouteWatch::changed);
        for (const QString& command : commands)
            ip(command);
        // The first row changes nothing and would wait in vain. The metric 600 row must bring news
        // although the interface stays veth0.
        if (!commands.isEmpty())
            QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(watch.defaultInterface(), interface);
    }
    client.leave();
}

QTEST_GUILESS_MAIN(TestDefaultRouteWatch)
#include "test_defaultroutewatch.moc"
