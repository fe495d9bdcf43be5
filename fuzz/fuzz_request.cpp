// The reference back end's request parser: a request target and body, taken apart the
// way the server's dispatch does (path decoding, route, method, form or query) and
// answered. Whatever arrives, the answer is a reply, not a crash; a request the server
// refuses changes no account; only an accepted registration or password change does, and
// only in the way it says.
#include "fuzzsupport.h"
#include "refserver/endpoints.h"
#include "refserver/formdecode.h"
#include "refserver/servicelogic.h"

using namespace lumvex;
using namespace lumvex::refserver;

namespace {

// The account alice keeps the default state and old is expired, so requests can meet both. The
// area holds one line for each of the four IpcheckReply values listed here.
Fixture SmallFixture()
{
    Fixture f;
    Account alice;
    alice.name = QStringLiteral("alice");
    alice.password = QStringLiteral("secret1");
    Account old;
    old.name = QStringLiteral("old");
    old.password = QStringLiteral("old1234");
    old.state = AccountState::Expired;
    old.heartbeat = HeartbeatReply::Expired;
    f.accounts = {alice, old};
    Area area;
    area.name = LocalizedText(QStringLiteral("测试区"), QStringLiteral("Test area"));
    const IpcheckReply kinds[] = {IpcheckReply::Token, IpcheckReply::Credentials,
                                  IpcheckReply::NameOnly, IpcheckReply::Empty};
    int octet = 2;
    for (const IpcheckReply kind : kinds) {
        Line line;
        line.name = QStringLiteral("线路%1").arg(octet);
        line.address = QStringLiteral("127.0.0.%1").arg(octet++);
        line.marknum = QStringLiteral("2");
        line.ipcheck = kind;
        line.dial = {QStringLiteral("dialer"), QStringLiteral("拨号密码")};
        area.lines.append(line);
    }
    f.areas = {area};
    f.pages.insert(QStringLiteral("top"), Page{QStringLiteral("Top"), QStringLiteral("<p>t</p>")});
    return f;
}

// What two snapshots are compared by. Other account fields, such as the heartbeat reply, can
// differ without failing a check.
struct AccountView
{
    QString name;
    QString password;
    AccountState state;
    bool operator==(const AccountView&) const = default;
};

// Copies the values in account order, so a snapshot taken before a request can be compared with a
// later one index by index.
QList<AccountView> AccountsOf(const ServiceLogic& logic)
{
    QList<AccountView> view;
    for (const Account& a : logic.fixture().accounts)
        view.append({a.name, a.password, a.state});
    return view;
}

// PUT fits no endpoint, so it exercises the 405 path.
const char* const kMethods[] = {"GET", "POST", "HEAD", "PUT"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fixture fixture = SmallFixture();
    const QByteArray input = fuzz::Bytes(data, size);
    if (input.isEmpty())
        return 0;
    // The first byte picks the method: 5 % 4 = 1 gives POST.
    const QByteArray method = kMethods[static_cast<unsigned char>(input[0]) % std::size(kMethods)];
    const QList<QByteArray> parts = fuzz::Parts(input.mid(1), 2);
    const QByteArray target = parts[0];
    const QByteArray body = parts.size() > 1 ? parts[1] : QByteArray();

    // The cut at the first "?" comes before decoding, so an encoded "%3F" stays in the path.
    // "/a?b?c" gives the path "/a" and the query "b?c".
    const qsizetype mark = target.indexOf('?');
    const std::optional<QString> path = DecodeValue(mark < 0 ? target : target.left(mark));
    if (!path)
        return 0; // answered 400 before any endpoint sees it
    const std::optional<Route> route = RouteForPath(*path);
    if (!route)
        return 0; // 404
    FUZZ_CHECK(EndpointNames().contains(route->name));
    const bool fits =
        IsGetEndpoint(route->endpoint) ? method == "GET" || method == "HEAD" : method == "POST";
    if (!fits)
        return 0; // 405

    ServiceLogic logic(fixture);
    logic.setServiceHost(QStringLiteral("127.0.0.1:8000"));
    const QList<AccountView> before = AccountsOf(logic);
    QMap<QString, QString> fields;
    const Reply reply =
        logic.handle(ServiceRequest{*route, mark < 0 ? QByteArray() : target.mid(mark + 1), body,
                                    QStringLiteral("192.0.2.7")},
                     &fields);
    FUZZ_CHECK(reply.status == 200 || reply.status == 400 || reply.status == 404);
    const QList<AccountView> after = AccountsOf(logic);

    // Status 200 alone is not acceptance: with another body the request falls through to the last
    // check and must leave the accounts unchanged.
    const bool accepted = reply.status == 200 && reply.body == reply::kOk;
    if (route->endpoint == Endpoint::Register && accepted) {
        // The new account has to come last, with the existing ones unchanged and in their old
        // order before it: two accounts become three.
        FUZZ_CHECK(after.size() == before.size() + 1 && after.mid(0, before.size()) == before);
        FUZZ_CHECK(after.last().name == fields.value(QStringLiteral("UserID")));
        FUZZ_CHECK(after.last().password == fields.value(QStringLiteral("Upassword")));
        return 0;
    }
    if (route->endpoint == Endpoint::PasswordChange && accepted) {
        FUZZ_CHECK(after.size() == before.size());
        int changed = 0;
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            ++changed;
            FUZZ_CHECK(after[i].name == fields.value(QStringLiteral("UserID")));
            FUZZ_CHECK(after[i].password == fields.value(QStringLiteral("Upassword1")));
        }
        // Zero is allowed, since changing "secret1" to "secret1" leaves equal views. Any account
        // that does differ must be the one named in the request.
        FUZZ_CHECK(changed <= 1);
        return 0;
    }
    // Reached by refused registrations and password changes and by every reply of the other
    // endpoints, accepted or not.
    FUZZ_CHECK(after == before);
    return 0;
}
