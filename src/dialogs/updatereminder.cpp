#include "dialogs/updatereminder.h"

#include "app/version.h"

namespace lumvex {

bool vercheckTick(LoginState& state, const Messages& messages)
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
    ++state.UpdateReminderCount;
    return false;
}

} // namespace lumvex
