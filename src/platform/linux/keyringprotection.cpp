/*
 * Seals and opens secrets with a random key that comes from the Secret Service or, failing that,
 * from a key file. protect() tries the two sources in that order and may create a key, while
 * unprotect() reads the source from the blob and only looks up an existing key. Both key getters
 * cache what they find, so a key is fetched once per object. Keychain jobs are asynchronous and
 * are waited for in a local event loop under a time limit.
 */
#include "platform/linux/keyringprotection.h"

#include "platform/linux/atomicfile.h"
#include "platform/linux/fileops.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

const QString kEntryName = QStringLiteral("protection-key");
const QString kKeyFileName = QStringLiteral("protection.key");
// The key file holds one key of kSealKeyBytes; a larger file is not ours.
constexpr qint64 kMaxKeyFileBytes = 4096;

// The defaults describe a job that ran out of time: finished stays false, and error and data mean
// nothing then.
struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Runs a keychain job and waits for it at most waitMs. A job that has not finished by
// then is left to finish on its own (it deletes itself); its result is ignored.
JobOutcome runJob(QKeychain::Job* job, int waitMs)
{
    JobOutcome outcome;
    QEventLoop loop;
    // The loop is the context object of the connection, so a job finishing after this function has
    // returned no longer reaches the lambda and its references to dead locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        // Only a read job delivers data; for a write job it stays empty.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

// Waiting needs the application object and its own thread. Elsewhere the answer is false and
// secretServiceKey() gives no key, without marking the service unavailable.
bool canWaitForService()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QString DefaultKeyFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/lumvex");
}

KeyringProtection::KeyringProtection(Settings settings) : m_settings(std::move(settings)) {}

KeyringProtection::~KeyringProtection()
{
    // Overwrites the cached keys before their memory is released.
    for (auto* key : {&m_serviceKey, &m_fileKey}) {
        if (*key)
            (*key)->fill('\0');
    }
}

std::optional<QByteArray> KeyringProtection::protect(const QByteArray& plain)
{
    if (const auto key = secretServiceKey(true))
        return Seal(plain, *key, SealKeySource::SecretService);
    if (const auto key = keyFileKey(true))
        return Seal(plain, *key, SealKeySource::KeyFile);
    return std::nullopt;
}

std::optional<QByteArray> KeyringProtection::unprotect(const QByteArray& blob)
{
    const auto source = SealedWith(blob);
    if (!source)
        return std::nullopt;
    // Passes false because a newly made key could not open a blob that was sealed earlier. The
    // other source is not tried either, as its key is a different one.
    const auto key =
        *source == SealKeySource::SecretService ? secretServiceKey(false) : keyFileKey(false);
    if (!key)
        return std::nullopt;
    return Unseal(blob, *key);
}

std::optional<QByteArray> KeyringProtection::secretServiceKey(bool create)
{
    if (m_serviceKey)
        return m_serviceKey;
    if (m_serviceUnavailable || !canWaitForService())
        return std::nullopt;

    // One deadline covers both the read and the write: with 2000 ms in all, a read that takes 1500
    // ms leaves 500 ms for the write.
    const QDeadlineTimer deadline(m_settings.waitMs);
    auto* read = new QKeychain::ReadPasswordJob(m_settings.service);
    read->setKey(kEntryName);
    const JobOutcome found = runJob(read, int(deadline.remainingTime()));
    if (found.finished && found.error == QKeychain::NoError) {
        if (found.data.size() != kSealKeyBytes) {
            // Not a key of ours; leave the entry alone.
            m_serviceUnavailable = true;
            return std::nullopt;
        }
        m_serviceKey = found.data;
        return m_serviceKey;
    }
    // EntryNotFound is the one error that shows a working service without a key. Anything else, a
    // timeout included, turns the service off for the life of this object.
    if (!found.finished || found.error != QKeychain::EntryNotFound) {
        m_serviceUnavailable = true;
        return std::nullopt;
    }
    // The service stays marked as available, so a later protect() can still create the key.
    if (!create)
        return std::nullopt;

    const QByteArray key = NewSealKey();
    // Checks the time before the write starts, since a job once started goes on even when nobody
    // waits for it.
    if (key.size() != kSealKeyBytes || deadline.hasExpired()) {
        m_serviceUnavailable = true;
        return std::nullopt;
    }
    auto* write = new QKeychain::WritePasswordJob(m_settings.service);
    write->setKey(kEntryName);
    write->setBinaryData(key);
    const JobOutcome stored = runJob(write, int(deadline.remainingTime()));
    // A write that timed out may still store its key later. This object does not use that key and
    // goes on with the key file.
    if (!stored.finished || stored.error != QKeychain::NoError) {
        m_serviceUnavailable = true;
        return std::nullopt;
    }
    m_serviceKey = key;
    return m_serviceKey;
}

std::optional<QByteArray> KeyringProtection::keyFileKey(bool create)
{
    if (m_fileKey)
        return m_fileKey;
    const QString path = m_settings.keyFolder + QLatin1Char('/') + kKeyFileName;

    const auto readKey = [&]() -> std::optional<QByteArray> {
        const auto key = ReadWholeFile(path, kMaxKeyFileBytes, O_NOFOLLOW);
        // The size must match exactly; a shorter or longer file is no key.
        if (!key || key->size() != kSealKeyBytes)
            return std::nullopt;
        return key;
    };

    if ((m_fileKey = readKey()))
        return m_fileKey;
    // Creation goes on only when the path is known not to exist; any other access() error also
    // stops it.
    if (!create || ::access(NativePath(path).constData(), F_OK) == 0 || errno != ENOENT)
        return std::nullopt; // an unusable key file is never replaced
    if (!MakeFolders(m_settings.keyFolder, 0700))
        return std::nullopt;

    // Written aside and linked into place, so two processes starting at once agree on
    // one key: the second link fails and that process reads the first one's key.
    QByteArray temp = NativePath(m_settings.keyFolder + QStringLiteral("/.") + kKeyFileName +
                                 QStringLiteral(".XXXXXX"));
    // mkostemp() puts the real name into temp, which the link and unlink below then use.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray key = NewSealKey();
    // The bytes are synced before the file gets its final name, so a crash cannot leave that name
    // on a half-written key.
    const bool written = key.size() == kSealKeyBytes && ::fchmod(fd, 0600) == 0 &&
                         WriteFully(fd, key) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const bool linked =
        written && closed && ::link(temp.constData(), NativePath(path).constData()) == 0;
    ::unlink(temp.constData());
    // Drops this process's key and takes the one already in place. If the link failed for another
    // reason and no key file exists, the result is empty.
    if (!linked) {
        key.fill('\0');
        m_fileKey = readKey();
        return m_fileKey;
    }
    // Makes the new name itself durable, since blobs sealed from now on depend on this key.
    SyncFolder(m_settings.keyFolder);
    m_fileKey = key;
    return m_fileKey;
}

} // namespace lumvex::platform
