/*
 * Turns SIGTERM and SIGINT into an ordinary quit of the event loop: the handler only writes a byte
 * to a socket pair, and a notifier on the other end does the logging and quitting, which are not
 * allowed inside a signal handler.
 */
#include "helper/stopsignals.h"

#include "helper/servicelog.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::helper {

namespace {

int g_signalSocket[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[0], &byte, 1);
}

} // namespace

void QuitOnStopSignals(QCoreApplication& app)
{
    // Without the pair no handler is installed, and both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalSocket[1], &byte, 1);
        notifier->setEnabled(false);
        LogLine(QStringLiteral("asked to stop"));
        app.quit();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace lumvex::helper
