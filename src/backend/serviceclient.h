#pragma once

#include "backend/endpoints.h"
#include "backend/formencoding.h"
#include "backend/hosts.h"

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace lumvex {

struct LoginState;

// The requests every feature makes to the operator's back end, over the hosts of the
// build (or the run-time overrides) and the login state's ServiceHost and
// FallbackServiceHost. It holds no connection: every request attempt uses a client of
// its own. No call waits: each starts its requests (HttpCalls on the calling thread's
// event loop) and returns; `then` runs on `context`'s thread once the attempts ended.
// The requests belong to `context`: deleting it abandons them (no further attempt is
// made and `then` never runs), which is how a caller gives up a wait.
//
// Replies are whole bodies, never trimmed; "" means the back end gave no answer.
class ServiceClient
{
public:
    ServiceClient(Hosts hosts, LoginState& login);

    const Hosts& hosts() const { return m_hosts; }

    // Server discovery: the discovery page of PrimaryCheckHost, then of
    // FallbackCheckHost when the first gave no body. The first non-empty body fills
    // LocalAddress, BypassAddress, LatestVersion, UpdateLevel, HeartbeatIntervalMs,
    // DownloadUrl, ServiceHost and FallbackServiceHost. `then(false)`, changing nothing,
    // when neither answered or when the body's back-end host is no host (IsServiceHost):
    // the login then reports the network failure it reports for no answer.
    void discoverLater(QObject* context, std::function<void(bool)> then);

    // Form post of `fields` (in that order) to a form endpoint, in the current
    // LanguageCode's file where the endpoint has variants. Account endpoints go to
    // RegisterUrl / PasswordChangeUrl, or to AccountHost while those are empty; the others
    // to ServiceHost. For endpoints with failover, an attempt that fails is repeated once
    // on FallbackServiceHost, and when that one completes ServiceHost becomes that host.
    // `then(body)` gets the reply body, "" when no attempt completed.
    void postLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                   std::function<void(const QString&)> then);
    // One attempt of a form post to ServiceHost (no fallback): `then` gets the body,
    // std::nullopt when the attempt failed.
    void postOnceLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                       std::function<void(std::optional<QString>)> then) const;

    // The read time-out of `endpoint`'s requests: the endpoint's own, except that page
    // fetches (kPageReadTimeoutMs) take the page time-out set here, which tests set short.
    int readTimeoutMs(Endpoint endpoint) const;
    int pageReadTimeoutMs() const;
    // 0 restores kPageReadTimeoutMs.
    void setPageReadTimeoutMs(int ms) { m_pageReadTimeoutMs = ms; }

    // The line list (VpnList or FlushVpnList) for `userName`, with the login's ViewToken,
    // from ServiceHost in the current language: its URL, and the fetched body.
    QString lineListUrl(Endpoint list, const QString& userName) const;
    void fetchLineListLater(Endpoint list, const QString& userName, QObject* context,
                            std::function<void(const QString&)> then) const;

    // "http://" + ServiceHost + the endpoint's path in the current language.
    QString endpointUrl(Endpoint endpoint) const;

    // Sets RegisterUrl and PasswordChangeUrl to their endpoints on ServiceHost; done once
    // when a login is accepted.
    void rememberAccountUrls();

    // Where the account endpoint (Register or PasswordChange) is posted now.
    QString accountUrl(Endpoint endpoint) const;

    // URL of a web pane page: main window panes on ServiceHost, the login banner on
    // BannerHost, the notice board on NoticeHost.
    QString pageUrl(Page page) const;

private:
    // Reads a discovery reply body; false when it names no usable back end.
    bool applyDiscovery(const QString& body, bool primaryAnswered);

    Hosts m_hosts;
    LoginState& m_login;
    int m_pageReadTimeoutMs = 0;
};

} // namespace lumvex
