#pragma once

#include "netconfig/networkjournal.h"
#include "platform/linux/linuxdnsconfig.h"

namespace lumvex::platform {

// Where the journal and the machine's DNS configuration are; the defaults are the
// installed program's.
struct RestoreNetworkSetup
{
    QString journalFolder = NetworkJournal::kDefaultDirectory;
    LinuxDnsConfig::Backend dnsBackend = LinuxDnsConfig::Backend::Detect;
    QString resolverFile = ResolverFileDns::kDefaultPath;
};

// Plays back a journal left by a run that did not end cleanly, on the machine's real
// routing table and DNS, and releases the journal again.
PlaybackReport RestoreNetworkFromJournal(const RestoreNetworkSetup& setup);

// `lumvex --restore-network`: plays the journal back, prints what happened and returns the
// exit status: 0 restored or nothing to restore, 1 incomplete, 2 damaged journal (routes
// left as they are), 3 another instance is running, 4 the journal cannot be opened.
int RunRestoreNetworkCommand(const RestoreNetworkSetup& setup);
int RunRestoreNetworkCommand();

} // namespace lumvex::platform
