/*
 * Reads the JSON script that tells simulated dials how to behave. ParseSimDialScript checks the
 * top-level keys, then runs parseOutcome on each server's object and collects the results by
 * address. Unknown keys stop the parse at either level, while most values of the wrong type fall
 * back to defaults. The first failure ends the parse with a message, so the error pointer must not
 * be null.
 */
#include "platform/sim/simdialscript.h"

#include "platform/dialer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumvex::platform {

namespace {

bool onlyKeys(const QJsonObject& object, const QStringList& allowed, QString* error)
{
    for (const QString& key : object.keys()) {
        if (!allowed.contains(key)) {
            *error = QStringLiteral("unknown key \"%1\"").arg(key);
            return false;
        }
    }
    return true;
}

std::optional<SimDialOutcome> parseOutcome(const QJsonObject& o, QString* error)
{
    // The same keys are allowed for every outcome: dropAfterMs beside "fail" is accepted but not
    // used.
    if (!onlyKeys(o, {"outcome", "error", "afterMs", "dropAfterMs"}, error))
        return std::nullopt;
    SimDialOutcome out;
    // An absent outcome, or one that is not a string, means "connect"; only an unknown string is
    // an error.
    const QString kind = o.value(QStringLiteral("outcome")).toString(QStringLiteral("connect"));
    if (kind == QLatin1String("connect")) {
        out.kind = SimDialOutcome::Kind::Connect;
    } else if (kind == QLatin1String("fail")) {
        out.kind = SimDialOutcome::Kind::Fail;
        // A missing or non-numeric error becomes 0, which the range check then rejects.
        out.error = o.value(QStringLiteral("error")).toInt();
        if (out.error < kFirstDialError || out.error > kLastDialError) {
            *error = QStringLiteral("a failure needs an error from 602 to 1000");
            return std::nullopt;
        }
        // -1 stands for absent and makes SimDialer use the script's dial time instead.
        out.afterMs = o.value(QStringLiteral("afterMs")).toInteger(-1);
    } else if (kind == QLatin1String("silent")) {
        out.kind = SimDialOutcome::Kind::Silent;
    } else if (kind == QLatin1String("drop")) {
        out.kind = SimDialOutcome::Kind::Drop;
        out.dropAfterMs = o.value(QStringLiteral("dropAfterMs")).toInteger(0);
    } else {
        *error = QStringLiteral("unknown outcome \"%1\"").arg(kind);
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<SimDialScript> ParseSimDialScript(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (!onlyKeys(root, {"comment", "dialMs", "servers"}, error))
        return std::nullopt;
    SimDialScript script;
    script.dialMs = root.value(QStringLiteral("dialMs")).toInteger(SimDialScript::kDefaultDialMs);
    // If "servers" is missing or not an object, the loop sees an empty object and every address
    // keeps the default outcome.
    const QJsonObject servers = root.value(QStringLiteral("servers")).toObject();
    for (auto it = servers.begin(); it != servers.end(); ++it) {
        const auto outcome = parseOutcome(it.value().toObject(), error);
        if (!outcome) {
            *error = it.key() + QStringLiteral(": ") + *error;
            return std::nullopt;
        }
        // The lookup is an exact text match, so the key must be spelled like the entry's trimmed
        // server address, including its case.
        script.servers.insert(it.key(), *outcome);
    }
    return script;
}

} // namespace lumvex::platform
