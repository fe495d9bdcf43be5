#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/accountforms.h"

#include <functional>

namespace lumvex {

class ServiceClient;

// What the registration and password change dialogs need from the rest of the program.
struct AccountDialogContext
{
    const AppState& state; // LanguageCode, VpnConnected
    Messages messages;
    // Posts the forms: to the endpoint URLs the login built, or to the account host
    // before any login.
    ServiceClient& client;
    // The machine's identity, gathered when a registration is sent.
    std::function<MachineIdentity()> machineIdentity;
};

} // namespace lumvex
