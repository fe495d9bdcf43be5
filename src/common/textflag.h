#pragma once

#include <QString>

namespace lumvex {

// Flags held as texts (registry values and the run's state, common/appstate.h): "2" is on
// and "1" off; any other text, an empty one included, is not on. They are compared as
// texts.
inline const QString kFlagOn = QStringLiteral("2");
inline const QString kFlagOff = QStringLiteral("1");

inline bool IsFlagOn(const QString& flag)
{
    return flag == kFlagOn;
}

inline QString FlagText(bool on)
{
    return on ? kFlagOn : kFlagOff;
}

} // namespace lumvex
