#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace lumvex::platform {

// Small POSIX helpers shared by the files this layer keeps.

QByteArray NativePath(const QString& path);
// Creates the folder and its missing parents with mode; false (errno set) when the path
// cannot be made or is not a folder.
bool MakeFolders(const QString& folder, mode_t mode);
// Writes all of data; false (errno set) on a write error.
bool WriteFully(int fd, const QByteArray& data);
// Flushes a folder's entries (a rename or link in it) to disk; best effort.
void SyncFolder(const QString& folder);
QString ErrnoText(int error);

} // namespace lumvex::platform
