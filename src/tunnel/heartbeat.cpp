#include "tunnel/heartbeat.h"

#include "common/language.h"
#include "platform/dialer.h"
#include "tunnel/connectionlog.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/monitorrules.h"
#include "tunnel/reportvalues.h"

#include <QTimer>

namespace lumvex {

namespace {

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

QString VerdictText(HeartbeatVerdict verdict)
{
    switch (verdict) {
    case HeartbeatVerdict::OverLimit:
        return QStringLiteral("the account is over its limit of computers online");
    case HeartbeatVerdict::Expired:
        return QStringLiteral("the account has expired");
    case HeartbeatVerdict::UsedUp:
        return QStringLiteral("the account's time is used up");
    case HeartbeatVerdict::Carry:
        break;
    }
    return QStringLiteral("accepted");
}

// The account line once the account's time is used up: what it had left is gone, so the
// line says so instead of the figure the login showed.
QString UsedUpAccountText(int language, const QString& userName)
{
    return Localize(language, QStringLiteral("UserName："), QStringLiteral("用户名：")) + userName +
           QStringLiteral("  ") +
           Localize(language, QStringLiteral("Time used up"), QStringLiteral("使用时间已用完"));
}

} // namespace

// The timers repeat until stopped and none runs before start. The references in deps are used at
// each tick, so what they refer to must outlive this object.
Heartbeat::Heartbeat(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    m_regular = MakeTimer(this, "statuscheck", kDesignHeartbeatIntervalMs);
    m_first = MakeTimer(this, "statuscheck1", m_deps.firstDelayMs);
    m_second = MakeTimer(this, "statuscheck2", m_deps.secondDelayMs);
    connect(m_regular, &QTimer::timeout, this, &Heartbeat::heartbeatTick);
    connect(m_first, &QTimer::timeout, this, &Heartbeat::firstHeartbeatTick);
    connect(m_second, &QTimer::timeout, this, &Heartbeat::secondHeartbeatTick);
}

void Heartbeat::start(int periodMs)
{
    ++m_generation;
    m_regular->setInterval(periodMs);
    m_first->start();
    m_regular->start();
}

void Heartbeat::stop()
{
    ++m_generation;
    m_regular->stop();
    m_first->stop();
    m_second->stop();
}

void Heartbeat::heartbeatTick()
{
    tick(Role::Regular);
}

void Heartbeat::firstHeartbeatTick()
{
    tick(Role::First);
}

void Heartbeat::secondHeartbeatTick()
{
    tick(Role::Second);
}

void Heartbeat::tick(Role role)
{
    const platform::DialStatus status =
        m_deps.dialer.dialStatus(static_cast<quint32>(m_deps.state.connection.ConnHandle));
    if (status.state != platform::kDialStateConnected && status.text != platform::kConnectedText) {
        handOver(role);
        return;
    }
    const ConnectionReport report =
        ReportOfConnection(m_deps.dialer, m_deps.state, m_deps.nowMs(), ReportKind::Heartbeat);
    ++m_waiting;
    SendHeartbeat(m_deps.client, report, this,
                  [this, role, generation = m_generation](std::optional<QString> reply) {
                      --m_waiting;
                      if (generation == m_generation)
                          replied(role, reply);
                  });
}

void Heartbeat::replied(Role role, const std::optional<QString>& reply)
{
    // A failed request changes nothing; the timer tries again.
    if (!reply) {
        if (m_deps.log)
            m_deps.log->add(QStringLiteral("Heartbeat: no answer from the back end"));
        return;
    }
    const HeartbeatVerdict verdict = ClassifyHeartbeatReply(*reply, m_deps.codes);
    if (m_deps.log)
        m_deps.log->add(QStringLiteral("Heartbeat: ") + VerdictText(verdict));
    // An ending ends the connection, and with it every report timer.
    if (verdict != HeartbeatVerdict::Carry) {
        endAccount(verdict);
        return;
    }
    handOver(role);
}

void Heartbeat::handOver(Role role)
{
    if (role == Role::First) {
        m_first->stop();
        m_second->start();
    } else if (role == Role::Second) {
        m_second->stop();
    }
}

void Heartbeat::endAccount(HeartbeatVerdict verdict)
{
    const AccountEndingMessage* message = &kOverLimitMessage;
    if (verdict == HeartbeatVerdict::Expired)
        message = &kExpiredMessage;
    else if (verdict == HeartbeatVerdict::UsedUp)
        message = &kUsedUpMessage;
    m_deps.endConnection([this, message, verdict] {
        const int language = m_deps.messages.languageCode();
        m_deps.view.setStatusText(m_deps.messages.localize(connectiontext::kEndedStatus));
        if (verdict == HeartbeatVerdict::UsedUp)
            m_deps.view.setAccountText(UsedUpAccountText(language, m_deps.state.login.UserName));
        m_deps.messages.InfoBox(LocalizeEnding(language, *message), m_deps.view.boxParent());
    });
}

} // namespace lumvex
