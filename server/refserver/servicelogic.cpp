/*
 * Answers the back end's requests from a fixture held in memory. handle() takes the mutex and
 * picks a handler by endpoint; the handler reads the form or query, checks it against the fixture
 * and encodes its reply. Registration and password changes write to the same fixture, so later
 * requests see them at once. The setters and update() alter it between requests under the same
 * mutex, which is not recursive, so handlers must not call those public methods. Faults are kept
 * here too, but handle() does not apply them: the caller fetches them with takeFault().
 */
#include "refserver/servicelogic.h"

#include "backend/digests.h"
#include "refserver/formdecode.h"
#include "refserver/replytext.h"
#include "refserver/scramble.h"

#include <lumvex/buildconfig.h>

namespace lumvex::refserver {
namespace {

// Refusals go through here as well: the outcome is told by the body, while the status stays 200.
Reply text(const QString& body)
{
    return Reply{200, EncodeForBackend(body)};
}

// For requests that can't be parsed or lack a parameter. The text is UTF-8, not the back end's
// encoding, so the content type says so.
Reply badRequest(const QString& why)
{
    return Reply{400, why.toUtf8() + '\n', "text/plain; charset=utf-8"};
}

const LocalizedText kDefaultSummary{QStringLiteral("帐户正常"), QStringLiteral("Account active"),
                                    QStringLiteral("帳戶正常")};

// Accepts ASCII letters and digits only, so accented letters and full-width digits fail, and so
// does an empty name.
bool isAlphanumeric(const QString& name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return !name.isEmpty();
}

// Rebuilds the code the client should have sent, in two stages: login digests from name and
// password, then check keys from the digests.
QString checkCodeFor(const Account& a)
{
    const LoginDigests d = ComputeLoginDigests(a.name, a.password);
    const CheckKeys k = ComputeCheckKeys(d.UserKey, d.PassKey);
    return ComputeCheckCode(k.CheckKeyA, k.CheckKeyB);
}

const char* heartbeatCode(HeartbeatReply r)
{
    switch (r) {
    case HeartbeatReply::OverLimit:
        return config::kOverLimitReplyCode;
    case HeartbeatReply::Expired:
        return config::kExpiredReplyCode;
    case HeartbeatReply::UsedUp:
        return config::kUsedUpReplyCode;
    case HeartbeatReply::None:
        break;
    }
    // None ends up here and counts as an ordinary accepted report.
    return reply::kReportAccepted;
}

const QStringList kLoginFields{QStringLiteral("UserID"), QStringLiteral("Upassword")};
const QStringList kIpcheckFields{QStringLiteral("serverip"), QStringLiteral("username"),
                                 QStringLiteral("Upassword"), QStringLiteral("checkcode")};
const QStringList kHeartbeatFields{QStringLiteral("serverip"), QStringLiteral("userpeerip"),
                                   QStringLiteral("clientip"), QStringLiteral("uniqueid"),
                                   QStringLiteral("username"), QStringLiteral("xmitdata"),
                                   QStringLiteral("recvdata"), QStringLiteral("onlinetime")};
const QStringList kStopFields{QStringLiteral("serverip"),  QStringLiteral("clientip"),
                              QStringLiteral("uniqueid"),  QStringLiteral("username"),
                              QStringLiteral("xmitdata"),  QStringLiteral("recvdata"),
                              QStringLiteral("onlinetime")};
const QStringList kRegisterFields{
    QStringLiteral("UserID"),    QStringLiteral("Upassword"),    QStringLiteral("Upassword2"),
    QStringLiteral("User_True"), QStringLiteral("User_Mobile"),  QStringLiteral("Email_Address"),
    QStringLiteral("User_QQ"),   QStringLiteral("User_Address"), QStringLiteral("usersid"),
    QStringLiteral("usermac"),   QStringLiteral("userpcname"),   QStringLiteral("userosname")};
const QStringList kPasswordFields{QStringLiteral("UserID"), QStringLiteral("Upassword"),
                                  QStringLiteral("Upassword1"), QStringLiteral("Upassword2")};

// Reads a form into *fields; on failure the 400 reply is returned through *bad.
bool readForm(const ServiceRequest& request, const QStringList& names,
              QMap<QString, QString>* fields, Reply* bad)
{
    // *fields is assigned only after the whole form has parsed, so a refused form leaves the
    // caller's map as it was.
    QString error;
    const auto form = ParseForm(request.body, names, names, &error);
    if (!form) {
        *bad = badRequest(error);
        return false;
    }
    *fields = *form;
    return true;
}

} // namespace

ServiceLogic::ServiceLogic(Fixture fixture) : m_fixture(std::move(fixture)) {}

Reply ServiceLogic::handle(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    // Held for the whole request, so the account and line pointers that handlers take from the
    // fixture stay valid until the reply is built.
    std::lock_guard lock(m_mutex);
    switch (request.route.endpoint) {
    case Endpoint::Discovery:
        return discovery(request);
    case Endpoint::Login:
        return login(request, fields);
    case Endpoint::LineList:
    case Endpoint::LineRefresh:
        return lineList(request, fields);
    case Endpoint::Ipcheck:
        return ipcheck(request, fields);
    case Endpoint::Heartbeat:
    case Endpoint::StopReport:
        return report(request, fields);
    case Endpoint::Register:
        return registration(request, fields);
    case Endpoint::PasswordChange:
        return passwordChange(request, fields);
    case Endpoint::Page:
        return page(request);
    }
    return Reply{404, "Not Found\n"};
}

Reply ServiceLogic::discovery(const ServiceRequest& request)
{
    // A copy, so the address picked below is not written back to the fixture. The counter is
    // shared by all clients: with three addresses, counter values 0, 1, 2, 3 pick entries 0, 1, 2,
    // 0.
    Discovery d = m_fixture.discovery;
    if (!d.localAddresses.isEmpty())
        d.localAddress = d.localAddresses.at(m_discoveryReplies++ % d.localAddresses.size());
    return text(DiscoveryText(d, request.clientAddress, m_serviceHost));
}

Reply ServiceLogic::login(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    Reply bad;
    if (!readForm(request, kLoginFields, fields, &bad))
        return bad;
    // An unknown name and a wrong password get the same reply. The account state is looked at only
    // after the password matches, so a wrong password on an expired account is still reported as
    // refused.
    const Account* a = m_fixture.account(fields->value(QStringLiteral("UserID")));
    if (!a || a->password != fields->value(QStringLiteral("Upassword")))
        return text(QLatin1String(reply::kLoginRefused));
    switch (a->state) {
    case AccountState::Expired:
        return text(QLatin1String(reply::kLoginExpired));
    case AccountState::UsedUp:
        return text(QLatin1String(reply::kLoginUsedUp));
    case AccountState::Normal:
        break;
    }
    // An empty summary would read as no answer at all.
    const QString summary = a->summary.in(request.route.language);
    return text(summary.isEmpty() ? kDefaultSummary.in(request.route.language) : summary);
}

Reply ServiceLogic::lineList(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    QString error;
    const auto query = ParseQuery(request.query, &error);
    if (!query)
        return badRequest(error);
    *fields = *query;
    // Only presence is tested; an empty value passes here and is left to the account lookup and
    // the token comparison. The caller already has the parameters, even if the request is refused.
    if (!query->contains(QStringLiteral("viewstr")) || !query->contains(QStringLiteral("viewuser")))
        return badRequest(QStringLiteral("viewstr and viewuser are required"));
    const Account* a = m_fixture.account(query->value(QStringLiteral("viewuser")));
    // A wrong token gets what a script that prints nothing gives: an empty page.
    if (!a || ComputeLoginDigests(a->name, a->password).ViewToken !=
                  query->value(QStringLiteral("viewstr")))
        return Reply{};
    return text(LineListText(m_fixture.areas, request.route.language));
}

Reply ServiceLogic::ipcheck(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    Reply bad;
    if (!readForm(request, kIpcheckFields, fields, &bad))
        return bad;
    // The null test comes first, so checkCodeFor() never gets a missing account. The code is
    // worked out from the stored password, so it follows a password change.
    const Account* a = m_fixture.account(fields->value(QStringLiteral("username")));
    if (!a || a->password != fields->value(QStringLiteral("Upassword")) ||
        checkCodeFor(*a) != fields->value(QStringLiteral("checkcode")))
        return text(QLatin1String(reply::kIpcheckRefused));
    const QString address = fields->value(QStringLiteral("serverip"));
    const Line* line = m_fixture.lineByAddress(address);
    if (!line)
        return text(QLatin1String(reply::kIpcheckRefused));

    // The line's own credentials are the default, and an entry of the account replaces them. Its
    // key may be the line's address or one of its names; the loop doesn't stop at a match, so the
    // last one in iteration order wins.
    DialCredentials dial = line->dial;
    for (auto it = a->lineCredentials.begin(); it != a->lineCredentials.end(); ++it) {
        if (it.key() == address || line->name.matches(it.key()))
            dial = it.value();
    }
    const QString sepA = QLatin1String(config::kIpcheckSeparatorA);
    const QString sepB = QLatin1String(config::kIpcheckSeparatorB);
    switch (line->ipcheck) {
    case IpcheckReply::Token:
        return text(QLatin1String(config::kIpcheckToken));
    case IpcheckReply::Credentials:
        // Both pieces are put into the back end's encoding before scrambling, as the scrambles
        // work on bytes. ScrambleA adds random letters, so the same password can give a different
        // text each time.
        return text(EncodeDialName(EncodeForBackend(dial.user)) + sepA +
                    ScrambleA(EncodeForBackend(dial.password)));
    case IpcheckReply::NameOnly:
        // The piece before the separator only has to be non-empty: the client's split
        // drops an empty first piece, which would move the name into first place.
        return text(QString::fromLatin1(address.toLatin1().toBase64()) + sepB +
                    EncodeDialName(EncodeForBackend(dial.user)));
    case IpcheckReply::Empty:
        break;
    }
    return Reply{};
}

Reply ServiceLogic::report(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    const bool heartbeat = request.route.endpoint == Endpoint::Heartbeat;
    Reply bad;
    if (!readForm(request, heartbeat ? kHeartbeatFields : kStopFields, fields, &bad))
        return bad;
    const QString name = fields->value(QStringLiteral("username"));
    const Account* a = m_fixture.account(name);
    // Reports for unknown names are accepted without being counted.
    if (!a)
        return text(QLatin1String(reply::kReportAccepted));
    // Only heartbeats raise the count; a stop report reads it. With heartbeatAfter 2, heartbeats 1
    // and 2 are accepted and the third gets the account's code, as does a stop report after it.
    // Counting goes on while the reply is None, which setHeartbeatReply() allows for.
    const int count = heartbeat ? ++m_heartbeats[name] : m_heartbeats.value(name);
    if (a->heartbeat == HeartbeatReply::None || count <= a->heartbeatAfter)
        return text(QLatin1String(reply::kReportAccepted));
    return text(QLatin1String(heartbeatCode(a->heartbeat)));
}

Reply ServiceLogic::registration(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    Reply bad;
    if (!readForm(request, kRegisterFields, fields, &bad))
        return bad;
    if (!m_fixture.registrationOpen)
        return text(QLatin1String(reply::kRegistrationClosed));
    const QString name = fields->value(QStringLiteral("UserID"));
    // Tested before the other fields, so a taken name is reported as taken even if the password is
    // too short.
    if (m_fixture.account(name))
        return text(QLatin1String(reply::kNameTaken));
    const QString password = fields->value(QStringLiteral("Upassword"));
    // One of the five contact fields is enough, but blanks alone don't count.
    bool contact = false;
    for (const char* f : {"User_True", "User_Mobile", "Email_Address", "User_QQ", "User_Address"})
        contact = contact || !fields->value(QLatin1String(f)).trimmed().isEmpty();
    // Six characters pass, five are refused.
    if (!isAlphanumeric(name) || password.size() < 6 ||
        password != fields->value(QStringLiteral("Upassword2")) || !contact)
        return text(QLatin1String(reply::kRefused));
    Account a;
    a.name = name;
    a.password = password;
    a.summary = m_fixture.newAccountSummary;
    // The new account can log in from the next request on. Appending may move the list's elements,
    // so no pointer from account() may be used after this.
    m_fixture.accounts.append(a);
    return text(QLatin1String(reply::kOk));
}

Reply ServiceLogic::passwordChange(const ServiceRequest& request, QMap<QString, QString>* fields)
{
    Reply bad;
    if (!readForm(request, kPasswordFields, fields, &bad))
        return bad;
    Account* a = m_fixture.account(fields->value(QStringLiteral("UserID")));
    if (!a || a->password != fields->value(QStringLiteral("Upassword")))
        return text(QLatin1String(reply::kWrongNameOrPassword));
    const QString fresh = fields->value(QStringLiteral("Upassword1"));
    // The new password is judged only once the old one has matched; it needs the same minimum of
    // six characters as at registration.
    if (fresh.size() < 6 || fresh != fields->value(QStringLiteral("Upassword2")))
        return text(QLatin1String(reply::kRefused));
    // Writes through the pointer into the fixture, so login, view tokens and check codes use the
    // new password from now on.
    a->password = fresh;
    return text(QLatin1String(reply::kOk));
}

Reply ServiceLogic::page(const ServiceRequest& request)
{
    const auto it = m_fixture.pages.constFind(request.route.name);
    if (it == m_fixture.pages.constEnd())
        return Reply{404, "Not Found\n"};
    Reply r = text(PageHtml(*it, request.route.language));
    // Replaces the content type that text() left, so that the header names the same charset as the
    // page's head and the encoding of its bytes.
    r.contentType = QByteArray("text/html; charset=") + config::kBackendEncoding;
    return r;
}

void ServiceLogic::setServiceHost(const QString& host)
{
    std::lock_guard lock(m_mutex);
    // Used by later discovery replies, and only where the fixture's discovery data names no host
    // of its own.
    m_serviceHost = host;
}

Fixture ServiceLogic::fixture() const
{
    std::lock_guard lock(m_mutex);
    return m_fixture;
}

void ServiceLogic::update(const std::function<void(Fixture&)>& change)
{
    std::lock_guard lock(m_mutex);
    // The callback runs under the lock: it must not call this object's locking methods, nor keep
    // the reference after it returns.
    change(m_fixture);
}

std::optional<Account> ServiceLogic::account(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const Account* a = m_fixture.account(name);
    // Returns a copy, since a pointer into the fixture would be unprotected once the lock is
    // released.
    return a ? std::optional<Account>(*a) : std::nullopt;
}

void ServiceLogic::setAccountState(const QString& name, AccountState state)
{
    std::lock_guard lock(m_mutex);
    if (Account* a = m_fixture.account(name))
        a->state = state;
}

void ServiceLogic::setHeartbeatReply(const QString& name, HeartbeatReply replyKind, int after)
{
    std::lock_guard lock(m_mutex);
    if (Account* a = m_fixture.account(name)) {
        a->heartbeat = replyKind;
        // `after` counts from now, while report() compares with the running total. With 5
        // heartbeats so far and `after` 2 the limit becomes 7, so the eighth, the third from now,
        // is the first to get the code.
        a->heartbeatAfter = m_heartbeats.value(name) + after;
    }
}

void ServiceLogic::addFault(const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    // Goes to the end of the list, so an older fault that matches the same request is used up
    // first.
    m_fixture.faults.append(fault);
}

void ServiceLogic::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_fixture.faults.clear();
}

std::optional<Fault> ServiceLogic::takeFault(const QString& endpoint, const QString& listener)
{
    std::lock_guard lock(m_mutex);
    for (Fault& f : m_fixture.faults) {
        // A count of 0 marks a used-up fault, which stays in the list but is passed over.
        if (f.endpoint != endpoint || f.times == 0)
            continue;
        // A fault without a listener applies to all of them.
        if (!f.listener.isEmpty() && f.listener != listener)
            continue;
        // A negative count is never lowered, so such a fault repeats until clearFaults(). With
        // times 2, two calls get the fault and the third moves on to the next match. The returned
        // copy carries the lowered count.
        if (f.times > 0)
            --f.times;
        return f;
    }
    return std::nullopt;
}

} // namespace lumvex::refserver
