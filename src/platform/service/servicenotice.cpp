/*
 * Words each service problem in the user's language and shows it in a warning box when the
 * connection reports one. ShowServiceProblems makes the link once, and each later serviceProblem
 * signal then runs through ServiceProblemText.
 */
#include "platform/service/servicenotice.h"

#include "common/language.h"

namespace lumvex::platform {

QString ServiceProblemText(ServiceProblem problem, int languageCode)
{
    // Puts the shared opening before each reason, so a case supplies only its own ending in both
    // languages.
    const auto both = [languageCode](const char* english, const char* simplified) {
        return Localize(languageCode,
                        QStringLiteral("Network protection is not available: ") +
                            QString::fromUtf8(english),
                        QStringLiteral("网络保护不可用：") + QString::fromUtf8(simplified));
    };
    switch (problem) {
    case ServiceProblem::NotInstalled:
        return both("the network service is not installed.", "网络服务未安装。");
    case ServiceProblem::NotAllowed:
        return both("this user is not allowed to change the network settings.",
                    "当前用户无权更改网络设置。");
    case ServiceProblem::Busy:
        return both("another Lumvex window is using the network service.",
                    "另一个Lumvex窗口正在使用网络服务。");
    case ServiceProblem::NoAnswer:
        return both("the network service does not respond.", "网络服务没有响应。");
    case ServiceProblem::Broken:
        return both("the network service cannot keep its record of network changes.",
                    "网络服务无法保存网络更改记录。");
    case ServiceProblem::NoAuthority:
        return both("the system's authorization service (polkit) did not answer, so no network "
                    "change could be allowed.",
                    "系统的授权服务（polkit）没有响应，因此无法允许任何网络更改。");
    }
    return {};
}

void ShowServiceProblems(ServiceConnection& connection, const Messages& messages)
{
    // The connection is also the context object, so the link ends with it and the captured
    // reference cannot outlive it. Calling this twice would show each problem twice.
    QObject::connect(
        &connection, &ServiceConnection::serviceProblem, &connection,
        [messages, &connection](ServiceProblem problem) {
            // The language is asked for when the box is shown, so a change made after connecting
            // still counts.
            QString text = ServiceProblemText(problem, messages.languageCode());
            // Why the journal cannot be kept (a full disk, ...) is the service's to say.
            const QString detail = connection.problemDetail();
            // The detail is added on a line of its own, and only for Broken.
            if (problem == ServiceProblem::Broken && !detail.isEmpty())
                text += QLatin1Char('\n') + detail;
            messages.WarnBox(text);
        },
        Qt::QueuedConnection);
}

} // namespace lumvex::platform
