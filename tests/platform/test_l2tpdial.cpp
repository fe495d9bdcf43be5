/*
 * Runs whole L2TP dials with LinuxDialer against an xl2tpd server in another network namespace,
 * then checks that each dial cleans up after itself. init builds a DialLab and a dialer for each
 * test row, and startServer brings up the far end before a test writes an entry, starts the dial
 * and polls its state. The evidence comes from the records that DialLab collects, the dial's log,
 * the routes and the leftover files. m_routesBefore, taken before any dial, is what the routes
 * must return to. startServer reads m_clientScript, so a test that changes it must do so before
 * that call.
 */
#include "diallab.h"
#include "platform/dialerrors.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxroutetable.h"
#include "skip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/mount.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

const QString kXl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
const QString kPptp = QStringLiteral("/usr/sbin/pptp");
const QString kUser = QStringLiteral("quintelo03\\abc");
// Spaces, both kinds of quote, a backslash, a hash and Chinese characters: each can be cut,
// unescaped or recoded when it passes through an option file or a pipe, and the tests compare the
// received password with this exact string.
const QString kPassword = QStringLiteral("p a\"s's \\b #h 密码");
// The client's pppd runs are found in the records by this ipparam, and script lines meant for them
// start with it. That keeps them apart from the lines and the record of the run tagged "server".
const QString kClientTag = QStringLiteral("lumvex-l2tp1");
// An upper limit only: the waits end as soon as the expected state shows, so a large value costs
// time just in a failing run.
constexpr int kDialWaitMs = 20000;

// Gives the first record with this ipparam. With no match it returns an empty object, whose fields
// read as empty strings, so the caller's comparison with a real name or password fails with a
// readable message.
QJsonObject RecordOf(const QList<QJsonObject>& records, const QString& ipparam)
{
    for (const QJsonObject& r : records) {
        if (r.value(QStringLiteral("ipparam")).toString() == ipparam)
            return r;
    }
    return {};
}

// What a file is now: its bytes (a FIFO's type), inode and modification time.
QString FileState(const QString& path)
{
    // A missing file yields a plain word instead of an error, so two snapshots can be compared as
    // strings and a file that appears or vanishes between them shows as a difference.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    QString content;
    QFile file(path);
    // Only a regular file is opened. Opening a FIFO for reading could block until a writer comes,
    // and reading from it would take away bytes meant for the daemon, so a FIFO is described by
    // its type and times alone.
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        content = QString::fromUtf8(file.readAll().toHex());
    // The change time is added to the modification time because a chmod or a rename moves it while
    // leaving the bytes and the modification time as they were. The bytes are in hex, so they
    // can't contain a % that a later arg() would take for a placeholder.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(info.isFile() ? QStringLiteral("file") : QStringLiteral("other"), content)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QFileInfo(path).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch());
}

// The local UDP ports bound in the calling thread's network namespace.
QList<int> UdpPorts()
{
    QFile udp(QStringLiteral("/proc/net/udp"));
    QList<int> ports;
    if (!udp.open(QIODevice::ReadOnly))
        return ports;
    // The first line holds the column titles and is dropped by mid(1). The text after the last
    // newline is empty and splits into a single field, which the size check below skips.
    for (const QByteArray& line : udp.readAll().split('\n').mid(1)) {
        // The second field is the local address and port in hex, such as 00000000:06A5. The part
        // after the colon is read in base 16: 06A5 is 6 * 256 + 165 = 1701.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1)
            ports << fields[1].split(':').value(1).toInt(nullptr, 16);
    }
    return ports;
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
    // Qt Test calls init and cleanup around each data row, not just around each test function, so
    // every row gets its own lab and dialer.
    void init();
    void cleanup();

    // Qt Test pairs a function with its table by the _data suffix. Renaming one without the other
    // would leave the test without its rows.
    void dialAcrossRealXl2tpd_data();
    void dialAcrossRealXl2tpd();
    void pptpFirstGoesOnWithL2tp_data();
    void pptpFirstGoesOnWithL2tp();
    void systemXl2tpdOnTheL2tpPort();
    void readinessLeavesARootOnlyRunFolder();

private:
    void startServer(const QString& acceptPassword);
    // The real stack's side of dialAcrossRealXl2tpd: the LNS's login, the tunnel, a ping
    // through it and nothing left after the hang-up.
    void checkRealDial(quint32 handle, int expected);

    // Members are destroyed in reverse order of declaration, so m_lab and m_table, declared before
    // m_dialer, are still there while the dialer is torn down. cleanup keeps the same order for
    // the lab.
    std::unique_ptr<DialLab> m_lab;
    QTemporaryDir m_serverDir;
    QProcess m_server;
    LinuxRouteTable m_table;
    std::unique_ptr<LinuxDialer> m_dialer;
    QStringList m_routesBefore;
    // The stand-in's script for the client's runs, which startServer writes (by default:
    // carry the credentials across the tunnel).
    QStringList m_clientScript;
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
    // Taken before the dialer exists, so the list holds the lab's own routes and nothing that a
    // dial added.
    m_routesBefore = m_lab->net().routes4();
    m_dialer = std::make_unique<LinuxDialer>(m_lab->settings(), m_table);
    m_clientScript = {kClientTag + QStringLiteral(":wire=client")};
}

