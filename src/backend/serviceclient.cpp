#include "backend/serviceclient.h"

#include "backend/discovery.h"
#include "backend/http.h"
#include "backend/httpcall.h"
#include "common/appstate.h"

namespace lumvex {

ServiceClient::ServiceClient(Hosts hosts, LoginState& login)
    : m_hosts(std::move(hosts)), m_login(login)
{
}

void ServiceClient::discoverLater(QObject* context, std::function<void(bool)> then)
{
    const QString path = EndpointPath(Endpoint::NetCheck, m_login.LanguageCode);
    const int timeoutMs = readTimeoutMs(Endpoint::NetCheck);
    const QString fallbackUrl = QStringLiteral("http://") + m_hosts.FallbackCheckHost + path;
    StartPageFetch(
        QStringLiteral("http://") + m_hosts.PrimaryCheckHost + path, timeoutMs, context,
        [this, fallbackUrl, timeoutMs, context, then = std::move(then)](const QString& body) {
            if (!body.isEmpty()) {
                then(applyDiscovery(body, true));
                return;
            }
            StartPageFetch(fallbackUrl, timeoutMs, context, [this, then](const QString& second) {
                then(!second.isEmpty() && applyDiscovery(second, false));
            });
        });
}

bool ServiceClient::applyDiscovery(const QString& body, bool primaryAnswered)
{
    const DiscoveryReply reply = ParseDiscoveryReply(body);
    if (!IsServiceHost(reply.BackendHost))
        return false;
    ApplyDiscovery(
        m_login, reply,
        SelectServiceHosts(primaryAnswered, reply.BackendHost, m_hosts.FallbackCheckHost));
    return true;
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

QString ServiceClient::lineListUrl(Endpoint list, const QString& userName) const
{
    return LineListUrl(m_login.ServiceHost, list, m_login.LanguageCode, m_login.ViewToken,
                       userName);
}

void ServiceClient::fetchLineListLater(Endpoint list, const QString& userName, QObject* context,
                                       std::function<void(const QString&)> then) const
{
    StartPageFetch(lineListUrl(list, userName), readTimeoutMs(list), context, std::move(then));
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
    // Anything other than Register is treated as the password change, so only those two endpoints
    // make sense here.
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
