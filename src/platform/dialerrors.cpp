/*
 * Gives dialer numbers their meaning: a sentence to show for an error, and a test that tells a
 * failed dial from other states. The two are independent, so a number can have a text here without
 * counting as a dial error state.
 */
#include "platform/dialerrors.h"

#include "platform/dialer.h"

namespace lumvex::platform {

// Each error constant of the header has its own case. The argument is a plain int, so the compiler
// does not point out a constant added without one; it would get the generic text. Two constants
// with the same number would not compile.
QString DialErrorText(int error)
{
    switch (error) {
    case kDialErrorInvalidHandle:
        return QStringLiteral("The connection handle is not valid.");
    case kDialErrorNotConnected:
        return QStringLiteral("The tunnel is not connected.");
    case kDialErrorDeviceMissing:
        return QStringLiteral("The PPP program (pppd) is not installed.");
    case kDialErrorDeviceTypeMissing:
        return QStringLiteral("The tunnel program (pptp or xl2tpd) is not installed.");
    case kDialErrorPortDisconnected:
        return QStringLiteral("The connection was lost.");
    case kDialErrorEntryNotFound:
        return QStringLiteral("The connection entry does not exist.");
    case kDialErrorCannotWriteEntry:
        return QStringLiteral("The connection entry cannot be written.");
    case kDialErrorUserDisconnected:
        return QStringLiteral("The connection was closed by the user.");
    case kDialErrorPortNotAvailable:
        return QStringLiteral("The PPP link could not be set up.");
    case kDialErrorAuthentication:
        return QStringLiteral("The user name or password was not accepted by the server.");
    case kDialErrorNoPrivilege:
        return QStringLiteral("The network service lacks the privilege to dial.");
    case kDialErrorNoProtocols:
        return QStringLiteral("No network protocol could be negotiated with the server.");
    case kDialErrorNoPppResponse:
        return QStringLiteral("The server did not answer the PPP negotiation.");
    case kDialErrorNcpTerminated:
        return QStringLiteral("The server ended the IP negotiation.");
    case kDialErrorLoopback:
        return QStringLiteral("The link loops back to this machine.");
    case kDialErrorNoRemoteEncryption:
        return QStringLiteral("The server refused the required encryption.");
    case kDialErrorAlreadyDialling:
        return QStringLiteral("A connection is already being dialled.");
    case kDialErrorBadAddress:
        return QStringLiteral("The server address is not valid.");
    case kDialErrorVpnFailed:
        return QStringLiteral("The VPN server did not answer.");
    case kDialErrorNotAllowed:
        return QStringLiteral("This user is not allowed to connect through the network service.");
    case kDialErrorServiceUnavailable:
        return QStringLiteral("The network service is not available.");
    case kDialErrorAuthServerTimeout:
        return QStringLiteral("The server did not answer the authentication.");
    // Also reached by 0, the success value, which would read as a failure, so callers need to rule
    // out success first. An unlisted number such as 650 gives "The connection failed (error
    // 650).".
    default:
        return QStringLiteral("The connection failed (error %1).").arg(error);
    }
}

// Both ends of the range count: 602 and 1000 are errors, 601 is not. Progress values (0..23) fall
// below it and the connected and disconnected states (8192, 8193) above. kDialErrorInvalidHandle
// (6) is outside as well, so it has to be recognised through the error field of a query, not
// through the state.
bool IsDialError(int state)
{
    return state >= kFirstDialError && state <= kLastDialError;
}

} // namespace lumvex::platform
