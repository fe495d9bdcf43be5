#include "backend/serviceclient.h"

#include "backend/discovery.h"
#include "backend/http.h"
#include "backend/httpcall.h"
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
    const int timeoutMs = readTimeoutMs(Endpoint::NetCheck);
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
    const int timeoutMs = readTimeoutMs(endpoint);

    if (info.host == HostKind::AccountUrl)
        return PostForm(accountUrl(endpoint), fields, timeoutMs, cancel).value_or(QString());

    const int language = m_login.LanguageCode;
    if (const auto reply = PostForm(EndpointUrl(m_login.ServiceHost, endpoint, language), fields,
                                    timeoutMs, cancel))
        return *reply;
    if (!info.failover || Cancelled(cancel))
        return QString();

    const QString fallback = m_login.FallbackServiceHost;
    const auto reply =
        PostForm(EndpointUrl(fallback, endpoint, language), fields, timeoutMs, cancel);
    if (!reply || Cancelled(cancel))
        return QString();
    m_login.ServiceHost = fallback;
    return *reply;
}

void ServiceClient::postLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                              std::function<void(const QString&)> then)
{
    const EndpointInfo& info = InfoOf(endpoint);
    const int timeoutMs = readTimeoutMs(endpoint);
    if (info.style != RequestStyle::FormPost) {
        QMetaObject::invokeMethod(
            context, [then = std::move(then)] { then(QString()); }, Qt::QueuedConnection);
        return;
    }
    if (info.host == HostKind::AccountUrl) {
        StartFormPost(accountUrl(endpoint), fields, timeoutMs, context,
                      [then = std::move(then)](std::optional<QString> reply) {
                          then(reply.value_or(QString()));
                      });
        return;
    }
    const int language = m_login.LanguageCode;
    StartFormPost(EndpointUrl(m_login.ServiceHost, endpoint, language), fields, timeoutMs, context,
                  [this, endpoint, fields, context, timeoutMs, language, failover = info.failover,
                   then = std::move(then)](std::optional<QString> reply) mutable {
                      if (reply || !failover) {
                          then(reply.value_or(QString()));
                          return;
                      }
                      const QString fallback = m_login.FallbackServiceHost;
                      StartFormPost(
                          EndpointUrl(fallback, endpoint, language), fields, timeoutMs, context,
                          [this, fallback, then = std::move(then)](std::optional<QString> second) {
                              if (second)
                                  m_login.ServiceHost = fallback;
                              then(second.value_or(QString()));
                          });
                  });
}

void ServiceClient::postOnceLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                                  std::function<void(std::optional<QString>)> then) const
{
    StartFormPost(endpointUrl(endpoint), fields, readTimeoutMs(endpoint), context, std::move(then));
}

int ServiceClient::readTimeoutMs(Endpoint endpoint) const
{
    const int own = InfoOf(endpoint).readTimeoutMs;
    return own == kPageReadTimeoutMs ? pageReadTimeoutMs() : own;
}

int ServiceClient::pageReadTimeoutMs() const
{
    return m_pageReadTimeoutMs > 0 ? m_pageReadTimeoutMs : kPageReadTimeoutMs;
}

QString ServiceClient::fetch(const QString& url) const
{
    return FetchPage(url, pageReadTimeoutMs());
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
    return FetchPage(lineListUrl(list, userName), readTimeoutMs(list), cancel);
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
