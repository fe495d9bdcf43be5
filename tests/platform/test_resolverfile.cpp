/*
 * Checks how the DNS servers in a resolv.conf are replaced and put back, on a file in a temporary
 * directory instead of the system's own. An override keeps the other lines, puts a marker in front
 * and holds on to the original bytes, which come back through clearStaticServers() or, after the
 * writer has died, through a record saved before the write. While the override is in force, a file
 * that another program puts in its place is written again. The last table checks how a link's
 * target decides between this file and systemd-resolved.
 */
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/resolverfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace lumvex::platform;

namespace {

// "<missing>" stands for a file that cannot be opened, so "no file" can be compared like any other
// content.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates and writes the existing file, which keeps its inode; that is what sets the "in place"
// case apart from a rename. A failed check returns from this helper only, and the calling test
// goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestResolverFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void overrideAndPutBackExactly_data();
    void overrideAndPutBackExactly();
    void serversReadInBothKinds();
    void onlyAddressesAreWritten_data();
    void onlyAddressesAreWritten();
    void symlinkIsNeverWritten();
    void someoneElsesRewriteIsLeftAlone();
    void recordPutsBackAfterTheWriterDied();
    void replacedFileIsWrittenAgainWhileApplied_data();
    void replacedFileIsWrittenAgainWhileApplied();
    void resolvedLinkChoosesTheBackend_data();
    void resolvedLinkChoosesTheBackend();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("resolv.conf")); }
    // Assigning a new directory in init() deletes the previous one with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt calls this before each test function and each data row, so no file or link of one case is
// seen by the next.
void TestResolverFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The expected text is the marker, then the original lines with the new servers in place of the
// first old one; further nameserver lines drop out.
void TestResolverFile::overrideAndPutBackExactly_data()
{
    QTest::addColumn<QByteArray>("original"); // "<missing>": no file
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("servers between other lines")
        << QByteArray("# generated\nsearch lab.example\nnameserver 10.0.0.53\n"
                      "nameserver 10.0.0.54\noptions edns0 trust-ad\n")
        << ResolverFileDns::kMarker +
               "# generated\nsearch lab.example\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n"
               "options edns0 trust-ad\n";
    // The leading tab must not hide the first nameserver line. The last line, which had no
    // newline, is dropped, so the result ends after "domain x".
    QTest::newRow("no trailing newline, tabs and blank lines")
        << QByteArray("\tnameserver   10.0.0.53\n\ndomain x\nnameserver 10.0.0.54")
        << ResolverFileDns::kMarker + "nameserver 8.8.8.8\nnameserver 8.8.4.4\n\ndomain x\n";
    // With no nameserver line to replace, the new ones go at the end.
    QTest::newRow("no servers at all")
        << QByteArray("options rotate\n")
        << ResolverFileDns::kMarker + "options rotate\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n";
    QTest::newRow("no file") << QByteArray("<missing>")
                             << ResolverFileDns::kMarker +
                                    "nameserver 8.8.8.8\nnameserver 8.8.4.4\n";
}

void TestResolverFile::overrideAndPutBackExactly()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, written);
    // For "<missing>" nothing is written. The last comparison then demands that the file is gone
    // again, since ReadBytes() returns the same word.
    if (original != "<missing>")
        WriteBytes(path(), original);
    ResolverFileDns dns(path());
    // The list is separated by a comma here and by a space in the second call; both forms must be
    // accepted.
    QVERIFY(dns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("8.8.8.8,8.8.4.4")));
    QCOMPARE(ReadBytes(path()), written);
    // A second write (the tunnel adapter) keeps the first original.
    QVERIFY(dns.writeStaticServers(QStringLiteral("ppp0"), QStringLiteral("8.8.8.8 8.8.4.4")));
    // One clear is enough although two adapters wrote, because they share a single file and a
    // single original.
    QVERIFY(dns.clearStaticServers(QStringLiteral("eth0")));
    QCOMPARE(ReadBytes(path()), original);
}

// Before an override the file's servers count as learned and there are no static ones. During it
// the static ones are ours, while the learned ones still come from the original. Static lists are
// joined with commas, learned ones with spaces.
void TestResolverFile::serversReadInBothKinds()
{
    WriteBytes(path(), "nameserver 10.0.0.53\nnameserver fd00::53\n");
    LinuxDnsConfig dns(LinuxDnsConfig::Backend::ResolverFile, path());
    QCOMPARE(dns.staticServers(QStringLiteral("eth0")), QString());
    QCOMPARE(dns.learnedServers(QStringLiteral("eth0")), QStringLiteral("10.0.0.53 fd00::53"));
    QVERIFY(dns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("1.1.1.1,9.9.9.9")));
    QCOMPARE(dns.staticServers(QStringLiteral("eth0")), QStringLiteral("1.1.1.1,9.9.9.9"));
    QCOMPARE(dns.learnedServers(QStringLiteral("eth0")), QStringLiteral("10.0.0.53 fd00::53"));
}

