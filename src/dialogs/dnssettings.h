#pragma once

#include "common/appstate.h"
#include "platform/registry.h"

#include <QList>
#include <QString>
#include <functional>

namespace lumvex {

// One DNS choice of the settings dialog.
struct DnsChoiceRow
{
    int index = 0;      // stored as "selectdnsindex"
    QString button;     // the radio button's name
    QString servers;    // what DnsServers becomes (choice 1: empty; choice 6: the edit box)
    QString simplified; // caption in Chinese
    QString english;
};

// The six choices, index 1 to 6.
const QList<DnsChoiceRow>& DnsChoices();

inline constexpr int kDefaultDnsChoice = 1;
inline constexpr int kCustomDnsChoice = 6;
// What the custom edit box holds each time the dialog opens.
inline const QString kInitialCustomDns = QStringLiteral("202.96.128.86,202.96.134.33");

// What the settings dialog shows after its creation.
struct SettingsDialogState
{
    int checkedChoice = kDefaultDnsChoice; // 0: no choice checked
    bool minimizeToTray = false;
};

// The dialog's creation: reads the saved DNS choice and the tray option from the user's
// key into the option globals (DnsChoice, DnsServers, MinimizeOnConnectMode) and tells the
// dialog what to check. Store errors are ignored; the dialog then keeps its design state.
SettingsDialogState LoadSettingsDialog(platform::Registry& registry, OptionGlobals& options);

struct SettingsDialogInput
{
    int checkedChoice = kDefaultDnsChoice; // 0: none checked
    QString customServers;
    bool minimizeToTray = false;
};

enum class SettingsSaveResult { Saved, CustomDnsEmpty };

// The dialog's OK: sets DnsServers from the choice, puts the machine's own DNS servers back
// at once when the default choice is taken while this program has overridden them (through
// setLocalDns), and stores the choice and the tray option. With the custom choice and an
// empty edit box nothing happens and CustomDnsEmpty tells the dialog to stay open. With no
// choice checked the stored DNS choice is left as it was.
SettingsSaveResult SaveSettingsDialog(const SettingsDialogInput& input,
                                      platform::Registry& registry, OptionGlobals& options,
                                      const NetworkFlags& network,
                                      const std::function<void(const QString&)>& setLocalDns);

} // namespace lumvex
