/*
 * Picks texts by language, checks a fixture against what the reply format can carry, and looks up
 * accounts and lines. validate() stops at the first problem and returns its message. The lookups
 * scan in list order and return pointers into the fixture's own lists, so a pointer is good only
 * while the fixture lives and those lists are not changed.
 */
#include "refserver/fixture.h"

#include "refserver/endpoints.h"

namespace lumvex::refserver {

QString LocalizedText::in(Language language) const
{
    switch (language) {
    case Language::English:
        return en.isEmpty() ? zh : en;
    case Language::Traditional:
        return tw.isEmpty() ? zh : tw;
    case Language::Simplified:
        break;
    }
    return zh;
}

QString Fixture::validate() const
{
    const Discovery& d = discovery;
    // The client splits the reply by "|" and two fields again by "-", dropping empty
    // pieces; an empty or separator-bearing value would shift every later field.
    const std::pair<const char*, QString> dashed[] = {
        {"bypassAddress", d.bypassAddress}, {"version", d.version},
        {"updateLevel", d.updateLevel},     {"carried", d.carried},
        {"heartbeatMs", d.heartbeatMs},
    };
    // A version of "8-1" would send "8-1-1-0-218000", which reads back as version 8, level 1,
    // carried 1 and a heartbeat of 0.
    for (const auto& [name, value] : dashed) {
        if (value.isEmpty() || value.contains(u'-') || value.contains(u'|'))
            return QStringLiteral("discovery.%1 must be non-empty without \"-\" or \"|\"")
                .arg(QLatin1String(name));
    }
    // Empty is allowed here, unlike above, because the client's address as seen by the server then
    // takes its place. Entries of localAddresses have no such substitute and must not be empty.
    if (d.localAddress.contains(u'-') || d.localAddress.contains(u'|'))
        return QStringLiteral("discovery.localAddress must not contain \"-\" or \"|\"");
    for (const QString& address : d.localAddresses) {
        if (address.isEmpty() || address.contains(u'-') || address.contains(u'|'))
            return QStringLiteral(
                "discovery.localAddresses must be non-empty texts without \"-\" or \"|\"");
    }
    // The URL is sent between parentheses, so it may not contain either one.
    if (d.downloadUrl.isEmpty() || d.downloadUrl.contains(u'|') || d.downloadUrl.contains(u'(') ||
        d.downloadUrl.contains(u')'))
        return QStringLiteral(
            "discovery.downloadUrl must be non-empty without \"|\", \"(\", \")\"");
    if (d.extra.isEmpty() || d.extra.contains(u'|'))
        return QStringLiteral("discovery.extra must be non-empty without \"|\"");
    // The host also stands in for "{service}" inside the download URL.
    if (d.serviceHost.contains(u'|') || d.serviceHost.contains(u'(') ||
        d.serviceHost.contains(u')'))
        return QStringLiteral("discovery.serviceHost must not contain \"|\", \"(\" or \")\"");

    QStringList names;
    for (const Account& a : accounts) {
        if (a.name.isEmpty())
            return QStringLiteral("an account has no name");
        if (names.contains(a.name))
            return QStringLiteral("account \"%1\" appears twice").arg(a.name);
        names << a.name;
    }
    for (const Area& area : areas) {
        for (const Line& l : area.lines) {
            // Only the Simplified name is required, since in() falls back to it for the other
            // languages.
            if (l.name.zh.isEmpty())
                return QStringLiteral("a line of area \"%1\" has no name").arg(area.name.zh);
            // A raw entry can replace the address, so a line may have no address at all;
            // lineByAddress passes over such lines.
            if (l.address.isEmpty() && !l.rawEntry)
                return QStringLiteral("line \"%1\" has no address").arg(l.name.zh);
        }
    }
    for (const Fault& f : faults) {
        // Fault names leave out the version word: "usercheck" is accepted, "userchecklumvex81" is
        // refused.
        if (!EndpointNames().contains(f.endpoint))
            return QStringLiteral("a fault names an unknown endpoint \"%1\"").arg(f.endpoint);
        if (!f.listener.isEmpty() && !ListenerFromName(f.listener))
            return QStringLiteral("a fault names an unknown listener \"%1\"").arg(f.listener);
    }
    return {};
}

// Iterating over the non-const list detaches it from other copies of the fixture, so a change made
// through the returned pointer stays in this one.
Account* Fixture::account(const QString& name)
{
    for (Account& a : accounts) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

const Account* Fixture::account(const QString& name) const
{
    return const_cast<Fixture*>(this)->account(name);
}

const Line* Fixture::lineByAddress(const QString& address) const
{
    for (const Area& area : areas) {
        for (const Line& l : area.lines) {
            // The empty test keeps a search for an empty address from finding a line that has
            // none.
            if (!l.address.isEmpty() && l.address == address)
                return &l;
        }
    }
    return nullptr;
}

} // namespace lumvex::refserver
