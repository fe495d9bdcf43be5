#include "platform/linux/dialfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr int kStalePollMs = 20;

} // namespace

namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

} // namespace

bool WritePrivateFile(const QString& path, const QByteArray& content)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // With the old name unlinked, O_EXCL makes the open fail if something, even a symbolic link,
    // has appeared there again, so the content goes into a new file.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return false;
    // A short write counts as failure.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

bool MakePrivateDir(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kPrivateDirMode) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    // lstat() looks at the name itself, so a symbolic link to a folder is refused. The owner is
    // checked before the mode is tightened.
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ::chmod(name.constData(), kPrivateDirMode) == 0;
}

int FreeUdpPort(int wanted)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return wanted;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(wanted));
    // Only EADDRINUSE means taken; after another bind error the wanted port is still returned. The
    // zeroed address stands for all local interfaces.
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                       errno == EADDRINUSE;
    ::close(fd);
    return taken ? 0 : wanted;
}

bool ProcessAlive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or ")", so the search
    // runs from the end. In "42 (a) b) S 1" the state is the S two characters after the last ")".
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

pid_t ReadPidFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Text that is not a number converts to 0, which means no process here.
    const int pid = file.readLine().trimmed().toInt();
    return pid > 0 ? pid_t(pid) : 0;
}

QString DialDirectory(const QString& runDirectory, quint32 handle)
{
    return runDirectory + QStringLiteral("/dial-%1").arg(handle);
}

QString ChildPidFile(const QString& runDirectory, quint32 handle)
{
    return runDirectory + QStringLiteral("/child-%1.pid").arg(handle);
}

int EndStaleDials(const QString& runDirectory, const QString& pppPidDirectory, int waitMs)
{
    if (runDirectory.isEmpty() || pppPidDirectory.isEmpty()) // never the working folder
        return 0;
    const QStringList files =
        QDir(runDirectory).entryList({QStringLiteral("child-*.pid")}, QDir::Files);
    QList<pid_t> groups;
    for (const QString& name : files) {
        const QString path = runDirectory + QLatin1Char('/') + name;
        const pid_t pid = ReadPidFile(path);
        // A reused process id is not ours: ours lead a session of their own.
        if (pid > 0 && ProcessAlive(pid) && ::getsid(pid) == pid) {
            ::kill(-pid, SIGTERM);
            groups << pid;
        }
        QFile::remove(path);
    }
    QDeadlineTimer deadline(waitMs);
    const auto anyAlive = [&groups] {
        return std::any_of(groups.begin(), groups.end(), [](pid_t p) { return ProcessAlive(p); });
    };
    while (anyAlive() && !deadline.hasExpired())
        QThread::msleep(kStalePollMs);
    for (const pid_t pid : std::as_const(groups))
        ::kill(-pid, SIGKILL);
    // SIGKILL is not refused: the group goes at once, unless stuck in the kernel.
    deadline.setRemainingTime(waitMs);
    while (anyAlive() && !deadline.hasExpired())
        QThread::msleep(kStalePollMs);

    // No dial of this run exists yet: every dial folder (options, the user's name) is stale,
    // and so is a pid file of one of our links (ppp-lumvex-*) that names no live process.
    for (const QString& name :
         QDir(runDirectory).entryList({QStringLiteral("dial-*")}, QDir::Dirs | QDir::NoSymLinks))
        QDir(runDirectory + QLatin1Char('/') + name).removeRecursively();
    for (const QString& name :
         QDir(pppPidDirectory).entryList({QStringLiteral("ppp-lumvex-*.pid")}, QDir::Files)) {
        const QString path = pppPidDirectory + QLatin1Char('/') + name;
        if (!ProcessAlive(ReadPidFile(path)))
            QFile::remove(path);
    }
    return int(groups.size());
}

} // namespace lumvex::platform
