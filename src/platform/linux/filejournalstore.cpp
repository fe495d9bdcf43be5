/*
 * Keeps a journal, and a snapshot beside it, as files in one folder for a single holder at a time.
 * acquire() has to succeed first: it takes a file lock whose descriptor stays in m_lockFd, and
 * reading, writing and removing are refused while that is -1. Whole writes replace the file
 * atomically, while append() extends the existing journal in place and syncs it.
 */
#include "platform/linux/filejournalstore.h"

#include "platform/linux/atomicfile.h"
#include "platform/linux/fileops.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// A journal lists the routes and DNS settings of one connection; even a route list of
// many thousand networks stays far below this.
constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;

} // namespace

FileJournalStore::FileJournalStore(const QString& folder) : m_folder(folder) {}

FileJournalStore::~FileJournalStore()
{
    // Closing the descriptor releases the lock; the lock file itself stays.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString FileJournalStore::filePath() const
{
    return m_folder + QLatin1Char('/') + kFileName;
}

bool FileJournalStore::acquire()
{
    if (m_lockFd >= 0)
        return true;
    if (!MakeFolders(m_folder, kFolderMode))
        return false;
    const QByteArray lockPath = NativePath(m_folder + QLatin1Char('/') + kLockFileName);
    // Close-on-exec matters here: a child that inherited the descriptor would keep the lock alive
    // after us.
    const int fd =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Tells a lock held by someone else from other failures; errno is read before close() can
        // change it.
        m_heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

std::optional<QByteArray> FileJournalStore::read()
{
    m_readFailed = false;
    if (m_lockFd < 0)
        return std::nullopt;
    const auto bytes = ReadWholeFile(filePath(), kMaxJournalBytes);
    // A missing journal is a normal empty result; only other errors count as a failed read.
    if (!bytes)
        m_readFailed = errno != ENOENT;
    return bytes;
}

// Call it straight after the failing step, as it takes its text from errno. It returns false so
// that callers can return it directly.
bool FileJournalStore::failed()
{
    m_lastError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool FileJournalStore::write(const QByteArray& bytes)
{
    if (m_lockFd < 0) {
        m_lastError = QStringLiteral("the journal is not held");
        return false;
    }
    if (!ReplaceFileAtomically(filePath(), bytes, kFileMode))
        return failed();
    m_lastError.clear();
    return true;
}

bool FileJournalStore::append(const QByteArray& bytes)
{
    if (m_lockFd < 0) {
        m_lastError = QStringLiteral("the journal is not held");
        return false;
    }
    // The file exists already (written whole and its folder synced), so syncing its data
    // is enough to keep the new bytes.
    const int fd = ::open(NativePath(filePath()).constData(),
                          O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return failed();
    // The size before the write is the point to cut back to: if 500 bytes grew to 530 before an
    // error, the file returns to 500.
    struct stat st = {};
    const bool statFailed = ::fstat(fd, &st) != 0;
    if (statFailed || !S_ISREG(st.st_mode)) {
        // A successful fstat() on something other than a regular file sets no errno, so EINVAL
        // stands in.
        const int error = statFailed ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return failed();
    }
    if (!WriteFully(fd, bytes) || ::fdatasync(fd) != 0) {
        // Saved because the clean-up calls may overwrite it before failed() reads it.
        const int error = errno;
        // Never leave half a line for the next append to follow.
        if (::ftruncate(fd, st.st_size) == 0)
            ::fdatasync(fd);
        ::close(fd);
        errno = error;
        return failed();
    }
    ::close(fd);
    m_lastError.clear();
    return true;
}

bool FileJournalStore::remove()
{
    if (m_lockFd < 0) {
        m_lastError = QStringLiteral("the journal is not held");
        return false;
    }
    // A journal that is already gone counts as removed.
    if (::unlink(NativePath(filePath()).constData()) != 0 && errno != ENOENT)
        return failed();
    SyncFolder(m_folder);
    m_lastError.clear();
    return true;
}

QString FileJournalStore::snapshotPath() const
{
    return m_folder + QLatin1Char('/') + kSnapshotFileName;
}

bool FileJournalStore::writeSnapshot(const QByteArray& bytes)
{
    // Unlike write(), a failure here leaves m_lastError as it was.
    return m_lockFd >= 0 && ReplaceFileAtomically(snapshotPath(), bytes, kFileMode);
}

std::optional<QByteArray> FileJournalStore::readSnapshot()
{
    if (m_lockFd < 0)
        return std::nullopt;
    return ReadWholeFile(snapshotPath(), kMaxJournalBytes);
}

bool FileJournalStore::removeSnapshot()
{
    if (m_lockFd < 0)
        return false;
    if (::unlink(NativePath(snapshotPath()).constData()) != 0)
        return errno == ENOENT;
    SyncFolder(m_folder);
    return true;
}

QString FileJournalStore::setAside()
{
    if (m_lockFd < 0)
        return {};
    const QString target = m_folder + QLatin1Char('/') + kDamagedFileName;
    // The rename replaces an earlier damaged file, so only the latest is kept. An empty result
    // means nothing was moved.
    if (::rename(NativePath(filePath()).constData(), NativePath(target).constData()) != 0)
        return {};
    SyncFolder(m_folder);
    return target;
}

} // namespace lumvex::platform
