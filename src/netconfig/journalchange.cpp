/*
 * Stores changes to a JournalRecord as single text lines and rebuilds the record from them. A
 * journal file is a base record in JSON followed by change lines; encode produces such a line,
 * decode checks and reads it, and ParseJournalFile applies the decoded changes to the base in file
 * order. The order matters, because Settle and Forget look for entries that the base or earlier
 * lines put there. Damage is tolerated in the last line only.
 */
#include "netconfig/journalchange.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace lumvex {

using platform::Ipv6Route;
using platform::RouteRow;

namespace {

const QByteArray kPrefix = QByteArrayLiteral("#change ");
// The first 64 bits of the SHA-256, enough to notice a cut or altered line. Another length would
// make lines already written unreadable.
constexpr int kHashDigits = 16;

bool sameIpv6(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.destination == b.destination && a.prefixLength == b.prefixLength &&
           a.nextHop == b.nextHop && a.ifIndex == b.ifIndex && a.metric == b.metric;
}

QByteArray hashOf(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(kHashDigits);
}

// Removes one match at most, so of two equal entries one stays. Finding no match is not an error.
template <typename T, typename Same> void eraseFirst(QList<T>& list, const T& entry, Same same)
{
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const T& e) { return same(e, entry); });
    if (it != list.end())
        list.erase(it);
}

// Works on a copy with type and protocol zeroed, the form in which Settle and Forget look up added
// routes.
RouteRow deletionRequest(RouteRow row)
{
    row.type = 0;
    row.protocol = 0;
    return row;
}

} // namespace

void JournalChange::applyTo(JournalRecord& record) const
{
    switch (kind) {
    case Kind::Add:
        record.added << entries.added;
        record.removed << entries.removed;
        record.removedIpv6 << entries.removedIpv6;
        record.dns << entries.dns;
        return;
    case Kind::Settle:
        // Fills in the record of an added route that was journaled without one. Only entries with
        // an empty record qualify, and the first match ends the search: with two equal routes
        // pending, the first settlement fills the first entry and the next one, skipping it, fills
        // the second.
        for (const RouteRow& settled : entries.added) {
            RouteRow request = deletionRequest(settled);
            request.record.clear();
            for (RouteRow& r : record.added) {
                if (r.record.isEmpty() && platform::SameRoute(r, request)) {
                    r.record = settled.record;
                    break;
                }
            }
        }
        return;
    case Kind::Forget:
        for (const RouteRow& r : entries.added)
            eraseFirst(record.added, deletionRequest(r), &platform::SameRoute);
        for (const RouteRow& r : entries.removed)
            eraseFirst(record.removed, r, &platform::SameRoute);
        for (const Ipv6Route& r : entries.removedIpv6)
            eraseFirst(record.removedIpv6, r, &sameIpv6);
        // DNS states are matched by adapter alone, so the saved configuration need not be equal.
        for (const JournalRecord::DnsState& d : entries.dns)
            record.dns.removeIf(
                [&](const JournalRecord::DnsState& e) { return e.adapter == d.adapter; });
        return;
    case Kind::ForgetTo:
        record.added.removeIf([this](const RouteRow& r) { return r.destination == destination; });
        return;
    case Kind::ClearRemoved:
        record.removed.clear();
        return;
    case Kind::ClearDns:
        record.dns.clear();
        return;
    case Kind::Firewall:
        record.lockFirewall = on;
        return;
    }
}

QByteArray JournalChange::encode() const
{
    QJsonObject o;
    // The kind is stored as its number, so the enumerators' values are part of the file format:
    // reordering them would change the meaning of existing lines.
    o[QStringLiteral("k")] = int(kind);
    if (kind == Kind::Add || kind == Kind::Settle || kind == Kind::Forget)
        o[QStringLiteral("e")] =
            QJsonDocument::fromJson(entries.serialize()).object(); // the record's own format
    if (kind == Kind::ForgetTo)
        o[QStringLiteral("d")] = qint64(destination);
    if (kind == Kind::Firewall)
        o[QStringLiteral("on")] = on;
    // The compact form has no raw newline, which matters because a newline ends the change line.
    const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return kPrefix + hashOf(body) + ' ' + body + '\n';
}

std::optional<JournalChange> JournalChange::decode(const QByteArray& line)
{
    // The prefix takes bytes 0 to 7, the hash 8 to 23, the space 24, and the body starts at 25.
    // The shortest accepted line is thus 26 bytes, which keeps the access to byte 24 within range.
    if (!line.startsWith(kPrefix) || line.size() < kPrefix.size() + kHashDigits + 2)
        return std::nullopt;
    const QByteArray hash = line.mid(kPrefix.size(), kHashDigits);
    if (line.at(kPrefix.size() + kHashDigits) != ' ')
        return std::nullopt;
    const QByteArray body = line.mid(kPrefix.size() + kHashDigits + 1);
    if (hashOf(body) != hash)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    // A missing or non-numeric kind becomes -1 and fails the range check, as does a body that is
    // not a JSON object. A kind added after Firewall needs the upper bound moved.
    const int kind = o.value(QStringLiteral("k")).toInt(-1);
    if (kind < int(Kind::Add) || kind > int(Kind::Firewall))
        return std::nullopt;
    JournalChange change;
    change.kind = Kind(kind);
    if (change.kind == Kind::Add || change.kind == Kind::Settle || change.kind == Kind::Forget) {
        const auto entries =
            JournalRecord::parse(QJsonDocument(o.value(QStringLiteral("e")).toObject()).toJson());
        if (!entries)
            return std::nullopt;
        change.entries = *entries;
    }
    if (change.kind == Kind::ForgetTo) {
        // Checked as 64 bits before narrowing, since 4294967296 would otherwise wrap to
        // destination 0.
        const qint64 d = o.value(QStringLiteral("d")).toInteger(-1);
        if (d < 0 || d > 0xffffffffLL)
            return std::nullopt;
        change.destination = quint32(d);
    }
    if (change.kind == Kind::Firewall)
        change.on = o.value(QStringLiteral("on")).toBool();
    return change;
}

std::optional<JournalFile> ParseJournalFile(const QByteArray& bytes)
{
    // The base ends where the first change line starts, even one cut short to its first
    // byte: JSON has no '#' outside strings and no raw newline inside them, so "\n#" is
    // never part of the base.
    qsizetype start = bytes.startsWith('#') ? 0 : bytes.indexOf("\n#");
    // Steps over the newline, which stays with the base. For a base of two bytes, the newline is
    // at 2 and the first change starts at 3.
    if (start > 0)
        ++start;
    const QByteArray base = start < 0 ? bytes : bytes.left(start);
    const auto record = JournalRecord::parse(base);
    if (!record)
        return std::nullopt;
    JournalFile file;
    file.record = *record;
    qsizetype pos = start < 0 ? bytes.size() : start;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', pos);
        const bool last = end < 0 || end + 1 == bytes.size();
        // A line without its newline counts as unfinished and is not applied, even if its hash
        // would match.
        const auto change =
            end < 0 ? std::nullopt : JournalChange::decode(bytes.mid(pos, end - pos));
        if (!change) {
            // A bad line with more after it rejects the whole file, since later changes may build
            // on it. A bad last line is dropped instead, and torn tells the caller that the record
            // holds only the changes before it.
            if (!last)
                return std::nullopt;
            file.torn = true;
            break;
        }
        change->applyTo(file.record);
        ++file.changes;
        pos = end + 1;
    }
    return file;
}

} // namespace lumvex
