/*
 * Asks the two check hosts in turn for the discovery page and extracts an address from the first
 * body that arrives. The flag is read before each host and also handed to the request, so a
 * cancellation counts between attempts as well as during one.
 */
#include "backend/publicaddress.h"

#include "backend/discovery.h"
#include "backend/endpoints.h"
#include "backend/http.h"
#include "common/language.h"

namespace lumvex {

QString FetchPublicAddress(const Hosts& hosts, const QString& sourceAddress,
                           const std::atomic<bool>& cancelled, int timeoutMs)
{
    // The discovery page has no language variants.
    const QString path = EndpointPath(Endpoint::NetCheck, kSimplifiedChinese);
    for (const QString& host : {hosts.PrimaryCheckHost, hosts.FallbackCheckHost}) {
        if (cancelled.load())
            return QString();
        HttpRequest request =
            HttpRequest::pageFetch(QStringLiteral("http://") + host + path, timeoutMs);
        request.connectTimeoutMs = timeoutMs;
        request.cancelled = &cancelled;
        request.sourceAddress = sourceAddress.toLatin1();
        const HttpResult result = PerformRequest(request);
        const QString body = result.ok ? DecodeBackendText(result.body) : QString();
        if (body.isEmpty())
            continue;
        // The first non-empty body settles the result: if its address is not dotted IPv4, the
        // fallback host is not asked.
        const QString address = ParseDiscoveryReply(body).LocalAddress;
        return IsDottedIPv4(address) ? address : QString();
    }
    return QString();
}

} // namespace lumvex
