/*
 * Runs a login as a chain of requests that do not block: discovery, the update gate, the account
 * check, then the line list. Each request goes out through waitFor, and its callback calls resume
 * before it handles the reply. One view and one finished callback serve the whole run, and finish
 * clears both. Login state is filled along the way, but LoggedIn is set only in the last step.
 */
#include "app/loginflow.h"

#include "app/loginoptions.h"
#include "backend/digests.h"
#include "backend/serviceclient.h"
#include "catalogue/linecatalogue.h"
#include "common/language.h"
#include "common/textflag.h"

#include <utility>

namespace lumvex {
namespace {

// Whole replies of the account check, compared exactly. Any other text that is not empty counts as
// accepted and is kept as the account summary.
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
    // Replaces the text built above, which would otherwise end in the raw word "expire".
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

LoginFlow::~LoginFlow() = default;

// Gives each request a fresh context object, stored in m_wait before the request starts so that
// resume finds it. A cancel that came between two requests, for instance while a message box was
// open, has only set m_cancelled and takes effect here.
template <typename Request> void LoginFlow::waitFor(Request request)
{
    if (m_cancelled || m_view->abandoned()) {
        endCancelled();
        return;
    }
    m_wait = std::make_unique<QObject>();
    m_view->setWaiting(true);
    request(m_wait.get());
}

void LoginFlow::resume()
{
    // The call that ended is still in its own signal: its context goes once the event loop
    // is back.
    m_wait.release()->deleteLater();
    m_view->setWaiting(false);
}

// With a request in flight, its context is destroyed first and the login ends at once. The
// request's callback must not arrive after that, because m_view is null by then. Without one, only
// the flag is set and the next waitFor ends the login.
void LoginFlow::cancel()
{
    if (!running())
        return;
    m_cancelled = true;
    if (!m_wait)
        return;
    m_wait.reset();
    m_view->setWaiting(false);
    endCancelled();
}

void LoginFlow::endCancelled()
{
    // An abandoned view is told nothing more; its status line and focus are touched only when the
    // user cancelled with the window still open.
    if (m_view->abandoned()) {
        finish(Outcome::Closed);
        return;
    }
    // What the request brought, if anything, is not looked at.
    m_view->hideStatus();
    m_view->focusUserName();
    finish(Outcome::Cancelled);
}

void LoginFlow::finish(Outcome outcome)
{
    m_view = nullptr;
    // View and callback are both cleared before the call, so a callback that starts another login
    // does not have its new values wiped afterwards. Callers must not use m_view once finish has
    // returned.
    const Finished finished = std::exchange(m_finished, nullptr);
    if (finished)
        finished(outcome);
}

void LoginFlow::start(const LoginInput& input, LoginFlowView& view, Finished finished)
{
    // A start during a running login is dropped, and its finished callback is never called.
    if (running())
        return;
    m_view = &view;
    m_finished = std::move(finished);
    m_input = input;
    m_cancelled = false;
    m_expired = false;
    m_reply.clear();
    if (input.userName.isEmpty()) {
        m_messages.WarnBox(text("The user name cannot be empty", "账号不能为空"), view.boxParent());
        view.focusUserName();
        finish(Outcome::Stopped);
        return;
    }
    if (input.password.isEmpty()) {
        m_messages.WarnBox(text("Password cannot be empty", "密码必须输入"), view.boxParent());
        view.focusPassword();
        finish(Outcome::Stopped);
        return;
    }

    // The digests, the account check and the stored state use the trimmed name and password, while
    // m_input keeps what was typed for the saved options.
    m_user = input.userName.trimmed();
    const LoginDigests digests = ComputeLoginDigests(m_user, input.password.trimmed());
    m_state.UserKey = digests.UserKey;
    m_state.PassKey = digests.PassKey;
    m_state.ViewToken = digests.ViewToken;

    view.showStatus(
        text("Connecting to server, please wait......", "请稍候，正在向主节点获取连接信息......"));
    waitFor([this](QObject* context) {
        m_client.discoverLater(context, [this](bool ok) {
            resume();
            discovered(ok);
        });
    });
}

void LoginFlow::discovered(bool ok)
{
    if (!ok) {
        m_messages.InfoBox(text(kNetworkEn, kNetworkZh), m_view->boxParent());
        m_view->hideStatus();
        finish(Outcome::Stopped);
        return;
    }
    // Only Closed ends the login here. The gate's Stopped means that nothing stands in the way,
    // and it is not passed to finish.
    if (updateGate() == Outcome::Closed) {
        finish(Outcome::Closed);
        return;
    }
    waitFor([this](QObject* context) {
        m_client.postLater(Endpoint::UserCheck,
                           {{QStringLiteral("UserID"), m_user},
                            {QStringLiteral("Upassword"), m_input.password.trimmed()}},
                           context, [this](const QString& reply) {
                               resume();
                               checked(reply);
                           });
    });
}

void LoginFlow::checked(const QString& reply)
{
    // Held as a reference because finish sets m_view to null.
    LoginFlowView& view = *m_view;
    const auto refuse = [&](const QString& message, bool keepStatus) {
        m_messages.InfoBox(message, view.boxParent());
        if (keepStatus)
            view.showStatus(message);
        else
            view.hideStatus();
        view.focusUserName();
        finish(Outcome::Stopped);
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
    // An expired account is not refused: the user is told, the state is marked, and the login goes
    // on to the line list.
    m_reply = reply;
    m_expired = reply == kReplyExpire;
    if (m_expired) {
        const QString message = text("This account has expired, please recharge in time to use",
                                     "此帐户已过期，请及时充值后才能使用此功能");
        m_messages.InfoBox(message, view.boxParent());
        view.showStatus(message);
        m_state.AccountExpired = kFlagOn;
    }
    // The line list comes first: a wait the user cancels leaves no accepted login behind.
    waitFor([this](QObject* context) {
        m_client.fetchLineListLater(Endpoint::VpnList, m_user, context,
                                    [this](const QString& lineList) {
                                        resume();
                                        listed(lineList);
                                    });
    });
}

LoginFlow::Outcome LoginFlow::updateGate()
{
    LoginFlowView& view = *m_view;
    // A test for equality, not for order: any version text other than kNextVersion lets the login
    // go on.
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
    // The window may have been closed while the notice was up, which ends the login just as
    // accepting the update does.
    if (IsFlagOn(m_state.UpdateAccepted) || view.abandoned()) {
        view.closeLogin();
        return Outcome::Closed;
    }
    return Outcome::Stopped;
}

void LoginFlow::listed(const QString& lineList)
{
    LoginFlowView& view = *m_view;
    if (m_expired)
        m_state.AccountExpired = kFlagOn;
    m_state.LoggedIn = true;
    m_client.rememberAccountUrls();
    m_state.UserName = m_user;
    m_state.UserPassword = m_input.password.trimmed();
    m_state.AccountSummary = m_reply;

    // The labels read the user name from the state, so this has to follow the assignments above.
    view.showAcceptedLogin(
        AcceptedMainLabels(m_state.LanguageCode, m_state.UserName, m_reply, m_state.LocalAddress));
    m_options.save(m_input);
    m_catalogue = LineCatalogue::fromText(lineList);
    view.closeLogin();
    // Comes last, so the state, the saved options and the catalogue are complete when the callback
    // runs.
    finish(Outcome::Accepted);
}

} // namespace lumvex
