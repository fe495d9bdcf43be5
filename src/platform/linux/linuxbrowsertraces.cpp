/*
 * Deletes the cookie files or cache folders of one user's Firefox and Chromium-family profiles,
 * then those listed for the program's own web panes. Both public calls end in clean(), which finds
 * the user, checks that the home folder opens, builds the list of browser roots and does the
 * deleting inside asUser(). Folders are walked by descriptor: openFolder() yields the parent
 * folder and deleteEntry() works relative to it, so renaming a folder along the way cannot
 * redirect a deletion. The result tells whether a user and a home were found, not whether each
 * entry went.
 */
#include "platform/linux/linuxbrowsertraces.h"

#include "platform/linux/fileops.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// Folders that hold Firefox profiles, relative to the home folder.
const QStringList kFirefoxProfileRoots = {
    QStringLiteral(".mozilla/firefox"),
    QStringLiteral("snap/firefox/common/.mozilla/firefox"),
    QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox"),
};
const QStringList kFirefoxCacheRoots = {
    QStringLiteral(".cache/mozilla/firefox"),
    QStringLiteral("snap/firefox/common/.cache/mozilla/firefox"),
    QStringLiteral(".var/app/org.mozilla.firefox/cache/mozilla/firefox"),
};
const QStringList kFirefoxCookieFiles = {
    QStringLiteral("cookies.sqlite"),
    QStringLiteral("cookies.sqlite-wal"),
    QStringLiteral("cookies.sqlite-shm"),
    QStringLiteral("cookies.sqlite-journal"),
};

// Chromium-family browsers: their folder under ~/.config and ~/.cache.
const QStringList kChromiumBrowsers = {
    QStringLiteral("google-chrome"),
    QStringLiteral("google-chrome-beta"),
    QStringLiteral("google-chrome-unstable"),
    QStringLiteral("chromium"),
    QStringLiteral("BraveSoftware/Brave-Browser"),
    QStringLiteral("microsoft-edge"),
    QStringLiteral("microsoft-edge-beta"),
    QStringLiteral("microsoft-edge-dev"),
    QStringLiteral("vivaldi"),
    QStringLiteral("opera"),
    QStringLiteral("yandex-browser"),
};
const QStringList kChromiumExtraRoots = {
    QStringLiteral("snap/chromium/common/chromium"),
    QStringLiteral(".var/app/com.google.Chrome/config/google-chrome"),
    QStringLiteral(".var/app/org.chromium.Chromium/config/chromium"),
};
const QStringList kChromiumCookieFiles = {
    QStringLiteral("Cookies"),
    QStringLiteral("Cookies-journal"),
    QStringLiteral("Network/Cookies"),
    QStringLiteral("Network/Cookies-journal"),
};

// A profile folder of a Chromium-family browser.
bool isChromiumProfile(const QString& name)
{
    // Anchored at both ends: "Profile 12" matches, "Profile" and "Profile 1 old" do not. Being
    // static, the pattern is built once.
    static const QRegularExpression pattern(
        QStringLiteral("^(Default|Profile \\d+|Guest Profile|System Profile)$"));
    return pattern.match(name).hasMatch();
}

// Owns one descriptor and closes it on destruction; -1 stands for none. Declaring the move members
// removes the copy members, so two objects cannot close the same descriptor.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        // The old descriptor goes to the temporary on the right and is closed with it. In
        // openFolder() the parent folder therefore stays open until openat() has used it.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens base (following links: it is trusted) and then each folder of `relative` below it
