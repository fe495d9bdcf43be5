#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex::refserver {

// Language of a reply, chosen by the endpoint file's suffix: none, "_en" or "_tw".
enum class Language { Simplified, English, Traditional };

// A text the back end holds in each language. English and Traditional fall back to the
// Simplified text when not given.
struct LocalizedText
{
    QString zh;
    QString en;
    QString tw;

    LocalizedText() = default;
    LocalizedText(const QString& all) : zh(all) {}
    LocalizedText(const QString& zh, const QString& en, const QString& tw = {})
        : zh(zh), en(en), tw(tw)
    {
    }
    QString in(Language language) const;
    bool matches(const QString& text) const { return text == zh || text == en || text == tw; }
};

// What the login endpoint answers for an account with the right password.
enum class AccountState { Normal, Expired, UsedUp };

// What the heartbeat answers for an account: nothing special, or one of the three codes.
enum class HeartbeatReply { None, OverLimit, Expired, UsedUp };

// How the authorisation endpoint answers for a line.
enum class IpcheckReply {
    Token,       // the check token: dial with the account's own name and password
    Credentials, // name and scrambled password joined by separator A
    NameOnly,    // a dial name after separator B; the account's password is used
    Empty,       // an empty body
};

struct DialCredentials
{
    QString user;
    QString password;
};

struct Account
{
    QString name;
    QString password;
    AccountState state = AccountState::Normal;
    LocalizedText summary;
    HeartbeatReply heartbeat = HeartbeatReply::None;
    // Heartbeat reports answered normally before `heartbeat` takes effect.
    int heartbeatAfter = 0;
    // Dial credentials for particular lines, keyed by a line's address or one of its names;
    // they take the place of the line's own credentials.
    QMap<QString, DialCredentials> lineCredentials;
};

struct Line
{
    LocalizedText name;
    QString address; // real server address (dotted IPv4 or host name), sent scrambled
    QString onlineRate;
    QString marknum = QStringLiteral("1");
    QString l2tpStatus = QStringLiteral("1");
    QString mode = QStringLiteral("1");
    LocalizedText modeKey;
    IpcheckReply ipcheck = IpcheckReply::Token;
    DialCredentials dial;
    // When set, the entry's value is sent exactly as given ("{scrambled}" is replaced by
    // the scrambled address); used for entries that are deliberately odd or empty.
    std::optional<QString> rawEntry;
};

struct Area
{
    LocalizedText name;
    QList<Line> lines;
};

// The discovery reply: locals-bypass | version-level-carried-ms | host | (url) | extra.
struct Discovery
{
    QString localAddress; // empty: the client's address as this server sees it
    // When not empty, in place of localAddress: each reply takes the next of these, from
    // the first again after the last (a public address that changes between requests).
    QStringList localAddresses;
    QString bypassAddress = QStringLiteral("127.0.0.1");
    QString version = QStringLiteral("8.1");
    QString updateLevel = QStringLiteral("1");
    QString carried = QStringLiteral("0");
    QString heartbeatMs = QStringLiteral("218000");
    QString serviceHost; // empty: the service listener's "127.0.0.1:port"
    // "{service}" is replaced by the service host.
    QString downloadUrl = QStringLiteral("http://{service}/download/lumvex82.exe");
    QString extra = QStringLiteral("0");
};

struct Page
{
    LocalizedText title;
    QString body; // HTML inside <body>
};

// Which reply a fault puts in place of the normal one.
enum class FaultAction {
    Normal,          // the normal reply (after the delay, if any)
    EmptyBody,       // status 200, empty body
    TrailingNewline, // the normal body followed by "\r\n"
    ServerError,     // status 500
    Close,           // connection closed without any reply
    Reset,           // connection reset (TCP RST) without any reply
    HugeBody,        // status 200 with `hugeBytes` bytes of text
    CustomBody,      // status 200 with `body` as given
    GarbageBody,     // status 200 with kGarbageBytes bytes of every value, NUL included
    InvalidEncoding, // the normal body followed by byte sequences the encoding does not have
};

// Size of the body of a GarbageBody fault.
inline constexpr qsizetype kGarbageBytes = 4096;

struct Fault
{
    QString endpoint; // endpoint name, e.g. "usercheck", "vpnlist", "top" (see endpoints.h)
    QString listener; // empty: every listener
    int delayMs = 0;
    FaultAction action = FaultAction::Normal;
    QByteArray body;
    qint64 hugeBytes = 8 * 1024 * 1024;
    int times = -1; // requests it still applies to; -1 for every request
};

struct Fixture
{
    QList<Account> accounts;
    QList<Area> areas;
    Discovery discovery;
    QMap<QString, Page> pages; // "top", "maintop", "news", "right"
    bool registrationOpen = true;
    LocalizedText newAccountSummary = {QStringLiteral("新注册帐户"), QStringLiteral("New account")};
    QList<Fault> faults;

    // Reads the JSON format described in server/README.md. On failure returns nothing and
    // sets *error to a message naming the offending item.
    static std::optional<Fixture> fromJson(const QByteArray& json, QString* error);
    static std::optional<Fixture> fromFile(const QString& path, QString* error);
    // The bundled demo fixture (server/fixtures/demo.json).
    static Fixture demo();
    // The bundled script of the demo's simulated dials (server/fixtures/demo-dial.json),
    // as JSON.
    static QByteArray demoDialScript();

    // Checks what the client's parsers need: non-empty discovery fields without their own
    // separators, unique account names, known enumerations. Empty when valid.
    QString validate() const;

    Account* account(const QString& name);
    const Account* account(const QString& name) const;
    // The first line (over all areas, in order) with this real address.
    const Line* lineByAddress(const QString& address) const;
};

} // namespace lumvex::refserver
