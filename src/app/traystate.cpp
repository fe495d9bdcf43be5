#include "app/traystate.h"

#include "common/language.h"
#include "tunnel/connectiontexts.h"

#include <QStringList>

namespace lumvex {

TrayState DecideTrayState(ConnectionPhase phase, bool lockInForce)
{
    // The tunnel is up until the hang-up, also while its stop report is under way.
    if (phase == ConnectionPhase::Connected || phase == ConnectionPhase::Disconnecting)
        return TrayState::Connected;
    if (IsConnecting(phase))
        return TrayState::Connecting;
    return lockInForce ? TrayState::Locked : TrayState::Disconnected;
}

QString TrayToolTip(int languageCode, TrayState state, const TrayFacts& facts)
{
    QStringList lines{facts.title};
    if (state == TrayState::Connected) {
        for (const QString& text : {facts.line, facts.publicAddress}) {
            if (!text.trimmed().isEmpty())
                lines << text.trimmed();
        }
        if (facts.onlineMs >= 0)
            lines << Localize(languageCode, QStringLiteral("Online time: "),
                              QStringLiteral("在线时间：")) +
                         OnlineTimeText(facts.onlineMs);
    } else if (state == TrayState::Locked) {
        lines << LockHeading(languageCode) << LockAdvice(languageCode, facts.lockOptionCaption);
    }
    return lines.join(QLatin1Char('\n'));
}

QString LockHeading(int languageCode)
{
    return Localize(languageCode, QStringLiteral("Local network locked"),
                    QStringLiteral("本地网络已锁定"));
}

QString LockAdvice(int languageCode, const QString& lockOptionCaption)
{
    // The lock is lifted by the next connect with the option unticked, or by the end of the
    // program; unticking alone changes nothing yet.
    return Localize(languageCode,
                    QStringLiteral("No VPN connection: this computer cannot reach the internet. "
                                   "To unlock, untick \"%1\" and connect again, or exit the "
                                   "program."),
                    QStringLiteral("未连接VPN，本机不能访问外网。解除方法：取消勾选“%1”后重新连接，"
                                   "或退出本程序。"))
        .arg(lockOptionCaption);
}

} // namespace lumvex
