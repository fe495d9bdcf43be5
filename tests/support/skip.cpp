#include "skip.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace lumvex::test {

void skipTest(const QString& reason)
{
    std::fprintf(stderr, "SKIPPED: %s\n", qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(kSkipExitCode);
}

void requireRoot(const QString& what)
{
    if (::geteuid() != 0)
        skipTest(QStringLiteral("%1 needs root (network namespaces); run scripts/test as root")
                     .arg(what));
}

} // namespace lumvex::test
