#include "diallab.h"
#include "platform/dialerrors.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxroutetable.h"
#include "skip.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

const QString kXl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
const QString kUser = QStringLiteral("quintelo03\\abc");
const QString kPassword = QStringLiteral("p a\"s's \\b #h 密码");
const QString kClientTag = QStringLiteral("lumvex-l2tp1");
constexpr int kDialWaitMs = 20000;

QJsonObject RecordOf(const QList<QJsonObject>& records, const QString& ipparam)
{
    for (const QJsonObject& r : records) {
        if (r.value(QStringLiteral("ipparam")).toString() == ipparam)
            return r;
    }
    return {};
}

} // namespace

// L2TP through two real xl2tpd (client here, server in the gateway's namespace), with the
// stand-in pppd on both ends: the credentials cross the L2TP tunnel inside a PAP request.
// With LUMVEX_REAL_STACK=1, the real pppd on both ends against the lab's LNS (DialLab).
class TestL2tpDial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialAcrossRealXl2tpd_data();
    void dialAcrossRealXl2tpd();
    void readinessLeavesARootOnlyRunFolder();

private:
    void startServer(const QString& acceptPassword);
    // The real stack's side of dialAcrossRealXl2tpd: the LNS's login, the tunnel, a ping
    // through it and nothing left after the hang-up.
    void checkRealDial(quint32 handle, int expected);

    std::unique_ptr<DialLab> m_lab;
    QTemporaryDir m_serverDir;
    QProcess m_server;
    LinuxRouteTable m_table;
    std::unique_ptr<LinuxDialer> m_dialer;
    QStringList m_routesBefore;
};

void TestL2tpDial::initTestCase()
{
    requireRoot(QStringLiteral("L2TP dialling in network namespaces"));
    if (!QFile::exists(kXl2tpd))
        skipTest(QStringLiteral("xl2tpd is not installed (scripts/setup installs it)"));
    requireTunnelDevice(QStringLiteral("L2TP dialling in network namespaces"));
    DialLab::bindStandinAsSystemPppd();
}

void TestL2tpDial::init()
{
    m_lab = std::make_unique<DialLab>(QStringLiteral("l2"));
    m_routesBefore = m_lab->net().routes4();
    m_dialer = std::make_unique<LinuxDialer>(m_lab->settings(), m_table);
}

void TestL2tpDial::cleanup()
{
    m_dialer.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
    m_lab.reset();
}

void TestL2tpDial::startServer(const QString& acceptPassword)
{
    if (RealStackEnabled()) {
        m_lab->addAccount(kUser, acceptPassword);
        return;
    }
    const QString dir = m_serverDir.path();
    QVERIFY(WritePrivateFile(dir + QStringLiteral("/xl2tpd.conf"),
                             QStringLiteral("[global]\nport = 1701\nlisten-addr = %1\n\n"
                                            "[lns default]\nip range = 10.97.0.2-10.97.0.20\n"
                                            "local ip = 10.97.0.1\npppoptfile = %2/options\n")
                                 .arg(NetLab::kServer, dir)
                                 .toUtf8()));
    QVERIFY(WritePrivateFile(dir + QStringLiteral("/options"), "ipparam server\nnoauth\n"));
    QVERIFY(WritePrivateFile(dir + QStringLiteral("/secrets"), {}));
    m_lab->setScript(
        {kClientTag + QStringLiteral(":wire=client"), QStringLiteral("server:wire=server"),
         QStringLiteral("server:accept_user=") + kUser,
         QStringLiteral("server:accept_password=") + acceptPassword,
         QStringLiteral("server:local=10.97.0.1"), QStringLiteral("server:remote=10.97.0.2")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMVEX_STANDIN_PPPD_CONFIG"), m_lab->scriptPath());
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), m_lab->net().gateway().name(),
                    kXl2tpd, QStringLiteral("-D"), QStringLiteral("-c"),
                    dir + QStringLiteral("/xl2tpd.conf"), QStringLiteral("-s"),
                    dir + QStringLiteral("/secrets"), QStringLiteral("-C"),
                    dir + QStringLiteral("/control"), QStringLiteral("-p"),
                    dir + QStringLiteral("/xl2tpd.pid")});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.readAll().contains("Listening on IP address") ||
                                 QFile::exists(dir + QStringLiteral("/control")),
                             5000);
}

void TestL2tpDial::dialAcrossRealXl2tpd_data()
{
    QTest::addColumn<QString>("serverAccepts");
    QTest::addColumn<int>("expected");
    QTest::newRow("accepted") << kPassword << kDialStateConnected;
    QTest::newRow("wrong password") << QStringLiteral("other") << kDialErrorAuthentication;
}

