#pragma once

#include <QMetaType>

namespace lumvex {

// Where the connection of the main window stands, from least to most active: nothing
// dialled or dialling; a connect command under way (from the press until the tunnel is up,
// the attempt failed or was ended); the tunnel up.
enum class ConnectionPhase { Idle, Connecting, Connected };

} // namespace lumvex

Q_DECLARE_METATYPE(lumvex::ConnectionPhase)
