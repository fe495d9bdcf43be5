/*
 * Turns termination signals into Qt signals by way of a pipe, since very little may be done inside
 * a signal handler. OnSignal writes the number, the event loop notices the readable pipe, and
 * readPipe emits it. The descriptor and the saved handlers are globals, so one object at a time
 * may exist.
 */
#include "platform/linux/signalterminationrequests.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumvex::platform::linux_impl {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no object exists.
std::atomic<int> g_writeFd{-1};
std::array<struct sigaction, kSignals.size()> g_previous{};

// Async-signal-safe: one write, errno kept. A full pipe drops the byte; enough requests
// are already waiting then.
void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

SignalTerminationRequests::SignalTerminationRequests(QObject* parent) : TerminationRequests(parent)
{
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    // Published before the handlers are installed, so the first signal already finds the pipe.
    g_writeFd.store(m_writeFd);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalTerminationRequests::readPipe);
}

SignalTerminationRequests::~SignalTerminationRequests()
{
    if (m_readFd < 0)
        return;
    // Handlers go back first, so that new signals no longer reach OnSignal when the descriptors
    // are closed.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd.store(-1);
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void SignalTerminationRequests::readPipe()
{
    unsigned char byte = 0;
    // Empties the pipe, one emit per byte. The non-blocking read fails once nothing is left; a
    // blocking one would hang the event loop here.
    while (::read(m_readFd, &byte, 1) == 1)
        Q_EMIT terminationRequested(byte);
}

} // namespace lumvex::platform::linux_impl
