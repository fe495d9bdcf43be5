/*
 * Plays back the network journal and turns the outcome into a printed line and an exit status.
 * Reporting is a separate function, so it also works on a report made elsewhere.
 */
#include "app/restorenetworkcommand.h"

#include "common/language.h"
#include "netconfig/networkjournal.h"

#include <cstdio>

namespace lumvex {

int RunRestoreNetworkCommand(platform::JournalStore& store, platform::RouteTable& routes,
                             platform::DnsConfig& dns)
{
    return ReportNetworkRestore(RestoreNetworkFromJournal(store, routes, dns));
}

int ReportNetworkRestore(const PlaybackReport& report)
{
    const QByteArray text = DescribePlayback(report, kEnglish).toLocal8Bit();
    using S = PlaybackReport::Status;
    // These four must match the non-zero cases of the switch below; a new failing status has to be
    // added in both places.
    const bool failed = report.status == S::Incomplete || report.status == S::Damaged ||
                        report.status == S::Busy || report.status == S::Unavailable;
    std::fprintf(failed ? stderr : stdout, "%s\n", text.constData());
    switch (report.status) {
    case S::Incomplete:
        return 1;
    case S::Damaged:
        return 2;
    case S::Busy:
        return 3;
    case S::Unavailable:
        return 4;
    default:
        return 0;
    }
}

} // namespace lumvex
