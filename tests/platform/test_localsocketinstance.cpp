// The running instance's socket: who is the instance (also after a crash left its files),
// commands and answers, and input the instance refuses.
#include "platform/linux/localsocketinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumvex;
using platform::InstanceChannel;
using platform::linux_impl::LocalSocketInstance;

namespace {

// send() waits for the answer, which the instance gives from this thread's event loop:
// the sender runs on another thread.
std::optional<InstanceChannel::Reply> SendFromAnotherThread(const QString& folder,
                                                            const QString& command)
{
    // The lambda takes copies and makes its sender on the worker thread, so the two threads share
    // no object.
    QFuture<std::optional<InstanceChannel::Reply>> future = QtConcurrent::run([folder, command] {
        LocalSocketInstance sender(QStringLiteral("lumvex"), folder);
        return sender.send(command, 3000);
    });
    // Calling result() at once would block the event loop that has to produce the answer, and the
    // sender would wait out its 3000 ms.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

// Raw bytes to the instance; what comes back.
QByteArray Exchange(const QString& path, const QByteArray& bytes)
{
    // Collects until the instance closes the connection or stays silent for 3 seconds. A failed
    // connection gives its own text, so it cannot pass for the empty answer that one case expects.
    QFuture<QByteArray> future = QtConcurrent::run([path, bytes] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(3000))
            return QByteArray("no connection");
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
        QByteArray answer;
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        // Picks up bytes that arrived together with the disconnect, after the last successful
        // wait.
        return answer + socket.readAll();
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

} // namespace

// Each test uses a temporary folder of its own, so its lock and socket never meet those of a
// running program or of another test.
class TestLocalSocketInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneInstanceAnswersCommands();
    void noInstanceNoAnswer();
    void namesDoNotMix();
    void crashLeftovers();
    void brokenInput_data();
    void brokenInput();
};

void TestLocalSocketInstance::oneInstanceAnswersCommands()
{
    QTemporaryDir dir;
    LocalSocketInstance first(QStringLiteral("lumvex"), dir.path());
    QString error;
    QVERIFY2(first.claim(&error), qPrintable(error));
    QStringList seen;
    // Accepts only "show", so both an accepted and a refused reply, each with its text, cross the
    // socket. It runs on this thread while SendFromAnotherThread() processes events, so the list
    // needs no lock.
    first.setHandler([&seen](const QString& command) {
        seen << command;
        return InstanceChannel::Reply{command == QLatin1String("show"),
                                      QStringLiteral("answer to ") + command};
    });

    LocalSocketInstance second(QStringLiteral("lumvex"), dir.path());
    QVERIFY(!second.claim(&error));
    // The refusal names the process that holds the lock, which here is the test itself.
    QVERIFY2(error.contains(QString::number(QCoreApplication::applicationPid())),
             qPrintable(error));

    std::optional<InstanceChannel::Reply> reply =
        SendFromAnotherThread(dir.path(), QStringLiteral("show"));
    QVERIFY(reply);
    QVERIFY(reply->accepted);
    QCOMPARE(reply->text, QStringLiteral("answer to show"));
    reply = SendFromAnotherThread(dir.path(), QStringLiteral("change-ip"));
    QVERIFY(reply);
    QVERIFY(!reply->accepted);
    QCOMPARE(reply->text, QStringLiteral("answer to change-ip"));
    QCOMPARE(seen, (QStringList{QStringLiteral("show"), QStringLiteral("change-ip")}));

    // Only the user reaches the socket.
    QCOMPARE(QFile::permissions(first.socketPath()) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestLocalSocketInstance::noInstanceNoAnswer()
{
    QTemporaryDir dir;
    // The folder is still empty: with no socket to connect to, send() gives no reply.
    QVERIFY(!SendFromAnotherThread(dir.path(), QStringLiteral("show")));
    {
        // The inner block ends this instance through its destructor, the orderly way out, in
        // contrast to crashLeftovers().
        LocalSocketInstance gone(QStringLiteral("lumvex"), dir.path());
        QString error;
        QVERIFY(gone.claim(&error));
    }
    // The instance that ended took its socket and lock with it.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("lumvex.socket"))));
    QVERIFY(!SendFromAnotherThread(dir.path(), QStringLiteral("show")));
    // A new claim shows that the lock was released too, not just the socket file removed.
    LocalSocketInstance next(QStringLiteral("lumvex"), dir.path());
    QString error;
    QVERIFY2(next.claim(&error), qPrintable(error));
}

// Lock and socket files are named after the instance, so two names can both be claimed in one
// folder.
void TestLocalSocketInstance::namesDoNotMix()
{
    QTemporaryDir dir;
    LocalSocketInstance program(QStringLiteral("lumvex"), dir.path());
    LocalSocketInstance demo(QStringLiteral("lumvex-demo"), dir.path());
    QString error;
    QVERIFY(program.claim(&error));
    QVERIFY(demo.claim(&error));
}

void TestLocalSocketInstance::crashLeftovers()
{
    // A killed instance leaves its lock (naming a process that is gone) and its socket:
    // a child process takes the lock and ends without letting go of it.
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("lumvex.lock"));
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        // _exit() skips the QLockFile destructor, which would remove the file, and the exit
        // handlers copied from the parent. The exit code tells the parent whether the lock was
        // taken.
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist, and the lock
    // would seem to have a living owner.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(lockPath));
    // A plain file takes the place of the dead socket: nothing listens there, but it occupies the
    // path the next instance needs.
    QFile socket(dir.filePath(QStringLiteral("lumvex.socket")));
    QVERIFY(socket.open(QIODevice::WriteOnly));
    socket.close();

    LocalSocketInstance next(QStringLiteral("lumvex"), dir.path());
    next.setHandler([](const QString&) {
        return InstanceChannel::Reply{true, QStringLiteral("up")};
    });
    QString error;
    QVERIFY2(next.claim(&error), qPrintable(error));
    // A successful claim is not enough: the answer shows that the leftover file gave way to a
    // working socket.
    const std::optional<InstanceChannel::Reply> reply =
        SendFromAnotherThread(dir.path(), QStringLiteral("show"));
    QVERIFY(reply);
    QCOMPARE(reply->text, QStringLiteral("up"));
}

void TestLocalSocketInstance::brokenInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("answer");
    // Has no newline, so the refusal must come from the length alone, without waiting for the
    // command to end.
    QTest::newRow("too long") << QByteArray(InstanceChannel::kMaxCommandBytes + 10, 'a')
                              << QByteArray("refused command too long\n");
    // The escape byte stands in the middle of a complete line, so here the content is refused and
    // not the length.
    QTest::newRow("control characters")
        << QByteArray("sh\x1bow\n") << QByteArray("refused unreadable command\n");
    // A client that connects and sends nothing gets nothing back, not even a refusal.
    QTest::newRow("nothing said") << QByteArray() << QByteArray();
}

void TestLocalSocketInstance::brokenInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, answer);
    QTemporaryDir dir;
    LocalSocketInstance instance(QStringLiteral("lumvex"), dir.path());
    QStringList seen;
    instance.setHandler([&seen](const QString& command) {
        seen << command;
        return InstanceChannel::Reply{true, QString()};
    });
    QString error;
    QVERIFY(instance.claim(&error));
    QCOMPARE(Exchange(instance.socketPath(), bytes), answer);
    // Refused bytes must not reach the handler. This has to come before the next send, which puts
    // "show" into the list.
    QVERIFY(seen.isEmpty());
    // The instance still answers.
    QVERIFY(SendFromAnotherThread(dir.path(), QStringLiteral("show")));
}

QTEST_GUILESS_MAIN(TestLocalSocketInstance)
#include "test_localsocketinstance.moc"
