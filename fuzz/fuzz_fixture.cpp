// The reference back end's fixture reader: any bytes are refused with a message or give a
// fixture that passes its own checks, and then the discovery reply it serves reads back, in
// the client's parser, as exactly the values the fixture holds; every line's address
// arrives as it was written.
#include "backend/discovery.h"
#include "catalogue/linerow.h"
#include "fuzzsupport.h"
#include "refserver/fixture.h"
#include "refserver/replytext.h"

using namespace lumvex;
using namespace lumvex::refserver;

namespace {

const QString kClientAddress = QStringLiteral("192.0.2.7");
const QString kServiceHost = QStringLiteral("127.0.0.1:8000");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<Fixture> fixture = Fixture::fromJson(fuzz::Bytes(data, size), &error);
    if (!fixture) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(fixture->validate().isEmpty());

    const Discovery& d = fixture->discovery;
    const QString host = d.serviceHost.isEmpty() ? kServiceHost : d.serviceHost;
    QString url = d.downloadUrl;
    url.replace(QLatin1String("{service}"), host);
    const DiscoveryReply r = ParseDiscoveryReply(DiscoveryText(d, kClientAddress, kServiceHost));
    FUZZ_CHECK(r.LocalAddress == (d.localAddress.isEmpty() ? kClientAddress : d.localAddress));
    FUZZ_CHECK(r.BypassAddress == d.bypassAddress);
    FUZZ_CHECK(r.LatestVersion == d.version && r.UpdateLevel == d.updateLevel &&
               r.VersionExtra == d.carried && r.HeartbeatIntervalMs == d.heartbeatMs);
    FUZZ_CHECK(r.BackendHost == host);
    FUZZ_CHECK(r.DownloadUrl == url);
    FUZZ_CHECK(r.Extra == d.extra);

    for (const Area& area : fixture->areas) {
        for (const Line& line : area.lines) {
            if (line.rawEntry || QString::fromLatin1(line.address.toLatin1()) != line.address)
                continue;
            const QString entry = LineEntry(line, Language::Simplified);
            FUZZ_CHECK(LineAddressOfEntry(entry) == line.address);
        }
    }
    return 0;
}
