#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumvex {

class LineCatalogue;

// Which server a line entry dials, and how: the plan of one connect command.

// A random index in [0, bound) for a bound above 0.
using RandomBelow = std::function<int(int bound)>;
// Uniform draws from the system's generator.
RandomBelow SystemRandom();

struct DialPlan
{
    QString server; // de-scrambled: a dotted IPv4 address or a host name
    QString kind;   // server kind code: how the dial credentials are formed
    QString proto;  // "1" both protocols (the user's mode decides), "2" PPTP, "3" L2TP, ""
    bool operator==(const DialPlan&) const = default;
};

// The decimal value of a field; a text that is not a whole number counts as 0.
int FieldNumber(const QString& text);

// "1", "2" or "3" for a protocols field of that value; empty for any other.
QString ProtocolChoice(const QString& protocolsField);

// A list cut at `separator` the way the relay patterns are written: a piece also ends at
// any character from code 1 to the blank, and blanks and control characters before a
// piece are skipped; text in double quotes (a doubled quote stands for one) is one piece;
// two separators in a row give an empty piece, and so does a separator at the very end.
// A NUL character ends the list.
QStringList SplitPatternList(const QString& text, QChar separator);

// Whether a line name satisfies a relay pattern list ("a|b&c"): one entry per satisfied
// alternative (separated by "&"). An alternative is satisfied when each of its fragments
// (separated by "|") occurs in the name, case-sensitively; an empty fragment never occurs,
// and an empty alternative counts as one empty fragment.
int SatisfiedAlternatives(const QString& lineName, const QString& patterns);

// The relay candidates for `patterns`: for every line of every area, in catalogue order,
// that is not a relay entry itself and has a non-empty entry, one text
// "address,kind,protocols" per satisfied alternative.
QStringList RelayCandidates(const LineCatalogue& catalogue, const QString& patterns);

// The plan of a line entry. An ordinary entry (relay mode other than 2, or no patterns)
// dials its own address; a relay entry dials a candidate drawn with `random`. Nothing when
// a relay entry has no candidate.
std::optional<DialPlan> DialPlanFor(const QString& entry, const LineCatalogue& catalogue,
                                    const RandomBelow& random);

} // namespace lumvex