void TestL2tpDial::dialAcrossRealXl2tpd()
{
    QFETCH(QString, serverAccepts);
    QFETCH(int, expected);
    startServer(serverAccepts);
    const DialEntry entry{
        QStringLiteral("l2tp1"),   NetLab::kServer, DeviceKind::L2tp, kUser, kPassword,
        SecurityPreset::Compatible};
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    const DialStart start = m_dialer->startDial(entry.name);
    QCOMPARE(start.error, 0);
    if (!QTest::qWaitFor([&] { return m_dialer->dialStatus(start.handle).state == expected; },
                         kDialWaitMs))
        qWarning("pppd:\n%s\n%s", qPrintable(m_dialer->dialLog(start.handle, 0).join('\n')),
                 m_lab->servers() ? qPrintable(m_lab->servers()->log()) : "");
    QCOMPARE(m_dialer->dialStatus(start.handle).state, expected);
    if (RealStackEnabled())
        return checkRealDial(start.handle, expected);

    // The password reached the client's pppd through xl2tpd and crossed the tunnel.
    const QList<QJsonObject> records = m_lab->records();
    const QJsonObject server = RecordOf(records, QStringLiteral("server"));
    const QJsonObject client = RecordOf(records, kClientTag);
    QCOMPARE(client.value(QStringLiteral("user")).toString(), kUser);
    QCOMPARE(client.value(QStringLiteral("password")).toString(), kPassword);
    QCOMPARE(server.value(QStringLiteral("wireUser")).toString(), kUser);
    QCOMPARE(server.value(QStringLiteral("wirePassword")).toString(), kPassword);
    const QStringList args = client.value(QStringLiteral("arguments")).toVariant().toStringList();
    QVERIFY2(!args.join(' ').contains(kPassword), qPrintable(args.join(' ')));

    if (expected == kDialStateConnected) {
        const TunnelInfo tunnel = m_dialer->tunnel(start.handle);
        QCOMPARE(tunnel.clientAddress, DialLab::kLocal);
        QVERIFY2(m_lab->net().routes4().contains(
                     QStringLiteral("203.0.113.10 via 10.77.0.1 dev veth0 proto static metric 17")),
                 qPrintable(m_lab->net().routes4().join('\n')));
        QCOMPARE(m_dialer->hangUp(start.handle, 3000), 0);
    }
    // xl2tpd's pppd may still be ending as the failed state shows.
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessAlive(pid_t(client.value(QStringLiteral("pid")).toInt())),
                             3000);
    QCOMPARE(m_lab->net().routes4(), m_routesBefore);
    QCOMPARE(m_lab->leftoverFiles(), QStringList());
}

void TestL2tpDial::checkRealDial(quint32 handle, int expected)
{
    const QList<QJsonObject> logins = m_lab->records();
    if (expected == kDialStateConnected) {
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins[0].value(QStringLiteral("user")).toString(), kUser);
        QCOMPARE(logins[0].value(QStringLiteral("password")).toString(), kPassword);
        const TunnelInfo tunnel = m_dialer->tunnel(handle);
        QCOMPARE(tunnel.clientAddress, DialLab::kLocal);
        QCOMPARE(tunnel.serverAddress, DialLab::kRemote);
        QVERIFY(m_lab->net().ping(QStringLiteral("198.18.7.7"))); // beyond the tunnel only
        const TrafficCounters counted = m_dialer->counters(handle);
        QVERIFY2(
            counted.sentBytes >= 84 && counted.receivedBytes >= 84,
            qPrintable(QStringLiteral("%1 %2").arg(counted.sentBytes).arg(counted.receivedBytes)));
        QCOMPARE(m_dialer->hangUp(handle, 3000), 0);
    } else {
        QVERIFY(logins.isEmpty());
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_lab->runningPrograms().isEmpty(),
                              qPrintable(m_lab->runningPrograms().join(' ')), 5000);
    QCOMPARE(m_lab->net().routes4(), m_routesBefore);
    QVERIFY2(m_lab->leftoverFiles().isEmpty(), qPrintable(m_lab->leftoverFiles().join(' ')));
}

void TestL2tpDial::readinessLeavesARootOnlyRunFolder()
{
    QTemporaryDir dir;
    LinuxDialerSettings settings = m_lab->settings();
    settings.runDirectory = dir.filePath(QStringLiteral("lumvex"));
    LinuxDialer dialer(settings, m_table);
    QCOMPARE(dialer.prepareL2tp(), 0);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(!(QFile::permissions(settings.runDirectory) & others));

    settings.xl2tpdPath = dir.filePath(QStringLiteral("missing"));
    LinuxDialer without(settings, m_table);
    QCOMPARE(without.prepareL2tp(), kDialErrorDeviceTypeMissing);
}

QTEST_GUILESS_MAIN(TestL2tpDial)
#include "test_l2tpdial.moc"
