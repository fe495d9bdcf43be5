#pragma once

#include <QMetaType>

namespace lumvex {

// Where the connection of the main window stands, from least to most active, so that
// "connecting" is a comparison (IsConnecting). The connection controller alone sets it;
// the window and the tray follow its phaseChanged signal.
enum class ConnectionPhase {
    Idle,          // nothing dialled and nothing under way
    Preparing,     // a connect command: the line, its server's address, routes, L2TP
    Authorising,   // the back end is asked for the dial's credentials
    Dialling,      // the dial runs; its poll and its deadline watch it
    Connected,     // the tunnel is up: traffic, reports, the drop check
    Disconnecting, // the stop report is under way; the hang-up follows its reply
};

// A connect command is under way: from its start until the tunnel is up or it ended.
inline bool IsConnecting(ConnectionPhase phase)
{
    return phase >= ConnectionPhase::Preparing && phase < ConnectionPhase::Connected;
}

} // namespace lumvex

Q_DECLARE_METATYPE(lumvex::ConnectionPhase)
