// Reading fixtures from JSON; the format is described in server/README.md.

#include "refserver/fixture.h"
#include "refserver/replytext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace lumvex::refserver {
namespace {

// Reading stops at the first problem with a message that names the item.
struct FixtureError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Throws "where: what", which fromJson catches and hands to its caller. Being [[noreturn]], it
// lets choice() end without returning a value.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    // The message is UTF-8 both ways, here and with fromStdString in fromJson, so names outside
    // ASCII survive in it.
    throw FixtureError((where + QStringLiteral(": ") + what).toStdString());
}

// Turns a misspelled key into an error instead of a silently applied default: "pasword" in the
// first account stops with accounts[0]: unknown key "pasword". Missing keys pass, so each reader
// sets its own defaults. A key newly read by a reader must also be added to the list it passes
// here.
void allowOnly(const QJsonObject& o, const QString& where, std::initializer_list<const char*> keys)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* k : keys)
            known = known || it.key() == QLatin1String(k);
        if (!known)
            fail(where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
    }
}

// An absent value is not an object either and fails here, so callers test optional keys first.
QJsonObject object(const QJsonValue& v, const QString& where)
{
    if (!v.isObject())
        fail(where, QStringLiteral("expected an object"));
    return v.toObject();
}

// `def` is used only when the key is absent: an explicit "" comes back as an empty text, and null
// fails as neither number nor text.
QString text(const QJsonObject& o, const char* key, const QString& where, const QString& def = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    // A whole number may be written without quotes: 5000 becomes "5000", which suits text fields
    // such as heartbeatMs.
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (!v.isString())
        fail(where, QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return v.toString();
}

// Unlike text(), this does not convert between kinds: 200 is taken, "200" in quotes fails.
int integer(const QJsonObject& o, const char* key, const QString& where, int def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        fail(where, QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
    return int(v.toInteger());
}

// Takes one plain text or an object with a text per language. A language left out of the object
// becomes empty; `def` stands in only when the whole value is absent.
LocalizedText localized(const QJsonValue& v, const QString& where, const LocalizedText& def = {})
{
    if (v.isUndefined())
        return def;
    if (v.isString())
        return LocalizedText(v.toString());
    const QJsonObject o = object(v, where);
    allowOnly(o, where, {"zh", "en", "tw"});
    return LocalizedText(text(o, "zh", where), text(o, "en", where), text(o, "tw", where));
}

// Matches the exact, case-sensitive name. Callers write E out because it cannot be deduced from a
// nested braced list.
template <typename E>
E choice(const QString& value, const QString& where,
         std::initializer_list<std::pair<const char*, E>> options)
{
    QStringList names;
    for (const auto& [name, e] : options) {
        if (value == QLatin1String(name))
            return e;
        // Names are gathered only while nothing has matched, so when fail() is reached the list
        // holds every option for the message.
        names << QLatin1String(name);
    }
    fail(where, QStringLiteral("\"%1\" is not one of %2").arg(value, names.join(u", ")));
}

// An absent value gives default credentials, not an error; inside an object, a missing user or
// password becomes an empty text.
DialCredentials credentials(const QJsonValue& v, const QString& where)
{
    if (v.isUndefined())
        return {};
    const QJsonObject o = object(v, where);
    allowOnly(o, where, {"user", "password"});
    return {text(o, "user", where), text(o, "password", where)};
}

// Called only for a non-empty text; the default depends on the account's state and is chosen in
// readAccount.
HeartbeatReply heartbeatReply(const QString& s, const QString& where)
{
    return choice<HeartbeatReply>(s, where,
                                  {{"none", HeartbeatReply::None},
                                   {"overlimit", HeartbeatReply::OverLimit},
                                   {"expired", HeartbeatReply::Expired},
                                   {"usedup", HeartbeatReply::UsedUp}});
}

// `where` is a path such as accounts[0] that goes into the messages. No key is demanded here: a
// missing name is left empty, and Fixture::validate() looks at the fixture later as a whole.
Account readAccount(const QJsonObject& o, const QString& where)
{
    allowOnly(
        o, where,
        {"name", "password", "state", "summary", "heartbeat", "heartbeatAfter", "lineCredentials"});
    Account a;
    a.name = text(o, "name", where);
    a.password = text(o, "password", where);
    a.state = choice<AccountState>(text(o, "state", where, QStringLiteral("normal")), where,
                                   {{"normal", AccountState::Normal},
                                    {"expired", AccountState::Expired},
                                    {"usedup", AccountState::UsedUp}});
    a.summary = localized(o.value(QLatin1String("summary")), where + QStringLiteral(".summary"));
    // An expired or used-up account is also told so by the heartbeat unless said otherwise.
    const HeartbeatReply byState = a.state == AccountState::Expired  ? HeartbeatReply::Expired
                                   : a.state == AccountState::UsedUp ? HeartbeatReply::UsedUp
                                                                     : HeartbeatReply::None;
    const QString hb = text(o, "heartbeat", where);
    // For example, state "expired" without a heartbeat gives Expired, while adding heartbeat
    // "none" gives None. An empty text counts as absent.
    a.heartbeat = hb.isEmpty() ? byState : heartbeatReply(hb, where);
    a.heartbeatAfter = integer(o, "heartbeatAfter", where, 0);
    // An absent key gives an empty object, so the loop adds nothing. The keys are not compared
    // with the fixture's lines here.
    const QJsonObject per = o.value(QLatin1String("lineCredentials")).toObject();
    for (auto it = per.begin(); it != per.end(); ++it)
        a.lineCredentials.insert(it.key(), credentials(it.value(), where + u'.' + it.key()));
    return a;
}

// Passing l.marknum and the like as the default keeps the value a new Line starts with when the
// key is absent. Those defaults belong to the struct, while "0%" and "token" are set here.
Line readLine(const QJsonObject& o, const QString& where)
{
    allowOnly(o, where,
              {"name", "address", "onlineRate", "marknum", "l2tpStatus", "mode", "modeKey",
               "ipcheck", "dial", "entry"});
    Line l;
    l.name = localized(o.value(QLatin1String("name")), where);
    l.address = text(o, "address", where);
    l.onlineRate = text(o, "onlineRate", where, QStringLiteral("0%"));
    l.marknum = text(o, "marknum", where, l.marknum);
    l.l2tpStatus = text(o, "l2tpStatus", where, l.l2tpStatus);
    l.mode = text(o, "mode", where, l.mode);
    l.modeKey = localized(o.value(QLatin1String("modeKey")), where);
    l.ipcheck = choice<IpcheckReply>(text(o, "ipcheck", where, QStringLiteral("token")), where,
                                     {{"token", IpcheckReply::Token},
                                      {"credentials", IpcheckReply::Credentials},
                                      {"nameonly", IpcheckReply::NameOnly},
                                      {"empty", IpcheckReply::Empty}});
    l.dial = credentials(o.value(QLatin1String("dial")), where + QStringLiteral(".dial"));
    // Assigned only when the key is there, so an explicit "" counts as given and an absent key
    // leaves rawEntry untouched.
    if (o.contains(QLatin1String("entry")))
        l.rawEntry = text(o, "entry", where);
    return l;
}

// Without "reply" the action is Normal, so a fault can be a delay alone: RefServer::dispatch waits
// delayMs whatever the action is.
Fault readFault(const QJsonObject& o, const QString& where)
{
    allowOnly(o, where, {"endpoint", "listener", "delayMs", "reply", "body", "bytes", "times"});
    Fault f;
    f.endpoint = text(o, "endpoint", where);
    f.listener = text(o, "listener", where);
    f.delayMs = integer(o, "delayMs", where, 0);
    f.action = choice<FaultAction>(text(o, "reply", where, QStringLiteral("normal")), where,
                                   {{"normal", FaultAction::Normal},
                                    {"empty", FaultAction::EmptyBody},
                                    {"newline", FaultAction::TrailingNewline},
                                    {"status500", FaultAction::ServerError},
                                    {"close", FaultAction::Close},
                                    {"reset", FaultAction::Reset},
                                    {"huge", FaultAction::HugeBody},
                                    {"body", FaultAction::CustomBody},
                                    {"garbage", FaultAction::GarbageBody},
                                    {"badencoding", FaultAction::InvalidEncoding}});
    // Encoded once while reading, so applyFault can send the bytes as they are; it uses them only
    // for CustomBody.
    f.body = EncodeForBackend(text(o, "body", where));
    // Read as 64 bits, since integer() would narrow it to an int; an absent key keeps the size a
    // new Fault starts with.
    f.hugeBytes = o.contains(QLatin1String("bytes")) ? o.value(QLatin1String("bytes")).toInteger()
                                                     : f.hugeBytes;
    // Without a count the field is -1, which keeps it apart from an explicit 0.
    f.times = integer(o, "times", where, -1);
    return f;
}

// Starts from a default Discovery and overrides the keys given, so a fixture lists only what
// differs.
Discovery readDiscovery(const QJsonObject& o, const QString& where)
{
    allowOnly(o, where,
              {"localAddress", "localAddresses", "bypassAddress", "version", "updateLevel",
               "carried", "heartbeatMs", "serviceHost", "downloadUrl", "extra"});
    Discovery d;
    d.localAddress = text(o, "localAddress", where, d.localAddress);
    const QJsonValue addresses = o.value(QLatin1String("localAddresses"));
    if (!addresses.isUndefined()) {
        if (!addresses.isArray())
            fail(where, QStringLiteral("\"localAddresses\" must be a list of texts"));
        // Stricter than text(): a number in the list is refused, not converted. The order of the
        // list is kept.
        for (const QJsonValue& address : addresses.toArray()) {
            if (!address.isString())
                fail(where, QStringLiteral("\"localAddresses\" must be a list of texts"));
            d.localAddresses.append(address.toString());
        }
    }
    d.bypassAddress = text(o, "bypassAddress", where, d.bypassAddress);
    d.version = text(o, "version", where, d.version);
    d.updateLevel = text(o, "updateLevel", where, d.updateLevel);
    d.carried = text(o, "carried", where, d.carried);
    d.heartbeatMs = text(o, "heartbeatMs", where, d.heartbeatMs);
    d.serviceHost = text(o, "serviceHost", where, d.serviceHost);
    d.downloadUrl = text(o, "downloadUrl", where, d.downloadUrl);
    d.extra = text(o, "extra", where, d.extra);
    return d;
}

// Gives each reader a path built from keys and indexes, such as areas[1].lines[0], so a message
// points at the failing item. The first failure throws out through all the loops, and the
// half-filled Fixture is dropped. "comment" is allowed but not read, since JSON has no comment
// syntax.
Fixture readFixture(const QJsonObject& root)
{
    allowOnly(root, QStringLiteral("fixture"),
              {"discovery", "registration", "accounts", "areas", "pages", "faults", "comment"});
    Fixture f;
    // Tested first because object() fails on an absent key; without the section f.discovery keeps
    // its defaults.
    if (root.contains(QLatin1String("discovery")))
        f.discovery = readDiscovery(object(root.value(QLatin1String("discovery")), "discovery"),
                                    QStringLiteral("discovery"));
    if (root.contains(QLatin1String("registration"))) {
        const QString where = QStringLiteral("registration");
        const QJsonObject r = object(root.value(QLatin1String("registration")), where);
        allowOnly(r, where, {"open", "summary"});
        // Within this section, registration counts as open when "open" is absent.
        f.registrationOpen = r.value(QLatin1String("open")).toBool(true);
        f.newAccountSummary =
            localized(r.value(QLatin1String("summary")), where, f.newAccountSummary);
    }
    // An absent list reads as an empty array, so a fixture without accounts passes this step. The
    // same holds for areas, their lines and faults.
    const QJsonArray accounts = root.value(QLatin1String("accounts")).toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QString where = QStringLiteral("accounts[%1]").arg(i);
        f.accounts.append(readAccount(object(accounts[i], where), where));
    }
    const QJsonArray areas = root.value(QLatin1String("areas")).toArray();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QString where = QStringLiteral("areas[%1]").arg(i);
        const QJsonObject a = object(areas[i], where);
        allowOnly(a, where, {"name", "lines"});
        Area area;
        area.name = localized(a.value(QLatin1String("name")), where);
        const QJsonArray lines = a.value(QLatin1String("lines")).toArray();
        for (qsizetype j = 0; j < lines.size(); ++j) {
            const QString lw = where + QStringLiteral(".lines[%1]").arg(j);
            area.lines.append(readLine(object(lines[j], lw), lw));
        }
        f.areas.append(area);
    }
    const QJsonObject pages = root.value(QLatin1String("pages")).toObject();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        const QString where = QStringLiteral("pages.") + it.key();
        Page p;
        // Short form: a plain text is the body alone, and the title stays as a new Page has it.
        if (it.value().isString()) {
            p.body = it.value().toString();
        } else {
            const QJsonObject po = object(it.value(), where);
            allowOnly(po, where, {"title", "body"});
            p.title = localized(po.value(QLatin1String("title")), where);
            p.body = text(po, "body", where);
        }
        f.pages.insert(it.key(), p);
    }
    const QJsonArray faults = root.value(QLatin1String("faults")).toArray();
    for (qsizetype i = 0; i < faults.size(); ++i) {
        const QString where = QStringLiteral("faults[%1]").arg(i);
        f.faults.append(readFault(object(faults[i], where), where));
    }
    return f;
}

} // namespace

