/*
 * Ends a test process early as skipped when the machine lacks what the test needs, and reads
 * counts from the environment.
 */
#include "skip.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace lumvex::test {

void skipTest(const QString& reason)
{
    std::fprintf(stderr, "SKIPPED: %s\n", qPrintable(reason));
    std::fflush(stderr);
    // _Exit runs no destructors and flushes no stdio buffers, hence the explicit flush before it.
    std::_Exit(kSkipExitCode);
}

void requireRoot(const QString& what)
{
    if (::geteuid() != 0)
        skipTest(QStringLiteral("%1 needs root (network namespaces); run scripts/test as root")
                     .arg(what));
}

void requireTunnelDevice(const QString& what)
{
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        skipTest(QStringLiteral("%1 needs /dev/net/tun for its stand-in tunnel").arg(what));
}

int countFromEnvironment(const char* variable, int fallback)
{
    // An unset or non-numeric variable converts to 0 and so gives the fallback.
    const int value = qEnvironmentVariableIntValue(variable);
    return value > 0 ? value : fallback;
}

} // namespace lumvex::test
