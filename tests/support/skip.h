#pragma once

#include <QString>

namespace lumvex::test {

// Exit code CTest reports as "skipped" (see tests/CMakeLists.txt).
inline constexpr int kSkipExitCode = 77;

// Prints the reason and ends the test process as skipped.
[[noreturn]] void skipTest(const QString& reason);

// Skips unless running as root (network namespaces, raw sockets, the machine store).
void requireRoot(const QString& what);

} // namespace lumvex::test
