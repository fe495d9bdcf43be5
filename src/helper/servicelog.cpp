/*
 * Writes one prefixed line of UTF-8 text to standard error and flushes it.
 */
#include "helper/servicelog.h"

#include <cstdio>

namespace lumvex::helper {

void LogLine(const QString& text)
{
    const QByteArray line = text.toUtf8();
    std::fprintf(stderr, "lumvexd: %s\n", line.constData());
    std::fflush(stderr);
}

} // namespace lumvex::helper
