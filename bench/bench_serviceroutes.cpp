// Routes added and removed one at a time through lumvexd, as a user polkit allows, against
// `ip -batch` of the same routes in the same run: the cost of each route's round trip, its
// polkit question and its journal entry. Needs root (a network namespace, a private system
// bus and polkitd); prints figures and asserts nothing.
//
//   bench_serviceroutes [N...]   (default 1 10 100 1000)
#include "platform/ipv4.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/serviceroutetable.h"
#include "servicelab.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// The user "daemon" may use the service, nobody else.
const QByteArray kRules = "polkit.addRule(function(action, subject) {\n"
                          "    if (action.id.indexOf(\"net.lumvex.network.\") == 0 &&\n"
                          "        subject.user == \"daemon\")\n"
                          "        return polkit.Result.YES;\n"
                          "});\n";
constexpr uint kDaemonUid = 1;

QString address(int i)
{
    return QStringLiteral("10.200.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The client side, run as the allowed user: adds `count` host routes through the service,
// then deletes them; prints "add <ms> delete <ms> failed <n>".
int runClient(int count)
{
    ServiceConnection service(QDBusConnection::systemBus());
    LinuxRouteTable reads;
    ServiceRouteTable routes(service, reads);
    quint32 ifIndex = 0;
    if (const auto rows = reads.readRows())
        for (const RouteRow& r : *rows)
            if (r.destination == 0 && r.mask == 0)
                ifIndex = r.ifIndex;
    QList<RouteRow> rows;
    for (int i = 0; i < count; ++i) {
        RouteRow row;
        row.destination = *ParseDottedIPv4(address(i));
        row.mask = MaskOfPrefixLength(32);
        row.nextHop = *ParseDottedIPv4(NetLab::kGateway);
        row.ifIndex = ifIndex;
        row.metric1 = 1;
        rows << row;
    }
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (const RouteRow& row : std::as_const(rows))
        failed += routes.createRow(row) != RouteStatus::Ok;
    const double addMs = msSince(timer);
    timer.restart();
    for (const RouteRow& row : std::as_const(rows))
        failed += routes.deleteRow(row) != RouteStatus::Ok;
    std::printf("add %.3f delete %.3f failed %d\n", addMs, msSince(timer), failed);
    return 0;
}

// `ip -batch` of the same routes: {add ms, delete ms}.
std::pair<double, double> ipBatch(int count)
{
    auto run = [count](const char* verb) {
        QTemporaryFile batch;
        batch.open();
        for (int i = 0; i < count; ++i)
            batch.write(QStringLiteral("route %1 %2/32 via %3 metric 1\n")
                            .arg(QLatin1String(verb), address(i), NetLab::kGateway)
                            .toLatin1());
        batch.flush();
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("-batch"), batch.fileName()});
        return msSince(timer);
    };
    const double add = run("add");
    return {add, run("del")};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--client"))
        return runClient(args.value(1).toInt());
    if (::geteuid() != 0) {
        std::printf("bench_serviceroutes needs root (network namespace, system bus); skipped\n");
        return 0;
    }
    QList<int> counts;
    for (const QString& a : args)
        counts << a.toInt();
    if (counts.isEmpty())
        counts = {1, 10, 100, 1000};

    ServiceLab::Options options;
    options.polkitRules = kRules;
    ServiceLab lab(QStringLiteral("br"), options);
    std::printf("routes through lumvexd as a polkit-allowed user, one call each, against "
                "ip -batch (ms)\n");
    std::printf("%6s %10s %10s %10s %10s %8s %8s\n", "N", "svc add", "svc del", "ip add", "ip del",
                "add x", "del x");
    for (const int n : std::as_const(counts)) {
        QProcess client;
        client.setProcessEnvironment(lab.bus().environment());
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral("ip"),
                     lab.commandAs(kDaemonUid, QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--client"), QString::number(n)}));
        client.waitForFinished(-1);
        const QList<QByteArray> words = client.readAllStandardOutput().simplified().split(' ');
        if (words.size() < 6 || words.at(0) != "add") {
            std::printf("%6d client failed\n", n);
            continue;
        }
        const double svcAdd = words.at(1).toDouble(), svcDel = words.at(3).toDouble();
        const auto [ipAdd, ipDel] = ipBatch(n);
        std::printf(
            "%6d %10.2f %10.2f %10.2f %10.2f %8.1f %8.1f%s\n", n, svcAdd, svcDel, ipAdd, ipDel,
            svcAdd / ipAdd, svcDel / ipDel,
            words.at(5) == "0"
                ? ""
                : qPrintable(
                      QStringLiteral("  (%1 calls failed)").arg(QString::fromLatin1(words.at(5)))));
    }
    return 0;
}
