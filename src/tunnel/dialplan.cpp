/*
 * Turns a stored line entry into the server, kind and protocol to dial. An ordinary entry supplies
 * its own address, while a relay entry supplies patterns that are matched against the names of the
 * catalogue's other lines, and one match is drawn. DialPlanFor gets the matches from
 * RelayCandidates, which counts them per line through SatisfiedAlternatives and SplitPatternList.
 * No state is kept between calls, and the draw is passed in, so a caller can make it predictable.
 */
#include "tunnel/dialplan.h"

#include "backend/digests.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linerow.h"
#include "common/textsplit.h"

#include <QRandomGenerator>

namespace lumvex {

namespace {

constexpr int kRelayMode = 2;
const QString kFieldSeparator = QStringLiteral(",");
constexpr QChar kAlternativeSeparator = u'&';
constexpr QChar kFragmentSeparator = u'|';
constexpr QChar kQuote = u'"';

bool IsBlankOrControl(QChar c)
{
    // Code 0 is left out because AtEnd takes it as the end of the list.
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

bool AtEnd(const QString& text, qsizetype i)
{
    return i >= text.size() || text.at(i).unicode() == 0;
}

} // namespace

RandomBelow SystemRandom()
{
    return [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
}

int FieldNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // A number too large for int also fails to parse and counts as 0.
    return ok ? value : 0;
}

QString ProtocolChoice(const QString& protocolsField)
{
    const int value = FieldNumber(protocolsField);
    // The number is written out afresh, so "02" becomes "2" and plain string comparison works on
    // the result.
    return value >= 1 && value <= 3 ? QString::number(value) : QString();
}

// Cut at "&", the text a b&"c&d"& gives four pieces: a, b, c&d and an empty one.
QStringList SplitPatternList(const QString& text, QChar separator)
{
    QStringList pieces;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (!AtEnd(text, i) && IsBlankOrControl(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (!AtEnd(text, i)) {
        QString piece;
        if (text.at(i) == kQuote) {
            ++i;
            while (!AtEnd(text, i)) {
                if (text.at(i) == kQuote) {
                    // A quote followed by another is skipped and the second one kept as text; a
                    // single quote closes the piece. Without a closing quote the piece runs to the
                    // end.
                    if (AtEnd(text, i + 1) || text.at(i + 1) != kQuote) {
                        ++i;
                        break;
                    }
                    ++i;
                }
                piece += text.at(i);
                ++i;
            }
        } else {
            const qsizetype start = i;
            while (!AtEnd(text, i) && text.at(i).unicode() > u' ' && text.at(i) != separator)
                ++i;
            // The piece is empty when a separator stands here; the step below then moves past it,
            // so the loop still advances.
            piece = text.mid(start, i - start);
        }
        pieces.append(piece);
        skipBlanks();
        if (!AtEnd(text, i) && text.at(i) == separator) {
            // Only a separator in the very last position adds this piece; one followed by a
            // trailing blank does not.
            if (AtEnd(text, i + 1))
                pieces.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return pieces;
}

int SatisfiedAlternatives(const QString& lineName, const QString& patterns)
{
    int satisfied = 0;
    for (const QString& alternative : SplitPatternList(patterns, kAlternativeSeparator)) {
        QStringList fragments = SplitPatternList(alternative, kFragmentSeparator);
        // Without this, an empty alternative would have nothing to fail on and would match each
        // line.
        if (fragments.isEmpty())
            fragments.append(QString());
        bool all = true;
        for (const QString& fragment : std::as_const(fragments)) {
            if (fragment.isEmpty() || !lineName.contains(fragment, Qt::CaseSensitive)) {
                all = false;
                break;
            }
        }
        if (all)
            ++satisfied;
    }
    return satisfied;
}

QStringList RelayCandidates(const LineCatalogue& catalogue, const QString& patterns)
{
    QStringList candidates;
    for (const QString& area : catalogue.listAreas()) {
        for (const QString& line : catalogue.listLines(area)) {
            const QString entry = catalogue.readEntry(area, line);
            if (entry.isEmpty())
                continue;
            const LineRow row = LineRowFromEntry(line, entry);
            // Leaving relay entries out keeps a relay from leading to another relay.
            if (FieldNumber(row.relayMode) == kRelayMode)
                continue;
            const QString candidate =
                row.ip + kFieldSeparator + row.serverKind + kFieldSeparator + row.protocols;
            // Repeats act as weights: a line that satisfies two alternatives is listed twice and
            // is twice as likely to be drawn as one listed once.
            for (int n = SatisfiedAlternatives(line, patterns); n > 0; --n)
                candidates.append(candidate);
        }
    }
    return candidates;
}

std::optional<DialPlan> DialPlanFor(const QString& entry, const LineCatalogue& catalogue,
                                    const RandomBelow& random)
{
    const LineRow row = LineRowFromEntry(QString(), entry);
    if (FieldNumber(row.relayMode) != kRelayMode || row.relayPatterns.isEmpty())
        return DialPlan{row.ip, row.serverKind, ProtocolChoice(row.protocols)};

    const QStringList candidates = RelayCandidates(catalogue, row.relayPatterns);
    // Has to come before the draw, which needs a bound above 0.
    if (candidates.isEmpty())
        return std::nullopt;
    const int drawn = random(static_cast<int>(candidates.size()));
    const auto pieces = SplitIntoSlots<5>(candidates.at(drawn), kFieldSeparator);
    return DialPlan{pieces[0], pieces[1], ProtocolChoice(pieces[2])};
}

} // namespace lumvex
