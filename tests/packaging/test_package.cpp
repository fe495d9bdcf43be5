/*
 * Builds the Debian package once, unpacks it into a temporary directory and checks the result
 * without installing it. initTestCase has to succeed first, since it fills the paths and the
 * Depends text that the later tests read. Some tests compare file locations, permissions and exact
 * lines of text, while others hand the files to outside tools and judge their output. The checks
 * that use lintian, the AppStream and desktop file validators or systemd-analyze are skipped when
 * the tool is not installed.
 */
#include "skip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumvex::test;

namespace {

// Four minutes for each wait on a program, not for the whole test.
constexpr int kPackageTimeoutMs = 240000;

// Set from outside by whoever runs the test. When it is unset the result is empty, and cpack would
// be pointed at /CPackConfig.cmake.
QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

// Runs a program; its standard output, or a failure message in *error.
QByteArray Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also ends up here, because waitForFinished then returns
    // false. *error is left alone on success, so several calls can share one string and be checked
    // once at the end; a later failure replaces an earlier message.
    if (!p.waitForFinished(kPackageTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
    return p.readAllStandardOutput();
}

// A file that cannot be opened reads as empty, so the tests that look for expected lines fail on
// the first line they miss.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The Debian package that scripts/package builds: made here with CPack from this build and
// unpacked with dpkg-deb; every file where D-Bus, polkit, systemd and the desktop look for
// it, and the dependencies declared.
class TestPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void files_data();
    void files();
    void serviceStartsThePackagedProgram_data();
    void serviceStartsThePackagedProgram();
    void dependencies_data();
    void dependencies();
    void maintainerScripts_data();
    void maintainerScripts();
    void debianChecks_data();
    void debianChecks();
    void serviceSandboxed();
    void sandboxLeavesWhatTunnelsNeed_data();
    void sandboxLeavesWhatTunnelsNeed();

private:
    // The package and both unpacked trees lie inside this directory, which is deleted with the
    // test object, so no test has to clean up.
    QTemporaryDir m_dir;
    QString m_deb;     // the package
    QString m_root;    // the unpacked package
    QString m_control; // its control files (maintainer scripts)
    QString m_depends; // its Depends field
};

// Runs once before the other tests. If a check fails here, Qt Test does not run them, so they can
// rely on the members being set.
void TestPackage::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty())
        skipTest(QStringLiteral("Package test: needs cpack and dpkg-deb"));
    QString error;
    // The -B option sends the package to the temporary directory and leaves the build directory
    // without a new .deb.
    Run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         BuildDir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_dir.path()},
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("lumvex_*.deb")});
    // Exactly one match is required: with none, first() below would have nothing to return, and
    // with several it would be unclear which package is tested.
    QCOMPARE(debs.size(), 1);
    const QString deb = m_dir.filePath(debs.first());
    m_deb = deb;
    m_root = m_dir.filePath(QStringLiteral("root"));
    m_control = m_dir.filePath(QStringLiteral("control"));
    // The three calls take the package apart: -x unpacks the installed files, -e the control
    // files, and -f prints one control field. They share the error string, which is checked after
    // the last of them.
    Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_root}, &error);
    Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, m_control}, &error);
    m_depends =
        QString::fromUtf8(Run(QStringLiteral("dpkg-deb"),
                              {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The second column is true only for the three programs. For the other files the test requires
// that they are not executable.
void TestPackage::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("program");

    QTest::newRow("the window") << "/usr/bin/lumvex" << true;
    QTest::newRow("the demo") << "/usr/bin/lumvex-demo" << true;
    QTest::newRow("the network service") << "/usr/libexec/lumvexd" << true;
    QTest::newRow("bus policy") << "/usr/share/dbus-1/system.d/net.lumvex.Network1.conf" << false;
    QTest::newRow("bus activation")
        << "/usr/share/dbus-1/system-services/net.lumvex.Network1.service" << false;
    QTest::newRow("systemd unit") << "/usr/lib/systemd/system/lumvexd.service" << false;
    QTest::newRow("polkit actions")
        << "/usr/share/polkit-1/actions/net.lumvex.network.policy" << false;
    QTest::newRow("desktop entry") << "/usr/share/applications/lumvex.desktop" << false;
    QTest::newRow("icon") << "/usr/share/icons/hicolor/scalable/apps/lumvex.svg" << false;
    QTest::newRow("icon, smallest size")
        << "/usr/share/icons/hicolor/16x16/apps/lumvex.png" << false;
    QTest::newRow("icon, largest size")
        << "/usr/share/icons/hicolor/256x256/apps/lumvex.png" << false;
    QTest::newRow("AppStream metadata")
        << "/usr/share/metainfo/net.lumvex.lumvex.metainfo.xml" << false;
    QTest::newRow("manual page, window") << "/usr/share/man/man1/lumvex.1.gz" << false;
    QTest::newRow("manual page, demo") << "/usr/share/man/man1/lumvex-demo.1.gz" << false;
    QTest::newRow("manual page, service") << "/usr/share/man/man8/lumvexd.8.gz" << false;
    QTest::newRow("changelog") << "/usr/share/doc/lumvex/changelog.gz" << false;
    QTest::newRow("copyright") << "/usr/share/doc/lumvex/copyright" << false;
}

void TestPackage::files()
{
    QFETCH(QString, path);
    QFETCH(bool, program);

    // The paths start with a slash and are simply appended, so /usr/bin/lumvex is looked up below
    // the unpacked root and not on the machine running the test.
    const QFileInfo file(m_root + path);
    QVERIFY2(file.isFile(), qPrintable(path));
    // An equality, so it catches a data file with an execute bit as well as a program without one.
    QCOMPARE(file.isExecutable(), program);
    // The package is installed as root, while the window and other readers of these files run
    // under other accounts.
    QVERIFY(file.permissions() & QFileDevice::ReadOther);
}

// The same names have to agree across files: the bus name, the program path and the unit name each
// appear in more than one of them, and a change in just one place would break activation.
void TestPackage::serviceStartsThePackagedProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("bus activation")
        << "/usr/share/dbus-1/system-services/net.lumvex.Network1.service"
        << QStringList{"Name=net.lumvex.Network1", "Exec=/usr/libexec/lumvexd", "User=root",
                       "SystemdService=lumvexd.service"};
    QTest::newRow("systemd unit") << "/usr/lib/systemd/system/lumvexd.service"
                                  << QStringList{"Type=dbus", "BusName=net.lumvex.Network1",
                                                 "ExecStart=/usr/libexec/lumvexd"};
    // Both lines must be present, but their order and nesting in the XML are not examined.
    QTest::newRow("bus policy: only root owns the name")
        << "/usr/share/dbus-1/system.d/net.lumvex.Network1.conf"
        << QStringList{"<policy user=\"root\">", "<allow own=\"net.lumvex.Network1\"/>"};
    QTest::newRow("desktop entry")
        << "/usr/share/applications/lumvex.desktop" << QStringList{"Exec=lumvex", "Icon=lumvex"};
}

void TestPackage::serviceStartsThePackagedProgram()
{
    QFETCH(QString, path);
    QFETCH(QStringList, lines);

    QStringList content;
    // Trimming removes indentation, which the nested lines of the bus policy need. After that a
    // line must match in full: "Exec=lumvex --demo" would not satisfy "Exec=lumvex".
    for (const QByteArray& line : ReadBytes(m_root + path).split('\n'))
        content << QString::fromUtf8(line.trimmed());
    for (const QString& line : lines)
        QVERIFY2(content.contains(line), qPrintable(line));
}

// Each name serves as both the row's label and its value, so a failure names the missing
// dependency directly.
void TestPackage::dependencies_data()
{
    QTest::addColumn<QString>("package");
    for (const char* p : {"ppp", "pptp-linux", "xl2tpd", "nftables", "dbus", "polkitd",
                          "libopencc-data", "libqt6core6", "libqt6dbus6", "libqt6widgets6",
                          "libnl-route-3-200", "libcurl4", "libsodium23", "qt6-translations-l10n"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestPackage::dependencies()
{
    QFETCH(QString, package);
    // The name must stand at the start of the field or after a comma or a bar, with optional
    // blanks. So dbus is not found inside libqt6dbus6, while a version in brackets after the name
    // does no harm.
    const QRegularExpression named(QStringLiteral("(^|[,|]\\s*)") +
                                   QRegularExpression::escape(package) + QStringLiteral("\\b"));
    QVERIFY2(named.match(m_depends).hasMatch(), qPrintable(m_depends));
}

// Before an upgrade or a removal the scripts stop the service and have it put the network
// back; a purge removes the service's state. (Their effect on a machine is the fresh-Debian
// test's; here only that dpkg gets them.)
void TestPackage::maintainerScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // The restore gets 60 seconds. Keeping its status in a variable lets the script go on after a
    // failure or a timeout, and "|| true" accepts that the process may have ended already.
    QTest::newRow("prerm") << "prerm"
                           << QStringList{"timeout 60 lumvex --restore-network || status=$?",
                                          "kill -TERM \"$pid\" 2>/dev/null || true"};
    // On an upgrade dpkg passes the old version as the second argument. The comparison is strict,
    // so an upgrade from 8.1 itself does not enter this branch.
    QTest::newRow("preinst, upgrade from a version without scripts")
        << "preinst"
        << QStringList{"if [ \"$1\" = upgrade ] && [ -n \"$2\" ] && dpkg --compare-versions "
                       "\"$2\" lt 8.1; then"};
    QTest::newRow("postrm") << "postrm" << QStringList{"rm -rf /var/lib/lumvex"};
    QTest::newRow("postinst") << "postinst" << QStringList{"set -e"};
}

// Looks for the script among the unpacked control files, not below m_root, since dpkg keeps these
// scripts apart from the installed files.
void TestPackage::maintainerScripts()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    const QFileInfo file(m_control + QLatin1Char('/') + script);
    // dpkg runs the scripts as programs, so one without its execute bit would be as useless as a
    // missing one.
    QVERIFY2(file.isFile() && file.isExecutable(), qPrintable(script));
    QStringList content;
    for (const QByteArray& line : ReadBytes(file.filePath()).split('\n'))
        content << QString::fromUtf8(line.trimmed());
    for (const QString& line : lines)
        QVERIFY2(content.contains(line), qPrintable(line));
}

// Debian's own checks of the package and of the files that desktops read; any finding
// fails, whatever its level (lintian's overrides carry their reasons in the package).
void TestPackage::debianChecks_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("lintian")
        << "lintian"
        << QStringList{"-I", "-E", "--pedantic", "--fail-on", "error,warning,info,pedantic", m_deb};
    // With --no-net the result does not depend on whether the test machine can reach the addresses
    // named in the metadata.
    QTest::newRow("AppStream metadata")
        << "appstreamcli"
        << QStringList{"validate", "--pedantic", "--no-net", "--no-color",
                       m_root + "/usr/share/metainfo/net.lumvex.lumvex.metainfo.xml"};
    QTest::newRow("desktop entry")
        << "desktop-file-validate"
        << QStringList{m_root + "/usr/share/applications/lumvex.desktop"};
}

// Treats every line of output as a finding unless it is known to be chatter, so a new kind of
// message fails the test until someone has looked at it.
void TestPackage::debianChecks()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);

    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP(
            qPrintable(program + QStringLiteral(" is not installed (scripts/setup installs it)")));
    QProcess p;
    // Warnings may arrive on either stream; merging them means none is overlooked.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    QVERIFY2(p.waitForFinished(kPackageTimeoutMs), qPrintable(program));
    QStringList findings;
    for (const QByteArray& raw : p.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // What the tools say about themselves rather than about the package.
        if (line.isEmpty() || line.startsWith(QLatin1String("running with root privileges")) ||
            line.startsWith(QLatin1String("N: ")) || line.startsWith(QStringLiteral("✔")))
            continue;
        findings << line;
    }
    // Both conditions are needed: a tool can print a warning and still exit with 0, or fail
    // without printing anything that survives the filter.
    QVERIFY2(findings.isEmpty() && p.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1:\n").arg(p.exitCode()) +
                        findings.join(QLatin1Char('\n'))));
}

