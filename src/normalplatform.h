#pragma once

#include "app/application.h"
#include "netconfig/networkjournal.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/serviceconnection.h"
#include "platform/service/servicejournal.h"

namespace lumvex {

// The platform layer of the normal program: the Linux implementations in this process,
// and what needs root (route and DNS changes, their journal, dialling and the L2TP
// readiness) through the network service on `service`. Reading routes and adapters needs
// no privilege and happens through `localRoutes`. Both must outlive what is returned.
PlatformServices MakeNormalPlatform(platform::ServiceConnection& service,
                                    platform::LinuxRouteTable& localRoutes);

// The service's answer to a playback as the program reports it.
PlaybackReport ToPlaybackReport(const platform::ServicePlayback& playback);

} // namespace lumvex
