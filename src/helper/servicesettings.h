#pragma once

#include "platform/linux/linuxdnsconfig.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace lumvex::helper {

// How lumvexd runs; only its own command line sets these, never a caller.
//
//   lumvexd [--journal-dir DIR] [--resolver-file FILE] [--idle-exit SECONDS]
//
// --journal-dir     where the journal of network changes lives (default /var/lib/lumvex)
// --resolver-file   use this resolver file as the DNS backend instead of detecting
//                   systemd-resolved or /etc/resolv.conf
// --idle-exit       how long to wait without a client and with nothing applied before
//                   ending (default 60)
struct ServiceSettings
{
    QString journalFolder;
    platform::LinuxDnsConfig::Backend dnsBackend = platform::LinuxDnsConfig::Backend::Detect;
    QString resolverFile;
    std::chrono::seconds idleExit{60};
};

inline constexpr int kMaxIdleExitSeconds = 24 * 60 * 60;

// The settings of a command line (arguments after the program name); std::nullopt for an
// unknown option, a missing value or a value out of range.
std::optional<ServiceSettings> ParseServiceSettings(const QStringList& arguments);

inline const char* const kServiceUsage =
    "usage: lumvexd [--journal-dir DIR] [--resolver-file FILE] [--idle-exit SECONDS]\n";

} // namespace lumvex::helper
