// The Linux echo against the real kernel, inside network namespaces made here:
//   client (this process) --veth-- answering peer  10.210.1.2
//                         --veth-- silent peer     10.210.2.2 (ignores echo requests)
//                         --tun--  delaying responder 10.211.0.x (delay per address)
#include "netnamespace.h"
#include "platform/linux/linuxicmpecho.h"
#include "skip.h"
#include "tunechoresponder.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace std::chrono;
using Kind = LinuxIcmpEcho::SocketKind;
using Status = EchoResult::Status;

// QTest stores data columns as QVariant, so both enums must be declared as metatypes before
// addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(LinuxIcmpEcho::SocketKind)
Q_DECLARE_METATYPE(EchoResult::Status)

namespace {

const QString kAnswering = QStringLiteral("10.210.1.2");
const QString kSilent = QStringLiteral("10.210.2.2");
const QString kPingGroupRange = QStringLiteral("net.ipv4.ping_group_range");
// The kernel reads the two numbers as the lowest and highest group that may open datagram ICMP
// sockets. This range holds every group; the next one has its lower end above its upper end and so
// holds none.
const QString kEveryGroup = QStringLiteral("0 2147483647");
const QString kNoGroup = QStringLiteral("1 0");
// Scheduling noise allowed on top of a set delay: generous, the machine may be loaded.
// A reply taken from another request shows up below the delay, which has no slack.
constexpr milliseconds kTolerance{150};

// Each call makes its own LinuxIcmpEcho, so it works under the sysctl and capabilities in force at
// that moment. unavailableWithoutPermission() depends on this.
EchoResult probe(Kind kind, const QString& host, int timeoutMs = 2000, int payload = 56,
                 int ttl = 64)
{
    LinuxIcmpEcho echo(kind);
    EchoRequest request;
    request.host = host;
    request.timeoutMs = timeoutMs;
    request.payloadSize = payload;
    request.ttl = ttl;
    return echo.echo(request);
}

// Drops CAP_NET_RAW from the calling thread only.
bool dropNetRaw()
{
    // Version 3 of the interface splits the capability bits over two 32-bit words, hence the array
    // of two; pid 0 means the calling thread. The current sets are read first, so that writing
    // them back changes only one bit.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // The index picks the word and the remainder picks the bit: CAP_NET_RAW is 13, so word 0, bit
    // 13. Both sets must lose it. Left in permitted, it could be raised again; left in effective
    // alone, capset would fail, because effective must be a subset of permitted.
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

// All tests share one set of namespaces, built once. The process enters the client namespace in
// initTestCase(), and threads started later inherit it, so their probes leave through the same
// links. A test that changes a sysctl or a delay changes it for those after it.
class TestLinuxIcmpEcho : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void echo_data();
    void echo();
    void requestCarriesSizeAndTtl();
    void concurrentProbesGetTheirOwnReplies_data();
    void concurrentProbesGetTheirOwnReplies();
    void cancelEndsTheWait();
    void unavailableWithoutPermission();

private:
    std::unique_ptr<test::NetNamespace> m_client;
    std::unique_ptr<test::NetNamespace> m_peer;
    std::unique_ptr<test::NetNamespace> m_silent;
    std::unique_ptr<test::TunEchoResponder> m_tun;
};

void TestLinuxIcmpEcho::initTestCase()
{
    test::requireRoot(QStringLiteral("the Linux echo test"));
    test::requireTunnelDevice(QStringLiteral("the Linux echo test"));

    m_client = std::make_unique<test::NetNamespace>(QStringLiteral("echo"));
    m_peer = std::make_unique<test::NetNamespace>(QStringLiteral("peer"));
    m_silent = std::make_unique<test::NetNamespace>(QStringLiteral("mute"));
    // Builds one veth pair between the client and a far namespace. With net "1" the near end is
    // lvx1, host 1 of subnet 1, and the far end is host 2, which is kAnswering. Both far ends can
    // be called far0 because they live in different namespaces.
    const auto link = [this](test::NetNamespace& far, const QString& net) {
        const QString near = QStringLiteral("lvx") + net;
        m_client->ip({QStringLiteral("link"), QStringLiteral("add"), near, QStringLiteral("type"),
                      QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                      QStringLiteral("far0"), QStringLiteral("netns"), far.name()});
        m_client->ip({QStringLiteral("addr"), QStringLiteral("add"),
                      QStringLiteral("10.210.%1.1/24").arg(net), QStringLiteral("dev"), near});
        m_client->ip({QStringLiteral("link"), QStringLiteral("set"), near, QStringLiteral("up")});
        far.ip({QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("10.210.%1.2/24").arg(net), QStringLiteral("dev"),
                QStringLiteral("far0")});
        far.ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("far0"),
                QStringLiteral("up")});
    };
    link(*m_peer, QStringLiteral("1"));
    link(*m_silent, QStringLiteral("2"));
    // The silent peer stays reachable and merely ignores echo requests, so a probe has to run into
    // its time-out instead of failing on a missing route.
    m_silent->sysctl(QStringLiteral("net.ipv4.icmp_echo_ignore_all"), QStringLiteral("1"));
    // Without this, datagram probes would depend on the range a new namespace starts with.
    m_client->sysctl(kPingGroupRange, kEveryGroup);

    m_client->enter();
    m_tun = std::make_unique<test::TunEchoResponder>(*m_client, QStringLiteral("lvxtun0"), 211);
    // The numbers are the last octets that echo_data() writes out in its addresses, and the delays
    // are the times it expects. Change them together.
    m_tun->setDelay(40, milliseconds(40));
    m_tun->setDelay(120, milliseconds(120));
    m_tun->setSilent(9);
}

