#pragma once

#include <QString>

namespace lumvex::helper {

// One line on standard error, which the system journal keeps for the service. Lines say
// what was changed and for whom; they never carry a password.
void LogLine(const QString& text);

} // namespace lumvex::helper
