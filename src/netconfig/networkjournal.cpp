#include "netconfig/networkjournal.h"

#include "common/language.h"
#include "netconfig/journalformat.h"
#include "platform/ipv4.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace lumvex {

using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

using journalformat::base64Field;
using journalformat::ipv6FromJson;
using journalformat::ipv6ToJson;
using journalformat::key;
using journalformat::rowFromJson;
using journalformat::rowToJson;
using journalformat::unsignedField;

namespace {

const QString kFormat = QStringLiteral("lumvex-network-journal");
constexpr int kVersion = 1;

bool sameIpv6(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.destination == b.destination && a.prefixLength == b.prefixLength &&
           a.nextHop == b.nextHop && a.ifIndex == b.ifIndex && a.metric == b.metric;
}

template <typename T, typename Parse>
bool loadArray(const QJsonObject& root, const char* name, QList<T>* out, Parse parse)
{
    const QJsonValue v = root.value(key(name));
    if (!v.isArray())
        return false;
    for (const QJsonValue& item : v.toArray()) {
        auto parsed = parse(item);
        if (!parsed)
            return false;
        out->append(*parsed);
    }
    return true;
}

QString describeIpv6(const Ipv6Route& r)
{
    return QStringLiteral("%1/%2 via %3 if %4 metric %5")
        .arg(r.destination)
        .arg(r.prefixLength)
        .arg(r.nextHop.isEmpty() ? QStringLiteral("-") : r.nextHop)
        .arg(r.ifIndex)
        .arg(r.metric);
}

} // namespace

NetworkJournal::NetworkJournal(platform::JournalStore* store) : m_store(store)
{
    if (!m_store)
        return;
    m_owner = m_store->acquire();
    if (!m_owner)
        return;
    const auto bytes = m_store->read();
    if (bytes) {
        m_leftover = true;
        m_damaged = !load(*bytes);
    } else if (m_store->readFailed()) {
        m_leftover = true;
        m_damaged = true;
    }
    // A snapshot belongs to the record beside it; without one it is stale.
    m_recordOnDisk = m_leftover;
    if (!m_leftover)
        m_store->removeSnapshot();
}

bool NetworkJournal::load(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(key("format")).toString() != kFormat ||
        root.value(key("version")).toInt() != kVersion)
        return false;
    QList<RouteRow> added, removed;
    QList<Ipv6Route> removedIpv6;
    QList<DnsRecord> dns;
    const bool ok =
        loadArray(root, "addedRoutes", &added, rowFromJson) &&
        loadArray(root, "removedRoutes", &removed, rowFromJson) &&
        loadArray(root, "removedIpv6Routes", &removedIpv6, ipv6FromJson) &&
        loadArray(root, "dns", &dns, [](const QJsonValue& v) -> std::optional<DnsRecord> {
            const QJsonObject o = v.toObject();
            const auto state = base64Field(o, "state");
            if (!v.isObject() || !o.value(key("adapter")).isString() || !state)
                return std::nullopt;
            return DnsRecord{o.value(key("adapter")).toString(), *state};
        });
    if (!ok)
        return false;
    m_added = added;
    m_removed = removed;
    m_removedIpv6 = removedIpv6;
    m_dns = dns;
    return true;
}

