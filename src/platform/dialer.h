#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lumvex::platform {

// Dial-up VPN connections (PPTP or L2TP) as the connection code drives them: a short-lived
// entry describes the connection, a dial started from it runs in the background and is
// polled through its handle.
//
// Contract:
// - Every operation returns at once except hangUp (waits at most its wait) and prepareL2tp
//   (may take a few seconds). Results are plain values: 0 for success or an error number of
//   dialerrors.h; no operation throws.
// - Entries live in memory only. writeEntry replaces an entry of the same name. An entry
//   holds the password; nothing of it is written anywhere. Deleting an entry leaves a dial
//   started from it untouched.
// - startDial copies the entry, checks it (an untrusted server address that is not a dotted
//   IPv4 address gives kDialErrorBadAddress before any process starts: a host name is the
//   caller's to resolve, once, so that its routes and the dial agree) and returns a handle
//   (never 0). At most one dial runs at a time; a second startDial gives
//   kDialErrorAlreadyDialling.
// - A PPTP entry dials "PPTP first": a PPTP attempt that fails before the link is up, for
//   a reason other than the authentication or a hang-up, goes on with L2TP to the same
//   server within the same dial (one handle, its states, its log telling of the switch),
//   where this machine can dial L2TP. An L2TP entry dials L2TP only.
// - dialStatus(handle).state is kDialStateConnected (text kConnectedText) once the tunnel
//   carries IP, an error number (602..1000) after a failed dial, kDialStateDisconnected when
//   a connected link went away or was hung up, or a progress value (0..23) while dialling.
//   An unknown handle reads as kDialStateDisconnected with error kDialErrorInvalidHandle.
// - While connected the machine's IPv4 traffic goes through the tunnel; the server itself
//   stays reachable through the gateway that carried it before the dial. Those routes go
//   when the link goes, whatever the reason.
// - Counters are the tunnel interface's bytes since the dial connected or since the last
//   resetCounters, cut to 32 bits as the connection code reads them.
// - hangUp ends the dial's processes (politely, then by force after waitMs), removes its
//   routes and files and returns 0; an unknown or finished handle also gives 0.
// - dialLog(handle, from) gives the lines the dial's programs printed (pppd, pptp, xl2tpd:
//   progress and errors), from the `from`th line on (0 is the first); a dial keeps its first
//   kMaxDialLogLines lines, also after it ended, for as long as its handle is known. Empty
//   for an unknown handle.
// - prepareL2tp readies the machine for L2TP dials (kernel support where it can be loaded,
//   the run directory). It ends no process and restarts no service. It touches no dial
//   state, so it may run on another thread while the caller's event loop stays live.

enum class DeviceKind { Pptp = 1, L2tp = 2 };

// "Enhanced": MS-CHAPv2 only with 128-bit encryption required. "Compatible": every
// authentication protocol but EAP, encryption used when the server agrees.
enum class SecurityPreset { Enhanced = 1, Compatible = 2 };

struct DialEntry
{
    QString name;
    QString serverAddress; // dotted IPv4 address (the caller resolves a host name)
    DeviceKind device = DeviceKind::Pptp;
    QString userName;
    QString password;
    SecurityPreset security = SecurityPreset::Enhanced;
};

inline constexpr int kDialStateOpenPort = 0;
inline constexpr int kDialStateConnectDevice = 2;
inline constexpr int kDialStateDeviceConnected = 3;
inline constexpr int kDialStateAuthenticate = 5;
inline constexpr int kDialStateAuthenticated = 14;
inline constexpr int kDialStateConnected = 8192;
inline constexpr int kDialStateDisconnected = 8193;
inline constexpr int kFirstDialError = 602;
inline constexpr int kLastDialError = 1000;
inline const QString kConnectedText = QStringLiteral("Connected/Online");
inline constexpr int kMaxDialLogLines = 200;

struct DialStart
{
    int error = 0;
    quint32 handle = 0;
    bool entryRefused = false; // dial: the entry was not taken (error is writeEntry's)
};

struct DialStatus
{
    int error = 0; // of the query itself (unknown handle), not of the dial
    int state = kDialStateOpenPort;
    QString text;
};

struct TunnelInfo
{
    int error = 0;
    QString clientAddress;
    QString serverAddress; // the tunnel's far end
    QString interfaceName;
};

struct TrafficCounters
{
    int error = 0;
    quint32 sentBytes = 0;
    quint32 receivedBytes = 0;
};

struct ActiveConnection
{
    QString entryName; // empty when nothing is dialling or connected
    quint32 handle = 0;
};

class Dialer
{
public:
    virtual ~Dialer() = default;

    virtual int writeEntry(const DialEntry& entry) = 0;
    virtual bool entryExists(const QString& name) = 0;
    // The entry's server address as written; empty when there is no such entry.
    virtual QString entryServerAddress(const QString& name) = 0;
    virtual int deleteEntry(const QString& name) = 0;

    virtual DialStart startDial(const QString& entryName) = 0;
    virtual DialStatus dialStatus(quint32 handle) = 0;
    // Text of the last dial error (startDial's or a failed dial's); empty when none.
    virtual QString lastErrorText() = 0;
    virtual TunnelInfo tunnel(quint32 handle) = 0;
    // The local address from which a request is sure to travel through the tunnel: its
    // client address; empty for an unknown handle, or where the tunnel is no interface of
    // this machine.
    virtual QString tunnelSourceAddress(quint32 handle)
    {
        const TunnelInfo info = tunnel(handle);
        return info.error == 0 ? info.clientAddress : QString();
    }
    virtual TrafficCounters counters(quint32 handle) = 0;
    // The counters as they are this moment, for a report that ends the connection (a
    // dialer behind a bus answers counters() from what it last heard, which may be a few
    // seconds old, and asks for these).
    virtual TrafficCounters countersNow(quint32 handle) { return counters(handle); }
    virtual void resetCounters(quint32 handle) = 0;
    virtual int hangUp(quint32 handle, int waitMs) = 0;
    virtual ActiveConnection activeConnection() = 0;
    virtual QStringList dialLog(quint32 handle, int from) = 0;

    virtual int prepareL2tp() = 0;

    // Writes `entry` and starts its dial: what writeEntry then startDial do, as one step
    // (a dialer behind a bus makes it one call).
    virtual DialStart dial(const DialEntry& entry)
    {
        if (const int error = writeEntry(entry); error != 0)
            return {error, 0, true};
        return startDial(entry.name);
    }
    // Ends the dial `handle` (0: none started) and forgets the entry `entryName` (empty:
    // none), with a dial still running from that entry: hangUp's result.
    virtual int endDial(quint32 handle, const QString& entryName, int waitMs)
    {
        const int error = handle != 0 ? hangUp(handle, waitMs) : 0;
        if (!entryName.isEmpty() && entryExists(entryName)) {
            const ActiveConnection active = activeConnection();
            if (active.handle != 0 && active.entryName == entryName)
                hangUp(active.handle, waitMs);
            deleteEntry(entryName);
        }
        return error;
    }
};

} // namespace lumvex::platform
