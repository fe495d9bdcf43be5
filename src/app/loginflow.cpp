#include "app/loginflow.h"

#include "app/loginoptions.h"
#include "backend/digests.h"
#include "backend/serviceclient.h"
#include "catalogue/linecatalogue.h"
#include "common/language.h"
#include "common/textflag.h"

namespace lumvex {
namespace {

const QString kReplyError = QStringLiteral("error");
const QString kReplyExpire = QStringLiteral("expire");
const QString kReplyUseUp = QStringLiteral("useup");

constexpr const char* kNetworkEn =
    "network quality is poor, please try connecting again or try again later";
constexpr const char* kNetworkZh = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";

} // namespace

AcceptedLabels AcceptedMainLabels(int languageCode, const QString& userName, const QString& reply,
                                  const QString& localAddress)
{
    const QString gap = QStringLiteral("  ");
    AcceptedLabels labels;
    labels.accountText =
        Localize(languageCode, QStringLiteral("UserName："), QStringLiteral("用户名：")) +
        userName + gap + reply;
    labels.statusText =
        Localize(languageCode, QStringLiteral("Disconnected"), QStringLiteral("未连接"));
    labels.localAddressText = Localize(languageCode, QStringLiteral("Local IP：") + localAddress,
                                       QStringLiteral("本地IP为：") + localAddress);
    if (reply == kReplyExpire)
        labels.accountText = QStringLiteral("用户名：") + userName + gap + QStringLiteral("已过期");
    return labels;
}

LoginFlow::LoginFlow(LoginState& state, LineCatalogue& catalogue, Messages messages,
                     ServiceClient& client, LoginOptionsStore& options)
    : m_state(state), m_catalogue(catalogue), m_messages(std::move(messages)), m_client(client),
      m_options(options)
{
}

QString LoginFlow::text(const char* english, const char* simplified) const
{
    return m_messages.localize(QString::fromUtf8(english), QString::fromUtf8(simplified));
}

template <typename Request> auto LoginFlow::waitFor(LoginFlowView& view, Request request)
{
    view.setWaiting(true);
    auto result = request();
    view.setWaiting(false);
    return result;
}

LoginFlow::Outcome LoginFlow::run(const LoginInput& input, LoginFlowView& view)
{
    if (input.userName.isEmpty()) {
        m_messages.WarnBox(text("The user name cannot be empty", "账号不能为空"), view.boxParent());
        view.focusUserName();
        return Outcome::Stopped;
    }
    if (input.password.isEmpty()) {
        m_messages.WarnBox(text("Password cannot be empty", "密码必须输入"), view.boxParent());
        view.focusPassword();
        return Outcome::Stopped;
    }

    const QString user = input.userName.trimmed();
    const QString password = input.password.trimmed();
    const LoginDigests digests = ComputeLoginDigests(user, password);
    m_state.UserKey = digests.UserKey;
    m_state.PassKey = digests.PassKey;
    m_state.ViewToken = digests.ViewToken;

    m_cancel = false;
    view.showStatus(
        text("Connecting to server, please wait......", "请稍候，正在向主节点获取连接信息......"));

    const bool discovered = waitFor(view, [&] { return m_client.discover(&m_cancel); });
    if (const auto ended = endedDuringWait(view))
        return *ended;
    if (!discovered) {
        m_messages.InfoBox(text(kNetworkEn, kNetworkZh), view.boxParent());
        view.hideStatus();
        return Outcome::Stopped;
    }

    if (updateGate(view) == Outcome::Closed)
        return Outcome::Closed;

    const QString reply = waitFor(view, [&] {
        return m_client.post(
            Endpoint::UserCheck,
            {{QStringLiteral("UserID"), user}, {QStringLiteral("Upassword"), password}}, &m_cancel);
    });
    if (const auto ended = endedDuringWait(view))
        return *ended;

    const auto refuse = [&](const QString& message, bool keepStatus) {
        m_messages.InfoBox(message, view.boxParent());
        if (keepStatus)
            view.showStatus(message);
        else
            view.hideStatus();
        view.focusUserName();
        return Outcome::Stopped;
    };
    if (reply.isEmpty())
        return refuse(text(kNetworkEn, kNetworkZh), false);
    if (reply == kReplyError)
        return refuse(text("The user name or password is incorrect", "用户名或密码错误"), true);
    if (reply == kReplyUseUp)
        return refuse(text("This account free test time has run out, please register normal "
                           "account",
                           "此帐户免费测试时间已经用完，请注册正式帐户"),
                      true);
    const bool expired = reply == kReplyExpire;
    if (expired) {
        const QString message = text("This account has expired, please recharge in time to use",
                                     "此帐户已过期，请及时充值后才能使用此功能");
        m_messages.InfoBox(message, view.boxParent());
        view.showStatus(message);
        m_state.AccountExpired = kFlagOn;
    }
    return accept(input, reply, expired, view);
}

std::optional<LoginFlow::Outcome> LoginFlow::endedDuringWait(LoginFlowView& view) const
{
    if (view.abandoned())
        return Outcome::Closed;
    if (m_cancel) {
        // What the request brought, if anything, is not looked at.
        view.hideStatus();
        view.focusUserName();
        return Outcome::Cancelled;
    }
    return std::nullopt;
}

LoginFlow::Outcome LoginFlow::updateGate(LoginFlowView& view)
{
    if (m_state.LatestVersion != QLatin1String(kNextVersion))
        return Outcome::Stopped;
    m_state.UpdateReminderCount = 0;
    view.startUpdateReminder();
    if (m_state.UpdateLevel == QLatin1String(kMandatoryUpdateLevel)) {
        view.closeLogin();
        m_messages.OpenUrl(m_state.DownloadUrl);
        return Outcome::Closed;
    }
    view.showStatus(text("There have been updated version, the old version may not be "
                         "available, we strongly recommend that you download the latest version",
                         "已经新版本，旧版本可能无法使用，建议您下载最新版本"));
    view.runUpdateNotice();
    if (IsFlagOn(m_state.UpdateAccepted) || view.abandoned()) {
        view.closeLogin();
        return Outcome::Closed;
    }
    return Outcome::Stopped;
}

LoginFlow::Outcome LoginFlow::accept(const LoginInput& input, const QString& reply, bool expired,
                                     LoginFlowView& view)
{
    const QString user = input.userName.trimmed();
    // The line list comes first: a wait the user cancels leaves no accepted login behind.
    const QString lineList =
        waitFor(view, [&] { return m_client.fetchLineList(Endpoint::VpnList, user, &m_cancel); });
    if (const auto ended = endedDuringWait(view))
        return *ended;

    if (expired)
        m_state.AccountExpired = kFlagOn;
    m_state.LoggedIn = true;
    m_client.rememberAccountUrls();
    m_state.UserName = user;
    m_state.UserPassword = input.password.trimmed();
    m_state.AccountSummary = reply;

    view.showAcceptedLogin(
        AcceptedMainLabels(m_state.LanguageCode, m_state.UserName, reply, m_state.LocalAddress));
    m_options.save(input);
    m_catalogue = LineCatalogue::fromText(lineList);
    view.closeLogin();
    return Outcome::Accepted;
}

} // namespace lumvex