// Parses, reads, then validates. A problem in any step ends in nothing returned and, if `error` is
// given, a message in it; a FixtureError does not leave this function.
std::optional<Fixture> Fixture::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Broken JSON gives a null document, while a valid list at the root gives a document that is
    // not null but holds no object, hence both tests.
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object: ") + parseError.errorString();
        return std::nullopt;
    }
    try {
        Fixture f = readFixture(doc.object());
        // Runs after reading because it looks at the finished fixture. Its finding goes through
        // fail() to share the catch below.
        const QString problem = f.validate();
        if (!problem.isEmpty())
            fail(QStringLiteral("fixture"), problem);
        return f;
    } catch (const FixtureError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

// Only a failure to open puts the path in front of the message; messages from fromJson come
// without it.
std::optional<Fixture> Fixture::fromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return fromJson(file.readAll(), error);
}

// Puts the bundled Qt resource through the same checks as any other fixture. There is no error to
// return: if it cannot be read, qFatal ends the process, so *f has a value at the return.
Fixture Fixture::demo()
{
    QFile file(QStringLiteral(":/lumvex/refserver/demo.json"));
    QString error;
    std::optional<Fixture> f;
    if (file.open(QIODevice::ReadOnly))
        f = fromJson(file.readAll(), &error);
    if (!f)
        qFatal("bundled demo fixture unreadable: %s", qPrintable(error));
    return *f;
}

// Returns the bytes unparsed, unlike demo(); nothing here checks that they are valid JSON.
QByteArray Fixture::demoDialScript()
{
    QFile file(QStringLiteral(":/lumvex/refserver/demo-dial.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("bundled demo dial script unreadable");
    return file.readAll();
}

} // namespace lumvex::refserver
