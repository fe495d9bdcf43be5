/*
 * Gives a link DNS servers through systemd-resolved and later puts its former settings back.
 * m_previous holds what the link had before the first write and m_overrides the servers written
 * since, both by adapter name; clearStaticServers and restoreState drop the entries once the link
 * is back. saveState turns the former settings into a JSON record, from which restoreState can
 * work even in a process that did not make the change.
 */
#include "platform/linux/resolveddns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// Marks a record as written here; FromRecord turns down a record of any other kind.
const QString kKind = QStringLiteral("resolved");
// The routing-only root domain: every name is routed to the link.
const ResolvedLinkSettings::Domain kAllNames{QStringLiteral("."), true};
const QString kDnsOverTlsOff = QStringLiteral("no");
// The empty string belongs to the list because a link without a mode is recorded that way.
const QStringList kDnsOverTlsModes = {QString(), QStringLiteral("no"), QStringLiteral("yes"),
                                      QStringLiteral("opportunistic")};
constexpr qsizetype kMaxDomainLength = 253;

// The link's interface index; 0 when the name is no interface here.
int indexOf(const QString& adapter)
{
    // IF_NAMESIZE counts the closing zero, so with its value of 16 a name may have at most 15
    // characters.
    if (adapter.isEmpty() || adapter.size() >= IF_NAMESIZE || adapter.contains(QLatin1Char('/')))
        return 0;
    return int(::if_nametoindex(adapter.toLatin1().constData()));
}

bool validDomain(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\.|[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*\\.?)$"));
    return name.size() <= kMaxDomainLength && pattern.match(name).hasMatch();
}

} // namespace

ResolvedDns::ResolvedDns(QDBusConnection bus, TunnelTest isTunnel)
    : m_bus(std::move(bus)), m_isTunnel(std::move(isTunnel))
{
}

bool ResolvedDns::IsPointToPointLink(const QString& link)
{
    if (indexOf(link) == 0)
        return false;
    // The socket carries no traffic; the ioctl merely needs a descriptor to ask through.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    const QByteArray name = link.toLatin1();
    // indexOf has already turned down longer names, so the copy fits, and the zeroed rest of the
    // field ends the string.
    std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
    const bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    return ok && (request.ifr_flags & IFF_POINTOPOINT) != 0;
}

std::optional<QString> ResolvedDns::staticServers(const QString& adapter)
{
    // An adapter without an override yields an empty string, not std::nullopt.
    return m_overrides.value(adapter).join(QLatin1Char(','));
}

std::optional<QString> ResolvedDns::learnedServers(const QString& adapter)
{
    // While an override is in force the link itself would report the servers written here, so the
    // answer comes from the snapshot.
    if (m_previous.contains(adapter))
        return m_previous.value(adapter).servers.join(QLatin1Char(' '));
    const int index = indexOf(adapter);
    if (index == 0)
        return std::nullopt;
    const auto settings = m_bus.link(index);
    if (!settings)
        return std::nullopt;
    return settings->servers.join(QLatin1Char(' '));
}

bool ResolvedDns::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    const int index = indexOf(adapter);
    if (index == 0 || !SplitServerList(servers, &list) || list.isEmpty())
        return false;
    if (!m_previous.contains(adapter)) {
        const auto before = m_bus.link(index);
        if (!before)
            return false;
        m_previous.insert(adapter, *before);
    }
    bool ok = false;
    // Without a test function a link counts as no tunnel, and then only its servers are changed,
    // not its domains, default route or DNS over TLS.
    if (m_isTunnel && m_isTunnel(adapter)) {
        // The domain first: from then on names go to this link only, so none leaves through
        // another link's servers while the servers are being set.
        ok = m_bus.setDomains(index, {kAllNames}) && m_bus.setServers(index, list) &&
             m_bus.setDefaultRoute(index, true) && m_bus.setDnsOverTls(index, kDnsOverTlsOff);
    } else {
        ok = m_bus.setServers(index, list);
    }
    if (!ok) {
        // The chain stops at the first refusal, so the link may be half changed, for instance with
        // all names routed to it but its old servers still in place.
        putBack(index, m_previous.value(adapter));
        if (!m_overrides.contains(adapter))
            m_previous.remove(adapter);
        return false;
    }
    m_overrides.insert(adapter, list);
    return true;
}

