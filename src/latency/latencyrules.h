#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex {

// Probe of the batch test.
inline constexpr int kBatchProbePayloadBytes = 56;
inline constexpr int kBatchProbeTtl = 64;
inline constexpr int kBatchProbeTimeoutMs = 4000;
// The batch worker queues at most one probe per this interval.
inline constexpr int kBatchRowSpacingMs = 50;
// Re-sort of the tree while a batch test runs.
inline constexpr int kBatchResortIntervalMs = 2000;
// The probe pool of the batch test.
inline constexpr int kProbePoolMinThreads = 10;
inline constexpr int kProbePoolMaxThreads = 40;
inline constexpr int kProbePoolReviewMs = 2000;

// The single test and its window.
inline constexpr int kSingleTestRequests = 7;
inline constexpr int kSingleTestPayloadBytes = 32;
inline constexpr int kSingleTestTimeoutMs = 1000;
inline constexpr int kSingleTestTtl = 128;
inline constexpr int kSpeedWindowOffsetX = 300;
inline constexpr int kSpeedWindowOffsetY = 20;

// The delay shown for a measured round trip: 90 % of it, truncated toward zero.
QString BatchDelayText(qint64 roundTripMs);
// The delay shown for a probe without a reply.
QString FailureText(int languageCode);

// Captions of the batch button: while a test runs, and while none runs.
QString PauseCaption(int languageCode);
QString BatchCaption(int languageCode);

// One line of the speed test window for a report of t milliseconds (a time-out is
// reported with the time waited, at least the time-out).
QString SingleTestLine(const QString& lineName, qint64 t);

// The line selector's text names no real line.
bool IsSelectorPlaceholder(const QString& selectorText);

// The fastest line of the shown rows: of `delays` (each row's delay text, in the order
// shown) the row with the lowest measured delay. A delay is measured when it is a whole
// number of milliseconds; "NA" and the failed-probe text are not. Of equal delays the row
// shown first wins. Nothing when no row is measured.
std::optional<int> FastestMeasuredRow(const QStringList& delays);

} // namespace lumvex
