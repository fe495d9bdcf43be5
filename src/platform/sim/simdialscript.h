#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace lumvex::platform {

// How simulated dials go, per server address.
//
// JSON form (unknown keys are refused):
//   {"dialMs": 1500,                          how long a dial takes (default 1500)
//    "servers": {"127.10.1.7": {"outcome": "fail", "error": 691, "afterMs": 2000},
//                "127.10.2.6": {"outcome": "silent"},
//                "127.10.5.7": {"outcome": "drop", "dropAfterMs": 60000}}}
// outcome: "connect" (the default for every address), "fail" (the error after afterMs,
// default dialMs), "silent" (stays dialling), "drop" (connects, then the link goes after
// dropAfterMs).
struct SimDialOutcome
{
    enum class Kind { Connect, Fail, Silent, Drop };
    Kind kind = Kind::Connect;
    int error = 0;
    qint64 afterMs = -1; // Fail: when (-1: the dial time)
    qint64 dropAfterMs = 0;
};

struct SimDialScript
{
    static constexpr qint64 kDefaultDialMs = 1500;
    qint64 dialMs = kDefaultDialMs;
    QHash<QString, SimDialOutcome> servers;

    SimDialOutcome outcomeFor(const QString& server) const { return servers.value(server); }
};

// Reads the JSON form; std::nullopt with a message in *error when it is not valid.
std::optional<SimDialScript> ParseSimDialScript(const QByteArray& json, QString* error);

} // namespace lumvex::platform