void TestL2tpDial::cleanup()
{
    // The dialer goes first, so that a dial left open by a failed check is ended while the server
    // and the namespaces are still there. The lab goes last, since the server runs in its
    // gateway's namespace.
    m_dialer.reset();
    if (m_server.state() != QProcess::NotRunning) {
        // `ip netns exec` replaces itself with the program it runs, so the signal reaches xl2tpd
        // directly. After five seconds without an exit it is killed, and the last wait collects
        // the process so that m_server can be started again for the next row.
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
    m_lab.reset();
}

void TestL2tpDial::startServer(const QString& acceptPassword)
{
    // The real stack's server belongs to the lab, so the one thing to set is the password it
    // accepts. m_clientScript has no effect on this path.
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
    // This ipparam marks the server's pppd: the script lines starting with "server:" apply to it,
    // and the tests look up its record by the same word.
    QVERIFY(WritePrivateFile(dir + QStringLiteral("/options"), "ipparam server\nnoauth\n"));
    QVERIFY(WritePrivateFile(dir + QStringLiteral("/secrets"), {}));
    // Both ends read the same script, and the tag before each colon tells whose line it is. With
    // acceptPassword set to "other", the server's side turns down the kPassword that the client
    // sends.
    m_lab->setScript(QStringList{QStringLiteral("server:wire=server"),
                                 QStringLiteral("server:accept_user=") + kUser,
                                 QStringLiteral("server:accept_password=") + acceptPassword,
                                 QStringLiteral("server:local=10.97.0.1"),
                                 QStringLiteral("server:remote=10.97.0.2")} +
                     m_clientScript);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xl2tpd starts pppd itself, so the script's path can't be given as an argument. It travels in
    // the environment, which xl2tpd's children inherit.
    env.insert(QStringLiteral("LUMVEX_STANDIN_PPPD_CONFIG"), m_lab->scriptPath());
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // -D keeps xl2tpd in the foreground, where QProcess can watch and end it. The configuration,
    // secrets, control and pid files are all named explicitly, so this server shares none of them
    // with an xl2tpd that uses its default paths.
    m_server.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), m_lab->net().gateway().name(),
                    kXl2tpd, QStringLiteral("-D"), QStringLiteral("-c"),
                    dir + QStringLiteral("/xl2tpd.conf"), QStringLiteral("-s"),
                    dir + QStringLiteral("/secrets"), QStringLiteral("-C"),
                    dir + QStringLiteral("/control"), QStringLiteral("-p"),
                    dir + QStringLiteral("/xl2tpd.pid")});
    QVERIFY(m_server.waitForStarted());
    // Each poll empties the output buffer, so the log line can be seen in one poll at most. The
    // control file is a second sign of readiness that stays visible to later polls.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.readAll().contains("Listening on IP address") ||
                                 QFile::exists(dir + QStringLiteral("/control")),
                             5000);
}

