/*
 * Turns the raw arguments of dial calls into checked values and describes entries for the log.
 * Each Check function returns either the value or an ArgumentError that names the argument.
 * CheckDialEntry builds its entry only after all its checks have passed, so nobody receives a
 * half-checked one. The log helpers leave out the password and replace the user name by a short
 * hash.
 */
#include "helper/dialarguments.h"

#include "platform/service/serviceprotocol.h"

#include <QCryptographicHash>
#include <QStringDecoder>

namespace lumvex::helper {

namespace {

ArgumentError invalid(const char* argument, const QString& why)
{
    return {ArgumentError::Kind::Invalid,
            QString::fromLatin1(argument) + QStringLiteral(": ") + why};
}

// Looks for Unicode category Cc, which includes tab, line breaks and DEL. Such characters could
// otherwise break up a log line or an entry's text.
bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

Checked<QString> CheckEntryName(const QString& name)
{
    // Trimming serves only the test for a blank name. An accepted name is returned unchanged, with
    // its outer spaces.
    if (name.trimmed().isEmpty() || name.size() > kMaxEntryNameLength)
        return invalid("name", QStringLiteral("is not 1..%1 characters").arg(kMaxEntryNameLength));
    if (hasControlCharacters(name))
        return invalid("name", QStringLiteral("contains control characters"));
    return name;
}

// The first argument that fails decides the error; the ones after it are not examined.
Checked<platform::DialEntry> CheckDialEntry(const DialEntryArguments& args)
{
    const auto name = CheckEntryName(args.name);
    if (const auto* error = std::get_if<ArgumentError>(&name))
        return *error;
    if (args.serverAddress.size() > kMaxServerAddressLength ||
        hasControlCharacters(args.serverAddress))
        return invalid("serverAddress",
                       Quoted(args.serverAddress) + QStringLiteral(" is not a server address"));
    // Compared as plain numbers before the cast further down, so no value outside the enum's two
    // accepted kinds reaches the entry.
    if (args.device != uint(platform::DeviceKind::Pptp) &&
        args.device != uint(platform::DeviceKind::L2tp))
        return invalid("device", QString::number(args.device) + QStringLiteral(" is not 1 or 2"));
    if (args.security != uint(platform::SecurityPreset::Enhanced) &&
        args.security != uint(platform::SecurityPreset::Compatible))
        return invalid("security",
                       QString::number(args.security) + QStringLiteral(" is not 1 or 2"));
    // Counted in UTF-8 bytes, not characters: "é" takes two. The entry name's limit counts QString
    // units instead.
    if (args.userName.toUtf8().size() > kMaxUserNameBytes)
        return invalid("userName",
                       QStringLiteral("is longer than %1 bytes").arg(kMaxUserNameBytes));
    if (hasControlCharacters(args.userName))
        return invalid("userName", QStringLiteral("contains control characters"));
    // None of the password errors quotes the password, unlike those for the address or the device,
    // because error texts are logged and sent back.
    if (args.password.size() > kMaxPasswordBytes)
        return invalid("password",
                       QStringLiteral("is longer than %1 bytes").arg(kMaxPasswordBytes));
    // Only NUL is ruled out here; other control characters are accepted in a password.
    if (args.password.contains('\0'))
        return invalid("password", QStringLiteral("contains a NUL character"));
    // Stateless makes a sequence cut off at the end an error, instead of being held back for a
    // next chunk that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString performs the conversion, so hasError() has to be asked after this
    // line.
    const QString password = utf8.decode(args.password);
    if (utf8.hasError())
        return invalid("password", QStringLiteral("is not UTF-8"));

    platform::DialEntry entry;
    entry.name = args.name;
    entry.serverAddress = args.serverAddress;
    entry.device = platform::DeviceKind(args.device);
    entry.userName = args.userName;
    entry.password = password;
    entry.security = platform::SecurityPreset(args.security);
    return entry;
}

Checked<int> CheckHangUpWait(int waitMs)
{
    // Both ends are allowed: 0 passes, -1 is refused.
    if (waitMs < 0 || waitMs > netservice::kMaxHangUpWaitMs)
        return invalid("waitMs",
                       QString::number(waitMs) +
                           QStringLiteral(" is not in 0..%1").arg(netservice::kMaxHangUpWaitMs));
    return waitMs;
}

QString LoggedUserName(const QString& userName)
{
    // Enough to tell two accounts apart in a log, not to read the name out of it.
    const QByteArray digest =
        QCryptographicHash::hash(userName.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The hash has no salt, so one name gives the same tag in every run and log lines can be
    // matched.
    return QStringLiteral("user #") + QString::fromLatin1(digest.left(kLoggedUserHashChars));
}

QString DescribeEntry(const platform::DialEntry& entry)
{
    // All values go in with one arg() call, so a "%2" in an entry's name is not replaced. A device
    // other than PPTP prints as L2TP, which holds for entries from CheckDialEntry, since it
    // accepts just these two; the same goes for the two presets.
    return QStringLiteral("entry %1 to %2 (%3, %4) as %5")
        .arg(Quoted(entry.name), Quoted(entry.serverAddress),
             entry.device == platform::DeviceKind::Pptp ? QStringLiteral("PPTP")
                                                        : QStringLiteral("L2TP"),
             entry.security == platform::SecurityPreset::Enhanced ? QStringLiteral("enhanced")
                                                                  : QStringLiteral("compatible"),
             LoggedUserName(entry.userName));
}

} // namespace lumvex::helper
