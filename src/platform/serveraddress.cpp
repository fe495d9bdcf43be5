/*
 * Decides whether a text can name a server, either as an IPv4 address, returned in uniform dotted
 * form, or as a host name.
 */
#include "platform/serveraddress.h"

#include "platform/ipv4.h"

#include <QRegularExpression>

namespace lumvex::platform {

QString CheckedServerIPv4(const QString& text)
{
    // "This network" (0/8) and multicast and reserved (224/3) name no server.
    constexpr quint32 kThisNetworkEnd = 0x01000000u;
    constexpr quint32 kMulticastStart = 0xE0000000u;
    const auto address = ParseDottedIPv4(text);
    if (!address || *address < kThisNetworkEnd || *address >= kMulticastStart)
        return {};
    return FormatDottedIPv4(*address);
}

bool IsHostName(const QString& text)
{
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]*$"));
    constexpr qsizetype kMaxHostNameLength = 253;
    QString name = text;
    // Only one closing dot is dropped; "host.." still leaves an empty label, which the loop
    // refuses.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // Digits and dots alone are refused, so an incomplete address such as "1.2.3" does not pass as
    // a name.
    if (name.isEmpty() || name.size() > kMaxHostNameLength || numeric.match(name).hasMatch())
        return false;
    for (const QString& part : name.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

} // namespace lumvex::platform
