// The file-backed settings store: format, permissions, atomic writes, damaged files,
// bounded reads and several processes sharing one store.
#include "platform/linux/atomicfile.h"
#include "platform/linux/fileregistry.h"
#include "platform/linux/settingsfile.h"
#include "platform/linux/settingsformat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumvex::platform;

namespace {

const RegistryRoot userRoot = RegistryRoot::CurrentUser;
// Lower case on purpose: the tests also write this key with capitals, and lookups must find it
// regardless.
const QString kKey = QStringLiteral("Software\\lumvexsoftclient");
const QString kUserFile = QStringLiteral("user-registry.json");

// Collects what is written to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text buffered before the capture goes to the old target, not into the captured file.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error; without it the dup2 below would
        // lose it for good.
        m_saved = ::dup(STDERR_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture, so later output is not collected. Calling it again gives the same text,
    // since the file is read from its start each time.
    QString text()
    {
        restore();
        // Must follow restore(), which flushes the last text into the file.
        std::rewind(m_file);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            all.append(buf, qsizetype(n));
        return QString::fromLocal8Bit(all);
    }

private:
    void restore()
    {
        // A negative value means already restored, so the destructor does nothing after text().
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still points to the file; later the text would go to the
        // real standard error.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// Runs body in a child process; returns its exit status (-1 when it did not exit).
int runInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 2;
        }
        ::_exit(rc);
    }
    int status = 0;
    // A child killed by a signal also gives -1, which no status can equal.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A missing or unreadable file looks the same as an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here marks the test as failed but returns only from this helper; the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Includes the set-id and sticky bits, so an exact comparison notices those too. A file that
// cannot be examined gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestFileRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every case starts with an
    // empty store.
    void init();

    void readsAHandWrittenFile();
    void keepsSpellingAndPermissions();
    void failedWriteKeepsTheOldFile();
    void crashDuringWritesLeavesAWholeFile();
    void damagedFileIsSetAsideAndReportedOnce_data();
    void damagedFileIsSetAsideAndReportedOnce();
    void unreadableFileIsNeverReplaced();
    void onlyRegularFilesOfBoundedSizeAreRead_data();
    void onlyRegularFilesOfBoundedSizeAreRead();
    void processesSharingTheStoreLoseNoWrite();

private:
    FileRegistryFolders folders() const;
    QString userFile() const { return m_dir->filePath(QStringLiteral("user/") + kUserFile); }

    // Replaced in init(); the previous folder is deleted at that moment.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Names the two folders without creating them. The registry makes them on writing, and a test that
// puts a file there by hand must create the folder first.
FileRegistryFolders TestFileRegistry::folders() const
{
    return {m_dir->filePath(QStringLiteral("user")), m_dir->filePath(QStringLiteral("machine"))};
}

// Covers what a person may write differently from the program: other capitals in keys and names,
// mixed-case hex digits, and a key without values. The doubled backslashes are JSON escapes for a
// single one.
void TestFileRegistry::readsAHandWrittenFile()
{
    QVERIFY(QDir().mkpath(folders().user));
    writeFile(userFile(), R"({
  "lumvex-settings": 1,
  "keys": [
    { "key": "Software\\LumvexSoftClient",
      "values": [ { "name": "savelang", "sz": "2" },
                  { "name": "savepassword", "dword": 1 },
                  { "name": "password", "binary": "00Ff" } ] },
    { "key": "Software\\empty", "values": [] }
  ]
})");
    FileRegistry reg(folders());
    QCOMPARE(reg.value(userRoot, kKey, QStringLiteral("SAVELANG")),
             RegistryValue::fromText(QStringLiteral("2")));
    QCOMPARE(reg.value(userRoot, kKey, QStringLiteral("savepassword")),
             RegistryValue::fromDword(1));
    // The length is given because the first byte is 0; without it the array would end there and be
    // empty.
    QCOMPARE(reg.value(userRoot, kKey, QStringLiteral("password")),
             RegistryValue::fromBinary(QByteArray("\x00\xff", 2)));
    // A key with an empty value list still exists.
    QVERIFY(reg.keyExists(userRoot, QStringLiteral("software\\EMPTY")));
}

