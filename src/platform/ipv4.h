#pragma once

#include <QString>
#include <optional>

namespace lumvex::platform {

// IPv4 addresses as numbers: the value of "10.0.0.1" is 0x0A000001 (address order, so
// comparing values compares addresses). Conversion to the wire order happens only where
// an address leaves for the kernel.

// Strict dotted-decimal reading: exactly four decimal octets 0..255 separated by ".",
// nothing else (no blanks, signs, hexadecimal or shortened forms).
std::optional<quint32> ParseDottedIPv4(const QString& text);

// "a.b.c.d" without blanks or leading zeros.
QString FormatDottedIPv4(quint32 address);

// Prefix length of a contiguous mask (255.255.255.0 -> 24); std::nullopt for a mask with
// holes (255.0.255.0), which Linux cannot route.
std::optional<int> PrefixLengthOfMask(quint32 mask);

// The mask of a prefix length 0..32.
quint32 MaskOfPrefixLength(int prefixLength);

} // namespace lumvex::platform