// The root service runs sandboxed: systemd's own rating of the installed unit, read
// offline (no systemd needs to run), stays in its "OK" band (below 4; unsandboxed it is 9.6).
void TestPackage::serviceSandboxed()
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed");
    QProcess p;
    p.start(QStringLiteral("systemd-analyze"),
            {QStringLiteral("security"), QStringLiteral("--offline=true"),
             QStringLiteral("--no-pager"),
             m_root + QStringLiteral("/usr/lib/systemd/system/lumvexd.service")});
    QVERIFY(p.waitForFinished(kPackageTimeoutMs));
    const QString out = QString::fromUtf8(p.readAll());
    // The rating is read from the text of the summary line. From "Overall exposure level for
    // lumvexd.service: 3.5 OK" the group captures 3.5, which passes; 4.0 would not, as the
    // comparison is strict.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)")).match(out);
    // If the summary line is missing, the whole output is shown, since there is no number to
    // report.
    QVERIFY2(m.hasMatch(), qPrintable(out));
    QVERIFY2(m.captured(1).toDouble() < 4.0, qPrintable(m.captured(0)));
}

// The sandbox keeps what pppd, pptp and xl2tpd need (they run in the service's sandbox);
// a tighter unit would still rate better and start, and fail only on the first real dial.
// A setting's values add up over its lines, as systemd reads them.
void TestPackage::sandboxLeavesWhatTunnelsNeed_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value"); // "*": any value
    QTest::addColumn<bool>("needed");   // false: must not be set so

    // The two helpers differ only in the last column: need requires the value to be set, forbid
    // requires that it is not.
    const auto need = [](const char* row, const char* setting, const char* value) {
        QTest::newRow(row) << setting << value << true;
    };
    const auto forbid = [](const char* row, const char* setting, const char* value) {
        QTest::newRow(row) << setting << value << false;
    };
    need("pppd configures its unit, addresses, routes", "CapabilityBoundingSet", "CAP_NET_ADMIN");
    need("pptp's GRE socket is raw", "CapabilityBoundingSet", "CAP_NET_RAW");
    need("modprobe of the L2TP modules", "CapabilityBoundingSet", "CAP_SYS_MODULE");
    need("routes and links: netlink", "RestrictAddressFamilies", "AF_NETLINK");
    need("tunnels over IPv4", "RestrictAddressFamilies", "AF_INET");
    need("IPv6 on the PPP link", "RestrictAddressFamilies", "AF_INET6");
    need("the buses, resolved, pptp's call manager", "RestrictAddressFamilies", "AF_UNIX");
    need("kernel L2TP channel", "RestrictAddressFamilies", "AF_PPPOX");
    // The value contains a blank. It is found because the test stores the complete text of a line
    // as well as its separate words.
    need("pppd opens /dev/ppp", "DeviceAllow", "/dev/ppp rw");
    need("pptp and xl2tpd hand pppd a pseudo-terminal", "DeviceAllow", "char-pts rw");
    need("pid files, pppd2.tdb, pptp's socket, dial files", "ReadWritePaths", "/run");
    need("resolv.conf beside itself", "ReadWritePaths", "/etc");
    need("the journal", "StateDirectory", "lumvex");
    need("pppd hangs up its terminal", "SystemCallFilter", "vhangup");
    need("modprobe loads modules", "SystemCallFilter", "@module");
    forbid("no /dev/ppp", "PrivateDevices", "yes");
    forbid("no /dev/ptmx", "DevicePolicy", "strict");
    forbid("tunnels in a network of their own", "PrivateNetwork", "yes");
    // The star turns this into a ban on the setting itself, whatever addresses it lists; User
    // below is handled the same way.
    forbid("GRE and L2TP packets blocked", "IPAddressDeny", "*");
    forbid("no modprobe", "ProtectKernelModules", "yes");
    forbid("not root", "User", "*");
    forbid("not root: dynamic user", "DynamicUser", "yes");
    forbid("capabilities only in a user namespace", "PrivateUsers", "yes");
}

