/*
 * Turns raw hardware address bytes into display text, for example the bytes 0A and 1F into
 * "0A-1F".
 */
#include "platform/adapters.h"

namespace lumvex::platform {

QString FormatHardwareAddress(const QByteArray& address)
{
    const QByteArray bytes = address.isEmpty() ? QByteArray(6, '\0') : address;
    QStringList parts;
    // The cast stops a byte such as 0xAB from being sign-extended where char is signed.
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

} // namespace lumvex::platform
