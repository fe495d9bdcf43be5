#pragma once

#include "platform/registrytree.h"

#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace lumvex::platform {

// One settings root kept in one file.
//
// - Reads take the file as it is on disk, parsing it again only when it changed (another
//   process may write it); they never wait for a lock.
// - A write takes the lock file (".<name>.lock" beside it; waits at most kLockWaitMs),
//   reads the file again, applies the change and replaces the file atomically: a temporary
//   file in the same folder, fsync, rename over the old one, fsync of the folder. A crash
//   at any point leaves either the old or the new file, never a mix; temporary files that
//   a crash left behind are removed by the next write.
// - A file that cannot be parsed is moved aside to "<name>.damaged-<time>" and reported
//   once on standard error; the root then starts empty. A file that exists but cannot be
//   read is reported once and never overwritten: writes fail until it can be read. So is
//   a path that holds no regular file (a folder, FIFO or device) or a file larger than
//   kMaxFileBytes.
class SettingsFile
{
public:
    enum class Access {
        Private, // the user's own: folder 0700, file 0600
        Shared,  // machine-wide: folder 0755, file 0644 (only its owner writes)
    };

    SettingsFile(QString folder, QString fileName, Access access);

    QString filePath() const { return m_path; }

    // The current contents.
    const RegistryTree& tree();
    // Applies change to the current contents and stores the result. Throws RegistryError
    // when it cannot be stored; the file and tree() are then as before.
    void update(const std::function<void(RegistryTree&)>& change);

    static constexpr int kLockWaitMs = 2000;
    // A settings file holds a few hundred short values; a file this large is not one.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

private:
    struct Stamp
    {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        bool operator==(const Stamp& o) const;
    };

    class Lock;

    static Stamp stampOf(const struct stat& st);

    void refresh(const Lock* lock);
    bool setAside(QString* movedTo);
    void store(const RegistryTree& tree);
    // Writes text to standard error unless this same file was reported already.
    void reportOnce(const Stamp& file, const QString& text);

    QString m_folder;
    QString m_path;
    QString m_fileName;
    Access m_access;

    RegistryTree m_tree;
    Stamp m_stamp;
    bool m_loaded = false;
    bool m_unusable = false; // exists but could not be read or parsed (and is still there)
    Stamp m_reported;        // the last file reported as unusable
    bool m_hasReported = false;
};

} // namespace lumvex::platform
