#include "dialogs/dnssettings.h"

#include "common/registrylayout.h"
#include "common/textflag.h"
#include "platform/dnsconfig.h"
#include "platform/settingstext.h"

namespace lumvex {

namespace {

// Where DnsMode says this program wrote the adapter's servers, and OriginalDnsKind says
// which servers the adapter had: its own static ones, or learned ones.
const QString kDnsOverridden = QStringLiteral("2");
const QString kOriginalStatic = QStringLiteral("2");
const QString kOriginalLearned = QStringLiteral("3");
const QString kRestoreMarker = QStringLiteral("aa");

// Gives null for 0 and any other index without a row, which the callers use as the sign of no
// valid choice. The pointer stays valid because the table is static.
const DnsChoiceRow* ChoiceRow(int index)
{
    for (const DnsChoiceRow& row : DnsChoices()) {
        if (row.index == index)
            return &row;
    }
    return nullptr;
}

} // namespace

const QList<DnsChoiceRow>& DnsChoices()
{
    static const QList<DnsChoiceRow> kRows{
        {1, QStringLiteral("sRadioButton2"), QString(), QStringLiteral("设置默认DNS设置"),
         QStringLiteral("set default DNS settings")},
        {2, QStringLiteral("sRadioButton3"), QStringLiteral("8.8.8.8,8.8.4.4"),
         QStringLiteral("设置为GoogleDNS(8.8.8.8,8.8.4.4)"),
         QStringLiteral("Set to GoogleDNS(8.8.8.8,8.8.4.4)")},
        {3, QStringLiteral("sRadioButton7"), QStringLiteral("223.5.5.5,223.6.6.6"),
         QStringLiteral("设置为阿里DNS(223.5.5.5,223.6.6.6)"),
         QStringLiteral("Set to Ali DNS(223.5.5.5,223.6.6.6)")},
        {4, QStringLiteral("sRadioButton4"), QStringLiteral("208.67.222.222,208.67.220.220"),
         QStringLiteral("设置为OpenDNS(208.67.222.222,208.67.220.220)"),
         QStringLiteral("Set to OpenDNS(208.67.222.222,208.67.220.220)")},
        {5, QStringLiteral("sRadioButton5"), QStringLiteral("114.114.114.119,114.114.115.119"),
         QStringLiteral("设置为安全DNS(114.114.114.119,114.114.115.119)"),
         QStringLiteral("Set to security DNS(114.114.114.119,114.114.115.119)")},
        {6, QStringLiteral("sRadioButton6"), QString(), QStringLiteral("手工设置为:"),
         QStringLiteral("Custom setting:")},
    };
    return kRows;
}

SettingsDialogState LoadSettingsDialog(platform::Registry& registry, OptionGlobals& options)
{
    namespace rl = reglayout;
    SettingsDialogState state;
    const SettingsTextPtr s = SettingsText::create(registry);
    OpenUserKey(*s);
    try {
        s->SelectValue(rl::kSelectDnsIndex);
        options.DnsChoice = s->ReadText(false);
        if (options.DnsChoice.isEmpty() || options.DnsChoice == QLatin1String("1")) {
            state.checkedChoice = kDefaultDnsChoice;
            options.DnsServers.clear();
        } else if (const DnsChoiceRow* row = ChoiceRow(options.DnsChoice.toInt());
                   row && QString::number(row->index) == options.DnsChoice) {
            state.checkedChoice = row->index;
            s->SelectValue(rl::kSelectDnsValue);
            options.DnsServers = s->ReadText(false);
            if (row->index == kCustomDnsChoice && !options.DnsServers.isEmpty())
                state.customServers = options.DnsServers;
        } else {
            state.checkedChoice = 0;
        }
    } catch (const platform::RegistryError&) {
    }
    try {
        if (s->HasValue(rl::kTaskMinCheck)) {
            s->SelectValue(rl::kTaskMinCheck);
            state.minimizeToTray = s->ReadFlag();
        }
    } catch (const platform::RegistryError&) {
    }
    options.MinimizeOnConnectMode = FlagText(state.minimizeToTray);
    return state;
}

bool IsDnsServerList(const QString& servers)
{
    QStringList addresses;
    // The second test refuses an entry that splits into no addresses at all.
    return platform::SplitServerList(servers, &addresses) && !addresses.isEmpty();
}

SettingsSaveResult SaveSettingsDialog(const SettingsDialogInput& in, platform::Registry& registry,
                                      OptionGlobals& options, const NetworkFlags& network,
                                      const std::function<void(const QString&)>& setLocalDns)
{
    namespace rl = reglayout;
    if (in.checkedChoice == kCustomDnsChoice) {
        if (in.customServers.isEmpty())
            return SettingsSaveResult::CustomDnsEmpty;
        if (!IsDnsServerList(in.customServers))
            return SettingsSaveResult::CustomDnsInvalid;
    }

    if (in.checkedChoice == kDefaultDnsChoice) {
        // The machine's own servers come back now, not at the next connection.
        if (network.DnsMode == kDnsOverridden && setLocalDns) {
            if (network.OriginalDnsKind == kOriginalStatic)
                setLocalDns(network.OriginalDnsServers);
            else if (network.OriginalDnsKind == kOriginalLearned)
                setLocalDns(kRestoreMarker);
        }
        options.DnsServers.clear();
    } else if (in.checkedChoice == kCustomDnsChoice) {
        options.DnsServers = in.customServers; // as typed
    } else if (const DnsChoiceRow* row = ChoiceRow(in.checkedChoice)) {
        options.DnsServers = row->servers;
    }

    const SettingsTextPtr s = SettingsText::create(registry);
    OpenUserKey(*s);
    if (ChoiceRow(in.checkedChoice)) {
        try {
            s->SelectValue(rl::kSelectDnsIndex);
            s->WriteText(QString::number(in.checkedChoice));
            s->SelectValue(rl::kSelectDnsValue);
            s->WriteText(options.DnsServers);
        } catch (const platform::RegistryError&) {
        }
    }
    try {
        s->SelectValue(rl::kTaskMinCheck);
        s->WriteFlag(in.minimizeToTray);
    } catch (const platform::RegistryError&) {
    }
    options.MinimizeOnConnectMode = FlagText(in.minimizeToTray);
    return SettingsSaveResult::Saved;
}

} // namespace lumvex
