/*
 * Builds the Linux route table, DNS and journal objects from one setup, hands them to the shared
 * journal playback, and turns the resulting report into one printed line and an exit status. The
 * form without arguments goes the same way with the default setup.
 */
#include "platform/linux/restorenetwork.h"

#include "app/language.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/linuxroutetable.h"

#include <cstdio>

namespace lumvex::platform {

PlaybackReport RestoreNetworkFromJournal(const RestoreNetworkSetup& setup)
{
    LinuxRouteTable routes;
    LinuxDnsConfig dns(setup.dnsBackend, setup.resolverFile);
    FileJournalStore store(setup.journalFolder);
    return lumvex::RestoreNetworkFromJournal(store, routes, dns);
}

int RunRestoreNetworkCommand(const RestoreNetworkSetup& setup)
{
    const PlaybackReport report = RestoreNetworkFromJournal(setup);
    const QByteArray text = DescribePlayback(report, kEnglish).toLocal8Bit();
    using S = PlaybackReport::Status;
    // These are the same four statuses that get a non-zero exit code below, so a new failing
    // status has to be added in both places.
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

int RunRestoreNetworkCommand()
{
    return RunRestoreNetworkCommand(RestoreNetworkSetup());
}

} // namespace lumvex::platform