// Reads the unit from top to bottom and keeps the values in force for one setting, then compares
// whether the wanted value is among them with what the row asks for.
void TestPackage::sandboxLeavesWhatTunnelsNeed()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(bool, needed);

    QStringList values; // each line's value, and each word of it
    QStringList lines;  // for the message
    for (const QByteArray& raw :
         ReadBytes(m_root + QStringLiteral("/usr/lib/systemd/system/lumvexd.service"))
             .split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The equals sign belongs to the comparison, so a setting whose name merely begins with
        // the same letters is not picked up.
        if (!line.startsWith(setting + QLatin1Char('=')))
            continue;
        // Kept before the value is interpreted, so a failure also shows lines that reset the list
        // or took values away.
        lines << line;
        const QString v = line.mid(setting.size() + 1).trimmed();
        // Order matters, since each line acts on what earlier lines left. "DeviceAllow=/dev/ppp
        // rw" adds "/dev/ppp rw", "/dev/ppp" and "rw". A line "SystemCallFilter=vhangup" adds
        // vhangup twice, as value and as word, and a later "SystemCallFilter=~vhangup" removes
        // both.
        if (v.isEmpty())
            values.clear(); // an empty assignment resets the list
        else if (v.startsWith(QLatin1Char('~')))
            for (const QString& word : v.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                values.removeAll(word); // a deny list takes these away
        else
            values << v << v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // For the star, anything left in the list counts as set. Without a User line the list is
    // empty, set is false, and the forbid row for User passes.
    const bool set = value == QLatin1String("*") ? !values.isEmpty() : values.contains(value);
    // One comparison serves both kinds of row. The message shows the lines found in the unit, or
    // says that the setting does not occur.
    QVERIFY2(set == needed, qPrintable(lines.isEmpty() ? setting + QStringLiteral(" not set")
                                                       : lines.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
