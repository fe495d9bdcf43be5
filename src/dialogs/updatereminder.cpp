/*
 * Repeats a balloon about a new version from a QTimer: each timeout goes through
 * UpdateReminderTick, and a true result stops the timer. The tick count lives in the shared
 * LoginState, not in the timer object, so calling start() again does not begin a new count.
 */
#include "dialogs/updatereminder.h"

#include "common/version.h"

#include <QTimer>
#include <utility>

namespace lumvex {

bool UpdateReminderTick(LoginState& state, const Messages& messages)
{
    if (state.UpdateReminderCount > 1)
        return true;
    if (state.LatestVersion == QLatin1String(kNextVersion))
        messages.Balloon(
            messages.localize(QStringLiteral("Update Info"), QStringLiteral("更新提示")),
            messages.localize(QStringLiteral("There have been updated version, the "
                                             "old version may not be available, we "
                                             "strongly recommend that you download "
                                             "the latest version"),
                              QStringLiteral("已经有更新版本，强烈建议您下载最新版本")));
    // Counts the tick even when the versions differ and no balloon was shown. Starting from 0, the
    // ticks at 15 s and 30 s raise it to 2, and the one at 45 s ends the reminder.
    ++state.UpdateReminderCount;
    return false;
}

UpdateReminder::UpdateReminder(LoginState& state, Messages messages, QObject* parent)
    : QObject(parent), m_state(state), m_messages(std::move(messages))
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("vercheck"));
    m_timer->setInterval(kReminderIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &UpdateReminder::reminderTick);
}

void UpdateReminder::start()
{
    m_timer->start();
}

void UpdateReminder::reminderTick()
{
    if (UpdateReminderTick(m_state, m_messages))
        m_timer->stop();
}

} // namespace lumvex
