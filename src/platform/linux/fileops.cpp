/*
 * Wraps path encoding, folder creation, complete writes and folder syncing over the POSIX calls,
 * with errno carrying the reason where a function returns false.
 */
#include "platform/linux/fileops.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

QByteArray NativePath(const QString& path)
{
    return QFile::encodeName(path);
}

bool MakeFolders(const QString& folder, mode_t mode)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString path;
    // Makes one level at a time: "/var/lib/lumvex" tries "/var", "/var/lib", then the whole path.
    // EEXIST is the usual answer for the upper levels, whose mode stays unchanged.
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (::mkdir(NativePath(path).constData(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // mkdir() also reports EEXIST for a plain file, so the final path is checked to be a folder.
    if (::stat(NativePath(absolute).constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool WriteFully(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take fewer bytes than asked; the next round continues after them.
        p += n;
        left -= n;
    }
    return true;
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace lumvex::platform