void TestL2tpDial::dialAcrossRealXl2tpd_data()
{
    QTest::addColumn<QString>("serverAccepts");
    QTest::addColumn<int>("expected");
    QTest::newRow("accepted") << kPassword << kDialStateConnected;
    // The entry still sends kPassword while the server expects "other", so the tunnel comes up and
    // the PAP exchange inside it is what fails.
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
    // A plain wait instead of a QTRY macro, so that pppd's lines and the servers' log can be
    // printed before the comparison below ends the test. servers() may be null, and the log is
    // then left out.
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
    // Process arguments can be read by other users of the machine, so the password must not be
    // among them. Joining with spaces also catches a password that was split at its own spaces
    // into several arguments.
    QVERIFY2(!args.join(' ').contains(kPassword), qPrintable(args.join(' ')));

    if (expected == kDialStateConnected) {
        const TunnelInfo tunnel = m_dialer->tunnel(start.handle);
        QCOMPARE(tunnel.clientAddress, DialLab::kLocal);
        // The host route to the server has to stay on veth0. Without it the packets that carry the
        // tunnel would be routed into the tunnel itself.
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

void TestL2tpDial::pptpFirstGoesOnWithL2tp_data()
{
    QTest::addColumn<QStringList>("pptpScript");
    QTest::addColumn<QString>("serverAccepts");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("l2tpDialled");
    // The real pptp finds nothing listening on TCP 1723 of the server.
    const QStringList portClosed{kClientTag + QStringLiteral(":pty=run"),
                                 kClientTag + QStringLiteral(":wire=client")};
    QTest::newRow("PPTP port closed: L2TP connects")
        << portClosed << kPassword << kDialStateConnected << true;
    QTest::newRow("PPTP port closed, L2TP refuses the password")
        << portClosed << QStringLiteral("other") << kDialErrorAuthentication << true;
    // The L2TP server would accept this password, so a switch to L2TP would end in a connection.
    // The expected authentication error therefore shows that the dial stopped after PPTP.
    QTest::newRow("PPTP refuses the password: no L2TP")
        << QStringList{kClientTag + QStringLiteral(":outcome=auth-fail")} << kPassword
        << kDialErrorAuthentication << false;
}

// Mode one dials PPTP first; a PPTP attempt that fails for a reason other than the
// password goes on with L2TP to the same server, in the same dial.
void TestL2tpDial::pptpFirstGoesOnWithL2tp()
{
    QFETCH(QStringList, pptpScript);
    QFETCH(QString, serverAccepts);
    QFETCH(int, expected);
    QFETCH(bool, l2tpDialled);
    if (!QFile::exists(kPptp))
        QSKIP("pptp is not installed (scripts/setup installs it)");
    // Must come before startServer, which copies these lines into the script that both ends read.
    m_clientScript = pptpScript;
    startServer(serverAccepts);
    LinuxDialerSettings settings = m_lab->settings();
    settings.pptpPath = kPptp;
    // Replaces the dialer from init, which was built without this pptp path. No dial has been
    // started yet, so nothing is interrupted.
    m_dialer = std::make_unique<LinuxDialer>(settings, m_table);
    const DialEntry entry{
        QStringLiteral("l2tp1"),   NetLab::kServer, DeviceKind::Pptp, kUser, kPassword,
        SecurityPreset::Compatible};
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    const DialStart start = m_dialer->startDial(entry.name);
    QCOMPARE(start.error, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, expected, kDialWaitMs);
    const QString log = m_dialer->dialLog(start.handle, 0).join(QLatin1Char('\n'));

    QList<QJsonObject> client;
    for (const QJsonObject& r : m_lab->records()) {
        if (r.value(QStringLiteral("ipparam")).toString() == kClientTag)
            client << r;
    }
    // One record for each pppd run, in order: PPTP first, then L2TP when the dial went on. The
    // count also guards the indexes [0] and [1] used below.
    QCOMPARE(client.size(), l2tpDialled ? 2 : 1);
    const QStringList pptpArgs =
        client[0].value(QStringLiteral("arguments")).toVariant().toStringList();
    // pppd's pty option names a program to run as its line, which is how pptp is attached. It
    // tells the PPTP run from the one that xl2tpd starts.
    QVERIFY2(pptpArgs.contains(QStringLiteral("pty")), qPrintable(pptpArgs.join(' ')));
    if (l2tpDialled) {
        QVERIFY2(log.contains(QStringLiteral("Connection refused")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("dialling L2TP to ") + NetLab::kServer),
                 qPrintable(log));
        // The second run came from xl2tpd: no pty, the same credentials, across the tunnel.
        const QStringList l2tpArgs =
            client[1].value(QStringLiteral("arguments")).toVariant().toStringList();
        QVERIFY2(!l2tpArgs.contains(QStringLiteral("pty")), qPrintable(l2tpArgs.join(' ')));
        QCOMPARE(client[1].value(QStringLiteral("password")).toString(), kPassword);
        const QJsonObject server = RecordOf(m_lab->records(), QStringLiteral("server"));
        QCOMPARE(server.value(QStringLiteral("wireUser")).toString(), kUser);
    } else {
        // Even a mention of L2TP in the log would mean that the dialer had begun the second
        // attempt after a refused password.
        QVERIFY2(!log.contains(QStringLiteral("L2TP")), qPrintable(log));
    }
    if (expected == kDialStateConnected) {
        QCOMPARE(m_dialer->tunnel(start.handle).clientAddress, DialLab::kLocal);
        QCOMPARE(m_dialer->hangUp(start.handle, 3000), 0);
    }
    for (const QJsonObject& r : client)
        QVERIFY(!ProcessAlive(pid_t(r.value(QStringLiteral("pid")).toInt())));
    QCOMPARE(m_lab->net().routes4(), m_routesBefore);
    QCOMPARE(m_lab->leftoverFiles(), QStringList());
}

// Debian's xl2tpd package runs a system xl2tpd with its own files (the configuration in
// /etc/xl2tpd, the control FIFO in /run/xl2tpd, /run/xl2tpd.pid) on UDP 1701 of the
// client: the dial's own xl2tpd takes another port and none of those files, and the system
// one keeps running untouched.
void TestL2tpDial::systemXl2tpdOnTheL2tpPort()
{
    // The first two come with the package and must exist beforehand. The last two, the FIFO and
    // the pid file, are made by the running daemon, and the waits below refer to them by index.
    const QStringList files{
        QStringLiteral("/etc/xl2tpd/xl2tpd.conf"), QStringLiteral("/etc/xl2tpd/l2tp-secrets"),
        QStringLiteral("/run/xl2tpd/l2tp-control"), QStringLiteral("/run/xl2tpd.pid")};
    if (!QFile::exists(files[0]) || !QFile::exists(files[1]))
        QSKIP("Debian's xl2tpd configuration is missing (scripts/setup installs xl2tpd)");
    // Has to come before /run is covered: `ip netns exec` finds a namespace by its name under
    // /run/netns, which the new mount hides.
    startServer(kPassword);
    // The system xl2tpd gets a /run of this test's own (the mount namespace is private):
    // its FIFO and pid file are then not the machine's. The lab's namespaces are entered
    // already, so nothing needs the machine's /run until the end.
    QVERIFY(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0);
    // A failed check returns from the middle of the function, so the unmount is tied to the scope.
    // The guard is declared before `system` and so runs after that process is gone, and MNT_DETACH
    // works even if something still holds a file there.
    const auto unmount = qScopeGuard([] { ::umount2("/run", MNT_DETACH); });
    QVERIFY(QDir().mkpath(QStringLiteral("/run/xl2tpd"))); // as its init script does
    QProcess system;
    system.setProcessChannelMode(QProcess::MergedChannels);
    // As its init script starts it (in the foreground here), in the lab's client namespace.
    system.start(kXl2tpd, {QStringLiteral("-D")});
    QVERIFY(system.waitForStarted());
    // All three signs are needed: the port is taken, the FIFO exists, and the pid file names this
    // very process. Otherwise the snapshot below could catch the daemon while it is still writing
    // its files.
    QTRY_VERIFY_WITH_TIMEOUT(UdpPorts().contains(1701) && QFile::exists(files[2]) &&
                                 ReadPidFile(files[3]) == pid_t(system.processId()),
                             5000);
    // Empties the buffer of start-up messages, so that what is read at the end was printed during
    // or after the dial.
    QByteArray systemOutput = system.readAll();
    QStringList before;
    for (const QString& file : files)
        before << FileState(file);

    const DialEntry entry{
        QStringLiteral("l2tp1"),   NetLab::kServer, DeviceKind::L2tp, kUser, kPassword,
        SecurityPreset::Compatible};
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    const DialStart start = m_dialer->startDial(entry.name);
    QCOMPARE(start.error, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, kDialStateConnected,
                              kDialWaitMs);
    const QStringList log = m_dialer->dialLog(start.handle, 0);
    const QStringList listening = log.filter(QStringLiteral("Listening on IP address"));
    QCOMPARE(listening.size(), 1);
    // The dial's log has one such line, from its own xl2tpd. A line ending in "port 1701" would
    // mean that it asked for the port the system daemon already holds.
    QVERIFY2(!listening[0].endsWith(QStringLiteral("port 1701")), qPrintable(listening[0]));
    QCOMPARE(m_dialer->hangUp(start.handle, 3000), 0);

    QCOMPARE(system.state(), QProcess::Running);
    QVERIFY(UdpPorts().contains(1701));
    QStringList after;
    for (const QString& file : files)
        after << FileState(file);
    QCOMPARE(after, before);
    // QDir::System is needed because a FIFO is neither a file nor a folder to QDir. The exact list
    // shows that the dial put nothing of its own next to the system's FIFO.
    QCOMPARE(QDir(QStringLiteral("/run/xl2tpd"))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("l2tp-control")});
    // Gives late output time to arrive; qWait runs the event loop, which lets QProcess collect it.
    // Silence means that the system daemon had nothing to report about the dial.
    QTest::qWait(200);
    systemOutput = system.readAll();
    QVERIFY2(systemOutput.isEmpty(), systemOutput.constData());
    system.terminate();
    QVERIFY(system.waitForFinished(5000));
    QCOMPARE(m_lab->leftoverFiles(), QStringList());
}

// Ends the real-stack path of dialAcrossRealXl2tpd and takes over its hang-up, so the caller must
// not hang up again. Both outcomes then share the cleanup checks at the bottom.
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
        // The ping just before went through the tunnel and back, so both directions must have
        // counted it. A counter that reads another interface or one direction only would fall
        // short.
        QVERIFY2(
            counted.sentBytes >= 84 && counted.receivedBytes >= 84,
            qPrintable(QStringLiteral("%1 %2").arg(counted.sentBytes).arg(counted.receivedBytes)));
        QCOMPARE(m_dialer->hangUp(handle, 3000), 0);
    } else {
        // A refused password must leave no login on the server's side.
        QVERIFY(logins.isEmpty());
    }
    // Polled, because the programs may need a moment to end after the hang-up or the failure. The
    // routes and files are compared once they are gone.
    QTRY_VERIFY2_WITH_TIMEOUT(m_lab->runningPrograms().isEmpty(),
                              qPrintable(m_lab->runningPrograms().join(' ')), 5000);
    QCOMPARE(m_lab->net().routes4(), m_routesBefore);
    QVERIFY2(m_lab->leftoverFiles().isEmpty(), qPrintable(m_lab->leftoverFiles().join(' ')));
}

