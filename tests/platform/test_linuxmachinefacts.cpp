/*
 * Checks the facts LinuxMachineFacts reports about the computer and its user. The parsers for the
 * product name and machine width are static and get literal input. The release file and machine-id
 * tests write temporary files and pass their paths in Files, so the results do not depend on the
 * machine running them. The computer name is compared with the real host name. A SimNetwork fills
 * both network arguments of each object.
 */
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
    void userSidIsStableAndHidesTheMachineId_data();
    void userSidIsStableAndHidesTheMachineId();
    void resolveIPv4_data();
    void resolveIPv4();
};

// The first row puts NAME ahead of PRETTY_NAME, so the choice goes by key and not by position. The
// others cover the quoting an os-release file may use: none, single quotes, and double quotes with
// escaped quotes inside. Empty input gives an empty name.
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
    // A 64-bit machine without "64" in its name, so looking for those digits is not enough.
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
    // This path does not exist, which makes the reader go on to the fallback file.
    files.osRelease = dir.filePath(QStringLiteral("missing"));
    files.osReleaseFallback = f.fileName();
    LinuxMachineFacts facts(net, net, files);
    // The suffix depends on the machine the test runs on, so either width is accepted.
    QVERIFY(QRegularExpression(QStringLiteral("^Test OS 1 \\((64|32)\\)$"))
                .match(facts.OsDisplayName())
                .hasMatch());
}

void TestLinuxMachineFacts::computerNameIsShortened()
{
    SimNetwork net;
    LinuxMachineFacts facts(net, net);
    // Zeroed, and one byte is withheld from gethostname(), so the text stays terminated even if a
    // long name is cut.
    char host[256] = {};
    QCOMPARE(::gethostname(host, sizeof host - 1), 0);
    // Keeps at most 15 characters, counted after decoding and not in bytes; a shorter name stays
    // whole.
    QCOMPARE(facts.ComputerName(), QString::fromUtf8(host).left(15));
}

// The expected parts end in a hyphen, so the third number must match in full and not just in its
// first digits. Any change to how the SID is derived breaks these rows, and would give existing
// users a new identity.
void TestLinuxMachineFacts::userSidIsStableAndHidesTheMachineId_data()
{
    // The machine-id file, and the SID's machine part; the known values keep the identity
    // the same from one version of the program to the next.
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QString>("machinePart");

    QTest::newRow("machine-id whose raw bytes read 1-2-3")
        << QByteArray("0100000002000000030000004f4f4f4f\n")
        << "S-1-5-21-1395327256-2823812403-33226164-";
    QTest::newRow("another machine") << QByteArray("5f1c7e0a9b2d4c3e8f6a1b2c3d4e5f60\n")
                                     << "S-1-5-21-3764720255-843942816-3722773432-";
}

void TestLinuxMachineFacts::userSidIsStableAndHidesTheMachineId()
{
    QFETCH(QByteArray, machineId);
    QFETCH(QString, machinePart);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("machine-id")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(machineId);
    f.close();
    SimNetwork net;
    LinuxMachineFacts::Files files;
    files.machineId = f.fileName();

    const QString sid = LinuxMachineFacts(net, net, files).UserSid();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^S-1-5-21-\\d+-\\d+-\\d+-\\d+$")).match(sid).hasMatch(),
        qPrintable(sid));
    QVERIFY2(sid.startsWith(machinePart), qPrintable(sid));
    // Asks a second object, so the equal result comes from the file and not from a value kept in
    // the first.
    QCOMPARE(LinuxMachineFacts(net, net, files).UserSid(), sid); // stable across runs

    // Nothing of the raw id shows: not its hex text, not the numbers its bytes read as.
    const QByteArray raw = QByteArray::fromHex(machineId.trimmed());
    QVERIFY(!sid.contains(QString::fromLatin1(machineId.trimmed()), Qt::CaseInsensitive));
    // Splitting at the hyphens gives S, 1, 5, 21 and then the numbers, so mid(4, 3) takes the
    // three machine numbers. Here they come straight from the raw id, as the values that must not
    // appear.
    const QStringList rawParts = SidFromMachineId(raw, 0).split(QLatin1Char('-')).mid(4, 3);
    const QStringList parts = sid.split(QLatin1Char('-')).mid(4, 3);
    // Each number is compared with all three raw ones, so a raw value that only moved to another
    // place is caught too.
    for (const QString& part : parts)
        QVERIFY2(!rawParts.contains(part), qPrintable(sid));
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
    // Compared as an optional, so a name that does not resolve is a plain mismatch and no empty
    // value is read.
    QCOMPARE(LinuxMachineFacts(net, net).ResolveIPv4(name), std::optional<QString>(address));
}

QTEST_GUILESS_MAIN(TestLinuxMachineFacts)
#include "test_linuxmachinefacts.moc"
