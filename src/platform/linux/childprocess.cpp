/*
 * Starts a program with posix_spawn in its own session and tracks it until it is reaped. start()
 * prepares descriptors, signals and argument lists, then returns an object that owns the process
 * id and its pidfd. The waiting and ending methods go through reap(), which records the exit
 * status and sets m_reaped; from then on no signal is sent, because the kernel may give the id to
 * another process.
 */
#include "platform/linux/childprocess.h"

#include "platform/linux/pppoptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumvex::platform {

namespace {

std::atomic<int> g_started{0};

// Descriptors handed to the child are first moved above this one, so that placing them on
// 0..3 never overwrites another.
constexpr int kHighFd = 16;
constexpr int kSignalExitBase = 128;

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Exit code 3 stays 3, and an end by SIGKILL (9) becomes 137. A status that is neither gives -1.
int statusToCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return kSignalExitBase + WTERMSIG(status);
    return -1;
}

class HighFd
{
public:
    // F_DUPFD_CLOEXEC picks the lowest free descriptor from kHighFd up. A negative fd stays -1,
    // which start() reads as "not given".
    explicit HighFd(int fd) : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, kHighFd) : -1) {}
    ~HighFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HighFd(const HighFd&) = delete;
    HighFd& operator=(const HighFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

int ChildProcessesStarted()
{
    return g_started.load();
}

std::unique_ptr<ChildProcess> ChildProcess::start(const Request& request, int* error)
{
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0) {
        *error = errno;
        return nullptr;
    }
    HighFd input(nullFd);
    ::close(nullFd);
    // Without an output descriptor the child's output goes to /dev/null as well.
    HighFd output(request.outputFd >= 0 ? request.outputFd : input.get());
    HighFd password(request.passwordFd);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so they survive into the program while
    // the high originals do not.
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDERR_FILENO);
    int firstClosed = STDERR_FILENO + 1;
    if (password.get() >= 0) {
        posix_spawn_file_actions_adddup2(&actions, password.get(), kPasswordFd);
        firstClosed = kPasswordFd + 1;
    }
    // Closing begins at 3, or at 4 when the password pipe occupies 3.
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited through exec. Clearing the mask and restoring the
    // default actions lets SIGTERM reach the child whatever this process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The new session makes the child the leader of a process group whose id is its pid, which the
    // negative pid in signalGroup() relies on.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> storage;
    storage.push_back(request.program.toLocal8Bit());
    for (const QString& a : request.arguments)
        storage.push_back(a.toUtf8());
    const qsizetype argc = qsizetype(storage.size());
    for (const QString& e : request.environment)
        storage.push_back(e.toUtf8());
    std::vector<char*> argv;
    std::vector<char*> envp;
    // argv and envp point into storage, which must therefore outlive the spawn. With two arguments
    // argc is 3: entries 0 to 2 go to argv, the rest to envp.
    for (qsizetype i = 0; i < qsizetype(storage.size()); ++i)
        (i < argc ? argv : envp).push_back(storage[size_t(i)].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno.
    const int rc = posix_spawn(&pid, storage.front().constData(), &actions, &attributes,
                               argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        *error = rc;
        return nullptr;
    }
    ++g_started;
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pidfdOpen(pid)));
}

ChildProcess::~ChildProcess()
{
    if (!m_reaped) {
        signalGroup(SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool ChildProcess::reap()
{
    if (m_reaped)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return false;
    m_reaped = true;
    // A waitpid() error also counts as ended, with status -1, so callers do not wait for a process
    // that cannot be reaped.
    m_exitStatus = r == m_pid ? statusToCode(status) : -1;
    return true;
}

bool ChildProcess::waitForExit(int ms)
{
    if (reap())
        return true;
    // The pidfd becomes readable when the process ends, so poll() returns at once then; a negative
    // ms waits without limit here.
    if (m_pidFd >= 0) {
        pollfd p{m_pidFd, POLLIN, 0};
        while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
        }
        return reap();
    }
    constexpr int kPollStepMs = 5;
    for (int waited = 0; waited < ms; waited += kPollStepMs) {
        ::usleep(kPollStepMs * 1000);
        if (reap())
            return true;
    }
    return reap();
}

void ChildProcess::signalGroup(int signal)
{
    if (m_reaped)
        return;
    ::kill(-m_pid, signal);
    ::kill(m_pid, signal);
}

bool ChildProcess::terminate(int waitMs)
{
    if (reap())
        return true;
    signalGroup(SIGTERM);
    if (waitForExit(waitMs))
        return true;
    signalGroup(SIGKILL);
    waitForExit(-1);
    return false;
}

} // namespace lumvex::platform
