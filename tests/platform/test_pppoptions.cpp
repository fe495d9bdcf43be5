/*
 * Checks the exact text meant for pppd and xl2tpd: command-line arguments, options files and the
 * xl2tpd configuration. Run() fills one PppRun with a fixed server, user and link name, and the
 * tests compare what the builders make of it word by word, so order and quoting count as much as
 * content. The last table covers the checks on server text, which must refuse input that would add
 * a word or a line to such commands and files.
 */
#include "platform/linux/pppoptions.h"
#include "platform/serveraddress.h"

#include <QTest>

using namespace lumvex::platform;

namespace {

// The user name holds a single backslash, which the options file has to double. withoutEncryption
// is false by default, as on a first attempt.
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

} // namespace

// What pppd is told for each protocol and security preset.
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
};

void TestPppOptions::securityOptions_data()
{
    QTest::addColumn<DeviceKind>("device");
    QTest::addColumn<SecurityPreset>("security");
    QTest::addColumn<bool>("withoutEncryption");
    QTest::addColumn<QString>("expected");

    // Begins with a space because it is appended to a finished list. Both words switch off a
    // compression method and are expected in each row.
    const QString tail = QStringLiteral(" nobsdcomp nodeflate");
    // With these four refused, MS-CHAP v2 is the login that remains, and require-mppe-128 makes
    // 128-bit encryption a condition for the link.
    const QString enhanced =
        QStringLiteral("refuse-eap refuse-pap refuse-chap refuse-mschap require-mppe-128") + tail;
    QTest::newRow("PPTP enhanced")
        << DeviceKind::Pptp << SecurityPreset::Enhanced << false << enhanced;
    QTest::newRow("L2TP enhanced")
        << DeviceKind::L2tp << SecurityPreset::Enhanced << false << enhanced;
    // refuse-mschap is missing here, so the older MS-CHAP is allowed too; MPPE is still demanded,
    // but without a fixed key length.
    QTest::newRow("PPTP compatible, first attempt")
        << DeviceKind::Pptp << SecurityPreset::Compatible << false
        << QStringLiteral("refuse-eap refuse-pap refuse-chap require-mppe") + tail;
    // PAP and plain CHAP yield no MPPE keys, so they can be allowed only once encryption has been
    // given up.
    QTest::newRow("PPTP compatible, server refused encryption")
        << DeviceKind::Pptp << SecurityPreset::Compatible << true
        << QStringLiteral("refuse-eap") + tail;
    // MPPE is agreed through CCP, so noccp means that this PPP link negotiates no encryption of
    // its own.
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
    // In pppd, words such as require-chap demand that the peer log in to us, which a dialing
    // client cannot expect of a server. Only the require-mppe family may start this way.
    for (const QString& option : options)
        QVERIFY2(!option.startsWith(QLatin1String("require-")) ||
                     option.startsWith(QLatin1String("require-mppe")),
                 qPrintable(option));
}

// The bar serves as separator because the value after "pty" is one argument with spaces in it:
// pppd runs it as a command.
void TestPppOptions::pptpCommandLine()
{
    const PppRun run = Run(DeviceKind::Pptp, SecurityPreset::Enhanced);
    const QStringList args = PptpPppdArguments(run, QStringLiteral("/run/lumvex/dial-1/ppp-user"));
    // The user name is in the options file, not on the command line.
    QCOMPARE(PppUserOptionsFile(run), QStringLiteral("user \"quintelo03\\\\abc\"\n"));
    // "passwordfd|3" has the plugin read the password from descriptor 3, so it does not show up
    // among the arguments.
    QCOMPARE(
        args.join(QLatin1Char('|')),
        QStringLiteral("pty|/usr/sbin/pptp 203.0.113.10 --nolaunchpppd --nohostroute|"
                       "nodetach|file|/run/lumvex/dial-1/ppp-user|noauth|noipdefault|"
                       "nodefaultroute|plugin|passwordfd.so|passwordfd|3|refuse-eap|refuse-pap|"
                       "refuse-chap|refuse-mschap|require-mppe-128|nobsdcomp|nodeflate|"
                       "lcp-echo-interval|30|lcp-echo-failure|5|ipparam|lumvex-121495345|"
                       "linkname|lumvex-121495345"));
}

void TestPppOptions::l2tpFilesQuoteEveryWord()
{
    PppRun run = Run(DeviceKind::L2tp, SecurityPreset::Compatible);
    // Holds what an options file treats specially. Quotes and the backslash must be escaped and
    // the whole name quoted, or the "#" would begin a comment and cut the name short.
    run.userName = QStringLiteral("a \"b\" c\\d #e 用户");
    const QString file = L2tpPppOptionsFile(run);
    QVERIFY2(file.startsWith(QStringLiteral("user \"a \\\"b\\\" c\\\\d #e 用户\"\n"
                                            "logfd \"2\"\nnoauth\nnoipdefault\nnodefaultroute\n")),
             qPrintable(file));
    // The newlines on both sides make this match whole lines and not parts of longer words.
    QVERIFY(file.contains(QStringLiteral("\nrefuse-eap\nnoccp\n")));
    QVERIFY(file.contains(QStringLiteral("\nlinkname \"lumvex-121495345\"\n")));

    QCOMPARE(Xl2tpdConfig(QStringLiteral("203.0.113.10"), 0, QStringLiteral("/run/x/ppp-options")),
             QStringLiteral("[global]\nport = 0\naccess control = yes\n\n[lac lumvex]\n"
                            "lns = 203.0.113.10\npppoptfile = /run/x/ppp-options\n"
                            "autodial = yes\nredial = no\ntunnel rws = 8\n"));
    // The slash, the space and the colon each become an underscore, so the link name is a single
    // plain word.
    QCOMPARE(LinkNameFor(QStringLiteral("12/14 9:05")), QStringLiteral("lumvex-12_14_9_05"));
}

// An empty address means the text is refused as IPv4. The host name check is separate: a text can
// fail the first and pass the second, as the "host name" row does.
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
    // Some C library functions read a leading zero as octal, which would turn 010 into 8. Giving
    // the address back without the zero leaves only one reading, 10.
    QTest::newRow("leading zero, read as decimal") << "010.1.1.1"
                                                   << "10.1.1.1" << false;
    QTest::newRow("option-like") << "-oProxyCommand=x"
                                 << "" << false;
    QTest::newRow("newline") << "vpn.example.net\nlns = 6.6.6.6"
                             << "" << false;
    // This row and the next two are well-formed addresses, but none of them can belong to a single
    // server.
    QTest::newRow("this network") << "0.0.0.0"
                                  << "" << false;
    QTest::newRow("multicast") << "224.0.0.1"
                               << "" << false;
    QTest::newRow("broadcast") << "255.255.255.255"
                               << "" << false;
    QTest::newRow("host name") << "vpn-1.example.net"
                               << "" << true;
    // inet_aton() would take a bare number as an address, so it must not slip through as a host
    // name either.
    QTest::newRow("number only") << "12345"
                                 << "" << false;
    // DNS allows 63 characters in a label, so 64 is the first length that is too long.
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

QTEST_GUILESS_MAIN(TestPppOptions)
#include "test_pppoptions.moc"
