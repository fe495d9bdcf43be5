#pragma once

namespace lumvex {

// The version of this build, as the title shows it ("v8.1").
inline constexpr const char* kThisVersion = "8.1";

// The version after this build: a discovery reply naming it announces an update.
inline constexpr const char* kNextVersion = "8.2";

} // namespace lumvex
