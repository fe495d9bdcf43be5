#include "backend/ipcheckreply.h"

#include "backend/digests.h"
#include "backend/http.h"
#include "backend/serviceclient.h"
#include "common/textsplit.h"

#include <lumvex/buildconfig.h>

namespace lumvex {

namespace {

// A text whose characters are bytes (0..255), read in the back end's encoding.
QString FromBackendBytes(const QString& byteText)
{
    // toLatin1 turns each character back into the byte it stands for, so that the bytes can be
    // decoded as back-end text.
    return DecodeBackendText(byteText.toLatin1());
}

QString DecodeDialName(const QString& piece)
{
    // Base64Text is applied twice, and only the final result is decoded as text; the value in
    // between is input for the second pass.
    return FromBackendBytes(Base64Text(Base64Text(piece)));
}

} // namespace

IpcheckConstants IpcheckConstants::FromBuildConfig()
{
    return {QLatin1String(config::kIpcheckToken), QLatin1String(config::kIpcheckSeparatorA),
            QLatin1String(config::kIpcheckSeparatorB)};
}

FormFields IpcheckFields(const QString& server, const QString& userName, const QString& password,
                         const QString& checkCode)
{
    return {{QStringLiteral("serverip"), server},
            {QStringLiteral("username"), userName},
            {QStringLiteral("Upassword"), password},
            {QStringLiteral("checkcode"), checkCode}};
}

DialAuthorisation ReadIpcheckReply(const QString& body, const QString& accountName,
                                   const QString& accountPassword,
                                   const IpcheckConstants& constants)
{
    using Kind = DialAuthorisation::Kind;
    DialAuthorisation result;
    if (body.isEmpty())
        return result;
    // The whole body must equal the token; even a trailing line break sends the reply on to the
    // splits below.
    if (body == constants.token) {
        result.kind = Kind::AccountDial;
        result.userName = accountName;
        result.password = accountPassword;
        return result;
    }
    const auto byA = SplitIntoSlots<5>(body, constants.separatorA);
    // The second slot decides: if filled, slots 0 and 1 are name and password; if empty, the
    // untouched body is split again by separator B.
    if (!byA[1].isEmpty()) {
        result.kind = Kind::LineCredentials;
        result.userName = DecodeDialName(byA[0]);
        result.password = FromBackendBytes(DescrambleA(byA[1]));
        result.reportsSuppressed = false;
    } else {
        const auto byB = SplitIntoSlots<5>(body, constants.separatorB);
        result.kind = Kind::LineName;
        // The name is in slot 1 here, not slot 0, and the password is the caller's own.
        result.userName = DecodeDialName(byB[1]);
        result.password = accountPassword;
    }
    // Returning a fresh value drops any password a branch above has already filled in.
    if (result.userName.isEmpty())
        return {Kind::Refused, {}, {}, true};
    return result;
}

void RequestIpcheck(ServiceClient& client, const FormFields& fields, QObject* context,
                    std::function<void(const QString&)> then)
{
    client.postLater(Endpoint::IpCheck, fields, context, std::move(then));
}

} // namespace lumvex
