#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex::platform {

// DNS servers per adapter, in the two kinds the program distinguishes: the servers set
// statically for the adapter ("NameServer") and the servers the system learned for it
// ("DhcpNameServer").
//
// Contract:
// - staticServers() lists the static servers joined by ","; empty when none are set.
//   learnedServers() lists the learned servers joined by " ". Both give std::nullopt
//   when the configuration cannot be read.
// - writeStaticServers() takes servers separated by "," or blanks and makes them the
//   adapter's servers. Every piece must be an IP address; otherwise nothing is written
//   and the call fails. clearStaticServers() drops the static servers, so the adapter
//   uses its learned ones again.
// - saveState() returns an opaque record of everything needed to put the adapter's DNS
//   configuration back as it is now, even from another process after this one died;
//   restoreState() does that. A record is put back only over this program's own
//   changes: a configuration someone else has rewritten since is left alone.
// - On Linux the backend is systemd-resolved when the resolver file is its own (per-link
//   servers), otherwise the resolver file, which is one for the whole machine: the adapter
//   name is then only used for reporting.
class DnsConfig
{
public:
    virtual ~DnsConfig() = default;
    virtual std::optional<QString> staticServers(const QString& adapter) = 0;
    virtual std::optional<QString> learnedServers(const QString& adapter) = 0;
    virtual bool writeStaticServers(const QString& adapter, const QString& servers) = 0;
    virtual bool clearStaticServers(const QString& adapter) = 0;
    virtual QByteArray saveState(const QString& adapter) = 0;
    virtual bool restoreState(const QByteArray& state) = 0;
};

// Splits a server list at "," and blanks, skipping empty pieces. False when a piece is not
// an IPv4 or IPv6 address (so no text other than addresses reaches a configuration).
bool SplitServerList(const QString& servers, QStringList* out);

} // namespace lumvex::platform