// The first spelling of a key or name is the one kept on disk. Writing it again with other
// capitals changes the value and adds no second entry.
void TestFileRegistry::keepsSpellingAndPermissions()
{
    FileRegistry reg(folders());
    reg.setValue(userRoot, QStringLiteral("Software\\LumvexSoftClient"), QStringLiteral("SaveLang"),
                 RegistryValue::fromText(QStringLiteral("1")));
    reg.setValue(userRoot, QStringLiteral("SOFTWARE\\LUMVEXSOFTCLIENT"), QStringLiteral("SAVELANG"),
                 RegistryValue::fromText(QStringLiteral("2")));
    reg.setValue(RegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\lumvexsoftclient"),
                 QStringLiteral("AREACombobox2"), RegistryValue::fromText(QStringLiteral("3")));

    const QByteArray text = readFile(userFile());
    QVERIFY2(text.contains(R"("Software\\LumvexSoftClient")"), text.constData());
    QVERIFY2(text.contains(R"("SaveLang")"), text.constData());
    QVERIFY2(text.contains(R"("sz": "2")"), text.constData());
    // This comparison respects case, so it would find a second entry under the later spelling.
    QVERIFY(!text.contains("SAVELANG"));

    // Settings of the user are closed to others, folder and file alike, while the machine file may
    // be read by everyone.
    QCOMPARE(modeOf(folders().user), mode_t(0700));
    QCOMPARE(modeOf(userFile()), mode_t(0600));
    QCOMPARE(modeOf(folders().machine + QStringLiteral("/machine-registry.json")), mode_t(0644));
}

void TestFileRegistry::failedWriteKeepsTheOldFile()
{
    FileRegistry reg(folders());
    reg.setValue(userRoot, kKey, QStringLiteral("username"),
                 RegistryValue::fromText(QStringLiteral("old")));
    const QByteArray before = readFile(userFile());

    // The disk "fills up" halfway through writing the new file.
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because an ordinary process may raise that again up to the
    // hard limit. The old size plus 64 bytes lets the new file begin but not hold the 4096
    // characters.
    small.rlim_cur = rlim_t(before.size() + 64);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        reg.setValue(userRoot, kKey, QStringLiteral("username"),
                     RegistryValue::fromText(QString(4096, QLatin1Char('n'))));
    } catch (const RegistryError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the checks, because a failed check returns at once and
    // would leave them in force for the tests that follow.
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(threw);
    QCOMPARE(readFile(userFile()), before);
    // The copy in memory must not keep the refused value either.
    QCOMPARE(reg.value(userRoot, kKey, QStringLiteral("username")),
             RegistryValue::fromText(QStringLiteral("old")));
    // No half-written temporary file is left. The lock file stays, and it sorts first because of
    // its dot.
    QCOMPARE(QDir(folders().user).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".user-registry.json.lock"), kUserFile}));
}

// Kills a process that writes without pause and checks that the file on disk is always a complete
// one, old or new.
void TestFileRegistry::crashDuringWritesLeavesAWholeFile()
{
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            FileRegistry reg(folders());
            // Never ends by itself, so the child cannot run on into the test code below. About
            // 100000 bytes for each write make it likely that the kill lands inside one, and the
            // size grows by one byte each time so that no two files are alike.
            for (int i = 0;; ++i)
                reg.setValue(userRoot, kKey, QStringLiteral("blob"),
                             RegistryValue::fromBinary(QByteArray(100000 + i, char(i))));
        }
        QVERIFY(pid > 0);
        // Matters in the first round, where the kill must not come before the first file exists;
        // later rounds find it at once.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(userFile()), 10000);
        // Not a wait for a result: each round crashes the writer at another moment.
        QTest::qWait(50 + 40 * round);
        ::kill(pid, SIGKILL);
        int status = 0;
        // Once the child is collected nobody writes any more, so the file read next cannot change.
        QCOMPARE(::waitpid(pid, &status, 0), pid);

        QString why;
        // Decoding the whole file shows more than a reader would: any cut or mixed content is
        // refused, with the reason in the message.
        QVERIFY2(DecodeSettings(readFile(userFile()), &why), qPrintable(why));
    }
    // The next write clears whatever temporary file the crash left.
    StderrCapture err;
    FileRegistry reg(folders());
    QVERIFY(reg.value(userRoot, kKey, QStringLiteral("blob")));
    reg.setValue(userRoot, kKey, QStringLiteral("blob"), RegistryValue::fromDword(1));
    // Clearing up after a crash is not reported, since no settings were lost.
    QCOMPARE(err.text(), QString());
    QCOMPARE(QDir(folders().user).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".user-registry.json.lock"), kUserFile}));
}

