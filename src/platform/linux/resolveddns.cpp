/*
 * Sets and puts back a link's DNS servers by running resolvectl and reading its text output. The
 * first write for a link keeps its earlier servers in m_previous, and the servers written go into
 * m_overrides; later reads, clears and saves consult these maps. The maps live only in memory, so
 * saveState and restoreState carry the earlier servers outside the object as JSON.
 */
#include "platform/linux/resolveddns.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace lumvex::platform {

namespace {

constexpr int kClientTimeoutMs = 5000;
const QString kSocket = QStringLiteral("/run/systemd/resolve/io.systemd.Resolve");

// Runs resolvectl; its standard output, or std::nullopt when it failed.
std::optional<QByteArray> resolvectl(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("resolvectl"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // Blocks the caller for up to 5 seconds, and is also false when the program could not be
    // started. The second wait lets the killed child end before process is destroyed.
    if (!process.waitForFinished(kClientTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Can be empty on success; callers that change settings test only whether the optional holds a
    // value.
    return process.readAllStandardOutput();
}

bool validLink(const QString& link)
{
    // A leading dash would make resolvectl take the name for an option.
    return !link.isEmpty() && !link.startsWith(QLatin1Char('-'));
}

} // namespace

bool ResolvedDns::Available()
{
    return QFileInfo::exists(kSocket) &&
           !QStandardPaths::findExecutable(QStringLiteral("resolvectl")).isEmpty();
}

std::optional<QStringList> ResolvedDns::linkServers(const QString& link)
{
    if (!validLink(link))
        return std::nullopt;
    const auto out = resolvectl({QStringLiteral("dns"), link});
    if (!out)
        return std::nullopt;
    // "Link 2 (eth0): 192.168.1.1 2001:db8::1"
    const QString text = QString::fromUtf8(*out).trimmed();
    const qsizetype colon = text.indexOf(QLatin1String("):"));
    if (colon < 0)
        return QStringList();
    return text.mid(colon + 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::optional<QString> ResolvedDns::staticServers(const QString& adapter)
{
    // Answers from memory, so an adapter not written through this object gives an empty string,
    // not std::nullopt.
    return m_overrides.value(adapter).join(QLatin1Char(','));
}

std::optional<QString> ResolvedDns::learnedServers(const QString& adapter)
{
    if (m_previous.contains(adapter))
        return m_previous.value(adapter).join(QLatin1Char(' '));
    const auto servers = linkServers(adapter);
    if (!servers)
        return std::nullopt;
    return servers->join(QLatin1Char(' '));
}

bool ResolvedDns::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    if (!validLink(adapter) || !SplitServerList(servers, &list) || list.isEmpty())
        return false;
    // Only the first write records the old servers: if the link had A, writing B and then C still
    // leaves A to go back to. If they cannot be read, nothing is changed.
    if (!m_previous.contains(adapter)) {
        const auto before = linkServers(adapter);
        if (!before)
            return false;
        m_previous.insert(adapter, *before);
    }
    if (!resolvectl(QStringList{QStringLiteral("dns"), adapter} + list))
        return false;
    m_overrides.insert(adapter, list);
    return true;
}

bool ResolvedDns::setBack(const QString& link, const QStringList& previous)
{
    // revert comes first, since it would wipe servers set before it. The maps are cleared only
    // after the commands worked, so a failed clear can be repeated with the same list.
    if (!validLink(link) || !resolvectl({QStringLiteral("revert"), link}))
        return false;
    if (!previous.isEmpty() && !resolvectl(QStringList{QStringLiteral("dns"), link} + previous))
        return false;
    m_previous.remove(link);
    m_overrides.remove(link);
    return true;
}

bool ResolvedDns::clearStaticServers(const QString& adapter)
{
    if (!m_overrides.contains(adapter))
        return true;
    return setBack(adapter, m_previous.value(adapter));
}

QByteArray ResolvedDns::saveState(const QString& adapter)
{
    QStringList previous = m_previous.value(adapter);
    if (!m_previous.contains(adapter))
        previous = linkServers(adapter).value_or(QStringList());
    QJsonObject o;
    o[QStringLiteral("kind")] = QStringLiteral("resolved");
    o[QStringLiteral("adapter")] = adapter;
    o[QStringLiteral("servers")] = QJsonArray::fromStringList(previous);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool ResolvedDns::restoreState(const QByteArray& state)
{
    const QJsonObject o = QJsonDocument::fromJson(state).object();
    // Unparsable input gives an empty object and fails here, as does a record of kind "file" from
    // ResolverFileDns.
    if (o.value(QStringLiteral("kind")).toString() != QLatin1String("resolved"))
        return false;
    QStringList previous;
    for (const QJsonValue& v : o.value(QStringLiteral("servers")).toArray())
        previous << v.toString();
    QStringList checked;
    if (!SplitServerList(previous.join(QLatin1Char(' ')), &checked))
        return false;
    const QString link = o.value(QStringLiteral("adapter")).toString();
    // A link that is gone (the tunnel) has nothing left to put back.
    if (!QFileInfo::exists(QStringLiteral("/sys/class/net/") + link))
        return true;
    return setBack(link, checked);
}

} // namespace lumvex::platform
