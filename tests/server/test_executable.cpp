/*
 * Runs the reference server as a separate process and checks what an outside caller can see of it.
 * One test reads the listener addresses from standard output, sends two requests, stops the
 * process and compares the record file with what was sent. The other starts it with bad arguments
 * and expects an error message and exit code 2. The program is found through
 * LUMVEX_TEST_BUILD_DIR, which must be set.
 */
#include "common/textsplit.h"
#include "rawhttp.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumvex;
using lumvex::test::RawGet;
using lumvex::test::RawPost;

// lumvex-refserver as the demo and outside tests run it: it announces its listeners,
// serves, appends the record file and ends cleanly on SIGTERM.
class TestExecutable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void servesAndRecords();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

namespace {

QString program()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") +
           QStringLiteral("/server/lumvex-refserver");
}

// Binds to port 0, so the kernel picks an unused loopback port, and reads the choice back with
// getsockname. Closing the socket releases the port so that the server can bind it.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace

void TestExecutable::servesAndRecords()
{
    QTemporaryDir dir;
    const QString recordPath = dir.filePath(QStringLiteral("requests.jsonl"));
    const int servicePort = freePort();
    QProcess server;
    server.start(program(), {QStringLiteral("--record"), recordPath, QStringLiteral("--port"),
                             QStringLiteral("service=%1").arg(servicePort)});
    QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));

    QMap<QString, QString> hosts;
    // Ends once five listeners are announced or after ten seconds without new output. Output can
    // arrive in fragments, so only complete lines are taken, each holding a name and a host:port.
    while (hosts.size() < 5 && server.waitForReadyRead(10000)) {
        while (server.canReadLine()) {
            const QStringList words = QString::fromLatin1(server.readLine()).trimmed().split(u' ');
            QCOMPARE(words.size(), 2);
            hosts.insert(words[0], words[1]);
        }
    }
    // QMap returns its keys sorted, so the order in which the server announces its listeners does
    // not matter.
    QCOMPARE(hosts.keys(), QStringList({"account", "fallback", "primary", "service", "web"}));
    QCOMPARE(hosts.value(QStringLiteral("service")),
             QStringLiteral("127.0.0.1:%1").arg(servicePort));

    const auto discovery =
        RawGet(hosts.value(QStringLiteral("primary")), "/sysadmin/useradmin/netchecklumvex81.php");
    // Discovery must point clients to the port given on the command line, not to a fixed one.
    QCOMPARE(SplitIntoSlots<5>(QString::fromLatin1(discovery.body), QStringLiteral("|"))[2],
             hosts.value(QStringLiteral("service")));
    const QByteArray body = "UserID=demo&Upassword=demo123";
    QCOMPARE(RawPost(hosts.value(QStringLiteral("service")),
                     "/sysadmin/useradmin/userchecklumvex81_en.php", body)
                 .body,
             QByteArray("Expiry date: 2027-12-31"));

    server.terminate();
    // On Unix terminate sends SIGTERM. A process killed by the signal would be reported as
    // CrashExit, so NormalExit with code 0 shows that the server handled it and shut down by
    // itself.
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

    QFile record(recordPath);
    QVERIFY(record.open(QIODevice::ReadOnly));
    // Trimming drops the final newline, which would otherwise add an empty third piece; two
    // requests give two lines, in the order sent.
    const QList<QByteArray> lines = record.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(first.value(QStringLiteral("endpoint")).toString(), QStringLiteral("netcheck"));
    QCOMPARE(first.value(QStringLiteral("listener")).toString(), QStringLiteral("primary"));
    QCOMPARE(second.value(QStringLiteral("endpoint")).toString(), QStringLiteral("usercheck"));
    QCOMPARE(second.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP/1.0"));
    // The body is stored as Base64, so it is decoded before being compared byte for byte.
    QCOMPARE(
        QByteArray::fromBase64(second.value(QStringLiteral("bodyBase64")).toString().toLatin1()),
        body);
}

void TestExecutable::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Text that standard error must contain, so that the message names the argument at fault.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("missing fixture")
        << QStringList{"--fixture", "/nonexistent/fixture.json"} << "/nonexistent/fixture.json";
    QTest::newRow("unknown listener") << QStringList{"--port", "main=8000"} << "main=8000";
    // 70000 is above 65535, the highest TCP port.
    QTest::newRow("port out of range") << QStringList{"--port", "web=70000"} << "web=70000";
}

void TestExecutable::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    QProcess server;
    server.start(program(), arguments);
    // The process has to end by itself; had it accepted the arguments and begun serving, this wait
    // would time out.
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(server.readAllStandardError()).contains(mentions));
    // Standard output carries the listener announcements, so a caller reading it must find nothing
    // after a failed start.
    QVERIFY(server.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "test_executable.moc"
