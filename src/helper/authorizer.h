#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace lumvex::helper {

// Who may ask the service for what. The caller is known by its unique name on the bus;
// its user id comes from the bus (GetConnectionUnixUser), never from the message.
//
// - root (uid 0) may always;
// - anyone else is decided by polkit (CheckAuthorization with a system-bus-name subject,
//   no interaction: the window waits for the answer);
// - where no polkit authority answers on the bus, only root may.
class Authorizer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Authorizer)

public:
    static constexpr uint kUnknownUid = 0xFFFFFFFFu;
    static constexpr int kPolkitTimeoutMs = 4000;

    struct Decision
    {
        bool allowed = false;
        uint uid = kUnknownUid;
        uint pid = 0;
        QString reason; // how it was decided, for the log and the error text
    };
    using Done = std::function<void(const Decision&)>;

    explicit Authorizer(QDBusConnection bus, QObject* parent = nullptr);

    // Decides whether `sender` may perform `action`; `done` runs once with the decision,
    // at once or when polkit has answered.
    void check(const QString& sender, const QString& action, Done done);

private:
    QDBusConnection m_bus;
};

} // namespace lumvex::helper