// without following any link.
Fd openFolder(const QString& base, const QString& relative)
{
    Fd fd(::open(NativePath(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Empty parts are dropped, so an empty path opens base itself and "a/b/" opens the same folder
    // as "a/b".
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!fd.ok() || part == QLatin1String(".."))
            return Fd();
        // O_NOFOLLOW covers only the last component of a path, which is why each part is opened by
        // itself. A link or a missing folder gives -1, and the next round or the caller sees that
        // through ok().
        fd = Fd(::openat(fd.get(), NativePath(part).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fd;
}

// Names of the real folders directly inside dirFd; links to folders are left out, and a folder
// that cannot be read gives an empty list.
QStringList subfolders(int dirFd)
{
    QStringList names;
    // closedir() also closes the descriptor given to fdopendir(), so the stream gets a duplicate
    // and dirFd stays open for the caller. The duplicate shares its read position with dirFd.
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Deletes name in the folder: a file or link is unlinked, a folder emptied and removed,
// never following a link. Entries that cannot be deleted are skipped.
void deleteEntry(int dirFd, const QByteArray& name)
{
    struct stat st;
    // A missing entry ends here quietly; callers pass fixed file names without checking first that
    // they exist.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name.constData(), 0);
        return;
    }
    Fd sub(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.ok())
        return;
    const int copy = ::dup(sub.get());
    if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
        // The names are collected and the stream closed before anything is deleted, so the listing
        // is not disturbed by its own deletions.
        QList<QByteArray> names;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray n(entry->d_name);
            if (n != "." && n != "..")
                names << n;
        }
        ::closedir(dir);
        // If an entry below survives, the folder is not empty, the removal at the end fails and
        // the folder stays.
        for (const QByteArray& n : names)
            deleteEntry(sub.get(), n);
    } else if (copy >= 0) {
        ::close(copy);
    }
    ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
}

// Deletes `relative` (a file or folder path) below the folder base/folder.
void deleteBelow(const QString& base, const QString& folder, const QString& relative)
{
    // "Network/Cookies" splits into the parent "Network", opened below folder, and the entry
    // "Cookies" deleted in it. For plain "Cookies" path() is ".", which becomes an empty parent.
    const QFileInfo info(relative);
    const QString parent = info.path() == QLatin1String(".") ? QString() : info.path();
    const Fd fd = openFolder(base, folder + QLatin1Char('/') + parent);
    if (fd.ok())
        deleteEntry(fd.get(), NativePath(info.fileName()));
}

// Runs f with the file-system identity of the user when acting for them as root.
template <typename F> void asUser(const InvokingUser& user, F f)
{
    // Without root rights, or when the user is root, f simply runs as the process is.
    const bool switchIdentity = ::geteuid() == 0 && user.uid != 0;
    uid_t oldUid = 0;
    gid_t oldGid = 0;
    if (switchIdentity) {
        // Both calls return the previous id, which is put back after f. They act on the calling
        // thread alone, and leaving uid 0 also takes away root's override of file permissions
        // while f runs.
        oldGid = gid_t(::setfsgid(user.gid));
        oldUid = uid_t(::setfsuid(user.uid));
    }
    f();
    if (switchIdentity) {
        ::setfsuid(oldUid);
        ::setfsgid(oldGid);
    }
}

} // namespace

LinuxBrowserTraces::LinuxBrowserTraces(WebPaneStore panes, std::optional<InvokingUser> user)
    : m_panes(std::move(panes)), m_user(std::move(user))
{
}

bool LinuxBrowserTraces::deleteCookieFiles()
{
    // The panes' session ends before the first file is deleted, so that it does not go on using
    // its cookie store; clearing the cache leaves the session running.
    if (m_panes.endSession)
        m_panes.endSession();
    return clean(What::Cookies);
}

bool LinuxBrowserTraces::deleteUrlCache()
{
    return clean(What::Cache);
}

// Returns false only when there is no user or the home cannot be opened; entries that are missing
// or cannot be deleted still give true.
bool LinuxBrowserTraces::clean(What what)
{
    const std::optional<InvokingUser> user = m_user ? m_user : FindInvokingUser();
    if (!user)
        return false;
    const QString home = user->home;
    if (!openFolder(home, QString()).ok())
        return false;

    // The extra roots are searched for cookies and cache alike. A name such as "vivaldi" becomes
    // ".config/vivaldi" for cookies and ".cache/vivaldi" for the cache.
    QStringList chromiumRoots = kChromiumExtraRoots;
    for (const QString& b : kChromiumBrowsers)
        chromiumRoots << (what == What::Cookies ? QStringLiteral(".config/")
                                                : QStringLiteral(".cache/")) +
                             b;

    asUser(*user, [&] {
        // For the cache the profile roots are searched too, which covers a cache2 folder lying
        // inside the profile itself.
        const QStringList firefoxRoots = what == What::Cookies
                                             ? kFirefoxProfileRoots
                                             : kFirefoxCacheRoots + kFirefoxProfileRoots;
        for (const QString& root : firefoxRoots) {
            const Fd fd = openFolder(home, root);
            if (!fd.ok())
                continue;
            // Every subfolder is treated as a Firefox profile, whatever its name; where the files
            // are absent nothing happens.
            for (const QString& profile : subfolders(fd.get())) {
                const QString folder = root + QLatin1Char('/') + profile;
                if (what == What::Cookies) {
                    for (const QString& file : kFirefoxCookieFiles)
                        deleteBelow(home, folder, file);
                } else {
                    deleteBelow(home, folder, QStringLiteral("cache2"));
                }
            }
        }
        for (const QString& root : chromiumRoots) {
            const Fd fd = openFolder(home, root);
            if (!fd.ok())
                continue;
            // The empty name stands for the root itself, for browsers that keep their files there
            // without a profile folder. The trailing slash it produces is dropped by openFolder().
            QStringList profiles{QString()};
            for (const QString& name : subfolders(fd.get()))
                if (isChromiumProfile(name))
                    profiles << name;
            for (const QString& profile : profiles) {
                const QString folder = root + QLatin1Char('/') + profile;
                if (what == What::Cookies) {
                    for (const QString& file : kChromiumCookieFiles)
                        deleteBelow(home, folder, file);
                } else {
                    deleteBelow(home, folder, QStringLiteral("Cache"));
                }
            }
        }
        // Here the parent folder is the base, so links leading to it are followed, but the entry
        // itself is not. Relative paths are skipped, as they would depend on the working
        // directory.
        const QStringList& own = what == What::Cookies ? m_panes.cookieFiles : m_panes.cacheFolders;
        for (const QString& path : own) {
            const QFileInfo info(path);
            if (info.isAbsolute())
                deleteBelow(info.path(), QString(), info.fileName());
        }
    });
    return true;
}

} // namespace lumvex::platform