bool ResolvedDns::putBack(int ifindex, const ResolvedLinkSettings& previous)
{
    if (!m_bus.revert(ifindex))
        return false;
    const auto now = m_bus.link(ifindex);
    if (!now)
        return false;
    // What the revert did not bring back was set over the bus by another program (a
    // network manager): set it again.
    bool ok = true;
    // The call stands left of "&& ok" here and below, so an earlier failure does not keep the
    // remaining settings from being tried.
    if (now->servers != previous.servers && !previous.servers.isEmpty())
        ok = m_bus.setServers(ifindex, previous.servers) && ok;
    if (now->domains != previous.domains && !previous.domains.isEmpty())
        ok = m_bus.setDomains(ifindex, previous.domains) && ok;
    if (now->dnsOverTls != previous.dnsOverTls && !previous.dnsOverTls.isEmpty())
        ok = m_bus.setDnsOverTls(ifindex, previous.dnsOverTls) && ok;
    // The flag follows the domains where nobody set it: compare after them.
    const auto after = m_bus.link(ifindex);
    if (!after)
        return false;
    if (after->defaultRoute != previous.defaultRoute)
        ok = m_bus.setDefaultRoute(ifindex, previous.defaultRoute) && ok;
    return ok;
}

bool ResolvedDns::clearStaticServers(const QString& adapter)
{
    // With nothing overridden there is nothing to undo, which counts as success, so a repeated
    // call does no harm.
    if (!m_overrides.contains(adapter))
        return true;
    const int index = indexOf(adapter);
    // A link that is gone (the tunnel) took its settings with it.
    if (index == 0 || putBack(index, m_previous.value(adapter))) {
        m_previous.remove(adapter);
        m_overrides.remove(adapter);
        return true;
    }
    // Both entries stay after a failure, so the call can be made again with the same snapshot.
    return false;
}

QByteArray ResolvedDns::Record(const QString& adapter, const ResolvedLinkSettings& settings)
{
    QJsonArray domains;
    // Each domain becomes a pair such as [".", true], the form FromRecord checks for.
    for (const ResolvedLinkSettings::Domain& d : settings.domains)
        domains.append(QJsonArray{d.name, d.routingOnly});
    QJsonObject o;
    o[QStringLiteral("kind")] = kKind;
    o[QStringLiteral("adapter")] = adapter;
    o[QStringLiteral("servers")] = QJsonArray::fromStringList(settings.servers);
    o[QStringLiteral("domains")] = domains;
    o[QStringLiteral("defaultRoute")] = settings.defaultRoute;
    o[QStringLiteral("dnsOverTls")] = settings.dnsOverTls;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<std::pair<QString, ResolvedLinkSettings>>
ResolvedDns::FromRecord(const QByteArray& state)
{
    // Text that is not JSON gives an empty object, which then fails the test of the kind.
    const QJsonObject o = QJsonDocument::fromJson(state).object();
    if (o.value(QStringLiteral("kind")).toString() != kKind)
        return std::nullopt;
    ResolvedLinkSettings settings;
    QStringList servers;
    for (const QJsonValue& v : o.value(QStringLiteral("servers")).toArray())
        servers << v.toString();
    // Joined with blanks so that stored servers pass through the same parser as those given to
    // writeStaticServers.
    if (!SplitServerList(servers.join(QLatin1Char(' ')), &settings.servers))
        return std::nullopt;
    for (const QJsonValue& v : o.value(QStringLiteral("domains")).toArray()) {
        const QJsonArray pair = v.toArray();
        const QString name = pair.at(0).toString();
        // One malformed pair rejects the whole record, so a link is not restored with part of its
        // domains. Reading past the end of a short array yields an undefined value, so the name
        // could be taken before the size was checked.
        if (pair.size() != 2 || !pair.at(1).isBool() || !validDomain(name))
            return std::nullopt;
        settings.domains.append({name, pair.at(1).toBool()});
    }
    // Records of earlier versions hold servers only; their link had the flag resolved
    // gives a link with servers and no domains.
    settings.defaultRoute = o.value(QStringLiteral("defaultRoute")).toBool(true);
    settings.dnsOverTls = o.value(QStringLiteral("dnsOverTls")).toString();
    if (!kDnsOverTlsModes.contains(settings.dnsOverTls))
        return std::nullopt;
    return std::pair{o.value(QStringLiteral("adapter")).toString(), settings};
}

QByteArray ResolvedDns::saveState(const QString& adapter)
{
    // Once the link has been changed, the snapshot is still what gets recorded, so a late call
    // does not journal the servers written here.
    if (m_previous.contains(adapter))
        return Record(adapter, m_previous.value(adapter));
    const int index = indexOf(adapter);
    if (index == 0)
        return {};
    const auto settings = m_bus.link(index);
    if (!settings)
        return {}; // nothing to journal, so nothing may be changed
    return Record(adapter, *settings);
}

bool ResolvedDns::restoreState(const QByteArray& state)
{
    const auto record = FromRecord(state);
    if (!record)
        return false;
    // Adapter and settings both come from the record; the maps may be empty at this point.
    const auto& [adapter, previous] = *record;
    const int index = indexOf(adapter);
    // A link that is gone (the tunnel) has nothing left to put back.
    if (index == 0)
        return true;
    if (!putBack(index, previous))
        return false;
    // The link is already back, so a later clearStaticServers finds no override and does not
    // revert it a second time.
    m_previous.remove(adapter);
    m_overrides.remove(adapter);
    return true;
}

} // namespace lumvex::platform
