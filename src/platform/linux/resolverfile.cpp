/*
 * Swaps the name servers in a resolver file and later puts the earlier bytes back. Writing,
 * clearing and rewriting all rely on inspect(), which sorts what lies at the path by its kind and
 * its first line, so the marker alone tells whether there is anything to undo. m_original,
 * m_servers and m_watch belong together: a write fills them, the watch callback rewrites the file
 * from them, and a completed put-back empties them. The adapter name selects nothing here; it is
 * only copied into the saved record.
 */
#include "platform/linux/resolverfile.h"

#include "platform/linux/atomicfile.h"
#include "platform/linux/fileops.h"
#include "platform/linux/filewatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr mode_t kFileMode = 0644;
// resolv.conf is a few lines; generated ones with comments stay within a few kilobytes.
constexpr qint64 kMaxResolverFileBytes = 1024 * 1024;

bool isNameserverLine(const QByteArray& line, QByteArray* server = nullptr)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || words.first() != "nameserver")
        return false;
    if (server)
        *server = words.at(1);
    return true;
}

} // namespace

ResolverFileDns::ResolverFileDns(const QString& path) : m_path(path) {}

// Defined here because the header only declares FileWatch, and unique_ptr needs the full type to
// delete it. Destruction does not put the file back.
ResolverFileDns::~ResolverFileDns() = default;

QStringList ResolverFileDns::ServersOf(const QByteArray& file)
{
    QStringList servers;
    for (const QByteArray& line : file.split('\n')) {
        QByteArray server;
        if (isNameserverLine(line, &server))
            servers << QString::fromLatin1(server);
    }
    return servers;
}

QByteArray ResolverFileDns::WithServers(const QByteArray& original, const QStringList& servers)
{
    QByteArray ours;
    for (const QString& s : servers)
        ours += "nameserver " + s.toLatin1() + '\n';
    QByteArray out = kMarker;
    bool placed = false;
    QList<QByteArray> lines = original.split('\n');
    // A final newline leaves an empty last piece; kept, it would add a blank line to the result.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines) {
        if (isNameserverLine(line)) {
            if (!placed)
                out += ours;
            placed = true;
            continue;
        }
        out += line + '\n';
    }
    if (!placed)
        out += ours;
    return out;
}

ResolverFileDns::Current ResolverFileDns::inspect(QByteArray* bytes) const
{
    // lstat looks at the link itself; stat would follow it, and a daemon's file would pass for a
    // plain one.
    struct stat st;
    if (::lstat(NativePath(m_path).constData(), &st) != 0)
        return errno == ENOENT ? Current::Missing : Current::Unreadable;
    if (S_ISLNK(st.st_mode)) {
        if (const auto content = ReadWholeFile(m_path, kMaxResolverFileBytes))
            *bytes = *content;
        return Current::Link;
    }
    const auto content = ReadWholeFile(m_path, kMaxResolverFileBytes);
    if (!content)
        return Current::Unreadable;
    *bytes = *content;
    return content->startsWith(kMarker) ? Current::Ours : Current::Foreign;
}

std::optional<QString> ResolverFileDns::staticServers(const QString&)
{
    QByteArray bytes;
    switch (inspect(&bytes)) {
    case Current::Unreadable:
        // No value means the state is unknown; the empty string below means no servers of ours are
        // in place.
        return std::nullopt;
    case Current::Ours:
        return ServersOf(bytes).join(QLatin1Char(','));
    default:
        return QString();
    }
}

std::optional<QString> ResolverFileDns::learnedServers(const QString&)
{
    // While our servers are in place the file no longer shows the learned ones, so they come from
    // the kept bytes.
    if (m_original)
        return ServersOf(m_original->bytes).join(QLatin1Char(' '));
    QByteArray bytes;
    if (inspect(&bytes) == Current::Unreadable)
        return std::nullopt;
    return ServersOf(bytes).join(QLatin1Char(' '));
}

