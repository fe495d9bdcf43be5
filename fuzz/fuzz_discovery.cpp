// The discovery reply: any body is taken apart without a field holding its separator, and
// only a plain host (name or IPv4 address, optional port) is accepted as the back end.
// A reply built from well-formed values gives exactly those values back.
#include "backend/discovery.h"
#include "fuzzsupport.h"

#include <QUrl>

using namespace lumvex;

namespace {

constexpr int kReplyValues = 9;

bool Free(const QString& text, QStringView separators)
{
    for (const QChar c : separators) {
        if (text.contains(c))
            return false;
    }
    return true;
}

void CheckHost(const QString& host)
{
    if (!IsServiceHost(host))
        return;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        FUZZ_CHECK((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                   (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u':');
    }
    FUZZ_CHECK(host.count(u':') <= 1);
    // A URL made from it names that host and nothing more: no user, no other path.
    const QUrl url(QStringLiteral("http://") + host + QStringLiteral("/sysadmin/"));
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(!url.host().isEmpty() && url.userInfo().isEmpty());
    FUZZ_CHECK(url.path() == QLatin1String("/sysadmin/"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);

    // The whole input as a reply body.
    const DiscoveryReply any = ParseDiscoveryReply(fuzz::BackendText(input));
    for (const QString* piece : {&any.LocalAddress, &any.BypassAddress, &any.LatestVersion,
                                 &any.UpdateLevel, &any.VersionExtra, &any.HeartbeatIntervalMs})
        FUZZ_CHECK(Free(*piece, u"|-"));
    FUZZ_CHECK(Free(any.BackendHost, u"|") && Free(any.Extra, u"|"));
    FUZZ_CHECK(Free(any.DownloadUrl, u"|()"));
    CheckHost(any.BackendHost);

    // The input as the nine values of a reply, put in their places.
    QList<QString> v;
    for (const QByteArray& part : fuzz::Parts(input, kReplyValues))
        v.append(QString::fromUtf8(part));
    if (v.size() != kReplyValues)
        return 0;
    for (const QString& value : v) {
        if (value.isEmpty() || !Free(value, u"|-()"))
            return 0;
    }
    const QString body = v[0] + u'-' + v[1] + u'|' + v[2] + u'-' + v[3] + u'-' + v[4] + u'-' +
                         v[5] + u'|' + v[6] + QStringLiteral("|(") + v[7] + QStringLiteral(")|") +
                         v[8];
    const DiscoveryReply r = ParseDiscoveryReply(body);
    FUZZ_CHECK(r.LocalAddress == v[0] && r.BypassAddress == v[1]);
    FUZZ_CHECK(r.LatestVersion == v[2] && r.UpdateLevel == v[3] && r.VersionExtra == v[4] &&
               r.HeartbeatIntervalMs == v[5]);
    FUZZ_CHECK(r.BackendHost == v[6] && r.DownloadUrl == v[7] && r.Extra == v[8]);
    return 0;
}
