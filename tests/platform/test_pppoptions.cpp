#include "platform/linux/childprocess.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/pppoptions.h"
#include "platform/serveraddress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace lumvex::platform;

namespace {

const QString kRealPppd = QStringLiteral("/usr/sbin/pppd");
// pppd's exit statuses the checks tell apart.
constexpr int kOptionError = 2;
constexpr int kNoKernelSupport = 4;

PppRun Run(DeviceKind device, SecurityPreset security, bool withoutEncryption = false)
{
    PppRun run;
    run.device = device;
    run.security = security;
    run.withoutEncryption = withoutEncryption;
    run.serverIPv4 = QStringLiteral("203.0.113.10");
    run.userName = QStringLiteral("quintelo03\\abc");
    run.linkName = LinkNameFor(QStringLiteral("121495345"));
    run.pptpPath = QStringLiteral("/usr/sbin/pptp");
    return run;
}

// Runs the real pppd with `arguments`, the password pipe on descriptor 3 and, for the L2TP
// form, a pseudo-terminal as its device (as xl2tpd gives it). Returns its exit status and
// what it printed.
int RunRealPppd(QStringList arguments, bool onPty, QString* output)
{
    int ptyMaster = -1;
    if (onPty) {
        ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(ptyMaster);
        ::unlockpt(ptyMaster);
        arguments.prepend(QString::fromLatin1(::ptsname(ptyMaster)));
    }
    int out[2];
    int password[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(password, O_CLOEXEC) != 0)
        return -1;
    [[maybe_unused]] const ssize_t n = ::write(password[1], "secret", 6);
    ::close(password[1]);
    int error = 0;
    auto pppd = ChildProcess::start(
        {kRealPppd, arguments, {QStringLiteral("PATH=/usr/sbin:/usr/bin")}, out[1], password[0]},
        &error);
    ::close(out[1]);
    ::close(password[0]);
    if (!pppd)
        return -1;
    pppd->waitForExit(10000);
    QByteArray text;
    char buffer[1024];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    ::close(out[0]);
    if (ptyMaster >= 0)
        ::close(ptyMaster);
    *output = QString::fromLocal8Bit(text);
    return pppd->exitStatus();
}

} // namespace

// What pppd is told for each protocol and security preset, and that the real pppd takes it.
class TestPppOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void securityOptions_data();
    void securityOptions();
    void pptpCommandLine();
    void l2tpFilesQuoteEveryWord();
    void serverAddressChecks_data();
    void serverAddressChecks();
    void realPppdAcceptsEveryOptionSet_data();
    void realPppdAcceptsEveryOptionSet();
    void realPppdRefusesABadOption();
};

void TestPppOptions::securityOptions_data()
{
    QTest::addColumn<DeviceKind>("device");
    QTest::addColumn<SecurityPreset>("security");
    QTest::addColumn<bool>("withoutEncryption");
    QTest::addColumn<QString>("expected");

    const QString tail = QStringLiteral(" nobsdcomp nodeflate");
    const QString enhanced =
        QStringLiteral("refuse-eap refuse-pap refuse-chap refuse-mschap require-mppe-128") + tail;
    QTest::newRow("PPTP enhanced")
        << DeviceKind::Pptp << SecurityPreset::Enhanced << false << enhanced;
    QTest::newRow("L2TP enhanced")
        << DeviceKind::L2tp << SecurityPreset::Enhanced << false << enhanced;
    QTest::newRow("PPTP compatible, first attempt")
        << DeviceKind::Pptp << SecurityPreset::Compatible << false
        << QStringLiteral("refuse-eap refuse-pap refuse-chap require-mppe") + tail;
    QTest::newRow("PPTP compatible, server refused encryption")
        << DeviceKind::Pptp << SecurityPreset::Compatible << true
        << QStringLiteral("refuse-eap") + tail;
    QTest::newRow("L2TP compatible") << DeviceKind::L2tp << SecurityPreset::Compatible << false
                                     << QStringLiteral("refuse-eap noccp") + tail;
}

void TestPppOptions::securityOptions()
{
    QFETCH(DeviceKind, device);
    QFETCH(SecurityPreset, security);
    QFETCH(bool, withoutEncryption);
    QFETCH(QString, expected);
    const QStringList options = SecurityOptions(security, device, withoutEncryption);
    QCOMPARE(options.join(QLatin1Char(' ')), expected);
    for (const QString& option : options)
        QVERIFY2(!option.startsWith(QLatin1String("require-")) ||
                     option.startsWith(QLatin1String("require-mppe")),
                 qPrintable(option));
}

void TestPppOptions::pptpCommandLine()
{
    const QStringList args = PptpPppdArguments(Run(DeviceKind::Pptp, SecurityPreset::Enhanced));
    QCOMPARE(args.join(QLatin1Char('|')),
             QStringLiteral("pty|/usr/sbin/pptp 203.0.113.10 --nolaunchpppd --nohostroute|"
                            "nodetach|noauth|noipdefault|nodefaultroute|user|quintelo03\\abc|"
                            "plugin|passwordfd.so|passwordfd|3|refuse-eap|refuse-pap|"
                            "refuse-chap|refuse-mschap|require-mppe-128|nobsdcomp|nodeflate|"
                            "lcp-echo-interval|30|lcp-echo-failure|5|ipparam|lumvex-121495345|"
                            "linkname|lumvex-121495345"));
}

