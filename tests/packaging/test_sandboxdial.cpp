// The network service under the sandbox of its packaged systemd unit (the lumvexd.service
// this build makes from packaging/), dialling with the real pppd, pptp and xl2tpd against
// real servers (DialLab's real-stack mode), loading the L2TP modules with its own modprobe,
// and putting the routes back on hang-up.
//
// systemd starts the service from that very file; a drop-in changes only what a test must:
// the program and its arguments (this build's lumvexd, the lab's resolver file), the
// start-up type (the test's private bus is not the one systemd watches), the bus address,
// the lab's network namespace and where its output goes. Every sandbox setting is the
// unit's own, so a change of the unit is what this test checks.
//
// Needs root, a kernel with PPP and systemd as the first process: run it with
// tests/vm/run-in-guest --systemd (the real-stack mode).
#include "diallab.h"
#include "dialnewsrecorder.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "platform/service/serviceprotocol.h"
#include "skip.h"
#include "systembus.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;
namespace ns = lumvex::netservice;

namespace {

constexpr int kCallTimeoutMs = 30000;
constexpr int kDialDeadlineMs = 90000; // an emulated machine is slow
constexpr int kHangUpWaitMs = 10000;
constexpr int kPollMs = 100;
const QString kUnit = QStringLiteral("lumvexd.service");
const QString kUnitFolder = QStringLiteral("/run/systemd/system");
// Outside /tmp, which the unit makes private: the bus socket and the service's output.
const QString kScratch = QStringLiteral("/run/lumvex-sandbox-test");
const QString kJournal = QStringLiteral("/var/lib/lumvex/network-journal.json");
const QString kUser = QStringLiteral("sandboxed");
const QString kPassword = QStringLiteral("s&nd=b+x #1");
const QString kEntry = QStringLiteral("202601040001");

QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

QString PackagedUnit()
{
    return BuildDir() + QStringLiteral("/packaging/lumvexd.service");
}

QString Systemctl(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("systemctl"), args);
    const bool done = p.waitForFinished(kCallTimeoutMs);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A line of /proc/PID/status ("NoNewPrivs", "Seccomp", "CapBnd"), its value.
QString ProcStatus(uint pid, const QString& key)
{
    const QString text = QString::fromLatin1(ReadBytes(QStringLiteral("/proc/%1/status").arg(pid)));
    const QRegularExpression line(QStringLiteral("^%1:\\s*(\\S+)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(kCallTimeoutMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// The modules the service loads before an L2TP dial, and what they need.
const char* const kL2tpModules[] = {
    "drivers/net/slip/slhc.ko", "drivers/net/ppp/ppp_generic.ko", "drivers/net/ppp/pppox.ko",
    "net/ipv4/udp_tunnel.ko",   "net/ipv6/ip6_udp_tunnel.ko",     "net/l2tp/l2tp_core.ko",
    "net/l2tp/l2tp_netlink.ko", "net/l2tp/l2tp_ppp.ko",
};

// In the guest, /lib/modules is the machine's (another kernel's) and its init loaded the
// L2TP modules: give modprobe the guest kernel's L2TP modules and unload them, so the
// service's own modprobe (under the sandbox) has to load them. Whether it did so.
bool LeaveL2tpModulesToTheService()
{
    const QString version = QSysInfo::kernelVersion();
    const QString target = QStringLiteral("/lib/modules/") + version;
    const QString package = BuildDir() + QStringLiteral("/vm/kernel/lib/modules/") + version;
    if (QFileInfo::exists(target) || !QFileInfo::exists(package))
        return false; // a machine of its own: its modules are its business
    for (const char* module : kL2tpModules) {
        const QString to = target + QStringLiteral("/kernel/") + QString::fromLatin1(module);
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(package + QStringLiteral("/kernel/") + QString::fromLatin1(module), to);
    }
    for (const char* file : {"modules.order", "modules.builtin", "modules.builtin.modinfo"})
        QFile::copy(package + QLatin1Char('/') + QString::fromLatin1(file),
                    target + QLatin1Char('/') + QString::fromLatin1(file));
    return Run(QStringLiteral("depmod"), {version}) &&
           Run(QStringLiteral("rmmod"),
               {QStringLiteral("l2tp_ppp"), QStringLiteral("l2tp_netlink")}) &&
           !QFileInfo::exists(QStringLiteral("/sys/module/l2tp_ppp"));
}

} // namespace

class TestSandboxDial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void dialsAndHangsUp_data();
    void dialsAndHangsUp();

private:
    void startService();
    QDBusMessage call(const QString& method, const QList<QVariant>& args);
    QString serviceLog() const;
    QString dialLog(const DialNewsRecorder& news);

    std::unique_ptr<DialLab> m_lab;
    std::unique_ptr<SystemBus> m_bus;
    uint m_servicePid = 0;
    bool m_serviceLoadsModules = false;
};

void TestSandboxDial::initTestCase()
{
    const QString what = QStringLiteral("Dialling under the service's systemd sandbox");
    requireRoot(what);
    if (!RealStackEnabled())
        skipTest(what + QStringLiteral(" needs the real pppd and a kernel with PPP: run it with "
                                       "tests/vm/run-in-guest --systemd"));
    if (!QFileInfo(QStringLiteral("/run/systemd/system")).isDir())
        skipTest(what + QStringLiteral(" needs systemd as the first process (run-in-guest "
                                       "--systemd gives the guest one)"));
    QVERIFY2(QFile::exists(PackagedUnit()), qPrintable(PackagedUnit()));
    QVERIFY(QFile::exists(BuildDir() + QStringLiteral("/bin/lumvexd")));
    // The bus's folder (a temporary one) must lie outside the service's private /tmp.
    QVERIFY(QDir().mkpath(kScratch));
    qputenv("TMPDIR", kScratch.toLocal8Bit());

    // One lab and one service for every dial: a lab made later would have its namespaces
    // in this process's private mount namespace, where systemd does not see them.
    m_lab = std::make_unique<DialLab>(QStringLiteral("sb"));
    m_lab->addAccount(kUser, kPassword);
    m_bus = std::make_unique<SystemBus>(SystemBus::Options{});
    m_serviceLoadsModules = LeaveL2tpModulesToTheService();
    qInfo("the service loads the L2TP modules itself: %s", m_serviceLoadsModules ? "yes" : "no");
    startService();
}

void TestSandboxDial::cleanupTestCase()
{
    Systemctl({QStringLiteral("stop"), kUnit});
    QFile::remove(kUnitFolder + QLatin1Char('/') + kUnit);
    QDir(kUnitFolder + QLatin1Char('/') + kUnit + QStringLiteral(".d")).removeRecursively();
    Systemctl({QStringLiteral("daemon-reload")});
    Systemctl({QStringLiteral("reset-failed"), kUnit});
    QDBusConnection::disconnectFromBus(QStringLiteral("sandbox-test"));
    m_bus.reset();
    m_lab.reset();
    QFile::remove(kScratch + QStringLiteral("/lumvexd.log"));
    m_servicePid = 0;
}

// The packaged unit as it is, with the drop-in; started by systemd, it owns its bus name.
void TestSandboxDial::startService()
{
    const QString dropIns = kUnitFolder + QLatin1Char('/') + kUnit + QStringLiteral(".d");
    QVERIFY(QDir().mkpath(dropIns));
    QFile::remove(kUnitFolder + QLatin1Char('/') + kUnit);
    QVERIFY(QFile::copy(PackagedUnit(), kUnitFolder + QLatin1Char('/') + kUnit));
    // The lab's resolver file stands for /etc/resolv.conf.
    const QString dropIn = QStringLiteral("[Service]\n"
                                          "Type=exec\n"
                                          "ExecStart=\n"
                                          "ExecStart=%1/bin/lumvexd --resolver-file %2\n"
                                          "Environment=DBUS_SYSTEM_BUS_ADDRESS=%3\n"
                                          "NetworkNamespacePath=/run/netns/%4\n"
                                          "StandardOutput=append:%5/lumvexd.log\n"
                                          "StandardError=append:%5/lumvexd.log\n")
                               .arg(BuildDir(), m_lab->net().resolverFile(), m_bus->address(),
                                    m_lab->net().client().name(), kScratch);
    QFile file(dropIns + QStringLiteral("/test.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(dropIn.toUtf8()) > 0);
    file.close();
    bool ok = false;
    Systemctl({QStringLiteral("daemon-reload")});
    const QString started = Systemctl({QStringLiteral("start"), kUnit}, &ok);
    QVERIFY2(ok, qPrintable(started + QLatin1Char('\n') +
                            Systemctl({QStringLiteral("status"), QStringLiteral("--no-pager"),
                                       QStringLiteral("-l"), kUnit}) +
                            QLatin1Char('\n') + serviceLog()));
    const QDeadlineTimer deadline(kCallTimeoutMs);
    while ((m_servicePid = m_bus->ownerPid(ns::kBusName)) == 0 && !deadline.hasExpired())
        QThread::msleep(kPollMs);
    QVERIFY2(m_servicePid != 0, qPrintable(serviceLog()));
    // It is the unit's process, with the unit's sandbox in force.
    QCOMPARE(
        Systemctl({QStringLiteral("show"), QStringLiteral("-P"), QStringLiteral("MainPID"), kUnit}),
        QString::number(m_servicePid));
    QCOMPARE(ProcStatus(m_servicePid, QStringLiteral("NoNewPrivs")), QStringLiteral("1"));
    QCOMPARE(ProcStatus(m_servicePid, QStringLiteral("Seccomp")), QStringLiteral("2"));
}

QDBusMessage TestSandboxDial::call(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage request =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    request.setArguments(args);
    return m_bus->connect(QStringLiteral("sandbox-test"))
        .call(request, QDBus::Block, kCallTimeoutMs);
}

QString TestSandboxDial::serviceLog() const
{
    return QString::fromUtf8(ReadBytes(kScratch + QStringLiteral("/lumvexd.log")));
}

QString TestSandboxDial::dialLog(const DialNewsRecorder& news)
{
    return QStringLiteral("pppd:\n%1\nservice:\n%2\nservers:\n%3")
        .arg(news.log.join(QLatin1Char('\n')), serviceLog(),
             m_lab->servers() ? m_lab->servers()->log() : QString());
}

void TestSandboxDial::dialsAndHangsUp_data()
{
    QTest::addColumn<uint>("device");
    QTest::addColumn<uint>("security");

    // The L2TP server offers no MPPE, which the 128-bit preset requires.
    QTest::newRow("PPTP, 128-bit")
        << uint(platform::DeviceKind::Pptp) << uint(platform::SecurityPreset::Enhanced);
    QTest::newRow("L2TP, compatible")
        << uint(platform::DeviceKind::L2tp) << uint(platform::SecurityPreset::Compatible);
}

void TestSandboxDial::dialsAndHangsUp()
{
    QFETCH(uint, device);
    QFETCH(uint, security);

    if (device == uint(platform::DeviceKind::L2tp)) { // as the window does first
        QCOMPARE(call(ns::kPrepareL2tp, {}).arguments().value(0).toInt(), 0);
        if (m_serviceLoadsModules)
            QVERIFY2(QFileInfo::exists(QStringLiteral("/sys/module/l2tp_ppp")) &&
                         QFileInfo::exists(QStringLiteral("/sys/module/l2tp_netlink")),
                     qPrintable(serviceLog()));
    }
    const QStringList routes = m_lab->net().routes4();
    const QByteArray resolver = ReadBytes(m_lab->net().resolverFile());

    // The dial's news come to the caller that started it.
    DialNewsRecorder news(m_bus->connect(QStringLiteral("sandbox-test")));
    const QDBusMessage started =
        call(ns::kDial, {kEntry, NetLab::kServer, device, kUser, kPassword.toUtf8(), security});
    QVERIFY2(started.arguments().value(0).toString() == QLatin1String("started"),
             qPrintable(started.errorMessage() + QLatin1Char('\n') + serviceLog()));
    const uint handle = started.arguments().value(3).toUInt();
    news.handle = handle;

    const QDeadlineTimer deadline(kDialDeadlineMs);
    while (news.state != platform::kDialStateConnected && !platform::IsDialError(news.state) &&
           news.state != platform::kDialStateDisconnected && !deadline.hasExpired())
        QTest::qWait(kPollMs);
    QVERIFY2(news.state == platform::kDialStateConnected,
             qPrintable(QStringLiteral("state %1\n").arg(news.state) + dialLog(news)));

    const QString tunnel = news.interfaceName;
    const QStringList up = m_lab->net().routes4();
    QVERIFY2(up.filter(QRegularExpression(QStringLiteral("^0\\.0\\.0\\.0/1\\b.* dev ") + tunnel))
                     .size() == 1,
             qPrintable(tunnel + QLatin1Char('\n') + up.join(QLatin1Char('\n'))));
    QVERIFY(QFile::exists(kJournal)); // the unit's state folder is writable
    QVERIFY2(m_lab->net().ping(QStringLiteral("198.18.7.7")), qPrintable(dialLog(news)));

    QCOMPARE(call(ns::kHangUp, {handle, kHangUpWaitMs}).arguments().value(0).toInt(), 0);
    QCOMPARE(m_lab->net().routes4(), routes);
    QCOMPARE(ReadBytes(m_lab->net().resolverFile()), resolver);
    QVERIFY(!QFile::exists(kJournal));
    const QDeadlineTimer gone(kHangUpWaitMs);
    while (!m_lab->runningPrograms().isEmpty() && !gone.hasExpired())
        QThread::msleep(kPollMs);
    QCOMPARE(m_lab->runningPrograms(), QStringList());
}

QTEST_GUILESS_MAIN(TestSandboxDial)
#include "test_sandboxdial.moc"
