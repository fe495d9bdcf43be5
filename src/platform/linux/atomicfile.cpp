/*
 * Reads whole files under a size cap and replaces files by writing a temporary one and renaming it
 * into place. Errors travel in errno, so the functions save it across the clean-up calls that
 * could change it.
 */
#include "platform/linux/atomicfile.h"

#include "platform/linux/fileops.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumvex::platform {

namespace {

bool rewriteInPlace(const QString& path, const QByteArray& data)
{
    // Without O_CREAT the file must already exist, and O_NOFOLLOW refuses a symbolic link as the
    // last part of the path.
    const int fd =
        ::open(NativePath(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = WriteFully(fd, data) && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

} // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& data, mode_t mode)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The temporary file lies in the target's folder because rename() cannot cross file systems.
    // mkstemp() writes the chosen name over the X characters, so temp holds the real name
    // afterwards.
    QByteArray temp = NativePath(folder + QStringLiteral("/.") + info.fileName() +
                                 QStringLiteral(".lumvex-XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp() creates the file with mode 0600; fchmod() sets the wanted mode regardless of the
    // umask. The fsync() has to come before the rename, or a crash could leave the new name on
    // incomplete data.
    bool ok = ::fchmod(fd, mode) == 0 && WriteFully(fd, data) && ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    if (ok && ::rename(temp.constData(), NativePath(path).constData()) != 0) {
        saved = errno;
        ok = false;
        // rename() reports EBUSY for a target that is a mount point.
        if (saved == EBUSY) {
            ::unlink(temp.constData());
            return rewriteInPlace(path, data);
        }
    }
    if (!ok) {
        ::unlink(temp.constData());
        errno = saved;
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReadWholeRegularFile(int fd, qint64 maxBytes, QByteArray* out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_size > maxBytes) {
        errno = EFBIG;
        return false;
    }
    // The size can change while the file is read: the cap holds for what is read.
    QByteArray data;
    // The size from fstat() only sizes the buffer; the loop reads until end of file.
    data.reserve(qsizetype(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (data.size() + n > maxBytes) {
            errno = EFBIG;
            return false;
        }
        data.append(buffer, n);
    }
    *out = std::move(data);
    return true;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, int extraOpenFlags)
{
    const int fd = ::open(NativePath(path).constData(), kReadWholeOpenFlags | extraOpenFlags);
    if (fd < 0)
        return std::nullopt;
    QByteArray out;
    const bool ok = ReadWholeRegularFile(fd, maxBytes, &out);
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        errno = saved;
        return std::nullopt;
    }
    return out;
}

} // namespace lumvex::platform