void TestPppOptions::l2tpFilesQuoteEveryWord()
{
    PppRun run = Run(DeviceKind::L2tp, SecurityPreset::Compatible);
    run.userName = QStringLiteral("a \"b\" c\\d #e 用户");
    const QString file = L2tpPppOptionsFile(run);
    QVERIFY2(file.startsWith(QStringLiteral("logfd \"2\"\nnoauth\nnoipdefault\nnodefaultroute\n"
                                            "user \"a \\\"b\\\" c\\\\d #e 用户\"\n")),
             qPrintable(file));
    QVERIFY(file.contains(QStringLiteral("\nrefuse-eap\nnoccp\n")));
    QVERIFY(file.contains(QStringLiteral("\nlinkname \"lumvex-121495345\"\n")));

    QCOMPARE(Xl2tpdConfig(QStringLiteral("203.0.113.10"), 0, QStringLiteral("/run/x/ppp-options")),
             QStringLiteral("[global]\nport = 0\naccess control = yes\n\n[lac lumvex]\n"
                            "lns = 203.0.113.10\npppoptfile = /run/x/ppp-options\n"
                            "autodial = yes\nredial = no\ntunnel rws = 8\n"));
    QCOMPARE(LinkNameFor(QStringLiteral("12/14 9:05")), QStringLiteral("lumvex-12_14_9_05"));
}

void TestPppOptions::serverAddressChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hostName");
    QTest::newRow("address") << "203.0.113.10"
                             << "203.0.113.10" << false;
    QTest::newRow("shell words") << "1.2.3.4; rm -rf /"
                                 << "" << false;
    QTest::newRow("extra option") << "1.2.3.4 --nolaunchpppd"
                                  << "" << false;
    QTest::newRow("leading zero, read as decimal") << "010.1.1.1"
                                                   << "10.1.1.1" << false;
    QTest::newRow("option-like") << "-oProxyCommand=x"
                                 << "" << false;
    QTest::newRow("newline") << "vpn.example.net\nlns = 6.6.6.6"
                             << "" << false;
    QTest::newRow("this network") << "0.0.0.0"
                                  << "" << false;
    QTest::newRow("multicast") << "224.0.0.1"
                               << "" << false;
    QTest::newRow("broadcast") << "255.255.255.255"
                               << "" << false;
    QTest::newRow("host name") << "vpn-1.example.net"
                               << "" << true;
    QTest::newRow("number only") << "12345"
                                 << "" << false;
    QTest::newRow("label too long") << QString(64, QLatin1Char('a')) + ".net"
                                    << "" << false;
}

void TestPppOptions::serverAddressChecks()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(bool, hostName);
    QCOMPARE(CheckedServerIPv4(text), address);
    QCOMPARE(IsHostName(text), hostName);
}

void TestPppOptions::realPppdAcceptsEveryOptionSet_data()
{
    QTest::addColumn<DeviceKind>("device");
    QTest::addColumn<SecurityPreset>("security");
    QTest::addColumn<bool>("withoutEncryption");
    for (const DeviceKind device : {DeviceKind::Pptp, DeviceKind::L2tp}) {
        for (const SecurityPreset security :
             {SecurityPreset::Enhanced, SecurityPreset::Compatible}) {
            const char* name = device == DeviceKind::Pptp ? "PPTP" : "L2TP";
            const char* preset = security == SecurityPreset::Enhanced ? "enhanced" : "compatible";
            QTest::addRow("%s %s", name, preset) << device << security << false;
            if (device == DeviceKind::Pptp && security == SecurityPreset::Compatible)
                QTest::addRow("%s %s without encryption", name, preset)
                    << device << security << true;
        }
    }
}

void TestPppOptions::realPppdAcceptsEveryOptionSet()
{
    QFETCH(DeviceKind, device);
    QFETCH(SecurityPreset, security);
    QFETCH(bool, withoutEncryption);
    if (::geteuid() != 0)
        QSKIP("the real pppd runs only as root");
    if (!QFile::exists(kRealPppd))
        QSKIP("pppd is not installed (scripts/setup installs it)");

    const PppRun run = Run(device, security, withoutEncryption);
    QStringList arguments;
    QTemporaryDir dir;
    if (device == DeviceKind::Pptp) {
        arguments = PptpPppdArguments(run);
    } else {
        // As xl2tpd runs it: the tty, "passive nodetach", then our options file.
        const QString options = dir.filePath(QStringLiteral("ppp-options"));
        QVERIFY(WritePrivateFile(options, L2tpPppOptionsFile(run).toUtf8()));
        arguments = {QStringLiteral("passive"), QStringLiteral("nodetach"), QStringLiteral("file"),
                     options};
    }
    QString output;
    const int status = RunRealPppd(arguments, device == DeviceKind::L2tp, &output);
    QVERIFY2(output.contains(QStringLiteral("Plugin passwordfd.so loaded.")), qPrintable(output));
    if (QFile::exists(QStringLiteral("/dev/ppp")))
        QVERIFY2(status != kOptionError, qPrintable(output));
    else
        QVERIFY2(status == kNoKernelSupport, qPrintable(output));
}

void TestPppOptions::realPppdRefusesABadOption()
{
    if (::geteuid() != 0)
        QSKIP("the real pppd runs only as root");
    if (!QFile::exists(kRealPppd))
        QSKIP("pppd is not installed (scripts/setup installs it)");
    QStringList arguments = PptpPppdArguments(Run(DeviceKind::Pptp, SecurityPreset::Enhanced));
    arguments << QStringLiteral("require-optional-mppe");
    QString output;
    QCOMPARE(RunRealPppd(arguments, false, &output), kOptionError);
    QVERIFY2(output.contains(QStringLiteral("unrecognized option 'require-optional-mppe'")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestPppOptions)
#include "test_pppoptions.moc"
