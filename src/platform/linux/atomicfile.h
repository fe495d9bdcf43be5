#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <optional>
#include <sys/types.h>

namespace lumvex::platform {

// Replaces the file at path with data so that a crash at any moment leaves either the
// old or the new content: a temporary file in the same folder is written, synced and
// renamed over it, then the folder is synced. Where the path cannot be renamed over (a
// bind-mounted file), the file is rewritten in place instead. False (errno set) on
// failure, leaving the old content.
bool ReplaceFileAtomically(const QString& path, const QByteArray& data, mode_t mode);

// Every file this layer reads whole goes through these two, each caller with a size cap of
// its own: only a regular file of at most maxBytes is read. A folder, FIFO, device or
// socket, or a larger file, is unreadable like a file that cannot be opened, and never
// blocks the caller or fills its memory.

// The bytes of the regular file at path; std::nullopt with errno set when it cannot be
// read: ENOENT missing, EISDIR a folder, EINVAL another kind of file, EFBIG larger than
// maxBytes. extraOpenFlags are added to the open flags (O_NOFOLLOW, ...).
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes,
                                        int extraOpenFlags = 0);

// Open flags for a file that is to be read whole: O_NONBLOCK so that opening a FIFO does
// not wait for a writer, O_NOCTTY so that a terminal never becomes ours.
inline constexpr int kReadWholeOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The same for a file the caller opened with kReadWholeOpenFlags; false with errno set as
// above. fd stays open.
bool ReadWholeRegularFile(int fd, qint64 maxBytes, QByteArray* out);

} // namespace lumvex::platform
