#pragma once

#include "backend/endpoints.h"
#include "backend/formencoding.h"
#include "backend/hosts.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class QObject;

namespace lumvex {

struct LoginState;

// The requests every feature makes to the operator's back end, over the hosts of the
// build (or the run-time overrides) and the login state's ServiceHost and
// FallbackServiceHost. It holds no connection: every request attempt uses a client of
// its own. All calls block their caller until the request ends while dispatching pending
// events (see PerformRequest), so they belong on the user-interface thread; timers and
// clicks that run meanwhile may make requests of their own.
//
// The connection's requests go through postLater, which does not wait: it continues when
// the reply arrives.
//
// Replies are whole bodies, never trimmed; "" means the back end gave no answer.
//
// The calls that take `cancel` give up soon after it becomes true (the user abandoned the
// wait): the request under way is dropped, no further attempt is made, and the call
// returns as if nothing had answered.
class ServiceClient
{
public:
    ServiceClient(Hosts hosts, LoginState& login);

    const Hosts& hosts() const { return m_hosts; }

    // Server discovery: the discovery page of PrimaryCheckHost, then of
    // FallbackCheckHost when the first gave no body. The first non-empty body fills
    // LocalAddress, BypassAddress, LatestVersion, UpdateLevel, HeartbeatIntervalMs,
    // DownloadUrl, ServiceHost and FallbackServiceHost. Returns false, changing nothing,
    // when neither answered or when the body's back-end host is no host (IsServiceHost):
    // the login then reports the network failure it reports for no answer.
    bool discover(const std::atomic<bool>* cancel = nullptr);

    // Form post of `fields` (in that order) to a form endpoint, in the current
    // LanguageCode's file where the endpoint has variants. Account endpoints go to
    // RegisterUrl / PasswordChangeUrl, or to AccountHost while those are empty; the others
    // to ServiceHost. For endpoints with failover, an attempt that fails is repeated once
    // on FallbackServiceHost, and when that one completes ServiceHost becomes that host.
    // Returns the reply body, "" when no attempt completed.
    QString post(Endpoint endpoint, const FormFields& fields,
                 const std::atomic<bool>* cancel = nullptr);
    // The same post, made without waiting: `then(body)` runs on `context`'s thread once the
    // attempts ended ("" when none completed), unless `context` was deleted first.
    void postLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                   std::function<void(const QString&)> then);
    // One attempt of a form post to ServiceHost (no fallback), without waiting: `then`
    // gets the body, std::nullopt when the attempt failed.
    void postOnceLater(Endpoint endpoint, const FormFields& fields, QObject* context,
                       std::function<void(std::optional<QString>)> then) const;

    // The read time-out of `endpoint`'s requests: the endpoint's own, except that page
    // fetches (kPageReadTimeoutMs) take the page time-out set here, which tests set short.
    int readTimeoutMs(Endpoint endpoint) const;
    int pageReadTimeoutMs() const;
    // 0 restores kPageReadTimeoutMs.
    void setPageReadTimeoutMs(int ms) { m_pageReadTimeoutMs = ms; }

    // Page fetch of any URL: the body, "" on any failure.
    QString fetch(const QString& url) const;

    // The line list (VpnList or FlushVpnList) for `userName`, with the login's ViewToken,
    // from ServiceHost in the current language: its URL, and the fetched body.
    QString lineListUrl(Endpoint list, const QString& userName) const;
    QString fetchLineList(Endpoint list, const QString& userName,
                          const std::atomic<bool>* cancel = nullptr) const;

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
    Hosts m_hosts;
    LoginState& m_login;
    int m_pageReadTimeoutMs = 0;
};

} // namespace lumvex