void TestResolverFile::onlyAddressesAreWritten_data()
{
    QTest::addColumn<QString>("servers");
    QTest::newRow("a host name") << "dns.example";
    // The part after the newline would become a line of its own in the file and set a resolver
    // option.
    QTest::newRow("an option smuggled in") << "8.8.8.8\noptions ndots:15";
    // Split at the comma, this leaves no address at all. An empty list is refused like a bad one,
    // as writing it would leave the file without servers.
    QTest::newRow("nothing") << " , ";
}

// A refused list must leave the file byte for byte as it was, so the whole list has to be checked
// before anything is written.
void TestResolverFile::onlyAddressesAreWritten()
{
    QFETCH(QString, servers);
    const QByteArray original = "nameserver 10.0.0.53\n";
    WriteBytes(path(), original);
    ResolverFileDns dns(path());
    QVERIFY(!dns.writeStaticServers(QStringLiteral("eth0"), servers));
    QCOMPARE(ReadBytes(path()), original);
}

// Reading follows the link, writing must not, because the target belongs to another program.
// Clearing still reports success, as there is nothing to put back.
void TestResolverFile::symlinkIsNeverWritten()
{
    const QString daemonFile = m_dir->filePath(QStringLiteral("stub-resolv.conf"));
    const QByteArray daemonBytes = "nameserver 127.0.0.53\n";
    WriteBytes(daemonFile, daemonBytes);
    QVERIFY(QFile::link(daemonFile, path()));
    ResolverFileDns dns(path());
    QCOMPARE(dns.learnedServers(QStringLiteral("eth0")), QStringLiteral("127.0.0.53"));
    QVERIFY(!dns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("8.8.8.8")));
    QVERIFY(dns.clearStaticServers(QStringLiteral("eth0")));
    // The link itself is checked too: a plain file put over it would leave daemonFile unchanged
    // and go unnoticed by the next comparison.
    QCOMPARE(QFileInfo(path()).symLinkTarget(), daemonFile);
    QCOMPARE(ReadBytes(daemonFile), daemonBytes);
}

// The file no longer holds what the override wrote, so clearing must not put the older original
// over the newer servers, and it still counts as a success.
void TestResolverFile::someoneElsesRewriteIsLeftAlone()
{
    WriteBytes(path(), "nameserver 10.0.0.53\n");
    ResolverFileDns dns(path());
    QVERIFY(dns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("8.8.8.8")));
    const QByteArray renewed = "nameserver 10.0.0.99\n"; // a DHCP client's new lease
    WriteBytes(path(), renewed);
    QVERIFY(dns.clearStaticServers(QStringLiteral("eth0")));
    QCOMPARE(ReadBytes(path()), renewed);
}

void TestResolverFile::recordPutsBackAfterTheWriterDied()
{
    const QByteArray original = "search x\nnameserver 10.0.0.53\n";
    WriteBytes(path(), original);
    QByteArray record;
    {
        ResolverFileDns writer(path());
        // Must come before the write, while the file still holds the original.
        record = writer.saveState(QStringLiteral("eth0"));
        QVERIFY(writer.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("8.8.8.8")));
        // The tunnel adapter's record, taken while the override is in force, still holds
        // the original.
        const auto bytesOf = [](const QByteArray& state) {
            // Only this field is compared, because the two records are taken for different
            // adapters.
            return QJsonDocument::fromJson(state).object().value(QStringLiteral("bytes"));
        };
        QCOMPARE(bytesOf(writer.saveState(QStringLiteral("ppp0"))), bytesOf(record));
    } // the writer dies without clearing
    // Shows that destroying the writer does not undo the override, so the restore below has real
    // work to do.
    QVERIFY(ReadBytes(path()).startsWith(ResolverFileDns::kMarker));

    // The record came from ResolverFileDns but is restored through LinuxDnsConfig by an object
    // that never saw the writer, so the record alone must be enough.
    LinuxDnsConfig next(LinuxDnsConfig::Backend::ResolverFile, path());
    QVERIFY(next.restoreState(record));
    QCOMPARE(ReadBytes(path()), original);
    // Played back again (a second crash during the playback): nothing changes.
    QVERIFY(next.restoreState(record));
    QCOMPARE(ReadBytes(path()), original);
}

// How programs that own the file write it: a network manager renames a new file over it,
// a DHCP client's hook writes it in place, a tidy-up removes it.
void TestResolverFile::replacedFileIsWrittenAgainWhileApplied_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a new file renamed over it") << "rename";
    QTest::newRow("written in place") << "in place";
    QTest::newRow("removed") << "remove";
}