// Every row must be refused as a whole. Several hold a readable key "a" next to the fault, to show
// that no part of a damaged file is used.
void TestFileRegistry::damagedFileIsSetAsideAndReportedOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("savelang=1\n");
    QTest::newRow("cut short") << QByteArray(R"({"lumvex-settings": 1, "keys": [ {"key": "a",)");
    QTest::newRow("empty file") << QByteArray();
    // Well formed, but with a format number other than 1.
    QTest::newRow("other format") << QByteArray(R"({"lumvex-settings": 2, "keys": []})");
    QTest::newRow("list at the top") << QByteArray(R"([1, 2])");
    // 4294967296 is one more than the largest 32-bit value; cut to 32 bits it would pass as 0.
    QTest::newRow("number too large") << QByteArray(
        R"({"lumvex-settings": 1, "keys": [{"key": "a", "values": [{"name": "n", "dword": 4294967296}]}]})");
    QTest::newRow("negative number") << QByteArray(
        R"({"lumvex-settings": 1, "keys": [{"key": "a", "values": [{"name": "n", "dword": -1}]}]})");
    QTest::newRow("two types") << QByteArray(
        R"({"lumvex-settings": 1, "keys": [{"key": "a", "values": [{"name": "n", "sz": "1", "dword": 1}]}]})");
    QTest::newRow("bytes not hex") << QByteArray(
        R"({"lumvex-settings": 1, "keys": [{"key": "a", "values": [{"name": "n", "binary": "0g"}]}]})");
    QTest::newRow("value without name")
        << QByteArray(R"({"lumvex-settings": 1, "keys": [{"key": "a", "values": [{"sz": "x"}]}]})");
}

void TestFileRegistry::damagedFileIsSetAsideAndReportedOnce()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(folders().user));
    writeFile(userFile(), content);

    StderrCapture err;
    FileRegistry reg(folders());
    // The first access finds the damage and moves the file away. The accesses after it must stay
    // silent.
    QVERIFY(!reg.value(userRoot, QStringLiteral("a"), QStringLiteral("n")));
    QVERIFY(!reg.keyExists(userRoot, QStringLiteral("a")));
    reg.setValue(userRoot, kKey, QStringLiteral("savelang"),
                 RegistryValue::fromText(QStringLiteral("1")));
    // A second store object finds the newly written file and has nothing to report, which keeps
    // the count below at one.
    FileRegistry(folders()).value(userRoot, kKey, QStringLiteral("savelang"));
    const QString report = err.text();

    QCOMPARE(report.count(QLatin1Char('\n')), 1);
    QVERIFY2(report.contains(userFile()) && report.contains(QLatin1String("damaged")),
             qPrintable(report));
    const QStringList aside =
        QDir(folders().user).entryList({kUserFile + QStringLiteral(".damaged-*")});
    QCOMPARE(aside.size(), 1);
    // The damaged bytes are kept unchanged, so the user can still recover something from them.
    QCOMPARE(readFile(folders().user + QLatin1Char('/') + aside.first()), content);
    QVERIFY(report.contains(aside.first()));
    QCOMPARE(FileRegistry(folders()).value(userRoot, kKey, QStringLiteral("savelang")),
             RegistryValue::fromText(QStringLiteral("1")));
}

