// The dial authorisation reply: any body reads as exactly one of its meanings, each with
// the credentials that meaning allows (the account's own only for the exact check token,
// a dial name never empty, reports on only with a line password), and credentials the
// back end sends, in either form, arrive as they were.
#include "backend/ipcheckreply.h"
#include "fuzzsupport.h"
#include "refserver/replytext.h"
#include "refserver/scramble.h"

using namespace lumvex;
using Kind = DialAuthorisation::Kind;

namespace {

const QString kAccountName = QStringLiteral("account");
const QString kAccountPassword = QStringLiteral("account password");

// Whether the back end's text encoding carries the text unchanged.
bool Carried(const QString& text)
{
    return fuzz::BackendText(refserver::EncodeForBackend(text)) == text;
}

QString DialName(const QString& name)
{
    return refserver::EncodeDialName(refserver::EncodeForBackend(name));
}

void CheckAnyBody(const QString& body, const IpcheckConstants& constants)
{
    const DialAuthorisation d = ReadIpcheckReply(body, kAccountName, kAccountPassword, constants);
    FUZZ_CHECK((d.kind == Kind::NoAnswer) == body.isEmpty());
    FUZZ_CHECK((d.kind == Kind::AccountDial) == (body == constants.token));
    FUZZ_CHECK(d.reportsSuppressed == (d.kind != Kind::LineCredentials));
    switch (d.kind) {
    case Kind::NoAnswer:
    case Kind::Refused:
        FUZZ_CHECK(d.userName.isEmpty() && d.password.isEmpty());
        break;
    case Kind::AccountDial:
        FUZZ_CHECK(d.userName == kAccountName && d.password == kAccountPassword);
        break;
    case Kind::LineCredentials:
        FUZZ_CHECK(!d.userName.isEmpty() && body.contains(constants.separatorA));
        break;
    case Kind::LineName:
        FUZZ_CHECK(!d.userName.isEmpty() && body.contains(constants.separatorB));
        FUZZ_CHECK(d.password == kAccountPassword);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const IpcheckConstants constants = IpcheckConstants::FromBuildConfig();
    const QByteArray input = fuzz::Bytes(data, size);

    // The whole input as a reply body, and as the rest of a reply after each fixed text.
    const QString body = fuzz::BackendText(input);
    CheckAnyBody(body, constants);
    CheckAnyBody(constants.token + body, constants);
    CheckAnyBody(body + constants.separatorA + body, constants);
    CheckAnyBody(body + constants.separatorB + body, constants);

    // The input as a dial name, a dial password and the piece before separator B.
    const QList<QByteArray> parts = fuzz::Parts(input, 3);
    const QString name = QString::fromUtf8(parts.value(0));
    const QString password = QString::fromUtf8(parts.value(1));
    const QString before = QString::fromUtf8(parts.value(2));
    if (name.isEmpty() || !Carried(name))
        return 0;

    if (!password.isEmpty() && Carried(password)) {
        const QString reply = DialName(name) + constants.separatorA +
                              refserver::ScrambleA(refserver::EncodeForBackend(password));
        const DialAuthorisation d =
            ReadIpcheckReply(reply, kAccountName, kAccountPassword, constants);
        FUZZ_CHECK(d.kind == Kind::LineCredentials);
        FUZZ_CHECK(d.userName == name && d.password == password && !d.reportsSuppressed);
    }

    // The piece before separator B is not read; it only has to be there (and hold no
    // separator of its own, also not together with the one that follows it).
    const QString reply = before + constants.separatorB + DialName(name);
    if (before.isEmpty() || reply.indexOf(constants.separatorB) != before.size() ||
        reply.lastIndexOf(constants.separatorB) != before.size() ||
        reply.contains(constants.separatorA))
        return 0;
    const DialAuthorisation d = ReadIpcheckReply(reply, kAccountName, kAccountPassword, constants);
    FUZZ_CHECK(d.kind == Kind::LineName);
    FUZZ_CHECK(d.userName == name && d.password == kAccountPassword && d.reportsSuppressed);
    return 0;
}
