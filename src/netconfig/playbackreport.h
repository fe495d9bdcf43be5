#pragma once

#include <QString>
#include <QStringList>

namespace lumvex {

// What a journal playback did.
struct PlaybackReport
{
    enum class Status {
        Nothing,     // no journal was left: the last run ended cleanly
        Restored,    // every recorded change was put back
        Incomplete,  // played back, but some changes could not be put back (see failures)
        Damaged,     // the journal could not be read: set aside; only a snapshot was put back
        Busy,        // another running instance owns the journal; nothing was touched
        Unavailable, // the journal cannot be opened (no right to its folder); nothing touched
        Disabled,    // journaling is off (no folder)
    };
    Status status = Status::Nothing;
    QStringList failures; // one line per change that could not be put back
    QString damagedCopy;  // where a damaged journal was moved for inspection
    // Damaged: the snapshot of the machine taken before the first change was put back
    // (failures then lists what of it could not be).
    bool fromSnapshot = false;

    bool touchedNetwork() const
    {
        return status == Status::Restored || status == Status::Incomplete || fromSnapshot;
    }
};

// A short account of the report for the user or a terminal.
QString DescribePlayback(const PlaybackReport& report, int languageCode);

} // namespace lumvex