void TestL2tpDial::readinessLeavesARootOnlyRunFolder()
{
    QTemporaryDir dir;
    LinuxDialerSettings settings = m_lab->settings();
    // A subfolder that doesn't exist yet, so its permissions come from prepareL2tp and not from
    // QTemporaryDir, which makes its own folder private.
    settings.runDirectory = dir.filePath(QStringLiteral("lumvex"));
    LinuxDialer dialer(settings, m_table);
    QCOMPARE(dialer.prepareL2tp(), 0);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask holds the six group and other bits and leaves the owner's out. A folder with mode
    // 0700 passes, while 0755 fails on read and execute for group and others.
    QVERIFY(!(QFile::permissions(settings.runDirectory) & others));

    // The run folder is usable by now, so the missing program is the one thing left to cause the
    // error.
    settings.xl2tpdPath = dir.filePath(QStringLiteral("missing"));
    LinuxDialer without(settings, m_table);
    QCOMPARE(without.prepareL2tp(), kDialErrorDeviceTypeMissing);
}

// The waits and QProcess need an event loop but no display, so the main function without a GUI is
// enough. The moc file is included here because the class with Q_OBJECT is defined in a source
// file, not in a header.
QTEST_GUILESS_MAIN(TestL2tpDial)
#include "test_l2tpdial.moc"
