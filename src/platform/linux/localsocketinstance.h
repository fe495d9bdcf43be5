#pragma once

#include "platform/instancechannel.h"

#include <QString>
#include <memory>

class QSocketNotifier;

namespace lumvex::platform::linux_impl {

// The running instance through a local socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, which only the user can enter; Qt's private runtime folder when the
// variable is unset): NAME.socket, guarded by the lock file NAME.lock that the running
// instance holds (flock) for its lifetime. The lock decides who is the instance, also
// between two starts at the same moment and after a crash (the kernel lets go of a dead
// process's lock; a stale socket is removed before listening). One line each way: the command, then
// "ok TEXT" or "refused TEXT". Plain Unix sockets: the program needs no network library
// for this ahead of its first window.
class LocalSocketInstance final : public InstanceChannel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalSocketInstance)
public:
    // `name`: the program's own name ("lumvex", "lumvex-demo"), so programs do not mix.
    // `folder` empty: the runtime folder.
    explicit LocalSocketInstance(QString name, QString folder = {}, QObject* parent = nullptr);
    ~LocalSocketInstance() override;

    bool claim(QString* error) override;
    std::optional<Reply> send(const QString& command, int timeoutMs) override;

    QString socketPath() const;

private:
    class Client;
    void acceptConnections();
    void answered(Client* client);

    QString m_name;
    QString m_folder;
    int m_lock = -1; // the lock file, flock-held
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
};

} // namespace lumvex::platform::linux_impl
