/*
 * Keeps a settings tree in memory in step with a file that other processes may also write. Reads
 * and writes both go through refresh(), which compares the file's stamp with the last one seen and
 * parses again if they differ. update() holds the lock file from that refresh until store() has
 * renamed the new file into place, so no cooperating writer's change is lost in between. A file
 * marked unusable reads as an empty tree and blocks updates, which keeps its contents from being
 * overwritten.
 */
#include "platform/linux/settingsfile.h"

#include "platform/linux/atomicfile.h"
#include "platform/linux/fileops.h"
#include "platform/linux/settingsformat.h"

#include <QDateTime>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr int kLockRetryMs = 10;
constexpr int kSetAsideAttempts = 100;

// The error comes in as a parameter so that callers can save errno before close() or unlink()
// overwrites it.
[[noreturn]] void fail(const QString& what, int error)
{
    throw RegistryError((what + QStringLiteral(": ") + ErrnoText(error)).toStdString());
}

mode_t folderMode(SettingsFile::Access access)
{
    return access == SettingsFile::Access::Private ? 0700 : 0755;
}

mode_t fileMode(SettingsFile::Access access)
{
    return access == SettingsFile::Access::Private ? 0600 : 0644;
}

void makeFolder(const QString& folder, mode_t mode)
{
    if (!MakeFolders(folder, mode))
        fail(QStringLiteral("cannot use folder %1").arg(folder), errno);
}

} // namespace