QByteArray NetworkJournal::serialize() const
{
    QJsonObject root;
    root[key("format")] = kFormat;
    root[key("version")] = kVersion;
    QJsonArray added, removed, removedIpv6, dns;
    for (const RouteRow& r : m_added)
        added.append(rowToJson(r));
    for (const RouteRow& r : m_removed)
        removed.append(rowToJson(r));
    for (const Ipv6Route& r : m_removedIpv6)
        removedIpv6.append(ipv6ToJson(r));
    for (const DnsRecord& d : m_dns) {
        QJsonObject o;
        o[key("adapter")] = d.adapter;
        o[key("state")] = QString::fromLatin1(d.state.toBase64());
        dns.append(o);
    }
    root[key("addedRoutes")] = added;
    root[key("removedRoutes")] = removed;
    root[key("removedIpv6Routes")] = removedIpv6;
    root[key("dns")] = dns;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool NetworkJournal::save()
{
    if (!m_store || !m_owner)
        return true;
    if (m_damaged) {
        // Never overwrite a record nobody has looked at.
        m_store->setAside();
        m_damaged = false;
    }
    // The machine is as it was before this program while no record is on disk (every
    // change is recorded before it is made): the only moment for the snapshot. One that
    // cannot be written is not tried again later, when the machine may carry changes.
    if (!isEmpty() && !m_recordOnDisk && m_snapshotSource)
        m_store->writeSnapshot(m_snapshotSource().serialize());
    const bool written = isEmpty() ? m_store->remove() : m_store->write(serialize());
    if (written) {
        m_recordOnDisk = !isEmpty();
        if (!m_recordOnDisk)
            m_store->removeSnapshot();
    }
    if (!written) {
        m_writeError = m_store->lastError();
        if (m_writeError.isEmpty())
            m_writeError = QStringLiteral("the journal cannot be written");
        return false;
    }
    m_writeError.clear();
    if (m_observer)
        m_observer();
    return true;
}

bool NetworkJournal::isEmpty() const
{
    return m_added.isEmpty() && m_removed.isEmpty() && m_removedIpv6.isEmpty() && m_dns.isEmpty();
}

PlaybackReport NetworkJournal::playBack(platform::RouteTable& routes, platform::DnsConfig& dns)
{
    PlaybackReport report;
    if (!m_store) {
        report.status = PlaybackReport::Status::Disabled;
        return report;
    }
    if (!m_owner) {
        report.status = m_store->heldElsewhere() ? PlaybackReport::Status::Busy
                                                 : PlaybackReport::Status::Unavailable;
        return report;
    }
    if (m_damaged) {
        report.status = PlaybackReport::Status::Damaged;
        report.damagedCopy = m_store->setAside();
        m_damaged = false;
        m_leftover = false;
        // The machine as it was before the first change, from the simpler record.
        if (const auto bytes = m_store->readSnapshot()) {
            if (const auto snapshot = MachineSnapshot::parse(*bytes)) {
                report.failures = snapshot->putBack(routes, dns);
                report.fromSnapshot = true;
            }
        }
        m_store->removeSnapshot();
        m_recordOnDisk = false;
        return report;
    }
    if (!m_leftover) {
        report.status = PlaybackReport::Status::Nothing;
        return report;
    }
    m_leftover = false;

    // Undo in the reverse order of making: the routes this run added go first, then the
    // machine's own routes come back, then DNS, the oldest state last so it wins.
    for (const RouteRow& r : m_added) {
        const RouteStatus st = routes.deleteRow(r);
        if (st != RouteStatus::Ok && st != RouteStatus::NotFound)
            report.failures << QStringLiteral("delete ") + platform::DescribeRoute(r);
    }
    for (const RouteRow& r : m_removed) {
        const RouteStatus st = routes.restoreRow(r);
        if (st != RouteStatus::Ok && st != RouteStatus::Exists)
            report.failures << QStringLiteral("restore ") + platform::DescribeRoute(r);
    }
    for (const Ipv6Route& r : m_removedIpv6) {
        const RouteStatus st = routes.restoreIpv6Route(r);
        if (st != RouteStatus::Ok && st != RouteStatus::Exists)
            report.failures << QStringLiteral("restore ") + describeIpv6(r);
    }
    for (auto it = m_dns.crbegin(); it != m_dns.crend(); ++it) {
        if (!dns.restoreState(it->state))
            report.failures << QStringLiteral("restore DNS of ") + it->adapter;
    }
    report.status = report.failures.isEmpty() ? PlaybackReport::Status::Restored
                                              : PlaybackReport::Status::Incomplete;
    m_added.clear();
    m_removed.clear();
    m_removedIpv6.clear();
    m_dns.clear();
    save();
    return report;
}

PlaybackReport NetworkJournal::playBackRecorded(platform::RouteTable& routes,
                                                platform::DnsConfig& dns)
{
    if (!isEmpty())
        m_leftover = true;
    return playBack(routes, dns);
}

bool NetworkJournal::recordAddedRoute(const RouteRow& row)
{
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    request.record.clear();
    m_added.append(request);
    if (save())
        return true;
    m_added.removeLast();
    ++m_writeFailures;
    return false;
}

void NetworkJournal::settleAddedRoute(const RouteRow& row, const QByteArray& record)
{
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    request.record.clear();
    for (RouteRow& r : m_added) {
        if (r.record.isEmpty() && platform::SameRoute(r, request)) {
            r.record = record;
            save(); // when it fails the record without it undoes the route by its fields
            return;
        }
    }
}

void NetworkJournal::forgetAddedRoute(const RouteRow& row)
{
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    const auto it = std::find_if(m_added.begin(), m_added.end(), [&](const RouteRow& r) {
        return platform::SameRoute(r, request);
    });
    if (it == m_added.end())
        return;
    m_added.erase(it);
    save();
}

void NetworkJournal::forgetAddedRoutesTo(quint32 destination)
{
    if (m_added.removeIf([destination](const RouteRow& r) { return r.destination == destination; }))
        save();
}

bool NetworkJournal::recordRemovedRoute(const RouteRow& row)
{
    m_removed.append(row);
    if (save())
        return true;
    m_removed.removeLast();
    ++m_writeFailures;
    return false;
}

void NetworkJournal::forgetRemovedRoute(const RouteRow& row)
{
    const auto it = std::find_if(m_removed.begin(), m_removed.end(),
                                 [&](const RouteRow& r) { return platform::SameRoute(r, row); });
    if (it == m_removed.end())
        return;
    m_removed.erase(it);
    save();
}

void NetworkJournal::forgetRemovedRoutes()
{
    if (m_removed.isEmpty())
        return;
    m_removed.clear();
    save();
}

bool NetworkJournal::recordRemovedIpv6Route(const Ipv6Route& route)
{
    m_removedIpv6.append(route);
    if (save())
        return true;
    m_removedIpv6.removeLast();
    ++m_writeFailures;
    return false;
}

void NetworkJournal::forgetRemovedIpv6Route(const Ipv6Route& route)
{
    const auto it = std::find_if(m_removedIpv6.begin(), m_removedIpv6.end(),
                                 [&](const Ipv6Route& r) { return sameIpv6(r, route); });
    if (it == m_removedIpv6.end())
        return;
    m_removedIpv6.erase(it);
    save();
}

bool NetworkJournal::hasDnsState(const QString& adapter) const
{
    return std::any_of(m_dns.begin(), m_dns.end(),
                       [&](const DnsRecord& d) { return d.adapter == adapter; });
}

bool NetworkJournal::recordDnsState(const QString& adapter, const QByteArray& state)
{
    m_dns.append({adapter, state});
    if (save())
        return true;
    m_dns.removeLast();
    ++m_writeFailures;
    return false;
}

void NetworkJournal::forgetDnsState(const QString& adapter)
{
    if (m_dns.removeIf([&](const DnsRecord& d) { return d.adapter == adapter; }))
        save();
}

QStringList NetworkJournal::dnsAdapters() const
{
    QStringList out;
    for (const DnsRecord& d : m_dns)
        out << d.adapter;
    return out;
}

QByteArray NetworkJournal::dnsState(const QString& adapter) const
{
    for (const DnsRecord& d : m_dns)
        if (d.adapter == adapter)
            return d.state;
    return {};
}

void NetworkJournal::forgetDnsStates()
{
    if (m_dns.isEmpty())
        return;
    m_dns.clear();
    save();
}

PlaybackReport RestoreNetworkFromJournal(platform::JournalStore& store,
                                         platform::RouteTable& routes, platform::DnsConfig& dns)
{
    NetworkJournal journal(&store);
    return journal.playBack(routes, dns);
}

QString DescribePlayback(const PlaybackReport& report, int languageCode)
{
    using S = PlaybackReport::Status;
    switch (report.status) {
    case S::Nothing:
    case S::Disabled:
        return Localize(languageCode, QStringLiteral("Nothing to restore."),
                        QStringLiteral("没有需要恢复的网络设置。"));
    case S::Restored:
        return Localize(languageCode,
                        QStringLiteral("The network settings left by the last run were restored."),
                        QStringLiteral("已恢复上次运行遗留的网络设置。"));
    case S::Incomplete:
        return Localize(languageCode,
                        QStringLiteral("Some network settings left by the last run could not be "
                                       "restored:"),
                        QStringLiteral("上次运行遗留的部分网络设置无法恢复：")) +
               QLatin1Char('\n') + report.failures.join(QLatin1Char('\n'));
    case S::Damaged:
        if (report.fromSnapshot)
            return Localize(languageCode,
                            QStringLiteral("The record of the last run's network changes is "
                                           "damaged; the default routes and DNS from before that "
                                           "run were put back. It was kept in: "),
                            QStringLiteral("上次运行的网络更改记录已损坏，已恢复该次运行之前的默认"
                                           "路由和DNS。记录保存在：")) +
                   report.damagedCopy +
                   (report.failures.isEmpty()
                        ? QString()
                        : QLatin1Char('\n') +
                              Localize(languageCode, QStringLiteral("Not put back:"),
                                       QStringLiteral("无法恢复：")) +
                              QLatin1Char('\n') + report.failures.join(QLatin1Char('\n')));
        return Localize(languageCode,
                        QStringLiteral("The record of the last run's network changes is damaged; "
                                       "routes and DNS were left as they are. It was kept in: "),
                        QStringLiteral(
                            "上次运行的网络更改记录已损坏，路由和DNS未作改动。记录保存在：")) +
               report.damagedCopy;
    case S::Unavailable:
        return Localize(languageCode,
                        QStringLiteral("The record of network changes cannot be opened (it needs "
                                       "administrator rights); nothing was restored."),
                        QStringLiteral("无法打开网络更改记录（需要管理员权限），未作恢复。"));
    case S::Busy:
        return Localize(languageCode,
                        QStringLiteral("Another running instance owns the network settings; "
                                       "nothing was restored."),
                        QStringLiteral("另一个正在运行的程序正在使用网络设置，未作恢复。"));
    }
    return {};
}

} // namespace lumvex
