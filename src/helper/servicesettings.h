#pragma once

#include "platform/linux/linuxdialersettings.h"
#include "platform/linux/linuxdnsconfig.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace lumvex::helper {

// How lumvexd runs; only its own command line sets these, never a caller.
//
//   lumvexd [--journal-dir DIR] [--resolver-file FILE | --resolv-conf FILE]
//           [--idle-exit SECONDS]
//           [--pppd PATH] [--pptp PATH] [--xl2tpd PATH] [--modprobe PATH]
//           [--run-dir DIR] [--ppp-pid-dir DIR] [--lock-firewall on|off] [--nft PATH]
//
// --journal-dir     where the journal of network changes and the service's other state
//                   (the L2TP first-use flag) live (default /var/lib/lumvex)
// --resolver-file   use this resolver file as the DNS backend instead of detecting
//                   systemd-resolved or /etc/resolv.conf
// --resolv-conf     the machine's resolver file, from which the DNS backend is chosen
//                   (default /etc/resolv.conf): systemd-resolved where it is a link to
//                   resolved's files, otherwise the file itself
// --idle-exit       how long to wait without a client and with nothing applied before
//                   ending (default 60)
// --pppd, --pptp, --xl2tpd, --modprobe
//                   the programs the dialer runs (defaults: /usr/sbin/pppd,
//                   /usr/sbin/pptp, /usr/sbin/xl2tpd, /sbin/modprobe)
// --run-dir         the dialer's root-only folder for L2TP dial files (default /run/lumvex)
// --ppp-pid-dir     where pppd writes its pid files (default /run)
// --lock-firewall   whether the local network lock also applies its packet filter (an
//                   nftables table of its own that lets nothing out but the tunnel and the
//                   hosts the lock keeps reachable; default on)
// --nft             the nft program that applies it (default /usr/sbin/nft)
struct ServiceSettings
{
    QString journalFolder;
    platform::LinuxDnsConfig::Backend dnsBackend = platform::LinuxDnsConfig::Backend::Detect;
    QString resolverFile;
    std::chrono::seconds idleExit{60};
    platform::LinuxDialerSettings dialer;
    bool lockFirewall = true;
    QString nftPath = QStringLiteral("/usr/sbin/nft");
};

inline constexpr int kMaxIdleExitSeconds = 24 * 60 * 60;

// The settings of a command line (arguments after the program name); std::nullopt for an
// unknown option, a missing value or a value out of range. Program and folder paths must
// be absolute.
std::optional<ServiceSettings> ParseServiceSettings(const QStringList& arguments);

inline const char* const kServiceUsage =
    "usage: lumvexd [--journal-dir DIR] [--resolver-file FILE | --resolv-conf FILE]\n"
    "               [--idle-exit SECONDS]\n"
    "               [--pppd PATH] [--pptp PATH] [--xl2tpd PATH] [--modprobe PATH]\n"
    "               [--run-dir DIR] [--ppp-pid-dir DIR] [--lock-firewall on|off] [--nft PATH]\n";

} // namespace lumvex::helper
