/*
 * Owns a reference server for a test and can point client code at it through environment
 * variables. exportHosts remembers what each variable held before its first change and
 * restoreHosts puts that back, also from the destructor. hosts gives the same addresses as a
 * struct and leaves the environment alone. smallFixture builds the data for a small server and
 * depends on no instance.
 */
#include "refserverfixture.h"

#include <QtGlobal>

namespace lumvex::test {

using namespace refserver;

namespace {

struct HostVariable
{
    const char* name;
    ListenerRole role;
};

// hosts() repeats these pairings by hand; the two must agree, or client code would reach different
// listeners depending on how it was configured.
constexpr HostVariable kHostVariables[] = {
    {"LUMVEX_PRIMARY_CHECK_HOST", ListenerRole::Primary},
    {"LUMVEX_FALLBACK_CHECK_HOST", ListenerRole::Fallback},
    {"LUMVEX_ACCOUNT_HOST", ListenerRole::Account},
    {"LUMVEX_BANNER_HOST", ListenerRole::Web},
    {"LUMVEX_NOTICE_HOST", ListenerRole::Web},
};

} // namespace

RefServerFixture::RefServerFixture(Fixture fixture)
    : m_server(std::make_unique<RefServer>(std::move(fixture)))
{
}

RefServerFixture::~RefServerFixture()
{
    // Done before the server stops, so the variables no longer name it by then; without an earlier
    // export this does nothing.
    restoreHosts();
    m_server->stop();
}

bool RefServerFixture::start()
{
    return m_server->start(&m_error);
}

Hosts RefServerFixture::hosts() const
{
    Hosts h;
    h.PrimaryCheckHost = host(ListenerRole::Primary);
    h.FallbackCheckHost = host(ListenerRole::Fallback);
    h.AccountHost = host(ListenerRole::Account);
    h.BannerHost = host(ListenerRole::Web);
    h.NoticeHost = host(ListenerRole::Web);
    return h;
}

void RefServerFixture::exportHosts()
{
    for (const HostVariable& v : kHostVariables) {
        // Only the first export saves. A second would otherwise record this server's own address
        // as the old value, and restoring would leave it behind.
        if (!m_savedEnvironment.contains(v.name)) {
            // nullopt marks a variable that was not set, which restoreHosts removes again; one
            // that was set but empty is put back empty.
            m_savedEnvironment.insert(v.name, qEnvironmentVariableIsSet(v.name)
                                                  ? std::optional(qgetenv(v.name))
                                                  : std::nullopt);
        }
        qputenv(v.name, host(v.role).toLatin1());
    }
}

void RefServerFixture::restoreHosts()
{
    for (auto it = m_savedEnvironment.begin(); it != m_savedEnvironment.end(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    // Forgetting the values makes a second restore harmless and lets a later export save afresh.
    m_savedEnvironment.clear();
}

Fixture RefServerFixture::smallFixture()
{
    Fixture f;
    Account alice;
    alice.name = QStringLiteral("alice");
    alice.password = QStringLiteral("secret1");
    alice.summary = LocalizedText(QStringLiteral("到期时间：2030-01-01"),
                                  QStringLiteral("Expiry date: 2030-01-01"),
                                  QStringLiteral("到期時間：2030-01-01"));
    f.accounts.append(alice);

    Area area;
    area.name = LocalizedText(QStringLiteral("测试区"), QStringLiteral("Test area"),
                              QStringLiteral("測試區"));
    Line own;
    own.name = LocalizedText(QStringLiteral("测试01"), QStringLiteral("Test 01"),
                             QStringLiteral("測試01"));
    // The lines get different loopback addresses because the back end tells them apart by address.
    own.address = QStringLiteral("127.0.0.2");
    own.onlineRate = QStringLiteral("10%");
    // Copied once the address and rate are set, so the rate carries over and the address is
    // replaced below.
    Line credentials = own;
    credentials.name = LocalizedText(QStringLiteral("测试02"), QStringLiteral("Test 02"),
                                     QStringLiteral("測試02"));
    credentials.address = QStringLiteral("127.0.0.3");
    credentials.marknum = QStringLiteral("2");
    credentials.ipcheck = IpcheckReply::Credentials;
    // ProgramLab::kDialUser and kDialPassword repeat these values, as its kUser and kPassword
    // repeat alice's; change them together.
    credentials.dial = {QStringLiteral("line02"), QStringLiteral("pass02")};
    // Copied from `own`, not `credentials`, so ipcheck and dial keep the defaults of Line.
    Line token = own;
    token.name = LocalizedText(QStringLiteral("测试03"), QStringLiteral("Test 03"),
                               QStringLiteral("測試03"));
    token.address = QStringLiteral("127.0.0.4");
    token.marknum = QStringLiteral("2");
    area.lines = {own, credentials, token};
    f.areas.append(area);

    // The name fills the text too: "top" gets the body "<p>测试页面 top</p>".
    for (const char* name : {"top", "maintop", "news", "right"})
        f.pages.insert(QLatin1String(name),
                       Page{QStringLiteral("测试"),
                            QStringLiteral("<p>测试页面 %1</p>").arg(QLatin1String(name))});
    return f;
}

} // namespace lumvex::test