void TestResolverFile::replacedFileIsWrittenAgainWhileApplied()
{
    QFETCH(QString, how);
    const QByteArray original = "search lan\nnameserver 10.0.0.53\n";
    WriteBytes(path(), original);
    ResolverFileDns dns(path());
    QVERIFY(dns.writeStaticServers(QStringLiteral("eth0"), QStringLiteral("8.8.8.8")));
    // Read back after the write, because exactly this text has to return, with none of the other
    // program's lines mixed in.
    const QByteArray ours = ReadBytes(path());
    const QByteArray theirs = "# Generated by NetworkManager\nnameserver 10.0.0.1\n";
    // The three ways look different to a file watch: a rename puts a new inode at the path, a
    // write in place keeps the old one, and a removal leaves none.
    const auto replace = [&] {
        if (how == QLatin1String("rename")) {
            // Made in the same directory because rename() works only within one file system.
            const QString fresh = m_dir->filePath(QStringLiteral("resolv.conf.tmp"));
            WriteBytes(fresh, theirs);
            // QFile::rename() refuses to replace an existing file, so the system call is used; it
            // swaps the file in one step.
            QVERIFY(::rename(QFile::encodeName(fresh).constData(),
                             QFile::encodeName(path()).constData()) == 0);
        } else if (how == QLatin1String("in place")) {
            WriteBytes(path(), theirs);
        } else {
            QVERIFY(QFile::remove(path()));
        }
    };
    replace();
    // The rewrite comes some time after the replacement, so this keeps the event loop running and
    // compares again until the text matches or the timeout is up.
    QTRY_COMPARE(ReadBytes(path()), ours);
    // Again: the watch holds for the whole connection, not for one replacement.
    replace();
    QTRY_COMPARE(ReadBytes(path()), ours);

    // Our text is back in the file at this point, so clearing restores the original from before
    // the override and not the other program's version.
    QVERIFY(dns.clearStaticServers(QStringLiteral("eth0")));
    QCOMPARE(ReadBytes(path()), original);
    // Once the original is back, the file is the other program's again.
    WriteBytes(path(), theirs);
    // That nothing happens can be shown only by waiting: 200 ms with the event loop running give a
    // watch that is still active time to act.
    QTest::qWait(200);
    QCOMPARE(ReadBytes(path()), theirs);
}

// The link's target decides, not the content: the plain file names resolved's usual stub address
// and still counts as not resolved.
void TestResolverFile::resolvedLinkChoosesTheBackend_data()
{
    QTest::addColumn<QString>("target"); // empty: a plain file; "-": nothing there
    QTest::addColumn<bool>("resolved");
    QTest::newRow("resolved's stub") << "/run/systemd/resolve/stub-resolv.conf" << true;
    QTest::newRow("resolved's list of servers") << "/run/systemd/resolve/resolv.conf" << true;
    QTest::newRow("resolved's static stub") << "/usr/lib/systemd/resolv.conf" << true;
    // Extra "../" steps stop at the root, so from a temporary directory less than ten levels deep
    // this leads to the same path as the first row.
    QTest::newRow("the stub, relative")
        << "../../../../../../../../../../run/systemd/resolve/stub-resolv.conf" << true;
    QTest::newRow("resolvconf's file") << "/run/resolvconf/resolv.conf" << false;
    // Contains resolved's whole path, but behind "/tmp", so looking for that path anywhere in the
    // target would give the wrong answer.
    QTest::newRow("a look-alike elsewhere") << "/tmp/run/systemd/resolve/stub-resolv.conf" << false;
    QTest::newRow("a plain file") << "" << false;
    QTest::newRow("no file") << "-" << false;
}

void TestResolverFile::resolvedLinkChoosesTheBackend()
{
    QFETCH(QString, target);
    QFETCH(bool, resolved);
    // symlink() does not check that its target exists, so these links can be made on a machine
    // without systemd-resolved too.
    if (target.isEmpty())
        WriteBytes(path(), "nameserver 127.0.0.53\n");
    else if (target != QLatin1String("-"))
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(path()).constData()) == 0);
    QCOMPARE(LinuxDnsConfig::IsResolvedLink(path()), resolved);
    // Asking for the file backend keeps it, whatever the file is.
    const LinuxDnsConfig detected(LinuxDnsConfig::Backend::Detect, path());
    QCOMPARE(detected.usesResolved(), resolved);
    const LinuxDnsConfig file(LinuxDnsConfig::Backend::ResolverFile, path());
    QVERIFY(!file.usesResolved());
}

QTEST_GUILESS_MAIN(TestResolverFile)
#include "test_resolverfile.moc"
