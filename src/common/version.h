#pragma once

namespace lumvex {

// The version after this build: a discovery reply naming it announces an update.
inline constexpr const char* kNextVersion = "8.2";

} // namespace lumvex
