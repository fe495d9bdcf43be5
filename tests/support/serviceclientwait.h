#pragma once

// The service client's requests as a test makes them: started, then the event loop runs
// until the reply is in.

#include "backend/serviceclient.h"

#include <QObject>
#include <QTest>
#include <optional>

namespace lumvex::test {

// Longer than any request with its failover takes.
inline constexpr int kServiceReplyWaitMs = 180000;
// What the helpers give when no reply came in time (no reply the back end makes).
inline const QString kNoReplyInTime = QStringLiteral("<no reply in time>");

template <typename T, typename Start> std::optional<T> AwaitReply(Start start)
{
    QObject context;
    std::optional<T> got;
    start(&context, [&got](const T& value) { got = value; });
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, kServiceReplyWaitMs))
        return std::nullopt;
    return got;
}

inline bool Discover(ServiceClient& client)
{
    return AwaitReply<bool>(
               [&](QObject* context, auto then) { client.discoverLater(context, then); })
        .value_or(false);
}

inline QString Post(ServiceClient& client, Endpoint endpoint, const FormFields& fields)
{
    return AwaitReply<QString>([&](QObject* context, auto then) {
               client.postLater(endpoint, fields, context, then);
           })
        .value_or(kNoReplyInTime);
}

inline QString FetchLineList(const ServiceClient& client, Endpoint list, const QString& user)
{
    return AwaitReply<QString>([&](QObject* context, auto then) {
               client.fetchLineListLater(list, user, context, then);
           })
        .value_or(kNoReplyInTime);
}

} // namespace lumvex::test
