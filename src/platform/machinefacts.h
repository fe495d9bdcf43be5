#pragma once

#include "platform/adapters.h"
#include "platform/routetable.h"

#include <QString>
#include <optional>

namespace lumvex::platform {

// Facts about the local machine. None of them raises or blocks for long except
// ResolveIPv4, which waits for the system's name lookup.
//
// - ResolveIPv4(name): the first IPv4 address of the name, dotted; an empty name is the
//   local machine; std::nullopt when it has none.
// - OsDisplayName(): the operating system's product name, a blank and "(64)" or "(32)".
// - ComputerName(): the machine's name, at most kComputerNameMaxLength characters.
// - GatewayMac(): the hardware address of the adapter whose first gateway is the next hop
//   of the first routing-table row (see GatewayMacFrom); empty when none matches.
// - UserSid(): an identity of the (invoking) user on this machine in the security
//   identifier text form, the same on every run.
class MachineFacts
{
public:
    virtual ~MachineFacts() = default;
    virtual std::optional<QString> ResolveIPv4(const QString& name) = 0;
    virtual QString OsDisplayName() = 0;
    virtual QString ComputerName() = 0;
    virtual QString GatewayMac() = 0;
    virtual QString UserSid() = 0;
};

// A NetBIOS-length name: 15 characters (16 with the terminator of the classic buffer).
inline constexpr int kComputerNameMaxLength = 15;

// The text without any blank.
QString RemoveSpaces(const QString& text);

// The adapter-matching rule of GatewayMac on already read tables: G is the next hop of
// the first row; the first adapter whose first gateway equals G gives its hardware
// address. Empty when the table is empty or no adapter matches.
QString GatewayMacFrom(const QList<RouteRow>& rows, const QList<AdapterInfo>& adapters);

// The SID text "S-1-5-21-A-B-C-R" with A, B and C taken from the first twelve bytes of a
// machine identifier (as little-endian 32-bit numbers) and R the user id.
QString SidFromMachineId(const QByteArray& machineId, quint32 userId);

// This program's own 128-bit identifier of a machine, derived from the machine id
// (machine-id(5), as raw bytes) the way sd_id128_get_machine_app_specific() does:
// HMAC-SHA256 keyed by the machine id over this program's fixed application id, the
// first 16 bytes made a version 4 UUID. The same machine gives the same value on every
// run, and the machine id, which other programs use to recognise the machine, cannot be
// recovered from it.
QByteArray AppSpecificMachineId(const QByteArray& machineId);

} // namespace lumvex::platform
