#include "backend/serviceclient.h"

#include "backend/discovery.h"
#include "backend/http.h"
#include "common/appstate.h"

namespace lumvex {
namespace {

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

} // namespace

ServiceClient::ServiceClient(Hosts hosts, LoginState& login)
    : m_hosts(std::move(hosts)), m_login(login)
{
}

bool ServiceClient::discover(const std::atomic<bool>* cancel)
{
    const QString path = EndpointPath(Endpoint::NetCheck, m_login.LanguageCode);
    const int timeoutMs = InfoOf(Endpoint::NetCheck).readTimeoutMs;
    bool primaryAnswered = true;
    QString body =
        FetchPage(QStringLiteral("http://") + m_hosts.PrimaryCheckHost + path, timeoutMs, cancel);
    if (Cancelled(cancel))
        return false;
    if (body.isEmpty()) {
        primaryAnswered = false;
        body = FetchPage(QStringLiteral("http://") + m_hosts.FallbackCheckHost + path, timeoutMs,
                         cancel);
        if (body.isEmpty() || Cancelled(cancel))
            return false;
    }
    const DiscoveryReply reply = ParseDiscoveryReply(body);
    if (!IsServiceHost(reply.BackendHost))
        return false;
    ApplyDiscovery(
        m_login, reply,
        SelectServiceHosts(primaryAnswered, reply.BackendHost, m_hosts.FallbackCheckHost));
    return true;
}

QString ServiceClient::post(Endpoint endpoint, const FormFields& fields,
                            const std::atomic<bool>* cancel)
{
    const EndpointInfo& info = InfoOf(endpoint);
    if (info.style != RequestStyle::FormPost || Cancelled(cancel))
        return QString();

    if (info.host == HostKind::AccountUrl)
        return PostForm(accountUrl(endpoint), fields, info.readTimeoutMs, cancel)
            .value_or(QString());

    const int language = m_login.LanguageCode;
    if (const auto reply = PostForm(EndpointUrl(m_login.ServiceHost, endpoint, language), fields,
                                    info.readTimeoutMs, cancel))
        return *reply;
    if (!info.failover || Cancelled(cancel))
        return QString();

    const QString fallback = m_login.FallbackServiceHost;
    const auto reply =
        PostForm(EndpointUrl(fallback, endpoint, language), fields, info.readTimeoutMs, cancel);
    if (!reply || Cancelled(cancel))
        return QString();
    m_login.ServiceHost = fallback;
    return *reply;
}

QString ServiceClient::fetch(const QString& url) const
{
    return FetchPage(url);
}

QString ServiceClient::lineListUrl(Endpoint list, const QString& userName) const
{
    return LineListUrl(m_login.ServiceHost, list, m_login.LanguageCode, m_login.ViewToken,
                       userName);
}

QString ServiceClient::fetchLineList(Endpoint list, const QString& userName,
                                     const std::atomic<bool>* cancel) const
{
    if (Cancelled(cancel))
        return QString();
    return FetchPage(lineListUrl(list, userName), InfoOf(list).readTimeoutMs, cancel);
}

QString ServiceClient::endpointUrl(Endpoint endpoint) const
{
    return EndpointUrl(m_login.ServiceHost, endpoint, m_login.LanguageCode);
}

void ServiceClient::rememberAccountUrls()
{
    m_login.PasswordChangeUrl = endpointUrl(Endpoint::PasswordChange);
    m_login.RegisterUrl = endpointUrl(Endpoint::Register);
}

QString ServiceClient::accountUrl(Endpoint endpoint) const
{
    const QString& remembered =
        endpoint == Endpoint::Register ? m_login.RegisterUrl : m_login.PasswordChangeUrl;
    if (!remembered.isEmpty())
        return remembered;
    return EndpointUrl(m_hosts.AccountHost, endpoint, m_login.LanguageCode);
}

QString ServiceClient::pageUrl(Page page) const
{
    switch (page) {
    case Page::LoginBanner:
        return PageUrl(m_hosts.BannerHost, page);
    case Page::NoticeBoard:
        return PageUrl(m_hosts.NoticeHost, page);
    case Page::MainTop:
    case Page::News:
        break;
    }
    return PageUrl(m_login.ServiceHost, page);
}

} // namespace lumvex
