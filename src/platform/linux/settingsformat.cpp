/*
 * Converts a settings tree to indented JSON and back. Encoding walks the tree's keys and values in
 * order; decoding checks the structure level by level, from the document to the single value, and
 * stops at the first error. decodeValue gives the reason for a bad value, and DecodeSettings puts
 * the value and key names in front of it. The field names are shared by both directions, so
 * changing one makes existing files unreadable.
 */
#include "platform/linux/settingsformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace lumvex::platform {

namespace {

constexpr int kFormatVersion = 1;
const QString kVersionField = QStringLiteral("lumvex-settings");
const QString kKeysField = QStringLiteral("keys");
const QString kKeyField = QStringLiteral("key");
const QString kValuesField = QStringLiteral("values");
const QString kNameField = QStringLiteral("name");
const QString kTextField = QStringLiteral("sz");
const QString kDwordField = QStringLiteral("dword");
const QString kBinaryField = QStringLiteral("binary");

QJsonObject encodeValue(const RegistryTree::Value& v)
{
    QJsonObject o{{kNameField, v.name}};
    switch (v.data.type) {
    case RegistryType::Text:
        o.insert(kTextField, v.data.text);
        break;
    case RegistryType::Dword:
        // Widening to qint64 keeps numbers above 2147483647 positive, and JSON's doubles hold
        // every 32-bit value exactly.
        o.insert(kDwordField, static_cast<qint64>(v.data.number));
        break;
    case RegistryType::Binary:
        o.insert(kBinaryField, QString::fromLatin1(v.data.bytes.toHex()));
        break;
    }
    return o;
}

// Expects why to be non-null, which DecodeSettings ensures, and sets it on each failure.
std::optional<RegistryValue> decodeValue(const QJsonObject& o, QString* why)
{
    // An object with both "sz" and "dword" counts 2 and one with an unknown type counts 0; both
    // are refused instead of guessing.
    const int typeFields =
        int(o.contains(kTextField)) + int(o.contains(kDwordField)) + int(o.contains(kBinaryField));
    if (typeFields != 1) {
        *why = QStringLiteral("a value must name exactly one type");
        return std::nullopt;
    }
    if (o.contains(kTextField)) {
        const QJsonValue t = o.value(kTextField);
        if (!t.isString()) {
            *why = QStringLiteral("an \"sz\" value is not a string");
            return std::nullopt;
        }
        return RegistryValue::fromText(t.toString());
    }
    if (o.contains(kDwordField)) {
        const QJsonValue n = o.value(kDwordField);
        const double d = n.toDouble(-1);
        // The order matters: the range is tested before the cast, because converting a double that
        // doesn't fit in qint64 is undefined. The last test finds fractions: 1.5 becomes 1 and no
        // longer compares equal, while 4294967295 passes and 4294967296 fails on range.
        if (!n.isDouble() || d < 0 || d > 4294967295.0 || d != static_cast<double>(qint64(d))) {
            *why = QStringLiteral("a \"dword\" value is not a whole number from 0 to 4294967295");
            return std::nullopt;
        }
        return RegistryValue::fromDword(static_cast<quint32>(qint64(d)));
    }
    const QJsonValue b = o.value(kBinaryField);
    const QByteArray hex = b.toString().toLatin1();
    // QByteArray::fromHex skips characters that aren't hex digits, so without this check a typo
    // would silently yield other bytes. "4c50" gives two bytes, "4c5" is refused for its odd
    // length, and an empty string is valid empty data.
    const bool hexOnly = std::all_of(hex.cbegin(), hex.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!b.isString() || hex.size() % 2 != 0 || !hexOnly) {
        *why = QStringLiteral("a \"binary\" value is not a string of hex digit pairs");
        return std::nullopt;
    }
    return RegistryValue::fromBinary(QByteArray::fromHex(hex));
}

} // namespace

// SettingsFile::update() compares two of these texts to see whether anything changed, so the
// output must depend on nothing but the tree: no times, no counters.
QByteArray EncodeSettings(const RegistryTree& tree)
{
    QJsonArray keys;
    for (const RegistryTree::Key& key : tree.keys()) {
        QJsonArray values;
        for (const RegistryTree::Value& v : key.values)
            values.append(encodeValue(v));
        keys.append(QJsonObject{{kKeyField, key.path}, {kValuesField, values}});
    }
    const QJsonObject top{{kVersionField, kFormatVersion}, {kKeysField, keys}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<RegistryTree> DecodeSettings(const QByteArray& text, QString* why)
{
    QString ignored;
    if (!why)
        why = &ignored;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not valid JSON at offset %1: %2")
                   .arg(err.offset)
                   .arg(err.errorString());
        return std::nullopt;
    }
    const QJsonObject top = doc.object();
    // The comparison includes the JSON type, so a missing version or the string "1" is refused
    // just like another number.
    if (!doc.isObject() || top.value(kVersionField) != QJsonValue(kFormatVersion)) {
        *why = QStringLiteral("not a settings file of format version %1").arg(kFormatVersion);
        return std::nullopt;
    }
    if (!top.value(kKeysField).isArray()) {
        *why = QStringLiteral("the key list is missing");
        return std::nullopt;
    }
    // Filled locally and returned only at the end, so an error midway never hands out a partial
    // tree.
    RegistryTree tree;
    for (const QJsonValue& k : top.value(kKeysField).toArray()) {
        const QJsonObject key = k.toObject();
        if (!k.isObject() || !key.value(kKeyField).isString() ||
            !key.value(kValuesField).isArray()) {
            *why = QStringLiteral("a key entry needs a \"key\" string and a \"values\" list");
            return std::nullopt;
        }
        const QString path = key.value(kKeyField).toString();
        tree.createKey(path);
        for (const QJsonValue& v : key.value(kValuesField).toArray()) {
            const QJsonObject value = v.toObject();
            if (!v.isObject() || !value.value(kNameField).isString()) {
                *why = QStringLiteral("a value in key \"%1\" has no name").arg(path);
                return std::nullopt;
            }
            const auto data = decodeValue(value, why);
            if (!data) {
                *why = QStringLiteral("value \"%1\" in key \"%2\": %3")
                           .arg(value.value(kNameField).toString(), path, *why);
                return std::nullopt;
            }
            tree.setValue(path, value.value(kNameField).toString(), *data);
        }
    }
    return tree;
}

} // namespace lumvex::platform
