/*
 * Builds the Debian package once, unpacks it into a temporary folder and checks the result without
 * installing anything. initTestCase() runs first and fills m_root and m_depends, which the other
 * tests only read. If it fails, Qt Test runs none of them. The data-driven tests then check that
 * the files are in place with the right permissions, that the service files name the packaged
 * program, and that the package declares its dependencies.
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

// Four minutes for each program; waitForFinished() would otherwise give up after 30 seconds.
constexpr int kPackageTimeoutMs = 240000;

// Empty when the variable is not set. The path to CPackConfig.cmake then starts at the root
// folder.
QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

// Runs a program; its standard output, or a failure message in *error.
QByteArray Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started fails here too. Its error output is empty then, but the
    // command line still makes the message non-empty.
    if (!p.waitForFinished(kPackageTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
    return p.readAllStandardOutput();
}

// A missing file reads as empty; the caller then fails at the first line it looks for.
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

private:
    // Holds the package and the unpacked tree; both are deleted with the test object.
    QTemporaryDir m_dir;
    QString m_root;    // the unpacked package
    QString m_depends; // its Depends field
};

void TestPackage::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty())
        skipTest(QStringLiteral("Package test: needs cpack and dpkg-deb"));
    QString error;
    // With -B the package is written to the temporary folder and not into the build tree.
    Run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         BuildDir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_dir.path()},
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("lumvex_*.deb")});
    // More than one match would leave open which package is tested, and none would make first()
    // invalid.
    QCOMPARE(debs.size(), 1);
    const QString deb = m_dir.filePath(debs.first());
    m_root = m_dir.filePath(QStringLiteral("root"));
    // Option -x only extracts the files: no root rights are needed and no maintainer script runs.
    Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_root}, &error);
    m_depends =
        QString::fromUtf8(Run(QStringLiteral("dpkg-deb"),
                              {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPackage::files_data()
{
    QTest::addColumn<QString>("path");
    // True for programs, false for data files. Both ways are checked, so a data file installed as
    // executable fails as well.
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
}

void TestPackage::files()
{
    QFETCH(QString, path);
    QFETCH(bool, program);

    // Joined as plain text because QDir::filePath() returns an absolute path unchanged, which
    // would check the running system and not the package.
    const QFileInfo file(m_root + path);
    QVERIFY2(file.isFile(), qPrintable(path));
    QCOMPARE(file.isExecutable(), program);
    // The build may run under a strict umask, yet the files are read by other users than their
    // owner.
    QVERIFY(file.permissions() & QFileDevice::ReadOther);
}

// The names must agree across the files: the bus name in the policy, the activation file and the
// unit, and the unit's file name in SystemdService.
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
    // Trimming lets indented XML lines match. After that a line must be equal as a whole, so
    // "Exec=lumvex" is not satisfied by "Exec=lumvex-demo".
    for (const QByteArray& line : ReadBytes(m_root + path).split('\n'))
        content << QString::fromUtf8(line.trimmed());
    for (const QString& line : lines)
        QVERIFY2(content.contains(line), qPrintable(line));
}

void TestPackage::dependencies_data()
{
    QTest::addColumn<QString>("package");
    for (const char* p :
         {"ppp", "pptp-linux", "xl2tpd", "dbus", "polkitd", "libopencc-data", "libqt6core6",
          "libqt6dbus6", "libqt6widgets6", "libnl-route-3-200", "libcurl4", "libsodium23"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestPackage::dependencies()
{
    QFETCH(QString, package);
    // The name must begin an entry, at the start or after a comma or "|", so "dbus" is not found
    // inside "libqt6dbus6". The word boundary keeps "ppp" from matching "pppoe" but lets a version
    // in brackets follow.
    const QRegularExpression named(QStringLiteral("(^|[,|]\\s*)") +
                                   QRegularExpression::escape(package) + QStringLiteral("\\b"));
    QVERIFY2(named.match(m_depends).hasMatch(), qPrintable(m_depends));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
