#pragma once

#include "backend/hosts.h"

#include <QString>
#include <functional>

class QObject;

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
// Does not wait: `then(address)` runs on `context`'s thread once it has an answer, "" when
// neither host answered or the answer's first address is no dotted IPv4 address. Deleting
// `context` abandons the question (`then` never runs). Changes no login state.
void FindPublicAddress(const Hosts& hosts, const QString& sourceAddress, int timeoutMs,
                       QObject* context, std::function<void(const QString&)> then);

} // namespace lumvex
