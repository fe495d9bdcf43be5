/*
 * Creates, uses and deletes named network namespaces through the `ip` tool, and moves a thread
 * into one with setns(). Set-up steps go through runOrDie(), which ends the whole process on
 * failure, while exec() hands an exit code back. enter() keeps a descriptor of the thread's former
 * namespace in m_previous and leave() returns through it; both must run on the same thread, since
 * setns() moves only its caller.
 */
#include "netnamespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "FATAL: %s\n", qPrintable(what));
    std::fflush(stderr);
    // Ends the process without running destructors or exit handlers, so namespaces of live
    // NetNamespace objects are not deleted.
    std::_Exit(1);
}

} // namespace

void runOrDie(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // waitForFinished() is also false for a program that could not be started, so that case ends
    // up here too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        die(QStringLiteral("%1 %2 failed: %3")
                .arg(program, args.join(QLatin1Char(' ')),
                     QString::fromLocal8Bit(process.readAll())));
}

NetNamespace::NetNamespace(const QString& tag)
    : m_name(QStringLiteral("lvx-%1-%2").arg(tag).arg(::getpid()))
{
    if (QFile::exists(QStringLiteral("/run/netns/") + m_name)) // left by a crashed run
        QProcess::execute(QStringLiteral("ip"),
                          {QStringLiteral("netns"), QStringLiteral("del"), m_name});
    runOrDie(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_name});
    ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

NetNamespace::~NetNamespace()
{
    // A namespace lives on while a thread is inside it, even after its name is deleted, so the
    // thread moves out first.
    leave();
    QProcess::execute(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("del"), m_name});
}

void NetNamespace::ip(const QStringList& args) const
{
    runOrDie(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), m_name} + args);
}

int NetNamespace::exec(const QStringList& command, QString* output, int timeoutMs) const
{
    QProcess process;
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command);
    // A time-out and a failed start both return -1 and leave *output as it was; a crash also gives
    // -1, but with the output filled in.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void NetNamespace::sysctl(const QString& key, const QString& value) const
{
    runOrDie(QStringLiteral("ip"),
             {QStringLiteral("netns"), QStringLiteral("exec"), m_name, QStringLiteral("sysctl"),
              QStringLiteral("-q"), QStringLiteral("-w"), key + QLatin1Char('=') + value});
}

void NetNamespace::enter()
{
    // A second enter() must not overwrite m_previous, or the way back to the original namespace
    // would be lost.
    if (m_previous >= 0)
        return;
    // thread-self rather than self, because /proc/self shows the main thread's namespace, which
    // can differ from the caller's.
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QStringLiteral("/var/run/netns/%1").arg(m_name).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_previous < 0 || fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
        die(QStringLiteral("cannot enter network namespace %1").arg(m_name));
    ::close(fd);
}

void NetNamespace::leave()
{
    if (m_previous < 0)
        return;
    ::setns(m_previous, CLONE_NEWNET);
    ::close(m_previous);
    // Makes a further leave() do nothing and lets enter() work again.
    m_previous = -1;
}

} // namespace lumvex::test
