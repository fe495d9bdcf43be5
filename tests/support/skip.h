#pragma once

#include <QString>

namespace lumvex::test {

// Exit code CTest reports as "skipped" (see tests/CMakeLists.txt).
inline constexpr int kSkipExitCode = 77;

// Prints the reason and ends the test process as skipped.
[[noreturn]] void skipTest(const QString& reason);

// Skips unless running as root (network namespaces, raw sockets, the machine store).
void requireRoot(const QString& what);

// Skips unless the kernel offers /dev/net/tun, which the stand-in tunnels open; `what`
// names the test.
void requireTunnelDevice(const QString& what);

// A count a long run by hand may raise through `variable`; `fallback` when it is unset
// or not a positive number.
int countFromEnvironment(const char* variable, int fallback);

} // namespace lumvex::test
