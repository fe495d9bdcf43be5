#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace lumvex::platform {

// The one running window of a program for the user, and the commands that later starts of
// the program send it ("show", "change-ip", ...).
//
// Contract:
// - claim() takes the program's name for this user. True: this process is the running
//   instance from now on, until the object goes; commands from other processes reach the
//   handler on the thread that owns the object, from its event loop. False: another
//   process holds the name (or it cannot be taken: `error` says why); send() then talks
//   to that process.
// - send() hands one command to the instance that holds the name and returns its reply;
//   nullopt when no instance answers within the time (none runs, or it hangs).
// - Commands are single lines of printable text; longer or broken input is refused
//   without reaching the handler. The reply is the handler's; without a handler every
//   command is refused.
class InstanceChannel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceChannel)
public:
    struct Reply
    {
        bool accepted = false;
        QString text;
    };
    using Handler = std::function<Reply(const QString& command)>;

    static constexpr int kMaxCommandBytes = 256;

    using QObject::QObject;
    ~InstanceChannel() override = default;

    virtual bool claim(QString* error) = 0;
    virtual std::optional<Reply> send(const QString& command, int timeoutMs) = 0;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

protected:
    Reply handle(const QString& command) const
    {
        if (!m_handler)
            return {false, QStringLiteral("the program is still starting")};
        return m_handler(command);
    }

private:
    Handler m_handler;
};

} // namespace lumvex::platform
