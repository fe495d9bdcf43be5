#pragma once

#include "platform/routetable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumvex {

// What the journal of network changes holds, in memory and as the bytes of its file: the
// routes this program added (as deletion requests), the machine's routes it removed (as
// read from the table) and the DNS states of adapters before it first changed them, the
// oldest first; and whether the lock's packet filter is applied.
struct JournalRecord
{
    struct DnsState
    {
        QString adapter;
        QByteArray state;
    };

    QList<platform::RouteRow> added;
    QList<platform::RouteRow> removed;
    QList<platform::Ipv6Route> removedIpv6;
    QList<DnsState> dns;
    bool lockFirewall = false;

    bool isEmpty() const;
    void clear();

    QByteArray serialize() const;
    // std::nullopt for bytes that are not a journal of this format and version.
    static std::optional<JournalRecord> parse(const QByteArray& bytes);
};

} // namespace lumvex
