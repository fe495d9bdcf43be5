// The normal program connecting a line for real: as a user, through lumvexd, with the
// stand-in pppd answering and the reference back end authorising and receiving reports,
// in network namespaces (see programlab.h).
#include "busmonitor.h"
#include "login1standin.h"
#include "platform/service/serviceprotocol.h"
#include "programlab.h"
#include "realservers.h"
#include "skip.h"
#include "tunnel/connectiontexts.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace lumvex;
using namespace lumvex::test;

namespace {

constexpr int kReportTimeoutMs = 30000;
constexpr int kRestoreTimeoutMs = 10000;
constexpr int kPollMs = 5;
constexpr quint32 kPingBytes = 84; // one echo request or reply with its IPv4 header
// Longer than several of the window's dial polls (1 s) and traffic ticks (4 s).
constexpr int kQuietMs = 10000;
constexpr int kSettleMs = 500;
const QString kGatewayRoute = QStringLiteral(" via 10.77.0.1 dev veth0");
const QString kAnsweredThroughTunnel = QStringLiteral("198.18.7.7"); // by the stand-in
// A server name with two addresses, both behind the lab's gateway.
const QString kMultiName = QStringLiteral("vpn-multi.lab.test");
const QStringList kMultiAddresses{NetLab::kServer, QStringLiteral("203.0.113.12")};
// A line's protocols field: both (the window's mode one dials PPTP), or L2TP only.
const QString kBothProtocols = QStringLiteral("1");
const QString kL2tpOnly = QStringLiteral("3");

QStringList Starting(const QStringList& routes, const QString& prefix)
{
    QStringList found;
    for (const QString& r : routes)
        if (r.startsWith(prefix))
            found << r;
    return found;
}

// The program's connection log, one entry per line (the log command of program_driver).
QStringList ConnectionLogOf(ProgramLab& lab)
{
    const QString end = QStringLiteral("-- end --");
    lab.send(QStringLiteral("log"));
    QStringList lines;
    while (const std::optional<QString> line = lab.waitFor(QStringLiteral("log: "))) {
        if (*line == end)
            break;
        lines << *line;
    }
    return lines;
}

// The log lines, in order, contain each of `steps` (as part of a line), also in order.
bool InOrder(const QStringList& lines, const QStringList& steps)
{
    const QString all = lines.join(QLatin1Char('\n'));
    qsizetype from = 0;
    for (const QString& step : steps) {
        const qsizetype at = all.indexOf(step, from);
        if (at < 0)
            return false;
        from = at + step.size();
    }
    return true;
}

QStringList Sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Waits until `routes` returns `expected` (in any order); the last table read.
QStringList WaitForTable(NetLab& net, const QStringList& expected)
{
    const QDeadlineTimer deadline(kRestoreTimeoutMs);
    QStringList now = net.routes4();
    while (Sorted(now) != Sorted(expected) && !deadline.hasExpired()) {
        QTest::qWait(kPollMs);
        now = net.routes4();
    }
    return now;
}

} // namespace

class TestConnectionEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectAndDisconnect_data();
    void connectAndDisconnect();
    void refusedDialLeavesTheTable();
    void noPeriodicServiceCalls();
    void fastestLineAndItsLog();
    void serverNameWithSeveralAddresses();
    void sleepEndsAndResumeRedials();

private:
    std::unique_ptr<ProgramLab> m_lab;
    QStringList m_before; // the table once the program is ready
};

void TestConnectionEndToEnd::initTestCase()
{
    requireRoot(QStringLiteral("The end-to-end connection test"));
    requireTunnelDevice(QStringLiteral("The end-to-end connection test"));
}

