/*
 * Keeps one yes-or-no flag as a line of a small file, written by atomic replacement and read back
 * on each query.
 */
#include "helper/l2tpflagfile.h"

#include "platform/linux/atomicfile.h"

#include <QDir>

namespace lumvex::helper {

namespace {

constexpr qint64 kMaxFileBytes = 4096;
constexpr mode_t kRootOnly = 0600;

// The flag under its own name, as one line of the file.
const QByteArray kFlagLine = "ProhibitIpSec=1";

} // namespace

L2tpFlagFile::L2tpFlagFile(QString folder) : m_folder(std::move(folder)) {}

QString L2tpFlagFile::path() const
{
    return m_folder + QLatin1Char('/') + kFileName;
}

bool L2tpFlagFile::isSet() const
{
    // A file that cannot be read counts as not set. The whole line must match: "ProhibitIpSec=10"
    // is not the flag.
    const auto bytes = platform::ReadWholeFile(path(), kMaxFileBytes, O_NOFOLLOW);
    return bytes && bytes->split('\n').contains(kFlagLine);
}

bool L2tpFlagFile::set()
{
    return QDir().mkpath(m_folder) &&
           platform::ReplaceFileAtomically(path(), kFlagLine + '\n', kRootOnly);
}

} // namespace lumvex::helper