void TestLinuxIcmpEcho::cleanupTestCase()
{
    // The responder was built on *m_client, so it goes before that namespace.
    m_tun.reset();
    m_client.reset();
    m_peer.reset();
    m_silent.reset();
}

// Crosses three socket kinds with nine situations, 27 rows in all, so that each kind has to behave
// the same.
void TestLinuxIcmpEcho::echo_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const struct
    {
        const char* name;
        Kind kind;
    } kinds[] = {{"datagram", Kind::Datagram}, {"raw", Kind::Raw}, {"automatic", Kind::Automatic}};
    // Upper bounds are the expected time plus this slack, while lower bounds have none: the 200 ms
    // time-out must end between 200 and 350 ms.
    const int slack = int(kTolerance.count());
    for (const auto& k : kinds) {
        // Streams the kind before it returns the row, so the values after each call start at the
        // host column and must keep the column order.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s: %s", k.name, what) << k.kind;
        };
        row("answering peer") << kAnswering << 2000 << Status::Reply << 0 << slack;
        row("peer that does not answer")
            << kSilent << 300 << Status::TimedOut << 300 << 300 + slack;
        row("tun address that does not answer")
            << QStringLiteral("10.211.0.9") << 200 << Status::TimedOut << 200 << 200 + slack;
        row("responder after 40 ms")
            << QStringLiteral("10.211.0.40") << 2000 << Status::Reply << 40 << 40 + slack;
        row("responder after 120 ms")
            << QStringLiteral("10.211.0.120") << 2000 << Status::Reply << 120 << 120 + slack;
        // The reply would come after 120 ms but the probe waits only 60, so a late answer must not
        // turn into a reply.
        row("reply slower than the time-out")
            << QStringLiteral("10.211.0.120") << 60 << Status::TimedOut << 60 << 60 + slack;
        row("host name from the hosts file")
            << QStringLiteral("localhost") << 2000 << Status::Reply << 0 << slack;
        row("no address") << QString() << 2000 << Status::Unresolved << 0 << 0;
        row("no route") << QStringLiteral("192.0.2.1") << 2000 << Status::Failed << 0 << 0;
    }
}

void TestLinuxIcmpEcho::echo()
{
    QFETCH(Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, timeoutMs);
    QFETCH(Status, status);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    const EchoResult result = probe(kind, host, timeoutMs);
    QCOMPARE(result.status, status);
    // An error has no round-trip time to check, only a message that must not be empty.
    if (result.isError()) {
        QVERIFY(!result.detail.isEmpty());
        return;
    }
    // Fractions of a millisecond are kept: 150.4 ms has to fail a bound of 150, which whole
    // milliseconds would let through.
    const auto ms = duration_cast<microseconds>(result.rtt).count() / 1000.0;
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void TestLinuxIcmpEcho::requestCarriesSizeAndTtl()
{
    // Two different pairs of size and TTL are sent, so a fixed default cannot pass both.
    // lastRequest() is read before the next probe replaces it.
    for (const Kind kind : {Kind::Datagram, Kind::Raw}) {
        QCOMPARE(probe(kind, m_tun->address(2), 2000, 56, 64).status, Status::Reply);
        QCOMPARE(m_tun->lastRequest().dataBytes, 56);
        QCOMPARE(m_tun->lastRequest().ttl, 64);
        QCOMPARE(probe(kind, m_tun->address(2), 2000, 32, 128).status, Status::Reply);
        QCOMPARE(m_tun->lastRequest().dataBytes, 32);
        QCOMPARE(m_tun->lastRequest().ttl, 128);
    }
}

void TestLinuxIcmpEcho::concurrentProbesGetTheirOwnReplies_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("datagram") << Kind::Datagram;
    QTest::newRow("raw") << Kind::Raw;
}

