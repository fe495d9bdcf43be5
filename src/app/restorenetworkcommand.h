#pragma once

#include "netconfig/networkjournal.h"
#include "platform/dnsconfig.h"
#include "platform/journalstore.h"
#include "platform/routetable.h"

namespace lumvex {

// `lumvex --restore-network`: plays back a journal left by a run that did not end cleanly
// (on the routing table and DNS given, normally the machine's own), releases it, prints
// what happened and returns the exit status: 0 restored or nothing to restore, 1
// incomplete, 2 damaged journal (routes left as they are), 3 another instance is running,
// 4 the journal cannot be opened.
int RunRestoreNetworkCommand(platform::JournalStore& store, platform::RouteTable& routes,
                             platform::DnsConfig& dns);

// Prints what a playback did (made here or by the network service) and returns the exit
// status above.
int ReportNetworkRestore(const PlaybackReport& report);

} // namespace lumvex
