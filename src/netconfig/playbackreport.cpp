/*
 * Turns the outcome of a journal playback into one message for the user, in English or Chinese as
 * Localize() picks by language code. The status selects the text; the failure list and the path of
 * the damaged copy are added untranslated.
 */
#include "netconfig/playbackreport.h"

#include "common/language.h"

namespace lumvex {

QString DescribePlayback(const PlaybackReport& report, int languageCode)
{
    using S = PlaybackReport::Status;
    // There is no default branch, so compilers that check enum switches can point out a status
    // added without a text here.
    switch (report.status) {
    // A journal that is turned off reads the same to the user as one with nothing in it.
    case S::Nothing:
    case S::Disabled:
        return Localize(languageCode, QStringLiteral("Nothing to restore."),
                        QStringLiteral("没有需要恢复的网络设置。"));
    case S::Restored:
        return Localize(languageCode,
                        QStringLiteral("The network settings left by the last run were restored."),
                        QStringLiteral("已恢复上次运行遗留的网络设置。"));
    // Each failure gets its own line under the heading, so two failures make a message of three
    // lines.
    case S::Incomplete:
        return Localize(languageCode,
                        QStringLiteral("Some network settings left by the last run could not be "
                                       "restored:"),
                        QStringLiteral("上次运行遗留的部分网络设置无法恢复：")) +
               QLatin1Char('\n') + report.failures.join(QLatin1Char('\n'));
    case S::Damaged:
        // The path of the kept copy follows the text directly, and the "Not put back" part appears
        // only when something failed.
        if (report.fromSnapshot)
            return Localize(languageCode,
                            QStringLiteral("The record of the last run's network changes is "
                                           "damaged; the default routes and DNS from before that "
                                           "run were put back. It was kept in: "),
                            QStringLiteral("上次运行的网络更改记录已损坏，已恢复该次运行之前的默认"
                                           "路由和DNS。记录保存在：")) +
                   report.damagedCopy +
                   (report.failures.isEmpty()
                        ? QString()
                        : QLatin1Char('\n') +
                              Localize(languageCode, QStringLiteral("Not put back:"),
                                       QStringLiteral("无法恢复：")) +
                              QLatin1Char('\n') + report.failures.join(QLatin1Char('\n')));
        // Reached when there was no snapshot and also when one was read but gave no result, since
        // fromSnapshot is unset in both cases.
        return Localize(languageCode,
                        QStringLiteral("The record of the last run's network changes is damaged; "
                                       "routes and DNS were left as they are. It was kept in: "),
                        QStringLiteral(
                            "上次运行的网络更改记录已损坏，路由和DNS未作改动。记录保存在：")) +
               report.damagedCopy;
    case S::Unavailable:
        return Localize(languageCode,
                        QStringLiteral("The record of network changes cannot be opened (it needs "
                                       "administrator rights); nothing was restored."),
                        QStringLiteral("无法打开网络更改记录（需要管理员权限），未作恢复。"));
    case S::Busy:
        return Localize(languageCode,
                        QStringLiteral("Another running instance owns the network settings; "
                                       "nothing was restored."),
                        QStringLiteral("另一个正在运行的程序正在使用网络设置，未作恢复。"));
    }
    // Reached only by a value outside the cases above.
    return {};
}

} // namespace lumvex
