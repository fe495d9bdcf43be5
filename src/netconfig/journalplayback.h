#pragma once

#include "netconfig/journalrecord.h"
#include "platform/dnsconfig.h"
#include "platform/lockfirewall.h"
#include "platform/routetable.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace lumvex {

// Puts the network configuration it is given back as a journal says it was: either by
// undoing every change of a readable record, or, when the record is damaged, from the
// snapshot of the machine taken before the first change. It only acts on the
// configuration; what becomes of the record and its files is the journal's affair.
class JournalPlayback final
{
public:
    // Without a firewall, a record's packet filter is left to whoever has one.
    JournalPlayback(platform::RouteTable& routes, platform::DnsConfig& dns,
                    platform::LockFirewall* firewall = nullptr);
    JournalPlayback(const JournalPlayback&) = delete;
    JournalPlayback& operator=(const JournalPlayback&) = delete;

    // Undoes the changes of `record` in the reverse order of making: the routes added go
    // first, then the machine's own routes come back, then DNS, the oldest state last so
    // it wins, and last the lock's packet filter goes (so nothing leaves the machine while
    // its routes are half back). One line per change that could not be undone.
    QStringList undo(const JournalRecord& record) const;
    // Puts back the snapshot in `bytes` (see MachineSnapshot); std::nullopt when they are
    // not one, and nothing was touched. Otherwise one line per part not put back.
    std::optional<QStringList> putBackSnapshot(const QByteArray& bytes) const;

private:
    platform::RouteTable& m_routes;
    platform::DnsConfig& m_dns;
    platform::LockFirewall* m_firewall;
};

} // namespace lumvex
