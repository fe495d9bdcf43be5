#include "backend/publicaddress.h"

#include "backend/discovery.h"
#include "backend/endpoints.h"
#include "backend/httpcall.h"
#include "common/language.h"

#include <QStringList>
#include <memory>

namespace lumvex {

namespace {

struct Question
{
    QStringList hosts;
    QString sourceAddress;
    int timeoutMs = kPublicAddressTimeoutMs;
    QObject* context = nullptr;
    std::function<void(const QString&)> then;
};

// Asks the first host left; the next one when it gave no body.
void AskNext(std::shared_ptr<Question> question)
{
    if (question->hosts.isEmpty()) {
        question->then(QString());
        return;
    }
    // The discovery page has no language variants.
    const QString path = EndpointPath(Endpoint::NetCheck, kSimplifiedChinese);
    HttpRequest request = HttpRequest::pageFetch(
        QStringLiteral("http://") + question->hosts.takeFirst() + path, question->timeoutMs);
    request.connectTimeoutMs = question->timeoutMs;
    request.sourceAddress = question->sourceAddress.toLatin1();
    StartRequest(request, question->context, [question](const HttpResult& result) {
        const QString body = result.ok ? DecodeBackendText(result.body) : QString();
        if (body.isEmpty()) {
            AskNext(question);
            return;
        }
        const QString address = ParseDiscoveryReply(body).LocalAddress;
        question->then(IsDottedIPv4(address) ? address : QString());
    });
}

} // namespace

void FindPublicAddress(const Hosts& hosts, const QString& sourceAddress, int timeoutMs,
                       QObject* context, std::function<void(const QString&)> then)
{
    auto question = std::make_shared<Question>();
    question->hosts = {hosts.PrimaryCheckHost, hosts.FallbackCheckHost};
    question->sourceAddress = sourceAddress;
    question->timeoutMs = timeoutMs;
    question->context = context;
    question->then = std::move(then);
    AskNext(std::move(question));
}

} // namespace lumvex
