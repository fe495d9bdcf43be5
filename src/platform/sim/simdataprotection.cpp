/*
 * Turns plain bytes into a marker followed by XOR-masked bytes, and back again.
 */
#include "platform/sim/simdataprotection.h"

namespace lumvex::platform {

namespace {

const QByteArray kMarker = QByteArrayLiteral("SIMPROT1");
constexpr char kMask = char(0x5A);

// XOR with the same mask undoes itself, so both directions share this: 'A' (0x41) becomes 0x1B and
// then 0x41 again.
QByteArray masked(QByteArray bytes)
{
    for (char& c : bytes)
        c = char(c ^ kMask);
    return bytes;
}

} // namespace

std::optional<QByteArray> SimDataProtection::protect(const QByteArray& plain)
{
    if (!m_available)
        return std::nullopt;
    return kMarker + masked(plain);
}

std::optional<QByteArray> SimDataProtection::unprotect(const QByteArray& blob)
{
    // Availability is not consulted here, so existing blobs stay readable after
    // setAvailable(false).
    if (!blob.startsWith(kMarker))
        return std::nullopt;
    return masked(blob.mid(kMarker.size()));
}

} // namespace lumvex::platform
