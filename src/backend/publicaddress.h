#pragma once

#include "backend/hosts.h"

#include <QString>
#include <atomic>

namespace lumvex {

// How long each check host has to answer the question for the public address.
inline constexpr int kPublicAddressTimeoutMs = 5000;

// The address this machine's requests come from as the back end sees it: the first
// address of the discovery reply (its LocalAddress). The discovery page of
// PrimaryCheckHost is asked, then that of FallbackCheckHost when the first gave no body;
// one attempt each, connection and read each bounded by `timeoutMs`. `sourceAddress`,
// when not empty, is the local address the requests are sent from (the tunnel's, so the
// answer speaks of the tunnel whatever routes the check hosts have).
//
// Blocks the calling thread until it has an answer: call it on a worker thread. Ends early
// (with "") soon after `cancelled` becomes true. Returns "" when neither host answered or
// the answer's first address is no dotted IPv4 address. Changes no login state.
QString FetchPublicAddress(const Hosts& hosts, const QString& sourceAddress,
                           const std::atomic<bool>& cancelled,
                           int timeoutMs = kPublicAddressTimeoutMs);

} // namespace lumvex