void TestLinuxIcmpEcho::concurrentProbesGetTheirOwnReplies()
{
    // Sixteen threads probe eight addresses whose replies come 10 to 80 ms late, while
    // another program pings one of them quickly. A probe that took a reply meant for
    // another would show another address's delay.
    QFETCH(Kind, kind);
    // Hosts 11 to 18 get 10 to 80 ms: for i = 2, host 13 answers after 30 ms. The check at the end
    // derives the same figure from the host number.
    for (int i = 0; i < 8; ++i)
        m_tun->setDelay(11 + i, milliseconds(10 * (i + 1)));

    QProcess otherPing;
    // Sixty pings 10 ms apart last about 0.6 s, longer than three rounds of at most 80 ms delay,
    // so foreign replies arrive while the probes wait.
    otherPing.start(QStringLiteral("ping"),
                    {QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.01"),
                     QStringLiteral("-c"), QStringLiteral("60"), m_tun->address(15)});
    QVERIFY(otherPing.waitForStarted());

    // One object serves all sixteen threads, so echo() has to keep the replies of simultaneous
    // calls apart.
    LinuxIcmpEcho echo(kind);
    struct Outcome
    {
        int host = 0;
        EchoResult result;
    };
    // Sized in full before the threads start. Each writes only its own slots, t * 3 + round, so
    // thread 15 ends at slot 47, and no lock is needed.
    std::vector<Outcome> outcomes(16 * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // In each round threads t and t + 8 probe the same host, so replies have to be
                // told apart for equal addresses too. Thread 7 in round 1 wraps around to host 11.
                const int host = 11 + (t + round) % 8;
                EchoRequest request;
                request.host = m_tun->address(host);
                request.timeoutMs = 2000;
                outcomes[t * 3 + round] = {host, echo.echo(request)};
            }
        });
    }
    // All threads are joined before the first check: a failing QCOMPARE returns at once, and
    // destroying a joinable std::thread terminates the program.
    for (auto& thread : threads)
        thread.join();
    otherPing.waitForFinished();

    for (const Outcome& o : outcomes) {
        QCOMPARE(o.result.status, Status::Reply);
        // Host 13 gives 10 * (13 - 10) = 30 ms. The 1 ms allowed below that is far smaller than
        // the 10 ms between neighbouring hosts, so the reply of a faster host would show.
        const milliseconds delay(10 * (o.host - 10));
        QVERIFY2(o.result.rtt >= delay - milliseconds(1) && o.result.rtt <= delay + kTolerance,
                 qPrintable(QStringLiteral("host %1: %2 us")
                                .arg(o.host)
                                .arg(duration_cast<microseconds>(o.result.rtt).count())));
    }
}

void TestLinuxIcmpEcho::cancelEndsTheWait()
{
    // Shared with the canceller thread and passed to echo() by address, so it must outlive both;
    // the join comes before the checks for that reason.
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // The cancel comes while the echo waits for a reply that never comes.
        std::this_thread::sleep_for(milliseconds(100));
        cancel = true;
    });
    LinuxIcmpEcho echo(Kind::Raw);
    EchoRequest request;
    request.host = kSilent;
    // The limit checked at the end, 2000 ms, is half this time-out, so a probe that ignored the
    // cancel and ran to its end would fail there as well.
    request.timeoutMs = 4000;
    request.cancel = &cancel;
    const auto began = steady_clock::now();
    const EchoResult result = echo.echo(request);
    canceller.join();
    QCOMPARE(result.status, Status::Cancelled);
    QVERIFY(steady_clock::now() - began < milliseconds(2000));
}

void TestLinuxIcmpEcho::unavailableWithoutPermission()
{
    // No group may open datagram sockets: the datagram-only echo cannot work at all, and
    // the automatic one falls back to a raw socket while it holds CAP_NET_RAW.
    m_client->sysctl(kPingGroupRange, kNoGroup);
    const EchoResult datagram = probe(Kind::Datagram, kAnswering);
    QCOMPARE(probe(Kind::Automatic, kAnswering).status, Status::Reply);

    EchoResult withoutRaw;
    bool dropped = false;
    // The capability is dropped in a thread of its own, because once it has left the permitted set
    // that thread cannot take it back. The main thread keeps it.
    std::thread restricted([&] {
        dropped = dropNetRaw();
        withoutRaw = probe(Kind::Automatic, kAnswering);
    });
    restricted.join();
    // Restored before the checks below, since a failing one returns at once and would leave the
    // range closed.
    m_client->sysctl(kPingGroupRange, kEveryGroup);

    // Checked ahead of the result: if the capability had not been dropped, the probe would say
    // nothing about the case without permission.
    QVERIFY(dropped);
    QCOMPARE(datagram.status, Status::Unavailable);
    QCOMPARE(withoutRaw.status, Status::Unavailable);
    // The message must name both ways to get permission, the group range and the capability.
    QVERIFY(withoutRaw.detail.contains(QStringLiteral("ping_group_range")));
    QVERIFY(withoutRaw.detail.contains(QStringLiteral("CAP_NET_RAW")));
}

QTEST_GUILESS_MAIN(TestLinuxIcmpEcho)
#include "test_linuxicmpecho.moc"
