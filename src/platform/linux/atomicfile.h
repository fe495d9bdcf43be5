#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace lumvex::platform {

// Replaces the file at path with data so that a crash at any moment leaves either the
// old or the new content: a temporary file in the same folder is written, synced and
// renamed over it, then the folder is synced. Where the path cannot be renamed over (a
// bind-mounted file), the file is rewritten in place instead. False (errno set) on
// failure, leaving the old content.
bool ReplaceFileAtomically(const QString& path, const QByteArray& data, mode_t mode);

// The file's bytes; std::nullopt with errno set when it cannot be read (ENOENT: missing).
std::optional<QByteArray> ReadWholeFile(const QString& path);

} // namespace lumvex::platform
