#include "netnamespace.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/sim/simnetwork.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace lumvex::platform;

class TestLinuxMachineFacts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void productName_data();
    void productName();
    void machineWidth_data();
    void machineWidth();
    void osDisplayNameFromTheReleaseFile();
    void computerNameIsShortened();
    void userSidIsStableAndWellFormed();
    void resolveIPv4_data();
    void resolveIPv4();
    void unresolvableNameGivesNothing();
};

void TestLinuxMachineFacts::productName_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("pretty name wins")
        << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian "
                      "GNU/Linux 12 (bookworm)\"\n")
        << "Debian GNU/Linux 12 (bookworm)";
    QTest::newRow("name alone, unquoted") << QByteArray("ID=x\nNAME=Fedora\n") << "Fedora";
    QTest::newRow("single quotes and escapes")
        << QByteArray("PRETTY_NAME='Arch Linux'\n") << "Arch Linux";
    QTest::newRow("escaped quote") << QByteArray("PRETTY_NAME=\"My \\\"OS\\\"\"\n") << "My \"OS\"";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestLinuxMachineFacts::productName()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QCOMPARE(LinuxMachineFacts::ProductName(file), name);
}

void TestLinuxMachineFacts::machineWidth_data()
{
    QTest::addColumn<QByteArray>("machine");
    QTest::addColumn<bool>("is64");
    QTest::newRow("x86_64") << QByteArray("x86_64") << true;
    QTest::newRow("aarch64") << QByteArray("aarch64") << true;
    QTest::newRow("s390x") << QByteArray("s390x") << true;
    QTest::newRow("i686") << QByteArray("i686") << false;
    QTest::newRow("armv7l") << QByteArray("armv7l") << false;
}

void TestLinuxMachineFacts::machineWidth()
{
    QFETCH(QByteArray, machine);
    QFETCH(bool, is64);
    QCOMPARE(LinuxMachineFacts::Is64BitMachine(machine), is64);
}

void TestLinuxMachineFacts::osDisplayNameFromTheReleaseFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("os-release")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PRETTY_NAME=\"Test OS 1\"\n");
    f.close();
    SimNetwork net;
    LinuxMachineFacts::Files files;
    files.osRelease = dir.filePath(QStringLiteral("missing"));
    files.osReleaseFallback = f.fileName();
    LinuxMachineFacts facts(net, net, files);
    QVERIFY(QRegularExpression(QStringLiteral("^Test OS 1 \\((64|32)\\)$"))
                .match(facts.OsDisplayName())
                .hasMatch());
}

void TestLinuxMachineFacts::computerNameIsShortened()
{
    SimNetwork net;
    LinuxMachineFacts facts(net, net);
    char host[256] = {};
    QCOMPARE(::gethostname(host, sizeof host - 1), 0);
    QCOMPARE(facts.ComputerName(), QString::fromUtf8(host).left(15));
}

void TestLinuxMachineFacts::userSidIsStableAndWellFormed()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("machine-id")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0100000002000000030000004f4f4f4f\n");
    f.close();
    SimNetwork net;
    LinuxMachineFacts::Files files;
    files.machineId = f.fileName();
    LinuxMachineFacts facts(net, net, files);
    const QString sid = facts.UserSid();
    QVERIFY2(sid.startsWith(QLatin1String("S-1-5-21-1-2-3-")), qPrintable(sid));
    QCOMPARE(LinuxMachineFacts(net, net, files).UserSid(), sid);
}

void TestLinuxMachineFacts::resolveIPv4_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("dotted address") << "192.0.2.44"
                                    << "192.0.2.44";
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
}

void TestLinuxMachineFacts::resolveIPv4()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    SimNetwork net;
    QCOMPARE(LinuxMachineFacts(net, net).ResolveIPv4(name), std::optional<QString>(address));
}

void TestLinuxMachineFacts::unresolvableNameGivesNothing()
{
    // Asked from a namespace with nothing but loopback, the lookup cannot leave the machine.
    if (::geteuid() != 0)
        QSKIP("needs root for a network namespace");
    lumvex::test::NetNamespace ns(QStringLiteral("mf"));
    ns.enter();
    SimNetwork net;
    QCOMPARE(LinuxMachineFacts(net, net).ResolveIPv4(QStringLiteral("no-such-host.invalid")),
             std::nullopt);
    ns.leave();
}

QTEST_GUILESS_MAIN(TestLinuxMachineFacts)
#include "test_linuxmachinefacts.moc"