// Exit status of the child: 0 when the write was refused as it should be, 10 when root could not
// be given up, 11 when a value was read, 12 when the write went through.
void TestFileRegistry::unreadableFileIsNeverReplaced()
{
    // A store folder of the user holding a file that user cannot read (left by a run as
    // root): the user's writes must not replace it. Run as root, the store is handed to an
    // ordinary user who then tries; otherwise the file is made unreadable to ourselves.
    const bool asRoot = ::geteuid() == 0;
    const uid_t nobody = 65534;
    const QByteArray file = QFile::encodeName(userFile());
    QVERIFY(QDir().mkpath(folders().user));
    writeFile(userFile(), R"({"lumvex-settings": 1, "keys": []})");
    const QByteArray before = readFile(userFile());
    if (asRoot) {
        // A temporary folder is open to its owner only; without this the ordinary user could not
        // reach the store inside.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        // The user owns the folder but not the file. Replacing the file by a rename would
        // therefore be allowed by the system, and only the store's own check prevents it.
        QCOMPARE(::chown(QFile::encodeName(folders().user).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(file.constData(), 0600), 0);
    } else {
        QCOMPARE(::chmod(file.constData(), 0000), 0);
    }

    // In a child because the change of user is final for a process.
    const int rc = runInChild([&] {
        // The group goes first: after setuid() the process no longer has the right to change it.
        if (asRoot && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return 10;
        ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        FileRegistry reg(folders());
        if (reg.value(userRoot, kKey, QStringLiteral("x")))
            return 11;
        try {
            reg.setValue(userRoot, kKey, QStringLiteral("x"), RegistryValue::fromDword(1));
        } catch (const RegistryError&) {
            return 0;
        }
        return 12;
    });
    QCOMPARE(rc, 0);
    // Made readable again, since the comparison below would otherwise see an empty file.
    if (!asRoot)
        QCOMPARE(::chmod(file.constData(), 0600), 0);
    QCOMPARE(readFile(userFile()), before);
}

void TestFileRegistry::onlyRegularFilesOfBoundedSizeAreRead_data()
{
    // What stands at the settings file's path, and the error of the whole-file read that
    // every reader of this layer uses (0: read).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");

    QTest::newRow("regular file") << "regular" << 0;
    QTest::newRow("larger than the cap") << "too big" << EFBIG;
    // Opening a FIFO for reading normally waits for a writer; the read has to come back with an
    // error and not hang.
    QTest::newRow("FIFO without a writer") << "fifo" << EINVAL;
    QTest::newRow("folder") << "folder" << EISDIR;
    // Judged by what the link points to: a device without end, which a read up to the end of file
    // would never finish.
    QTest::newRow("link to /dev/zero") << "zero" << EINVAL;
}

void TestFileRegistry::onlyRegularFilesOfBoundedSizeAreRead()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    QVERIFY(QDir().mkpath(folders().user));
    const QString path = userFile();
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("regular")) {
        writeFile(path, R"({"lumvex-settings": 1, "keys": [{"key": "Software\\lumvexsoftclient",
                            "values": [{"name": "savelang", "sz": "2"}]}]})");
    } else if (kind == QLatin1String("too big")) {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(SettingsFile::kMaxFileBytes + 1)); // sparse: costs no space
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    }
    // lstat() looks at the link itself, so the later comparison notices a link replaced by a file.
    struct stat before;
    QCOMPARE(::lstat(native.constData(), &before), 0);

    // Cleared so that a value left by an earlier call cannot pass for the error of this read.
    errno = 0;
    const auto bytes = ReadWholeFile(path, SettingsFile::kMaxFileBytes);
    QCOMPARE(bytes.has_value(), error == 0);
    if (error)
        QCOMPARE(errno, error);

    // The settings store takes what it cannot read as unreadable: reported, empty, and
    // left where it is.
    StderrCapture err;
    FileRegistry reg(folders());
    const auto value = reg.value(userRoot, kKey, QStringLiteral("savelang"));
    // Whether the write throws is not the point here. What counts is checked afterwards: the
    // report and the untouched entry.
    try {
        reg.setValue(userRoot, kKey, QStringLiteral("other"), RegistryValue::fromDword(1));
    } catch (const RegistryError&) {
    }
    const QString report = err.text();
    // The readable case ends here, because the write above has rightly changed its file.
    if (error == 0) {
        QCOMPARE(value, RegistryValue::fromText(QStringLiteral("2")));
        QCOMPARE(report, QString());
        return;
    }
    QVERIFY(!value);
    QVERIFY2(report.contains(QLatin1String("cannot read settings file")), qPrintable(report));
    struct stat after;
    QCOMPARE(::lstat(native.constData(), &after), 0);
    // The same inode shows that the entry was not replaced by a new one, even one of equal mode
    // and size.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
}

void TestFileRegistry::processesSharingTheStoreLoseNoWrite()
{
    // Each process keeps its own copy of the store; a write must start from what is on
    // disk, not from that copy.
    FileRegistry first(folders());
    FileRegistry second(folders());
    // Makes the second store load its copy while the file does not exist yet; that copy is out of
    // date after the next line.
    QVERIFY(!second.value(userRoot, kKey, QStringLiteral("a")));
    first.setValue(userRoot, kKey, QStringLiteral("a"), RegistryValue::fromDword(1));
    second.setValue(userRoot, kKey, QStringLiteral("b"), RegistryValue::fromDword(2));
    // Reading also notices what the other store wrote; neither object has to be opened again.
    QCOMPARE(first.value(userRoot, kKey, QStringLiteral("b")), RegistryValue::fromDword(2));
    QCOMPARE(second.value(userRoot, kKey, QStringLiteral("a")), RegistryValue::fromDword(1));

    // Three writers with 40 values each give 120 different names, from w0_0 to w2_39. No name is
    // written twice, so a lost write shows up as a missing value.
    constexpr int kWriters = 3;
    constexpr int kWrites = 40;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each child opens its own store, as separate programs would.
            FileRegistry reg(folders());
            for (int i = 0; i < kWrites; ++i)
                reg.setValue(userRoot, kKey, QStringLiteral("w%1_%2").arg(w).arg(i),
                             RegistryValue::fromDword(quint32(i)));
            ::_exit(0);
        }
        QVERIFY(pid > 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // A write that throws in a child ends it abnormally and is noticed here, before the values
        // are counted.
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A new object holds no earlier copy, so these values come from the disk.
    FileRegistry after(folders());
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWrites; ++i)
            QCOMPARE(after.value(userRoot, kKey, QStringLiteral("w%1_%2").arg(w).arg(i)),
                     RegistryValue::fromDword(quint32(i)));
    // The value from before the writers started must have survived all 120 writes.
    QCOMPARE(after.value(userRoot, kKey, QStringLiteral("a")), RegistryValue::fromDword(1));
}

QTEST_GUILESS_MAIN(TestFileRegistry)
#include "test_fileregistry.moc"
