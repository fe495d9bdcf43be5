/*
 * Derives the credentials, device, encryption preset and names of one dial from the server kind,
 * the protocol code, the user's mode and the time. The protocol code is compared as text, in the
 * form ProtocolChoice returns. The functions keep no state; the device kind that ChooseDevice
 * picks is what SecurityPresetFor expects, and ConnectionIdAt extends EntryNameAt.
 */
#include "tunnel/dialsettings.h"

#include "common/language.h"

namespace lumvex {

namespace {

const QString kOwnAccountKind = QStringLiteral("1");
const QString kRealmPrefix = QStringLiteral("quintelo0");
const QString kRealmSeparator = QStringLiteral("\\");
const QString kBothProtocols = QStringLiteral("1");
const QString kPptpOnly = QStringLiteral("2");
const QString kL2tpOnly = QStringLiteral("3");
constexpr int kConnectionIdDigits = 8;
constexpr int kDecimalBase = 10;

bool IsRealmKind(const QString& kind)
{
    // The length test keeps out texts such as "37", which would pass on their first character
    // alone.
    return kind.size() == 1 && kind.at(0) >= u'3' && kind.at(0) <= u'7';
}

} // namespace

KindCredentials CredentialsForKind(const QString& kind, const QString& accountName,
                                   const QString& accountPassword)
{
    if (kind == kOwnAccountKind)
        return {KindCredentials::Source::Account, accountName, accountPassword};
    // Kind "4" with the account name "ann" gives the user name quintelo04\ann.
    if (IsRealmKind(kind))
        return {KindCredentials::Source::Realm, kRealmPrefix + kind + kRealmSeparator + accountName,
                accountPassword};
    return {};
}

bool NeedsL2tpReadiness(bool l2tpChosen, const QString& proto)
{
    return (l2tpChosen && proto == kBothProtocols) || proto == kL2tpOnly;
}

DeviceChoice ChooseDevice(int languageCode, bool pptpChosen, const QString& proto)
{
    if ((pptpChosen && proto == kBothProtocols) || proto == kPptpOnly)
        return {platform::DeviceKind::Pptp,
                Localize(languageCode, QStringLiteral("WAN Miniport (PPTP)"),
                         QStringLiteral("WAN 微型端口 (PPTP)"))};
    // An empty proto also ends here, whichever mode was chosen.
    return {platform::DeviceKind::L2tp,
            Localize(languageCode, QStringLiteral("WAN Miniport (L2TP)"),
                     QStringLiteral("WAN 微型端口 (L2TP)"))};
}

platform::SecurityPreset SecurityPresetFor(bool strongEncryption, platform::DeviceKind device)
{
    return strongEncryption && device == platform::DeviceKind::Pptp
               ? platform::SecurityPreset::Enhanced
               : platform::SecurityPreset::Compatible;
}

QString EntryNameAt(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // 5 March, 9:07:02.045 gives "030597245". The length varies from 9 to 13 characters, so fields
    // cannot be cut out by position.
    return QStringLiteral("%1%2%3%4%5%6")
        .arg(d.month(), 2, kDecimalBase, QLatin1Char('0'))
        .arg(d.day(), 2, kDecimalBase, QLatin1Char('0'))
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(t.msec(), 2, kDecimalBase, QLatin1Char('0'));
}

QString ConnectionIdAt(const QDateTime& time, const RandomBelow& random)
{
    QString id =
        QString::number(time.date().year()).rightJustified(4, QLatin1Char('0')) + EntryNameAt(time);
    // One draw per digit keeps leading zeros, which a single eight-digit number would lose.
    for (int i = 0; i < kConnectionIdDigits; ++i)
        id += QString::number(random(kDecimalBase));
    return id;
}

} // namespace lumvex
