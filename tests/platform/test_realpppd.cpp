/*
 * Runs the installed pppd with the option sets the builders produce and checks that it accepts
 * them. Each case writes an options file into a temporary directory, starts pppd with a password
 * pipe and, for L2TP, a pseudo-terminal, and then judges the exit status together with the printed
 * text. One more case adds an unknown option, to show that a bad one would be noticed. Root rights
 * and an installed pppd are needed, which is settled before the first case.
 */
#include "platform/linux/childprocess.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/pppoptions.h"
#include "skip.h"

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
        // O_NOCTTY keeps this from becoming the test's controlling terminal, and O_CLOEXEC keeps
        // the master out of the child, which is given only the path of the other end.
        ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(ptyMaster);
        ::unlockpt(ptyMaster);
        // grantpt() and unlockpt() have to come first, or the other end could not be opened.
        // ptsname() returns a static buffer, so its text is copied at once.
        arguments.prepend(QString::fromLatin1(::ptsname(ptyMaster)));
    }
    int out[2];
    int password[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(password, O_CLOEXEC) != 0)
        return -1;
    // Six bytes fit in the pipe's buffer, so this does not wait for a reader. Closing the write
    // end next gives whoever reads past the password an end of file.
    [[maybe_unused]] const ssize_t n = ::write(password[1], "secret", 6);
    ::close(password[1]);
    int error = 0;
    // The parent's copies of out[1] and password[0] are closed right after the start: while it
    // still held out[1], the read loop below would never reach end of file.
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
    // A read may return fewer than 1024 bytes, so just the bytes received are added; 0 means that
    // no process holds the write end any more.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    ::close(out[0]);
    // Kept open until pppd has been waited for, since closing the master earlier would hang up the
    // terminal it runs on.
    if (ptyMaster >= 0)
        ::close(ptyMaster);
    *output = QString::fromLocal8Bit(text);
    return pppd->exitStatus();
}

} // namespace

// The real pppd takes every option set the dialer builds: it parses them, loads the
// passwordfd plugin and only then stops for want of kernel support (exit 4 here); a bad
// option stops it with exit 2.
class TestRealPppd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void acceptsEveryOptionSet_data();
    void acceptsEveryOptionSet();
    void refusesABadOption();
};

// Qt calls this once before the test functions, so both preconditions are settled for the whole
// run.
void TestRealPppd::initTestCase()
{
    lumvex::test::requireRoot(QStringLiteral("Running the real pppd"));
    if (!QFile::exists(kRealPppd))
        lumvex::test::skipTest(QStringLiteral("pppd is not installed (scripts/setup installs it)"));
}

// Two devices times two presets give four rows. PPTP compatible gets a fifth without encryption,
// matching the retry after a server has refused it.
void TestRealPppd::acceptsEveryOptionSet_data()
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

void TestRealPppd::acceptsEveryOptionSet()
{
    QFETCH(DeviceKind, device);
    QFETCH(SecurityPreset, security);
    QFETCH(bool, withoutEncryption);

    const PppRun run = Run(device, security, withoutEncryption);
    QStringList arguments;
    // Deletes the options file when it goes out of scope, so it has to outlive the pppd run below.
    QTemporaryDir dir;
    // PPTP needs the file just for the user name and passes the rest as arguments. For L2TP the
    // whole option set has to be in the file, because there xl2tpd starts pppd.
    if (device == DeviceKind::Pptp) {
        const QString user = dir.filePath(QStringLiteral("ppp-user"));
        QVERIFY(WritePrivateFile(user, PppUserOptionsFile(run).toUtf8()));
        arguments = PptpPppdArguments(run, user);
    } else {
        // As xl2tpd runs it: the tty, "passive nodetach", then our options file.
        const QString options = dir.filePath(QStringLiteral("ppp-options"));
        QVERIFY(WritePrivateFile(options, L2tpPppOptionsFile(run).toUtf8()));
        arguments = {QStringLiteral("passive"), QStringLiteral("nodetach"), QStringLiteral("file"),
                     options};
    }
    QString output;
    const int status = RunRealPppd(arguments, device == DeviceKind::L2tp, &output);
    // Checked before the status: the message proves that pppd got as far as loading the plugin, so
    // an earlier stop cannot pass as acceptance.
    QVERIFY2(output.contains(QStringLiteral("Plugin passwordfd.so loaded.")), qPrintable(output));
    // With /dev/ppp present, pppd can get further and fail for other reasons, so just the option
    // error is ruled out. Without it, the exact status is known.
    if (QFile::exists(QStringLiteral("/dev/ppp")))
        QVERIFY2(status != kOptionError, qPrintable(output));
    else
        QVERIFY2(status == kNoKernelSupport, qPrintable(output));
}

// Takes a set that the test above expects to be accepted and adds one made-up word, so a status of
// 2 points to that word; the printed text confirms it.
void TestRealPppd::refusesABadOption()
{
    QTemporaryDir dir;
    const PppRun run = Run(DeviceKind::Pptp, SecurityPreset::Enhanced);
    const QString user = dir.filePath(QStringLiteral("ppp-user"));
    QVERIFY(WritePrivateFile(user, PppUserOptionsFile(run).toUtf8()));
    QStringList arguments = PptpPppdArguments(run, user);
    arguments << QStringLiteral("require-optional-mppe");
    QString output;
    QCOMPARE(RunRealPppd(arguments, false, &output), kOptionError);
    QVERIFY2(output.contains(QStringLiteral("unrecognized option 'require-optional-mppe'")),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestRealPppd)
#include "test_realpppd.moc"
