/*
 * Turns probe results into the texts the latency tests show, and reads such texts back to find the
 * fastest row. The functions keep no state: captions and the failure text depend on the language
 * code passed in. FastestMeasuredRow works on delay texts such as BatchDelayText makes and tells
 * measured rows from failed ones by whether the text parses as a number, so a failure text must
 * never be numeric.
 */
#include "latency/latencyrules.h"

#include "common/language.h"

namespace lumvex {

QString BatchDelayText(qint64 roundTripMs)
{
    // Integer arithmetic: 0.9 has no exact binary form and must not turn 10 into 8.
    return QString::number(roundTripMs * 9 / 10);
}

QString FailureText(int languageCode)
{
    return Localize(languageCode, QStringLiteral("Unknown"), QStringLiteral("禁ping"));
}

QString PauseCaption(int languageCode)
{
    return Localize(languageCode, QStringLiteral("Pause Speed"), QStringLiteral("暂停测速"));
}

QString BatchCaption(int languageCode)
{
    return Localize(languageCode, QStringLiteral("Bat Speed"), QStringLiteral("批量测速"));
}

QString SingleTestLine(const QString& lineName, qint64 t)
{
    if (t >= 1000)
        return QStringLiteral("Request timed out.");
    // Concatenated rather than formatted: a line name may itself contain "%1".
    const QString relation =
        t <= 0 ? QStringLiteral("<1") : QStringLiteral("=") + QString::number(t);
    return lineName + QStringLiteral(":  time") + relation + QStringLiteral(" ms");
}

bool IsSelectorPlaceholder(const QString& selectorText)
{
    return selectorText.contains(QStringLiteral("选择服务器"), Qt::CaseInsensitive);
}

std::optional<int> FastestMeasuredRow(const QStringList& delays)
{
    std::optional<int> fastest;
    qint64 lowest = 0;
    for (int row = 0; row < delays.size(); ++row) {
        bool measured = false;
        const qint64 delay = delays.at(row).toLongLong(&measured);
        // Zero counts as measured: a round trip of 1 ms is shown as 1 * 9 / 10 = 0.
        if (!measured || delay < 0)
            continue;
        // The strict comparison keeps the earlier row on a tie: "NA", "30", "27", "27" gives row
        // 2. The value of lowest means nothing until fastest is set.
        if (!fastest || delay < lowest) {
            fastest = row;
            lowest = delay;
        }
    }
    return fastest;
}

} // namespace lumvex
