#include "platform/linux/localsocketinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumvex::platform::linux_impl {

namespace {

// How long a connected client may take to send its command.
constexpr int kClientCommandMs = 5000;

const QByteArray kAccepted = QByteArrayLiteral("ok");
const QByteArray kRefused = QByteArrayLiteral("refused");

bool IsPrintableLine(const QByteArray& line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

QByteArray ReplyLine(const InstanceChannel::Reply& reply)
{
    QByteArray text = reply.text.toUtf8();
    text.replace('\n', ' ');
    return (reply.accepted ? kAccepted : kRefused) + ' ' + text + '\n';
}

// The address of a socket file; false when the path does not fit.
bool SocketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(deadline.remainingTime()));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Writes all of `bytes` to a non-blocking socket by the deadline.
bool WriteAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Binds a listening socket at `path` that only this user may reach: made in a private
// folder beside it, restricted, then moved into place, so it is never open to others.
int ListenPrivately(const QString& path, QString* error)
{
    const auto fail = [error, &path](const char* what) {
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2 (%3)")
                         .arg(path, QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        return -1;
    };
    QByteArray folder = QFile::encodeName(path) + ".XXXXXX";
    if (!::mkdtemp(folder.data()))
        return fail("no private folder");
    const QByteArray inside = folder + "/socket";
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto cleanUp = [&] {
        ::unlink(inside.constData());
        ::rmdir(folder.constData());
    };
    if (fd < 0 || !SocketAddress(QFile::decodeName(inside), &address) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(inside.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::rename(inside.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        cleanUp();
        errno = saved;
        return fail("bind");
    }
    cleanUp();
    return fd;
}

// Takes the lock file at `path`: an exclusive flock on it, which the kernel lets go when
// the process ends however it ends, so a lock left by a crash is no lock. Writes this
// process's id into it (for the message of a later start); no sync, nothing depends on
// the text surviving a power loss. -1 when another process holds it (its id in *holder
// when readable) or the file cannot be made.
int TakeLock(const QByteArray& path, qint64* holder)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            ::close(fd);
            bool isNumber = false;
            const qint64 pid =
                n > 0 ? QByteArray(text, int(n)).split('\n').first().toLongLong(&isNumber) : 0;
            *holder = isNumber && pid > 0 ? pid : -1;
            return -1;
        }
        // The holder before us may have removed the file after we opened it.
        struct stat opened;
        struct stat named;
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(fd, 0) == 0 &&
                ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size())
                return fd;
        }
        ::close(fd);
    }
    return -1;
}

} // namespace

// One connected later start: its command line, answered once.
class LocalSocketInstance::Client final : public QObject
{
public:
    Client(int fd, LocalSocketInstance& instance)
        : QObject(&instance), m_fd(fd), m_instance(instance),
          m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &Client::readCommand);
        // A client that connects and says nothing is dropped.
        QTimer::singleShot(kClientCommandMs, this, [this] { finish(); });
    }
    ~Client() override { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void readCommand()
    {
        char chunk[512];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_buffer.append(chunk, n);
                if (m_buffer.contains('\n') || m_buffer.size() > kMaxCommandBytes)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // The client went away; a last line without its end is not a command.
            finish();
            return;
        }
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() > kMaxCommandBytes)
                reply({false, QStringLiteral("command too long")});
            return;
        }
        QByteArray line = m_buffer.left(end);
        if (line.size() > kMaxCommandBytes) {
            reply({false, QStringLiteral("command too long")});
            return;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsPrintableLine(line))
            reply({false, QStringLiteral("unreadable command")});
        else
            reply(m_instance.handle(QString::fromUtf8(line).trimmed()));
    }

private:
    void reply(const Reply& answer)
    {
        m_notifier->setEnabled(false);
        WriteAll(m_fd, ReplyLine(answer), QDeadlineTimer(kClientCommandMs));
        ::shutdown(m_fd, SHUT_RDWR);
        finish();
    }

    void finish()
    {
        m_notifier->setEnabled(false);
        m_instance.answered(this);
    }

    int m_fd;
    LocalSocketInstance& m_instance;
    QSocketNotifier* m_notifier;
    QByteArray m_buffer;
};

LocalSocketInstance::LocalSocketInstance(QString name, QString folder, QObject* parent)
    : InstanceChannel(parent), m_name(std::move(name)), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

LocalSocketInstance::~LocalSocketInstance()
{
    if (m_listener < 0)
        return;
    delete m_listenerNotifier;
    ::close(m_listener);
    ::unlink(QFile::encodeName(socketPath()).constData());
    // Removed while still held: a start that opened it meanwhile sees it gone and retries.
    ::unlink(
        QFile::encodeName(QDir(m_folder).filePath(m_name + QStringLiteral(".lock"))).constData());
    ::close(m_lock);
}

QString LocalSocketInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

bool LocalSocketInstance::claim(QString* error)
{
    if (m_listener >= 0)
        return true;
    if (m_folder.isEmpty() || !QDir(m_folder).exists()) {
        if (error)
            *error = QStringLiteral("no runtime folder for this user");
        return false;
    }
    const QString lockPath = QDir(m_folder).filePath(m_name + QStringLiteral(".lock"));
    qint64 holder = 0;
    const int lock = TakeLock(QFile::encodeName(lockPath), &holder);
    if (lock < 0) {
        if (error)
            *error = holder > 0
                         ? QStringLiteral("process %1 runs already").arg(holder)
                         : QStringLiteral("the lock file in %1 cannot be made").arg(m_folder);
        return false;
    }
    // The lock is ours: a socket file left there belongs to a run that ended.
    const QString path = socketPath();
    ::unlink(QFile::encodeName(path).constData());
    const int listener = ListenPrivately(path, error);
    if (listener < 0) {
        ::unlink(QFile::encodeName(lockPath).constData());
        ::close(lock);
        return false;
    }
    m_lock = lock;
    m_listener = listener;
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this,
            &LocalSocketInstance::acceptConnections);
    return true;
}

void LocalSocketInstance::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto* client = new Client(fd, *this);
        client->readCommand();
    }
}

// A client is done with once answered, dropped or gone; it goes from the event loop, as
// its own notifier or timer may be what called.
void LocalSocketInstance::answered(Client* client)
{
    client->deleteLater();
}

std::optional<InstanceChannel::Reply> LocalSocketInstance::send(const QString& command,
                                                                int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address;
    if (!SocketAddress(socketPath(), &address))
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        int status = 0;
        socklen_t length = sizeof status;
        if (!WaitFor(fd, POLLOUT, deadline) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0 || status != 0)
            return std::nullopt;
    }
    QByteArray line = command.toUtf8();
    line.replace('\n', ' ');
    if (!WriteAll(fd, line + '\n', deadline))
        return std::nullopt;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= kMaxCommandBytes * 8) {
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            answer.append(chunk, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (deadline.hasExpired() || !WaitFor(fd, POLLIN, deadline))
                break;
        } else {
            break; // closed
        }
    }
    if (!answer.endsWith('\n'))
        return std::nullopt;
    answer.chop(1);
    const int space = answer.indexOf(' ');
    const QByteArray word = space < 0 ? answer : answer.left(space);
    const QString text = space < 0 ? QString() : QString::fromUtf8(answer.mid(space + 1));
    if (word == kAccepted)
        return Reply{true, text};
    if (word == kRefused)
        return Reply{false, text};
    return std::nullopt;
}

} // namespace lumvex::platform::linux_impl
