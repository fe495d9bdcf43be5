#include "platform/linux/localsocketinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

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

} // namespace

LocalSocketInstance::LocalSocketInstance(QString name, QString folder, QObject* parent)
    : InstanceChannel(parent), m_name(std::move(name)), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

LocalSocketInstance::~LocalSocketInstance()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
    }
}

QString LocalSocketInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

bool LocalSocketInstance::claim(QString* error)
{
    if (m_server)
        return true;
    if (m_folder.isEmpty() || !QDir(m_folder).exists()) {
        if (error)
            *error = QStringLiteral("no runtime folder for this user");
        return false;
    }
    auto lock =
        std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (error) {
            qint64 pid = 0;
            QString host;
            QString app;
            if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app))
                *error = QStringLiteral("process %1 runs already").arg(pid);
            else
                *error = QStringLiteral("the lock file in %1 cannot be made").arg(m_folder);
        }
        return false;
    }
    // The lock is ours: a socket file left there belongs to a run that ended.
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2").arg(path, server->errorString());
        delete server;
        return false;
    }
    m_lock = std::move(lock);
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &LocalSocketInstance::acceptConnections);
    return true;
}

void LocalSocketInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        // A client that connects and says nothing is dropped.
        QTimer::singleShot(kClientCommandMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readCommand(socket);
    }
}

void LocalSocketInstance::readCommand(QLocalSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxCommandBytes) {
            socket->setProperty("answered", true);
            socket->write(ReplyLine({false, QStringLiteral("command too long")}));
            socket->disconnectFromServer();
        }
        return;
    }
    socket->setProperty("answered", true);
    QByteArray line = socket->readLine(kMaxCommandBytes + 2);
    Reply reply;
    if (!line.endsWith('\n')) {
        reply = {false, QStringLiteral("command too long")};
    } else {
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsPrintableLine(line))
            reply = {false, QStringLiteral("unreadable command")};
        else
            reply = handle(QString::fromUtf8(line).trimmed());
    }
    socket->write(ReplyLine(reply));
    socket->disconnectFromServer();
}

std::optional<InstanceChannel::Reply> LocalSocketInstance::send(const QString& command,
                                                                int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray line = command.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= kMaxCommandBytes * 8) {
        if (socket.bytesAvailable() == 0 &&
            (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))))
            break;
        answer += socket.readAll();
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
