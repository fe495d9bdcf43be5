// The window's calls to lumvexd while the bus's queue of messages for the service is full.
// A caller that sends big messages faster than the service reads them fills that queue;
// past its limit the bus refuses every other call to the service (LimitsExceeded) without
// delivering it. Here the service is stopped while a caller's big calls pile up, so the
// queue is full for certain when the window calls, and drains once the service goes on.
#include "netlab.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/serviceprotocol.h"
#include "servicelab.h"
#include "skip.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace lumvex;
using namespace lumvex::test;
namespace ns = lumvex::netservice;

namespace {

// Five such calls are more than the bus queues for one destination.
constexpr int kBigCalls = 6;
constexpr int kBigSize = 30 << 20;
constexpr int kBigCallTimeoutMs = 120000;
constexpr int kFullTimeoutMs = 30000;
constexpr int kProbeTimeoutMs = 100;
constexpr auto kStoppedFor = std::chrono::milliseconds(300);
const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");
const QStringList kConnections{QStringLiteral("sq-window"), QStringLiteral("sq-filler"),
                               QStringLiteral("sq-probe")};

QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

QDBusMessage Call(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    call.setArguments(args);
    return call;
}

// Whether the service itself answered (its reply or one of its own errors).
bool AnsweredByTheService(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage ||
           (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName().startsWith(ns::kInterface + QLatin1Char('.')));
}

QString Describe(const QDBusMessage& reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

class TestServiceQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void windowsCallWaitsForAFullQueueToDrain_data();
    void windowsCallWaitsForAFullQueueToDrain();

private:
    std::unique_ptr<NetLab> m_lab;
    QTemporaryDir m_journal;
    std::unique_ptr<SystemBus> m_bus;
};

void TestServiceQueue::initTestCase()
{
    requireRoot(QStringLiteral("The network service behind a full bus queue"));
    QVERIFY(QFile::exists(BuildDir() + QStringLiteral("/bin/lumvexd")));
}

void TestServiceQueue::cleanup()
{
    for (const QString& name : kConnections)
        QDBusConnection::disconnectFromBus(name);
    if (m_bus)
        m_bus->showLogAfterFailure();
    m_bus.reset();
    m_lab.reset();
}

void TestServiceQueue::windowsCallWaitsForAFullQueueToDrain_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("a call by name") << false;
    QTest::newRow("a call of the generated proxy") << true;
}

void TestServiceQueue::windowsCallWaitsForAFullQueueToDrain()
{
    QFETCH(bool, throughProxy);
    m_lab = std::make_unique<NetLab>(QStringLiteral("sq"));
    SystemBus::Options options;
    options.serviceCommand = LumvexdCommand(*m_lab, m_journal.path());
    m_bus = std::make_unique<SystemBus>(options);
    platform::ServiceConnection window(m_bus->connect(kConnections[0]));
    const QList<QVariant> adapter{QStringLiteral("veth0")};

    // The bus starts the service at the first call.
    const QDBusMessage first = window.call(ns::kStaticDnsServers, adapter);
    QVERIFY2(AnsweredByTheService(first), qPrintable(Describe(first)));
    const uint pid = m_bus->ownerPid(ns::kBusName);
    QVERIFY(pid != 0);

    QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
    std::thread resume;
    const auto goOn = [&] {
        if (resume.joinable())
            resume.join();
        ::kill(pid_t(pid), SIGCONT);
    };
    QDBusConnection filler = m_bus->connect(kConnections[1]);
    QList<QDBusPendingCall> big;
    const QString huge(kBigSize, QLatin1Char('x'));
    for (int i = 0; i < kBigCalls; ++i)
        big << filler.asyncCall(Call(ns::kStaticDnsServers, {huge}), kBigCallTimeoutMs);
    // Full once the bus refuses a small call to the service.
    QDBusConnection probe = m_bus->connect(kConnections[2]);
    const QDeadlineTimer deadline(kFullTimeoutMs);
    bool full = false;
    while (!full && !deadline.hasExpired())
        full = probe.call(Call(ns::kStaticDnsServers, adapter), QDBus::Block, kProbeTimeoutMs)
                   .errorName() == kLimitsExceeded;
    if (!full)
        goOn();
    QVERIFY2(full, "the bus never refused a call to the stopped service");

    resume = std::thread([pid] {
        std::this_thread::sleep_for(kStoppedFor);
        ::kill(pid_t(pid), SIGCONT);
    });
    if (throughProxy) {
        platform::ServiceDnsConfig dns(window);
        const std::optional<QString> servers = dns.staticServers(adapter.first().toString());
        goOn();
        QVERIFY(servers.has_value());
    } else {
        const QDBusMessage reply = window.call(ns::kStaticDnsServers, adapter);
        goOn();
        QVERIFY2(AnsweredByTheService(reply), qPrintable(Describe(reply)));
    }
    QVERIFY2(!window.problem(), qPrintable(window.problemDetail()));
}

QTEST_GUILESS_MAIN(TestServiceQueue)
#include "test_servicequeue.moc"
