#pragma once

#include "platform/routetable.h"

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

// How the records of network changes on disk write routes: the journal and the snapshot
// beside it share these.
namespace lumvex::journalformat {

QString key(const char* name);
QJsonObject rowToJson(const platform::RouteRow& r);
std::optional<platform::RouteRow> rowFromJson(const QJsonValue& value);
QJsonObject ipv6ToJson(const platform::Ipv6Route& r);
std::optional<platform::Ipv6Route> ipv6FromJson(const QJsonValue& value);
std::optional<quint32> unsignedField(const QJsonObject& o, const char* name);
std::optional<QByteArray> base64Field(const QJsonObject& o, const char* name);

} // namespace lumvex::journalformat