// Replacing a file by rename gives it another inode, so a new version shows up even when size and
// time happen to match. A default Stamp stands for a file that does not exist.
bool SettingsFile::Stamp::operator==(const Stamp& o) const
{
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

SettingsFile::Stamp SettingsFile::stampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

// The exclusive write lock of one settings file, held while the object lives.
class SettingsFile::Lock
{
public:
    Lock(const QString& path, mode_t mode)
    {
        // The lock file is left in place on release. Deleting it would let one process lock the
        // old inode while another creates and locks a new one.
        m_fd = ::open(NativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (m_fd < 0)
            fail(QStringLiteral("cannot open lock file %1").arg(path), errno);
        // Polls without blocking so that the wait has an end: with 10 ms steps and a limit of 2000
        // ms there are 201 attempts and 200 sleeps. Errors other than a held lock or an
        // interruption end it at once.
        for (int waited = 0;; waited += kLockRetryMs) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            const int error = errno;
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // here by hand.
            if ((error != EWOULDBLOCK && error != EINTR) || waited >= kLockWaitMs) {
                ::close(m_fd);
                fail(QStringLiteral("cannot lock %1").arg(path), error);
            }
            ::usleep(kLockRetryMs * 1000);
        }
    }
    ~Lock() { ::close(m_fd); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int m_fd = -1;
};

SettingsFile::SettingsFile(QString folder, QString fileName, Access access)
    : m_folder(std::move(folder)), m_fileName(std::move(fileName)), m_access(access)
{
    m_path = m_folder + QLatin1Char('/') + m_fileName;
}

// The reference is to the live member: a later tree() or update() may replace its contents, so
// don't keep pointers into it across calls.
const RegistryTree& SettingsFile::tree()
{
    refresh(nullptr);
    return m_tree;
}

void SettingsFile::update(const std::function<void(RegistryTree&)>& change)
{
    // The folder has to exist first because the lock file is created inside it.
    makeFolder(m_folder, folderMode(m_access));
    const Lock lock(m_folder + QStringLiteral("/.") + m_fileName + QStringLiteral(".lock"),
                    fileMode(m_access));
    refresh(&lock);
    if (m_unusable)
        throw RegistryError(
            QStringLiteral("%1 cannot be read and is left as it is").arg(m_path).toStdString());
    // The change works on a copy, so an exception from it or from store() leaves m_tree untouched.
    // It must not call update() on the same file: the nested lock would time out. Equal encodings
    // mean nothing changed, and the file is not rewritten.
    RegistryTree next = m_tree;
    change(next);
    if (EncodeSettings(next) == EncodeSettings(m_tree))
        return;
    store(next);
    m_tree = std::move(next);
}

void SettingsFile::refresh(const Lock* lock)
{
    const int fd = ::open(NativePath(m_path).constData(), kReadWholeOpenFlags);
    if (fd < 0) {
        const int error = errno;
        // A missing file or folder is a normal first start: empty settings, no message, and writes
        // are allowed.
        if (error == ENOENT || error == ENOTDIR) {
            m_tree = RegistryTree();
            m_stamp = Stamp();
            m_unusable = false;
            m_loaded = true;
            return;
        }
        // No stamp can be taken from a file that won't open. This one differs from the stamp of a
        // missing file and lets reportOnce() recognise the same trouble next time.
        Stamp unreadable;
        unreadable.exists = true;
        reportOnce(unreadable, QStringLiteral("cannot read settings file %1 (%2); using empty "
                                              "settings")
                                   .arg(m_path, ErrnoText(error)));
        m_tree = RegistryTree();
        m_stamp = unreadable;
        m_unusable = true;
        m_loaded = true;
        return;
    }

    struct stat st;
    Stamp now;
    // Taken from the open descriptor, before reading, so it describes the file actually read and
    // is not newer than the text.
    if (::fstat(fd, &st) == 0)
        now = stampOf(st);
    // An unusable file is tried again under a write even if its stamp is unchanged, since the
    // cause may have gone; plain reads keep the earlier result.
    if (m_loaded && now == m_stamp && !(m_unusable && lock)) {
        ::close(fd);
        return;
    }

    QByteArray text;
    const bool readOk = ReadWholeRegularFile(fd, kMaxFileBytes, &text);
    const int readError = errno;
    ::close(fd);

    QString why;
    std::optional<RegistryTree> parsed;
    if (readOk)
        parsed = DecodeSettings(text, &why);
    if (parsed) {
        m_tree = std::move(*parsed);
        m_stamp = now;
        m_unusable = false;
        m_loaded = true;
        return;
    }

    m_loaded = true;
    m_tree = RegistryTree();
    if (!readOk) {
        reportOnce(now, QStringLiteral("cannot read settings file %1 (%2); using empty settings")
                            .arg(m_path, ErrnoText(readError)));
        m_stamp = now;
        m_unusable = true;
        return;
    }

    // Damaged: move it aside under the write lock, so that a file another process has
    // just written in its place is never the one moved.
    QString movedTo;
    bool moved = false;
    bool replaced = false;
    try {
        std::optional<Lock> own;
        // A plain read takes the lock just for this step. When update() already holds it, a second
        // open would count as a rival holder even within this process and wait until the timeout.
        if (!lock) {
            own.emplace(m_folder + QStringLiteral("/.") + m_fileName + QStringLiteral(".lock"),
                        fileMode(m_access));
        }
        struct stat again;
        if (::stat(NativePath(m_path).constData(), &again) != 0 || !(stampOf(again) == now))
            replaced = true;
        else
            moved = setAside(&movedTo);
    } catch (const RegistryError&) {
        // Failing to get the lock is not passed on to the reader; the file stays where it is and
        // is treated as unusable.
        moved = false;
    }
    if (replaced) {
        // Another process replaced or removed the file after it was read, so start over. The lock
        // taken above was released at the end of the try block; otherwise the nested call could
        // block on it.
        m_loaded = false;
        refresh(lock);
        return;
    }
    if (moved) {
        reportOnce(now, QStringLiteral("settings file %1 is damaged (%2); moved it to %3 and "
                                       "started with empty settings")
                            .arg(m_path, why, movedTo));
        m_stamp = Stamp();
        m_unusable = false;
        return;
    }
    reportOnce(now, QStringLiteral("settings file %1 is damaged (%2) and could not be moved "
                                   "aside; using empty settings")
                        .arg(m_path, why));
    m_stamp = now;
    m_unusable = true;
}

bool SettingsFile::setAside(QString* movedTo)
{
    const QString base = m_path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The time in the name has a resolution of one second, so further copies from the same second
    // get the suffixes -1 to -99.
    for (int i = 0; i < kSetAsideAttempts; ++i) {
        const QString target = i == 0 ? base : base + QLatin1Char('-') + QString::number(i);
        // Called under the write lock: nobody else renames in this folder meanwhile, so an
        // earlier damaged copy is never replaced.
        if (::access(NativePath(target).constData(), F_OK) == 0)
            continue;
        if (::rename(NativePath(m_path).constData(), NativePath(target).constData()) != 0)
            return false;
        *movedTo = target;
        return true;
    }
    return false;
}

void SettingsFile::store(const RegistryTree& tree)
{
    const QByteArray bytes = EncodeSettings(tree);
    const QString tempPrefix = QLatin1Char('.') + m_fileName + QStringLiteral(".tmp-");

    // Left behind by a writer that crashed; no one else writes while we hold the lock.
    const QStringList stale = QDir(m_folder).entryList({tempPrefix + QLatin1Char('*')},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale)
        ::unlink(NativePath(m_folder + QLatin1Char('/') + name).constData());

    QByteArray temp =
        NativePath(m_folder + QLatin1Char('/') + tempPrefix + QStringLiteral("XXXXXX"));
    // Fills in the XXXXXX inside temp, which from here on holds the real name for unlink and
    // rename.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("cannot write in %1").arg(m_folder), errno);
    const auto abandon = [&](const QString& what, int error) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(what, error);
    };
    // mkostemp creates the file with mode 0600, and fchmod is not subject to the umask, so Shared
    // files really get 0644.
    if (::fchmod(fd, fileMode(m_access)) != 0)
        abandon(QStringLiteral("cannot set the mode of %1").arg(m_path), errno);
    if (!WriteFully(fd, bytes))
        abandon(QStringLiteral("cannot write %1").arg(m_path), errno);
    if (::fsync(fd) != 0)
        abandon(QStringLiteral("cannot flush %1").arg(m_path), errno);
    // Renaming keeps inode, size and modification time, so this stamp will match the file in place
    // and the next refresh() need not parse our own write.
    struct stat st;
    Stamp written;
    if (::fstat(fd, &st) == 0)
        written = stampOf(st);
    // Closing can still report a failed write. abandon() is not used from here on because it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(QStringLiteral("cannot write %1").arg(m_path), error);
    }
    if (::rename(temp.constData(), NativePath(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(QStringLiteral("cannot replace %1").arg(m_path), error);
    }
    // The new file is in place; flushing the folder makes the rename itself durable.
    SyncFolder(m_folder);
    m_stamp = written;
    m_unusable = false;
}

void SettingsFile::reportOnce(const Stamp& file, const QString& text)
{
    if (m_hasReported && m_reported == file)
        return;
    m_reported = file;
    m_hasReported = true;
    std::fprintf(stderr, "lumvex: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace lumvex::platform