void TestConnectionEndToEnd::init()
{
    const bool lineProtocols =
        QTest::currentTestFunction() == QLatin1String("connectAndDisconnect");
    if (lineProtocols) {
        QFETCH(QString, protocols);
        if (protocols == kL2tpOnly && !RealStackEnabled())
            QSKIP("L2TP through the window needs an LNS behind the gateway: the real-stack "
                  "mode (connection_e2e_real) dials the lab's xl2tpd LNS");
    }
    m_lab = std::make_unique<ProgramLab>(QStringLiteral("ce"));
    if (!m_lab->polkitRunning())
        QSKIP("polkitd cannot run here, and only root could use the service");
    if (lineProtocols) {
        // An L2TP-only line: the window readies L2TP and dials it whatever the mode.
        QFETCH(QString, protocols);
        m_lab->backend().logic().update([&protocols](refserver::Fixture& f) {
            for (refserver::Line& line : f.areas.first().lines)
                if (line.name.zh == ProgramLab::kLine)
                    line.l2tpStatus = protocols;
        });
    }
    if (QTest::currentTestFunction() == QLatin1String("serverNameWithSeveralAddresses")) {
        // The line's address is a name; the client namespace's hosts file (which the
        // program and lumvexd both see) gives it two addresses.
        m_lab->backend().logic().update([](refserver::Fixture& f) {
            for (refserver::Line& line : f.areas.first().lines)
                if (line.name.zh == ProgramLab::kLine)
                    line.address = kMultiName;
        });
        QFile system(QStringLiteral("/etc/hosts"));
        QByteArray hosts = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
        for (const QString& address : kMultiAddresses)
            hosts += (QStringLiteral("\n%1 %2").arg(address, kMultiName)).toUtf8();
        QFile file(QFileInfo(m_lab->net().resolverFile()).path() + QStringLiteral("/hosts"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(hosts + '\n') > 0);
    }
    QVERIFY2(m_lab->start(), qPrintable(m_lab->error()));
    m_before = m_lab->net().routes4();
}

void TestConnectionEndToEnd::cleanup()
{
    if (m_lab && QTest::currentTestFailed())
        qInfo().noquote() << "program:\n"
                          << m_lab->output() << "\nservice log:\n"
                          << m_lab->service().bus().log();
    m_lab.reset();
}

void TestConnectionEndToEnd::connectAndDisconnect_data()
{
    // The line's protocols field (read in init()); PPTP dials with the window's 128-bit
    // preset, L2TP always with the compatible one.
    QTest::addColumn<QString>("protocols");
    QTest::addColumn<bool>("lock");
    QTest::newRow("PPTP, lock off") << kBothProtocols << false;
    QTest::newRow("PPTP, lock on") << kBothProtocols << true;
    QTest::newRow("L2TP, lock off") << kL2tpOnly << false;
    QTest::newRow("L2TP, lock on") << kL2tpOnly << true;
}

void TestConnectionEndToEnd::connectAndDisconnect()
{
    QFETCH(QString, protocols);
    QFETCH(bool, lock);
    ProgramLab& lab = *m_lab;
    lab.send(QStringLiteral("connect %1 %2").arg(ProgramLab::kLine).arg(lock ? 1 : 0));
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    // The service was handed the protocol and preset the line and the window call for.
    const QString serviceLog = lab.service().bus().log();
    const QString handed = protocols == kL2tpOnly ? QStringLiteral(" to \"%1\" (L2TP, compatible")
                                                  : QStringLiteral(" to \"%1\" (PPTP, enhanced");
    QVERIFY2(serviceLog.contains(handed.arg(NetLab::kServer)), qPrintable(serviceLog));

    // The public address the program shows is the one the back end saw the question come
    // from: the tunnel's client address.
    const std::optional<QString> publicIp = lab.waitFor(QStringLiteral("publicip "));
    QVERIFY2(publicIp, qPrintable(lab.output()));
    QCOMPARE(*publicIp, DialLab::kLocal);

    // The dial used the line's credentials from the authorisation reply.
    const QJsonObject record = lab.dial().records().value(0);
    QCOMPARE(record.value(QStringLiteral("user")).toString(), ProgramLab::kDialUser);
    QCOMPARE(record.value(QStringLiteral("password")).toString(), ProgramLab::kDialPassword);

    // Connected: the tunnel carries everything but the server; the bypass route; the
    // lock's routes when it is on; the chosen DNS servers.
    const QStringList routes = lab.net().routes4();
    const QString table = routes.join(QLatin1Char('\n'));
    const QRegularExpressionMatch half =
        QRegularExpression(QStringLiteral("^0\\.0\\.0\\.0/1 dev (\\S+)"),
                           QRegularExpression::MultilineOption)
            .match(table);
    QVERIFY2(half.hasMatch(), qPrintable(table));
    QCOMPARE(Starting(routes, QStringLiteral("128.0.0.0/1 dev ") + half.captured(1)).size(), 1);
    QCOMPARE(Starting(routes, NetLab::kServer + kGatewayRoute).size(), lock ? 2 : 1);
    const QStringList bypass = Starting(routes, NetLab::kOtherHost + kGatewayRoute);
    QCOMPARE(bypass.size(), 1);
    QCOMPARE(Starting(routes, NetLab::kDns1 + kGatewayRoute).size(), lock ? 1 : 0);
    QCOMPARE(Starting(routes, NetLab::kDns2 + kGatewayRoute).size(), lock ? 1 : 0);
    QCOMPARE(Starting(routes, QStringLiteral("default")).isEmpty(), lock);
    const QByteArray resolver = lab.resolverFile();
    QVERIFY2(resolver.contains("nameserver 8.8.8.8\n") && resolver.contains("nameserver 8.8.4.4\n"),
             resolver.constData());

    // Traffic through the tunnel, and the heartbeat reaches the back end.
    QVERIFY(lab.net().ping(kAnsweredThroughTunnel));
    refserver::RequestLog& backend = lab.backend().log();
    const auto isEndpoint = [](const QString& name) {
        return [name](const refserver::RecordedRequest& r) { return r.endpoint == name; };
    };
    const auto heartbeat =
        backend.waitFor(isEndpoint(QStringLiteral("statuscheck")), kReportTimeoutMs);
    QVERIFY2(heartbeat, qPrintable(lab.output()));
    QCOMPARE(heartbeat->fields.value(QStringLiteral("serverip")), NetLab::kServer);
    QCOMPARE(heartbeat->fields.value(QStringLiteral("clientip")), DialLab::kLocal);

    // Disconnect: the stop report with the traffic, then the table as the flags say (the
    // bypass route stays for the run; a lock keeps the default route away) and the
    // resolver file as it was.
    lab.send(QStringLiteral("disconnect"));
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
    const auto stop = backend.waitFor(isEndpoint(QStringLiteral("stopcheck")), kReportTimeoutMs);
    QVERIFY2(stop, qPrintable(lab.output()));
    QCOMPARE(stop->fields.value(QStringLiteral("serverip")), NetLab::kServer);
    QCOMPARE(stop->fields.value(QStringLiteral("username")), ProgramLab::kUser);
    QVERIFY2(stop->fields.value(QStringLiteral("xmitdata")).toUInt() >= kPingBytes &&
                 stop->fields.value(QStringLiteral("recvdata")).toUInt() >= kPingBytes,
             qPrintable(stop->fields.value(QStringLiteral("xmitdata")) + QLatin1Char(' ') +
                        stop->fields.value(QStringLiteral("recvdata"))));
    QVERIFY(stop->fields.value(QStringLiteral("onlinetime")).toLongLong() > 0);

    QStringList expected = bypass;
    for (const QString& r : std::as_const(m_before))
        if (!lock || !r.startsWith(QLatin1String("default")))
            expected << r;
    const QStringList after = WaitForTable(lab.net(), expected);
    QCOMPARE(Sorted(after), Sorted(expected));
    QCOMPARE(lab.resolverFile(), NetLab::kResolverFile);
}

// The window reads what the service pushed about its dial: between its Dial and its
// HangUp it calls the service only for the connection's steps (routes and DNS on the way
// in and out, the stop report's counters), and not once while the connection stays up.
void TestConnectionEndToEnd::noPeriodicServiceCalls()
{
    namespace ns = netservice;
    ProgramLab& lab = *m_lab;
    BusMonitor monitor(lab.service().bus().address());
    QVERIFY2(monitor.start(), qPrintable(monitor.text()));
    lab.send(QStringLiteral("connect %1 0").arg(ProgramLab::kLine));
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    QTest::qWait(kSettleMs);
    const qint64 quietFrom = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(lab.net().ping(kAnsweredThroughTunnel));
    QTest::qWait(kQuietMs);
    const qint64 quietTo = QDateTime::currentMSecsSinceEpoch();
    lab.send(QStringLiteral("disconnect"));
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
    QTest::qWait(kSettleMs);
    const QList<BusMonitor::Message> seen = monitor.stop();

    QString window;
    QStringList steps; // the window's calls from its Dial to its HangUp
    QStringList quiet; // its calls while the connection stayed up
    for (const BusMonitor::Message& m : seen) {
        if (m.type != QLatin1String("mc") || m.interface != ns::kInterface)
            continue;
        if (window.isEmpty() && m.member == ns::kDial)
            window = m.sender;
        if (window.isEmpty() || m.sender != window)
            continue;
        if (steps.isEmpty() || steps.last() != ns::kHangUp)
            steps << m.member;
        if (m.ms >= quietFrom && m.ms <= quietTo)
            quiet << m.member;
    }
    qInfo() << "the window's calls from its Dial to its HangUp:" << steps;
    QVERIFY2(!window.isEmpty(), qPrintable(monitor.text()));
    QCOMPARE(quiet, QStringList());
    QVERIFY2(steps.size() >= 2 && steps.last() == ns::kHangUp, qPrintable(steps.join(' ')));
    const QStringList connectionSteps{ns::kCreateRoute,
                                      ns::kDeleteRoute,
                                      ns::kRestoreRoute,
                                      ns::kDeleteIpv6DefaultRoute,
                                      ns::kRestoreIpv6DefaultRoute,
                                      ns::kStaticDnsServers,
                                      ns::kLearnedDnsServers,
                                      ns::kWriteDnsServers,
                                      ns::kClearDnsServers,
                                      ns::kReadCounters};
    for (const QString& step : steps.mid(1, steps.size() - 2))
        QVERIFY2(connectionSteps.contains(step), qPrintable(steps.join(' ')));
    QVERIFY2(steps.count(ns::kReadCounters) <= 1, qPrintable(steps.join(' ')));
}

void TestConnectionEndToEnd::refusedDialLeavesTheTable()
{
    ProgramLab& lab = *m_lab;
    lab.dial().setScript({QStringLiteral("outcome=auth-fail")});
    lab.send(QStringLiteral("connect %1 0").arg(ProgramLab::kLine));
    const QString refused = DialErrorStatus(lab.languageCode(), 691);
    std::optional<QString> status;
    const QDeadlineTimer deadline(ProgramLab::kStepTimeoutMs);
    while ((status = lab.waitFor(QStringLiteral("status "), int(deadline.remainingTime()))) &&
           *status != refused) {
    }
    QVERIFY2(status, qPrintable(lab.output()));
    QVERIFY(!lab.output().contains(QLatin1String("\nconnected\n")));

    // The connection log tells why, and shows no password.
    const QStringList log = ConnectionLogOf(lab);
    const QString all = log.join(QLatin1Char('\n'));
    QVERIFY2(InOrder(log, {QStringLiteral("Connect: ") + ProgramLab::kLine,
                           QStringLiteral("Dialling ") + NetLab::kServer,
                           QStringLiteral("dialer: Using interface"),
                           QStringLiteral("dialer: CHAP authentication failed"),
                           QStringLiteral("The dial failed: error 691")}),
             qPrintable(all));
    QVERIFY2(!all.contains(ProgramLab::kDialPassword) && !all.contains(ProgramLab::kPassword),
             qPrintable(all));

    // Only the bypass route of the run was added; the resolver file is untouched.
    QStringList expected = m_before;
    expected << Starting(lab.net().routes4(), NetLab::kOtherHost + kGatewayRoute);
    QCOMPARE(expected.size(), m_before.size() + 1);
    QCOMPARE(Sorted(WaitForTable(lab.net(), expected)), Sorted(expected));
    QCOMPARE(lab.resolverFile(), NetLab::kResolverFile);
}

// The fastest line of the lab's area, measured by real echo requests from the program (a
// throwaway user: allowed ICMP datagram sockets in the client namespace), connected
// through lumvexd; then the connection log of that dial. Of the area's three lines only
// the lab's server answers (the others wait out the batch test).
void TestConnectionEndToEnd::fastestLineAndItsLog()
{
    ProgramLab& lab = *m_lab;
    lab.net().client().sysctl(QStringLiteral("net.ipv4.ping_group_range"),
                              QStringLiteral("0 2147483647"));
    // The area's other lines are on loopback addresses, which would answer first: they
    // are made unreachable, so that the lab's server is the one line that answers.
    for (const char* other : {"127.0.0.2/32", "127.0.0.4/32"})
        QVERIFY(lab.net().tryIp({QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("prohibit"), QLatin1String(other),
                                 QStringLiteral("table"), QStringLiteral("local")}));
    lab.send(QStringLiteral("fastest"));
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    QVERIFY2(!lab.output().contains(QLatin1String("told: ")), qPrintable(lab.output()));
    QCOMPARE(lab.dial().records().value(0).value(QStringLiteral("user")).toString(),
             ProgramLab::kDialUser);

    lab.send(QStringLiteral("disconnect"));
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
    const auto stop = lab.backend().log().waitFor(
        [](const refserver::RecordedRequest& r) {
            return r.endpoint == QLatin1String("stopcheck");
        },
        kReportTimeoutMs);
    QVERIFY(stop);

    const QStringList log = ConnectionLogOf(lab);
    const QString all = log.join(QLatin1Char('\n'));
    QVERIFY2(
        InOrder(log, {QStringLiteral("Connect: ") + ProgramLab::kLine,
                      QStringLiteral("Route added: the bypass route"),
                      QStringLiteral("Authorisation: dial with the line's credentials"),
                      QStringLiteral("Dialling ") + NetLab::kServer,
                      QStringLiteral("dialer: Using interface"),
                      QStringLiteral("dialer: local  IP address ") + DialLab::kLocal,
                      QStringLiteral("Dial state 8192"), QStringLiteral("Connected: interface ppp"),
                      QStringLiteral("DNS servers set: ") + ProgramLab::kChosenDns,
                      QStringLiteral("Disconnect"), QStringLiteral("Stop report: sent"),
                      QStringLiteral("DNS servers put back")}),
        qPrintable(all));
    QVERIFY2(!all.contains(ProgramLab::kDialPassword) && !all.contains(ProgramLab::kPassword),
             qPrintable(all));
}

// A line whose address is a name with several addresses: the window looks it up once,
// and the lock's host route and the dial take the same address; the service is handed
// that address, never the name.
void TestConnectionEndToEnd::serverNameWithSeveralAddresses()
{
    ProgramLab& lab = *m_lab;
    QString found;
    lab.net().client().exec({QStringLiteral("getent"), QStringLiteral("ahostsv4"), kMultiName},
                            &found);
    for (const QString& address : kMultiAddresses)
        QVERIFY2(found.contains(address), qPrintable(found));

    lab.send(QStringLiteral("connect %1 1").arg(ProgramLab::kLine));
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    const QStringList pptp =
        lab.dial().records().value(0).value(QStringLiteral("arguments")).toVariant().toStringList();
    const qsizetype pty = pptp.indexOf(QStringLiteral("pty"));
    QVERIFY2(pty >= 0 && pty + 1 < pptp.size(), qPrintable(pptp.join(' ')));
    const QString dialled = pptp[pty + 1].split(QLatin1Char(' ')).value(1);
    QVERIFY2(kMultiAddresses.contains(dialled), qPrintable(pptp.join(' ')));
    const QString other = kMultiAddresses.value(1 - kMultiAddresses.indexOf(dialled));

    // The lock's host route and the tunnel's own route to the server: both to the
    // dialled address, none to the other one.
    const QStringList routes = lab.net().routes4();
    QCOMPARE(Starting(routes, dialled + kGatewayRoute).size(), 2);
    QVERIFY2(Starting(routes, other + QLatin1Char(' ')).isEmpty(),
             qPrintable(routes.join(QLatin1Char('\n'))));
    const QString serviceLog = lab.service().bus().log();
    QVERIFY2(serviceLog.contains(QStringLiteral(" to \"%1\" (PPTP").arg(dialled)),
             qPrintable(serviceLog));
    QVERIFY2(!serviceLog.contains(kMultiName), qPrintable(serviceLog));

    lab.send(QStringLiteral("disconnect"));
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
}

// The system's sleep, from a stand-in logind on the lab's system bus: while connected the
// program holds a delay inhibitor; before the sleep it ends the connection (stop report,
// the dial gone, the lock kept) and lets the inhibitor go; after it, with redial on, the
// same line is dialled again and connects, and the inhibitor is taken anew.
void TestConnectionEndToEnd::sleepEndsAndResumeRedials()
{
    ProgramLab& lab = *m_lab;
    Login1StandIn login1(lab.service().bus().connect(QStringLiteral("logind")));
    QString why;
    QVERIFY2(login1.start(&why), qPrintable(why));
    lab.send(QStringLiteral("redial 15"));
    lab.send(QStringLiteral("connect %1 1").arg(ProgramLab::kLine));
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    // The stand-in answers from this thread's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(login1.heldCount(), 1, ProgramLab::kStepTimeoutMs);
    QCOMPARE(login1.inhibitors().first().what, QStringLiteral("sleep"));
    QCOMPARE(login1.inhibitors().first().mode, QStringLiteral("delay"));
    const int records = int(lab.dial().records().size());

    login1.prepareForSleep(true);
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
    const auto stop = lab.backend().log().waitFor(
        [](const refserver::RecordedRequest& r) {
            return r.endpoint == QLatin1String("stopcheck");
        },
        kReportTimeoutMs);
    QVERIFY2(stop, qPrintable(lab.output()));
    QTRY_COMPARE_WITH_TIMEOUT(login1.heldCount(), 0, ProgramLab::kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!lab.dialRunning(), ProgramLab::kStepTimeoutMs);
    // The lock stays while asleep: no default route, no tunnel.
    const QStringList asleep = lab.net().routes4();
    QVERIFY2(Starting(asleep, QStringLiteral("default")).isEmpty() &&
                 Starting(asleep, QStringLiteral("0.0.0.0/1")).isEmpty(),
             qPrintable(asleep.join(QLatin1Char('\n'))));

    login1.prepareForSleep(false);
    QVERIFY2(lab.waitFor(QStringLiteral("connected")), qPrintable(lab.output()));
    QCOMPARE(int(lab.dial().records().size()), records + 1);
    QVERIFY(lab.net().ping(kAnsweredThroughTunnel));
    QTRY_COMPARE_WITH_TIMEOUT(login1.inhibitors().size(), 2, ProgramLab::kStepTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(login1.heldCount(), 1, ProgramLab::kStepTimeoutMs);
    const QStringList log = ConnectionLogOf(lab);
    QVERIFY2(InOrder(log, {QStringLiteral("The system goes to sleep"), QStringLiteral("Disconnect"),
                           QStringLiteral("Stop report: sent"), QStringLiteral("Hung up"),
                           QStringLiteral("The system woke from sleep"), QStringLiteral("Redial"),
                           QStringLiteral("Dialling ") + NetLab::kServer,
                           QStringLiteral("Dial state 8192")}),
             qPrintable(log.join(QLatin1Char('\n'))));

    lab.send(QStringLiteral("disconnect"));
    QVERIFY2(lab.waitFor(QStringLiteral("disconnected")), qPrintable(lab.output()));
    QTRY_COMPARE_WITH_TIMEOUT(login1.heldCount(), 0, ProgramLab::kStepTimeoutMs);
}

QTEST_GUILESS_MAIN(TestConnectionEndToEnd)
#include "test_connection_e2e.moc"
