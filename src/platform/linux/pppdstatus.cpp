/*
 * Turns the log lines of pppd and xl2tpd, and pppd's exit code, into dial states. ParsePppLogLine
 * recognises one line, ApplyLogLine folds it into a PppFacts, and ProgressState reads the facts
 * while the dial is under way. Once it ends, StateAfterExit or StateAfterCallClosed names the
 * outcome, and two predicates say whether another attempt makes sense. The lines logged before the
 * end must be applied first, because the same exit code gives different states depending on the
 * facts.
 */
#include "platform/linux/pppdstatus.h"

#include "platform/dialerrors.h"
#include "platform/linux/pppoptions.h"
#include "platform/serveraddress.h"

#include <QRegularExpression>

namespace lumvex::platform {

namespace {

// pppd's exit statuses (pppd.h EXIT_*).
enum PppdExit {
    kExitOk = 0,
    kExitFatal = 1,
    kExitOptionError = 2,
    kExitNotRoot = 3,
    kExitNoKernelSupport = 4,
    kExitUserRequest = 5,
    kExitLockFailed = 6,
    kExitOpenFailed = 7,
    kExitConnectFailed = 8,
    kExitPtyCommandFailed = 9,
    kExitNegotiationFailed = 10,
    kExitPeerAuthFailed = 11,
    // 14 has no name here, so StateAfterExit handles it in its default case.
    kExitIdleTimeout = 12,
    kExitConnectTime = 13,
    kExitPeerDead = 15,
    kExitHangup = 16,
    kExitLoopback = 17,
    kExitInitFailed = 18,
    kExitAuthToPeerFailed = 19,
    kExitTrafficLimit = 20,
    kExitCnidAuthFailed = 21,
};

struct Pattern
{
    PppEvent event;
    QRegularExpression expression;
};

// First match wins; failure lines come before the address lines so that a server's text
// quoted in a failure line is never read as an address.
const QList<Pattern>& patterns()
{
    // The expressions are built once, on the first call, and shared afterwards. Where a line's
    // number, interface or address is wanted, it must be capture group 1, since ParsePppLogLine
    // reads that group.
    static const QList<Pattern> list{
        {PppEvent::PppdExited,
         QRegularExpression(QStringLiteral("^xl2tpd\\[\\d+\\]: .*pppd exited for call \\d+ "
                                           "with code (\\d+)$"))},
        {PppEvent::CallClosed,
         QRegularExpression(QStringLiteral("^xl2tpd\\[\\d+\\]: .*(Connection closed to|"
                                           "Terminating pppd)"))},
        {PppEvent::AuthTimedOut,
         QRegularExpression(QStringLiteral("^(CHAP authentication timed out|No response to "
                                           "PAP authenticate-requests)"))},
        {PppEvent::AuthFailed,
         QRegularExpression(QStringLiteral("^(PAP|CHAP|MS-CHAP|MS-CHAPv2) authentication "
                                           "failed"))},
        {PppEvent::MppeRefused,
         QRegularExpression(QStringLiteral("^MPPE required(,)? but (peer refused|MS-CHAP)"))},
        {PppEvent::LcpTimeout,
         QRegularExpression(QStringLiteral("^LCP: timeout sending Config-Requests"))},
        {PppEvent::Authenticated,
         QRegularExpression(QStringLiteral("^(PAP|CHAP|MS-CHAP|MS-CHAPv2) authentication "
                                           "succeeded"))},
        {PppEvent::Interface, QRegularExpression(QStringLiteral("^Using interface (ppp\\d+)$"))},
        {PppEvent::DeviceConnected,
         QRegularExpression(QStringLiteral("^Connect: (ppp\\d+) <--> \\S+$"))},
        {PppEvent::LocalAddress,
         QRegularExpression(QStringLiteral("^local  IP address (\\d+\\.\\d+\\.\\d+\\.\\d+)$"))},
        {PppEvent::RemoteAddress,
         QRegularExpression(QStringLiteral("^remote IP address (\\d+\\.\\d+\\.\\d+\\.\\d+)$"))},
    };
    return list;
}

} // namespace

PppLogLine ParsePppLogLine(const QString& line)
{
    const QString text = line.trimmed();
    for (const Pattern& p : patterns()) {
        const QRegularExpressionMatch m = p.expression.match(text);
        if (!m.hasMatch())
            continue;
        // The exit code stays -1 for lines that are not PppdExited. For example, an xl2tpd line
        // ending in "pppd exited for call 5 with code 19" gives 19.
        PppLogLine out{p.event, {}, -1};
        // Group 1 is copied for these events only; in the authentication patterns it holds just
        // the protocol's name or a piece of the message.
        if (p.event == PppEvent::PppdExited)
            out.exitCode = m.captured(1).toInt();
        else if (p.event == PppEvent::Interface || p.event == PppEvent::DeviceConnected ||
                 p.event == PppEvent::LocalAddress || p.event == PppEvent::RemoteAddress)
            out.value = m.captured(1);
        if ((p.event == PppEvent::LocalAddress || p.event == PppEvent::RemoteAddress) &&
            CheckedServerIPv4(out.value).isEmpty())
            return {};
        return out;
    }
    return {};
}

// Facts only add up: no flag is cleared here, so each new attempt needs a fresh PppFacts. A later
// interface or address line replaces the earlier value.
void ApplyLogLine(PppFacts& facts, const PppLogLine& line)
{
    switch (line.event) {
    case PppEvent::Interface:
        facts.interfaceName = line.value;
        break;
    case PppEvent::DeviceConnected:
        facts.deviceConnected = true;
        facts.interfaceName = line.value;
        break;
    case PppEvent::Authenticated:
        facts.authenticated = true;
        break;
    case PppEvent::AuthTimedOut:
        facts.authTimedOut = true;
        break;
    case PppEvent::MppeRefused:
        facts.mppeRefused = true;
        break;
    case PppEvent::LcpTimeout:
        facts.lcpTimeout = true;
        break;
    case PppEvent::LocalAddress:
        facts.localAddress = line.value;
        break;
    case PppEvent::RemoteAddress:
        facts.remoteAddress = line.value;
        break;
    case PppEvent::AuthFailed:
        facts.authFailed = true;
        break;
    // These leave the facts alone; the exit code reaches StateAfterExit as its own argument.
    case PppEvent::None:
    case PppEvent::PppdExited:
    case PppEvent::CallClosed:
        break;
    }
    // The link counts as up once both addresses are known, in whichever order they came; a local
    // address alone is not enough.
    facts.ipUp = !facts.localAddress.isEmpty() && !facts.remoteAddress.isEmpty();
}

int ProgressState(const PppFacts& facts)
{
    // The furthest stage is tested first, because deviceConnected stays set after authentication.
    if (facts.authenticated)
        return kDialStateAuthenticated;
    if (facts.deviceConnected)
        return kDialStateDeviceConnected;
    return kDialStateConnectDevice;
}

int StateAfterExit(int exitCode, const PppFacts& facts, DeviceKind device)
{
    // A link that had come up has ended rather than failed to dial, so this comes before any exit
    // code is looked at.
    if (facts.ipUp)
        return kDialStateDisconnected;
    switch (exitCode) {
    case kExitOk:
    case kExitIdleTimeout:
    case kExitConnectTime:
    case kExitTrafficLimit:
    case kExitPeerDead:
        return kDialErrorPortDisconnected;
    case kExitUserRequest:
        return kDialErrorUserDisconnected;
    case kExitConnectFailed:
        return kDialErrorVpnFailed;
    case kExitHangup:
        // A server that refused the login may close the PPTP connection before pppd has
        // finished its own LCP close: pppd then ends with "hang-up" over the refusal.
        if (facts.authTimedOut)
            return kDialErrorAuthServerTimeout;
        return facts.authFailed ? kDialErrorAuthentication : kDialErrorVpnFailed;
    case kExitNegotiationFailed:
        // The most specific cause is tested first. With exit code 10, a refused MPPE wins over an
        // LCP timeout, and the timeout's state depends on the device.
        if (facts.mppeRefused)
            return kDialErrorNoRemoteEncryption;
        if (facts.lcpTimeout)
            return device == DeviceKind::Pptp ? kDialErrorPortDisconnected
                                              : kDialErrorNoPppResponse;
        // After a successful login the failure lies in the network protocols that follow it;
        // before one, no protocol was agreed.
        return facts.authenticated ? kDialErrorNcpTerminated : kDialErrorNoProtocols;
    case kExitPeerAuthFailed:
    case kExitCnidAuthFailed:
        return kDialErrorAuthentication;
    case kExitAuthToPeerFailed:
        return facts.authTimedOut ? kDialErrorAuthServerTimeout : kDialErrorAuthentication;
    case kExitLoopback:
        return kDialErrorLoopback;
    case kExitFatal:
    case kExitOptionError:
    case kExitNotRoot:
    case kExitNoKernelSupport:
    case kExitLockFailed:
    case kExitOpenFailed:
    case kExitPtyCommandFailed:
    case kExitInitFailed:
    default:
        return kDialErrorPortNotAvailable;
    }
}

// Works without an exit code, from the facts alone. A login timeout outranks a refused login, as
// it does in StateAfterExit.
int StateAfterCallClosed(const PppFacts& facts)
{
    if (facts.ipUp)
        return kDialStateDisconnected;
    if (facts.authTimedOut)
        return kDialErrorAuthServerTimeout;
    if (facts.authFailed)
        return kDialErrorAuthentication;
    if (facts.mppeRefused)
        return kDialErrorNoRemoteEncryption;
    return kDialErrorVpnFailed;
}

bool ShouldRetryWithoutEncryption(int exitCode, const PppFacts& facts)
{
    // Exit code 10 with MPPE refused and no addresses gives true; the same refusal followed by a
    // hang-up, code 16, gives false.
    return exitCode == kExitNegotiationFailed && facts.mppeRefused && !facts.ipUp;
}

// Expects the state derived from the same exit code and facts. Codes that mean a user's request or
// a failed login rule out L2TP whatever the state.
bool ShouldDialL2tpAfterPptp(int exitCode, int state, const PppFacts& facts)
{
    switch (exitCode) {
    case kExitUserRequest:
    case kExitPeerAuthFailed:
    case kExitAuthToPeerFailed:
    case kExitCnidAuthFailed:
        return false;
    default:
        // The state is tested too because a refused login can end in a hang-up: code 16 with
        // authFailed set gives kDialErrorAuthentication, which the cases above do not catch.
        return !facts.ipUp && IsDialError(state) && state != kDialErrorAuthentication;
    }
}

} // namespace lumvex::platform
