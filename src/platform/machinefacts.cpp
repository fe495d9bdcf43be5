#include "platform/machinefacts.h"

#include "platform/ipv4.h"

namespace lumvex::platform {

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
        if (!adapter.gateways.isEmpty() && RemoveSpaces(adapter.gateways.first()) == gateway)
            return FormatHardwareAddress(adapter.hardwareAddress);
    }
    return {};
}

QString SidFromMachineId(const QByteArray& machineId, quint32 userId)
{
    QByteArray id = machineId.left(12);
    id.resize(12, '\0');
    QString sid = QStringLiteral("S-1-5-21");
    for (int i = 0; i < 3; ++i) {
        quint32 part = 0;
        for (int b = 3; b >= 0; --b)
            part = (part << 8) | static_cast<uchar>(id[i * 4 + b]);
        sid += QLatin1Char('-') + QString::number(part);
    }
    return sid + QLatin1Char('-') + QString::number(userId);
}

} // namespace lumvex::platform
