/*
 * Fills a temporary home with browser files, runs the two deletions on it and compares which files
 * remain. Three lists drive the checks: cookie files, cache files and files that must survive both
 * steps. Each test starts from a freshly filled home, and the object under test is pointed at it
 * through an InvokingUser, so the real home of the user is not involved. Further tests plant
 * symbolic links that lead out of the home and use a home that does not exist.
 */
#include "platform/linux/linuxbrowsertraces.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace lumvex::platform;

namespace {

// Files of a user's home with browser profiles: what goes and what stays.
const QStringList kCookieFiles = {
    ".mozilla/firefox/abcd.default-release/cookies.sqlite",
    ".mozilla/firefox/abcd.default-release/cookies.sqlite-wal",
    "snap/firefox/common/.mozilla/firefox/snap.default/cookies.sqlite",
    ".config/google-chrome/Default/Cookies",
    ".config/google-chrome/Default/Network/Cookies",
    ".config/google-chrome/Profile 2/Network/Cookies-journal",
    ".config/chromium/Default/Cookies",
    ".config/BraveSoftware/Brave-Browser/Default/Network/Cookies",
    ".config/opera/Cookies",
    "panes/cookies.txt",
};
const QStringList kCacheFiles = {
    ".cache/mozilla/firefox/abcd.default-release/cache2/entries/0A1B",
    ".cache/mozilla/firefox/abcd.default-release/cache2/index",
    ".cache/google-chrome/Default/Cache/Cache_Data/data_0",
    ".cache/chromium/Profile 1/Cache/Cache_Data/index",
    "panes/cache/page.bin",
};
// Near misses of the two lists above: a right file name in a folder that is no profile
// (NotAProfile/Cookies), in an unknown program's folder (someapp) or outside any browser
// (Documents), and wrong names inside real profiles, such as Cookies.bak. A pattern that is too
// broad shows up here.
const QStringList kKeptFiles = {
    ".mozilla/firefox/abcd.default-release/places.sqlite",
    ".mozilla/firefox/abcd.default-release/cookies.txt",
    ".mozilla/firefox/profiles.ini",
    ".cache/mozilla/firefox/abcd.default-release/startupCache/x",
    ".config/google-chrome/Default/Bookmarks",
    ".config/google-chrome/Default/Network/TransportSecurity",
    ".config/google-chrome/Default/Cookies.bak",
    ".config/google-chrome/NotAProfile/Cookies",
    ".cache/google-chrome/Default/Code Cache/js/x",
    ".config/someapp/Default/Cookies",
    "panes/settings.ini",
    "Documents/Cookies",
};

void Touch(const QString& path)
{
    // Opening a file for writing does not create its folders, so the path has to be made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TestLinuxBrowserTraces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void onlyCookiesThenOnlyCaches();
    void linksAreRemovedNotFollowed();
    void missingHomeEndsTheOperation();

private:
    LinuxBrowserTraces traces(int* sessionsEnded = nullptr);
    QString home(const QString& relative = {}) const { return m_home->filePath(relative); }
    QStringList existing(const QStringList& files) const;

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestLinuxBrowserTraces::init()
{
    // Replacing the pointer deletes the previous test's folder with its contents, so no deletion
    // carries over.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    for (const QString& f : kCookieFiles + kCacheFiles + kKeptFiles)
        Touch(home(f));
}

LinuxBrowserTraces TestLinuxBrowserTraces::traces(int* sessionsEnded)
{
    InvokingUser user;
    // The test's own ids, which also own the files made by Touch.
    user.uid = ::getuid();
    user.gid = ::getgid();
    user.home = m_home->path();
    LinuxBrowserTraces::WebPaneStore panes;
    panes.cookieFiles = {home(QStringLiteral("panes/cookies.txt"))};
    panes.cacheFolders = {home(QStringLiteral("panes/cache"))};
    // The lambda holds a copy of the pointer, so the counter must live as long as the returned
    // object may call it. A null pointer means that the caller does not count.
    panes.endSession = [sessionsEnded] {
        if (sessionsEnded)
            ++*sessionsEnded;
    };
    return LinuxBrowserTraces(panes, user);
}

// Keeps the order of the input. A result equal to the whole list therefore means that nothing was
// removed, and an empty one that everything was.
QStringList TestLinuxBrowserTraces::existing(const QStringList& files) const
{
    QStringList out;
    for (const QString& f : files)
        if (QFileInfo::exists(home(f)))
            out << f;
    return out;
}

void TestLinuxBrowserTraces::onlyCookiesThenOnlyCaches()
{
    int sessionsEnded = 0;
    LinuxBrowserTraces t = traces(&sessionsEnded);
    QVERIFY(t.deleteCookieFiles());
    QCOMPARE(sessionsEnded, 1);
    QCOMPARE(existing(kCookieFiles), QStringList());
    // The caches are still complete here, so the cookie step did not touch them; the cache step
    // comes only afterwards.
    QCOMPARE(existing(kCacheFiles), kCacheFiles);
    QCOMPARE(existing(kKeptFiles), kKeptFiles);

    QVERIFY(t.deleteUrlCache());
    QCOMPARE(existing(kCacheFiles), QStringList());
    QCOMPARE(existing(kKeptFiles), kKeptFiles);
    // The Cache folder goes as a whole and not just its files, while the profile folder around it
    // stays.
    QVERIFY(!QFileInfo::exists(home(QStringLiteral(".cache/google-chrome/Default/Cache"))));
    QVERIFY(QFileInfo::exists(home(QStringLiteral(".cache/google-chrome/Default"))));
}

void TestLinuxBrowserTraces::linksAreRemovedNotFollowed()
{
    // Links planted where a cache folder, a cookie file and a profile folder belong.
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious/data"));
    Touch(precious);
    Touch(elsewhere.filePath(QStringLiteral("victim/cookies.sqlite")));
    // The seeded chromium cache lies under "Profile 1", so the Default folder must be made before
    // a link can be placed in it.
    QDir(home(QStringLiteral(".cache/chromium/Default"))).mkpath(QStringLiteral("."));
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("precious")),
                        home(QStringLiteral(".cache/chromium/Default/Cache"))));
    QVERIFY(
        QFile::link(precious, home(QStringLiteral(".config/chromium/Default/Cookies-journal"))));
    // Here the profile folder itself is the link. Its cookies.sqlite has a name that is normally
    // deleted, so it survives only if linked profiles are not entered.
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("victim")),
                        home(QStringLiteral(".mozilla/firefox/linked.profile"))));

    LinuxBrowserTraces t = traces();
    QVERIFY(t.deleteCookieFiles());
    QVERIFY(t.deleteUrlCache());
    QVERIFY(QFileInfo::exists(precious));
    QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("victim/cookies.sqlite"))));
    // isSymLink() looks at the link itself, whereas exists() follows it and would report on the
    // target, which is meant to remain.
    QVERIFY(!QFileInfo(home(QStringLiteral(".cache/chromium/Default/Cache"))).isSymLink());
    QVERIFY(
        !QFileInfo(home(QStringLiteral(".config/chromium/Default/Cookies-journal"))).isSymLink());
}

void TestLinuxBrowserTraces::missingHomeEndsTheOperation()
{
    InvokingUser user;
    user.uid = ::getuid();
    user.home = home(QStringLiteral("no-such-home"));
    // The pane store is empty, so the false results below come from the missing home and not from
    // a pane file.
    LinuxBrowserTraces t({}, user);
    QVERIFY(!t.deleteCookieFiles());
    QVERIFY(!t.deleteUrlCache());
}

QTEST_GUILESS_MAIN(TestLinuxBrowserTraces)
#include "test_linuxbrowsertraces.moc"