bool ResolverFileDns::writeStaticServers(const QString&, const QString& servers)
{
    QStringList list;
    if (!SplitServerList(servers, &list) || list.isEmpty())
        return false;
    QByteArray bytes;
    const Current current = inspect(&bytes);
    if (current == Current::Link || current == Current::Unreadable)
        return false;
    // Without the marker these bytes no longer count as ours when put back, and WithServers does
    // not end up with two markers.
    if (!m_original && current == Current::Ours)
        bytes = bytes.mid(kMarker.size()); // left by a run that died; its original is lost
    // A second write over our own file keeps the first original; taking it again would record our
    // servers as the system's. If another program replaced the file in between, its version
    // becomes the original.
    if (!m_original || current != Current::Ours)
        m_original = Original{current == Current::Missing, bytes};
    if (!ReplaceFileAtomically(m_path, WithServers(m_original->bytes, list), kFileMode))
        return false;
    m_servers = list;
    // One watch serves later writes too, since its callback reads m_servers afresh.
    if (!m_watch)
        m_watch = std::make_unique<FileWatch>(m_path, [this] { writeAgainIfReplaced(); });
    return true;
}

void ResolverFileDns::writeAgainIfReplaced()
{
    if (!m_original || m_servers.isEmpty())
        return;
    QByteArray bytes;
    const Current current = inspect(&bytes);
    if (current != Current::Foreign && current != Current::Missing)
        return; // ours (our own write), or a link or something unreadable: not ours to fight
    // Built from the kept original, so lines the other program wrote are not carried over.
    ReplaceFileAtomically(m_path, WithServers(m_original->bytes, m_servers), kFileMode);
}

void ResolverFileDns::stopWatching()
{
    m_watch.reset();
    m_servers.clear();
}

bool ResolverFileDns::putBack(const Original& original)
{
    QByteArray bytes;
    if (inspect(&bytes) != Current::Ours)
        return true; // not ours (any more): nothing of this program's to undo
    // ENOENT counts as success: the file is already gone, as it was before.
    if (original.absent)
        return ::unlink(NativePath(m_path).constData()) == 0 || errno == ENOENT;
    return ReplaceFileAtomically(m_path, original.bytes, kFileMode);
}

bool ResolverFileDns::clearStaticServers(const QString&)
{
    if (!m_original) {
        QByteArray bytes;
        // Our marker without the original bytes (kept by a run that died): they cannot be
        // made up here; the journal's record is the way back.
        return inspect(&bytes) != Current::Ours;
    }
    const bool ok = putBack(*m_original);
    // On failure the original and the watch stay, so a later clear can try again. On success the
    // watch goes before control returns to the event loop; otherwise the file just put back would
    // look foreign and be overwritten.
    if (ok) {
        stopWatching();
        m_original.reset();
    }
    return ok;
}

QByteArray ResolverFileDns::saveState(const QString& adapter)
{
    Original original;
    // After a write the file holds our servers, so the record takes the bytes from before it.
    if (m_original) {
        original = *m_original;
    } else {
        QByteArray bytes;
        const Current current = inspect(&bytes);
        original = Original{current == Current::Missing, bytes};
    }
    QJsonObject o;
    o[QStringLiteral("kind")] = QStringLiteral("file");
    o[QStringLiteral("adapter")] = adapter;
    o[QStringLiteral("absent")] = original.absent;
    // Base64 carries arbitrary bytes through JSON unchanged.
    o[QStringLiteral("bytes")] = QString::fromLatin1(original.bytes.toBase64());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool ResolverFileDns::restoreState(const QByteArray& state)
{
    const QJsonObject o = QJsonDocument::fromJson(state).object();
    // Text that is not JSON parses to an empty object and is refused here too.
    if (o.value(QStringLiteral("kind")).toString() != QLatin1String("file"))
        return false;
    Original original;
    original.absent = o.value(QStringLiteral("absent")).toBool();
    original.bytes = QByteArray::fromBase64(o.value(QStringLiteral("bytes")).toString().toLatin1());
    // A record kept while our file was in place holds our own file: there is nothing
    // older to go back to through it.
    if (!original.absent && original.bytes.startsWith(kMarker))
        return true;
    // Works from the record alone, so a new object can undo what an earlier run wrote.
    const bool ok = putBack(original);
    if (ok) {
        stopWatching();
        m_original.reset();
    }
    return ok;
}

} // namespace lumvex::platform
