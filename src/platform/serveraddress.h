#pragma once

#include <QString>

namespace lumvex::platform {

// Checks of a VPN server address from the back end (untrusted text).

// The dotted IPv4 address itself, or empty when the text is not one or names no single
// host (0.0.0.0/8, multicast, 240/4, broadcast).
QString CheckedServerIPv4(const QString& text);

// Whether the text can be a DNS host name worth looking up (letters, digits, "-" and "."
// in labels of 1..63, at most 253 characters, not all digits and dots).
bool IsHostName(const QString& text);

} // namespace lumvex::platform
