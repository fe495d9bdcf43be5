#pragma once

#include "platform/dnsconfig.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace lumvex::platform {

class FileWatch;

// DNS through the resolver file (normally /etc/resolv.conf), one for the whole machine.
//
// - The learned servers are the "nameserver" lines of the file as the system left it.
// - Writing static servers replaces the file atomically with a copy whose nameserver
//   lines are the given servers, every other line kept, and a first comment line marking
//   it as this program's. The bytes the file had before are kept and put back exactly on
//   clear (a file that did not exist is removed again).
// - A file that is a symbolic link (to a resolver daemon's file) is never written: the
//   write fails and the daemon's file stays as it is.
// - Clear and restoreState put the old bytes back only over this program's own file; a
//   file someone else has rewritten since is left alone.
// - While its servers are in place, another program that writes, replaces or removes the
//   file (a network manager, a DHCP client) finds it written again with this program's
//   servers at once (an inotify watch, served by the event loop of the thread that wrote),
//   over the bytes kept from before the first change; a symbolic link put there is left
//   alone. Clearing puts back those bytes, as before.
class ResolverFileDns final : public DnsConfig
{
public:
    static inline const QString kDefaultPath = QStringLiteral("/etc/resolv.conf");
    static inline const QByteArray kMarker =
        "# Written by Lumvex while a VPN connection is up; the previous file comes back "
        "when it ends.\n";

    explicit ResolverFileDns(const QString& path = kDefaultPath);
    ~ResolverFileDns() override;
    ResolverFileDns(const ResolverFileDns&) = delete;
    ResolverFileDns& operator=(const ResolverFileDns&) = delete;

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

    // The servers of the nameserver lines of a resolver file, in order.
    static QStringList ServersOf(const QByteArray& file);
    // The file with its nameserver lines replaced by `servers` and the marker on top.
    static QByteArray WithServers(const QByteArray& original, const QStringList& servers);

private:
    struct Original
    {
        bool absent = false;
        QByteArray bytes;
    };

    enum class Current { Missing, Ours, Foreign, Link, Unreadable };
    Current inspect(QByteArray* bytes) const;
    bool putBack(const Original& original);
    void writeAgainIfReplaced();
    void stopWatching();

    QString m_path;
    std::optional<Original> m_original; // before this program's first change
    QStringList m_servers;              // the servers in place, empty when none
    std::unique_ptr<FileWatch> m_watch;
};

} // namespace lumvex::platform
