#pragma once

#include <QString>
#include <atomic>

namespace lumvex {

// State that lives for the whole run. The application object owns one AppState (and,
// beside it, the line catalogue of catalogue/) and hands references to the windows and
// controllers that read or write it. Member names are the names the rest of the program
// uses for these values. Flags held as texts use "2" for yes and "1" (or empty) for no and
// are compared as texts.

// Filled by the login; never cleared (there is no log-out).
struct LoginState
{
    int LanguageCode = 1; // 1 Simplified Chinese, 2 English, 3 Traditional Chinese
    bool LoggedIn = false;
    QString UserName;       // trimmed
    QString UserPassword;   // trimmed
    QString AccountSummary; // body of the accepted login reply
    QString AccountExpired; // "2" when the login reply said "expire"
    QString ServiceHost;    // host[:port] of the back end
    QString FallbackServiceHost;
    QString LocalAddress;  // the client's address as discovery saw it
    QString BypassAddress; // kept reachable outside the tunnel
    QString HeartbeatIntervalMs;
    QString LatestVersion;
    QString UpdateLevel;
    QString DownloadUrl;
    QString UpdateAccepted;
    int UpdateReminderCount = 0;
    QString RegisterUrl;
    QString PasswordChangeUrl;
    QString UserKey;
    QString PassKey;
    QString ViewToken;
    QString CheckKeyA;
    QString CheckKeyB;
    QString CheckCode;
    QString NoticeShown;
    QString ProgramDirectory; // the executable's folder with a trailing separator
};

// The shortest interval of the automatic IP change, in seconds: the option box accepts
// no shorter one, and the connection starts the change with no shorter one.
inline constexpr int kMinimumAutoChangeSeconds = 30;

// Options of the main window, restored at start-up and saved with the option box
// (dialogs/mainoptions.h).
struct OptionGlobals
{
    QString AutoChangeMode = QStringLiteral("1");
    QString AutoChangeSeconds;
    QString ClearOnChangeMode = QStringLiteral("1");
    QString HotkeyMode = QStringLiteral("1");
    QString HotkeyName;
    QString RedialMode = QStringLiteral("1");
    QString RedialSeconds;
    QString LocalLockMode = QStringLiteral("1");
    QString MinimizeOnConnectMode = QStringLiteral("1");
    QString DnsChoice;
    QString DnsServers;
};

// The live connection, if any.
struct ConnectionState
{
    bool VpnConnected = false;
    quintptr ConnHandle = 0;
    QString EntryName;
    QString ConnectionId;
    qint64 ConnectStartTime = 0;
    QString ServerAddress;
    int CurrentLineRow = -1;
    bool ReportsSuppressed = false;
    // A batch latency test runs: written on the user-interface thread, read by the test's
    // worker threads.
    std::atomic_bool SpeedTestRunning{false};
};

// What the network procedures changed, so that every end of a connection and the
// program's close undo exactly that.
struct NetworkFlags
{
    bool BypassRouteApplied = false;
    bool RouteTypeRoutesApplied = false;
    bool DefaultRoutesRemoved = false;
    bool ServerRouteApplied = false;
    bool DnsRoutesApplied = false;
    QString DnsMode;
    QString OriginalDnsServers;
    QString OriginalDnsKind;
    QString DefaultAdapterId;
};

struct AppState
{
    LoginState login;
    OptionGlobals options;
    ConnectionState connection;
    NetworkFlags network;
};

} // namespace lumvex
