/*
 * Converts IPv4 addresses and masks between dotted text, prefix lengths and plain numbers, using
 * shifts alone, so the byte order of the machine plays no part.
 */
#include "platform/ipv4.h"

#include <QStringList>

namespace lumvex::platform {

std::optional<quint32> ParseDottedIPv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        // At most three digits keep octet within 999, so the sum below cannot overflow. Leading
        // zeros pass and stay decimal: "010" reads as 10.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int octet = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            octet = octet * 10 + (c.unicode() - '0');
        }
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | static_cast<quint32>(octet);
    }
    return value;
}

QString FormatDottedIPv4(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::optional<int> PrefixLengthOfMask(quint32 mask)
{
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)))
        ++length;
    if (MaskOfPrefixLength(length) != mask)
        return std::nullopt;
    return length;
}

quint32 MaskOfPrefixLength(int prefixLength)
{
    if (prefixLength <= 0)
        return 0;
    // Shifting 32 bits by 32 is undefined in C++, hence this case.
    if (prefixLength >= 32)
        return 0xFFFFFFFFu;
    return ~(0xFFFFFFFFu >> prefixLength);
}

} // namespace lumvex::platform
