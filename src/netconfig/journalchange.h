#pragma once

#include "netconfig/journalrecord.h"

#include <QByteArray>
#include <optional>

namespace lumvex {

// One change to the journal record, appended to its file as one line so that a change
// costs what it says and not a rewrite of the whole record. The file is a base record
// (the JSON of JournalRecord, as every version wrote it) followed by change lines:
//   #change <16 hex digits of its SHA-256> <compact JSON>\n
// A last line that is cut short or does not match its checksum is an append that a
// crash interrupted: the change it carried was never made (every change is on disk
// before it is made), so it is dropped. A bad line before the last is damage.
struct JournalChange
{
    enum class Kind {
        Add,          // the entries of `entries` are appended to their lists
        Settle,       // the added route in `entries` gets its table record
        Forget,       // the first matching entry of each in `entries` goes
        ForgetTo,     // added routes to `destination` go
        ClearRemoved, // every removed IPv4 route goes
        ClearDns,     // every DNS state goes
        Firewall,     // lockFirewall becomes `on`
    };

    Kind kind = Kind::Add;
    JournalRecord entries;
    quint32 destination = 0;
    bool on = false;

    void applyTo(JournalRecord& record) const;
    QByteArray encode() const;
    static std::optional<JournalChange> decode(const QByteArray& line);
};

// Reads a journal file: a base record, then its change lines applied in order.
struct JournalFile
{
    JournalRecord record;
    int changes = 0;   // change lines applied
    bool torn = false; // a cut-short last line was dropped
};
std::optional<JournalFile> ParseJournalFile(const QByteArray& bytes);

} // namespace lumvex
