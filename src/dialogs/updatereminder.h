#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>

class QTimer;

namespace lumvex {

// One tick of the update reminder: a balloon on each of the first two ticks while the
// login found a newer version, then the reminder ends. Returns true when the reminder is
// to stop.
bool UpdateReminderTick(LoginState& state, const Messages& messages);

// The update reminder: once the login found a newer version, a tick every
// kReminderIntervalMs until UpdateReminderTick ends it.
class UpdateReminder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateReminder)
public:
    static constexpr int kReminderIntervalMs = 15000;

    UpdateReminder(LoginState& state, Messages messages, QObject* parent = nullptr);

    QTimer* reminderTimer() const { return m_timer; }

public Q_SLOTS:
    void start();
    void reminderTick();

private:
    LoginState& m_state;
    Messages m_messages;
    QTimer* m_timer = nullptr;
};

} // namespace lumvex
