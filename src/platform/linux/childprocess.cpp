#include "platform/linux/childprocess.h"

#include "platform/linux/pppoptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumvex::platform {

namespace {

std::atomic<int> g_started{0};

// Descriptors handed to the child are first moved above this one, so that placing them on
// 0..3 never overwrites another.
constexpr int kHighFd = 16;
constexpr int kSignalExitBase = 128;
// Where the fallback that closes our descriptors in a child stops.
constexpr int kMaxInheritedFd = 4096;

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
    explicit HighFd(int fd) : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, kHighFd) : -1) {}
    ~HighFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HighFd(const HighFd&) = delete;
    HighFd& operator=(const HighFd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct ChildSetup
{
    int input;
    int output;
    int password;
    int failure;
    pid_t parent;
    const char* path;
    char* const* argv;
    char* const* envp;
};

// Tells the parent why the child did not reach exec (errno) and ends it.
[[noreturn]] void failChild(int failureFd)
{
    const int e = errno;
    [[maybe_unused]] const ssize_t w = ::write(failureFd, &e, sizeof e);
    ::_exit(127);
}

// The child between fork and exec: only async-signal-safe calls. It gets a session of its
// own, and the kernel sends it SIGTERM when the thread that started it ends, however it
// ends (a killed service takes its pppd, pptp and xl2tpd with it).
[[noreturn]] void runChild(const ChildSetup& s)
{
    if (::setsid() < 0 || ::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        failChild(s.failure);
    if (::getppid() != s.parent) // the parent ended before the line above
        ::_exit(127);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(s.input, STDIN_FILENO) < 0 || ::dup2(s.output, STDOUT_FILENO) < 0 ||
        ::dup2(s.output, STDERR_FILENO) < 0)
        failChild(s.failure);
    int firstClosed = STDERR_FILENO + 1;
    if (s.password >= 0) {
        if (::dup2(s.password, kPasswordFd) < 0)
            failChild(s.failure);
        firstClosed = kPasswordFd + 1;
    }
    // No other descriptor of ours reaches the program; the failure pipe closes on exec.
    if (::syscall(SYS_close_range, firstClosed, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = firstClosed; fd < kMaxInheritedFd; ++fd)
            if (fd != s.failure)
                ::close(fd);
    ::execve(s.path, s.argv, s.envp);
    failChild(s.failure);
}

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
    HighFd output(request.outputFd >= 0 ? request.outputFd : input.get());
    HighFd password(request.passwordFd);

    std::vector<QByteArray> storage;
    storage.push_back(request.program.toLocal8Bit());
    for (const QString& a : request.arguments)
        storage.push_back(a.toUtf8());
    const qsizetype argc = qsizetype(storage.size());
    for (const QString& e : request.environment)
        storage.push_back(e.toUtf8());
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (qsizetype i = 0; i < qsizetype(storage.size()); ++i)
        (i < argc ? argv : envp).push_back(storage[size_t(i)].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // The child tells why its exec failed through this pipe; it closes unread on success.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        *error = errno;
        return nullptr;
    }
    HighFd failureOut(failure[1]);
    ::close(failure[1]);
    const ChildSetup setup{input.get(),      output.get(), password.get(),
                           failureOut.get(), ::getpid(),   storage.front().constData(),
                           argv.data(),      envp.data()};
    const pid_t pid = ::fork();
    if (pid == 0)
        runChild(setup); // does not return
    const int forkError = errno;
    ::close(failureOut.release());
    if (pid < 0) {
        ::close(failure[0]);
        *error = forkError;
        return nullptr;
    }
    int childError = 0;
    ssize_t n;
    do
        n = ::read(failure[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(failure[0]);
    if (n == ssize_t(sizeof childError)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        *error = childError;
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
