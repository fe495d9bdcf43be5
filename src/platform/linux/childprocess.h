#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace lumvex::platform {

// One program the dialer runs: started without a shell (fork and exec) in a session of its
// own, with standard input on /dev/null, standard output and error on `outputFd`, the
// password pipe (when given) on descriptor 3 and no other descriptor of ours; the
// environment is exactly `environment`. Ended by signals to its whole process group and
// always reaped: the destructor kills and reaps what is still running.
class ChildProcess
{
public:
    struct Request
    {
        QString program;
        QStringList arguments;
        QStringList environment;
        int outputFd = -1;
        int passwordFd = -1;
    };

    // The started process, or nullptr with errno's value in *error.
    static std::unique_ptr<ChildProcess> start(const Request& request, int* error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Readable once the process has ended (a pidfd); -1 when the kernel has none.
    int exitFd() const { return m_pidFd; }
    bool running() const { return !m_reaped; }
    // pppd-style status: the exit code, or 128 + the signal that ended it.
    int exitStatus() const { return m_exitStatus; }

    // Reaps the process if it has ended; true when it has (now or before).
    bool reap();
    // Waits at most `ms` for the end and reaps; true when it has ended.
    bool waitForExit(int ms);
    // Sends `signal` to the process group (and to the process itself).
    void signalGroup(int signal);
    // SIGTERM, at most `waitMs` for the end, then SIGKILL and reap. True when it ended
    // before the SIGKILL.
    bool terminate(int waitMs);

private:
    ChildProcess(pid_t pid, int pidFd) : m_pid(pid), m_pidFd(pidFd) {}

    pid_t m_pid;
    int m_pidFd;
    bool m_reaped = false;
    int m_exitStatus = -1;
};

// Counts processes started through ChildProcess::start since the program began.
int ChildProcessesStarted();

} // namespace lumvex::platform
