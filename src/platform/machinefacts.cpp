/*
 * Derives machine facts from tables and identifiers the caller has already read. Nothing here
 * keeps state, so equal input gives equal output on every call.
 */
#include "platform/machinefacts.h"

#include "platform/ipv4.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace lumvex::platform {
namespace {

// The application id of AppSpecificMachineId. Changing it changes every subscriber's
// identity.
constexpr char kMachineIdentityAppId[] = "debc94dcc4e2470caa557001d36ee800";

} // namespace

QString RemoveSpaces(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString GatewayMacFrom(const QList<RouteRow>& rows, const QList<AdapterInfo>& adapters)
{
    if (rows.isEmpty())
        return {};
    const QString gateway = FormatDottedIPv4(rows.first().nextHop);
    for (const AdapterInfo& adapter : adapters) {
        // The comparison is between texts, so the adapter's gateway loses its blanks to match the
        // dotted form of the next hop. Only its first gateway counts.
        if (!adapter.gateways.isEmpty() && RemoveSpaces(adapter.gateways.first()) == gateway)
            return FormatHardwareAddress(adapter.hardwareAddress);
    }
    return {};
}

QString SidFromMachineId(const QByteArray& machineId, quint32 userId)
{
    // A shorter id is filled up with zero bytes, so the loop below can index all twelve.
    QByteArray id = machineId.left(12);
    id.resize(12, '\0');
    QString sid = QStringLiteral("S-1-5-21");
    for (int i = 0; i < 3; ++i) {
        quint32 part = 0;
        // Starts at the highest byte: 01 02 00 00 becomes 0x00000201 and is printed as 513.
        for (int b = 3; b >= 0; --b)
            part = (part << 8) | static_cast<uchar>(id[i * 4 + b]);
        sid += QLatin1Char('-') + QString::number(part);
    }
    return sid + QLatin1Char('-') + QString::number(userId);
}

QByteArray AppSpecificMachineId(const QByteArray& machineId)
{
    constexpr qsizetype kIdBytes = 16;
    constexpr int kVersionByte = 6;
    constexpr int kVariantByte = 8;
    // hash() takes the message first and the key second, so the machine id is the key.
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray::fromHex(kMachineIdentityAppId),
                                                     machineId, QCryptographicHash::Sha256)
                        .left(kIdBytes);
    // Overwrites the version and variant bits and keeps the rest: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF below.
    id[kVersionByte] = char((uchar(id[kVersionByte]) & 0x0F) | 0x40);
    id[kVariantByte] = char((uchar(id[kVariantByte]) & 0x3F) | 0x80);
    return id;
}

} // namespace lumvex::platform
