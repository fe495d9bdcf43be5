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
// What the custom edit box holds when the dialog opens and no custom servers were saved.
inline const QString kInitialCustomDns = QStringLiteral("202.96.128.86,202.96.134.33");

// What the settings dialog shows after its creation.
struct SettingsDialogState
{
    int checkedChoice = kDefaultDnsChoice; // 0: no choice checked
    bool minimizeToTray = false;
    // The custom edit box: the saved servers when the saved choice is the custom one,
    // otherwise kInitialCustomDns. (Showing the fixed pair over saved servers made the next
    // OK replace them.)
    QString customServers = kInitialCustomDns;
};

// The dialog's creation: reads the saved DNS choice and the tray option from the user's
// key into the option globals (DnsChoice, DnsServers, MinimizeOnConnectMode) and tells the
// dialog what to show. Store errors are ignored; the dialog then keeps its design state.
SettingsDialogState LoadSettingsDialog(platform::Registry& registry, OptionGlobals& options);

struct SettingsDialogInput
{
    int checkedChoice = kDefaultDnsChoice; // 0: none checked
    QString customServers;
    bool minimizeToTray = false;
};

enum class SettingsSaveResult { Saved, CustomDnsEmpty, CustomDnsInvalid };

// Whether a custom entry is a list of addresses that the DNS configuration will take:
// IP addresses separated by commas or blanks, at least one.
bool IsDnsServerList(const QString& servers);

// The dialog's OK: sets DnsServers from the choice, puts the machine's own DNS servers back
// at once when the default choice is taken while this program has overridden them (through
// setLocalDns), and stores the choice and the tray option. With the custom choice and an
// empty edit box, or one that is not a list of addresses (it would never be applied),
// nothing happens and the result tells the dialog to warn and stay open. With no choice
// checked the stored DNS choice is left as it was.
SettingsSaveResult SaveSettingsDialog(const SettingsDialogInput& input,
                                      platform::Registry& registry, OptionGlobals& options,
                                      const NetworkFlags& network,
                                      const std::function<void(const QString&)>& setLocalDns);

} // namespace lumvex
