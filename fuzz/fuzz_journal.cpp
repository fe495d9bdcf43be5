// The network journal left by an earlier run: a record that cannot be read is set aside
// whole and nothing on the machine is touched; a record that can be read, written out again
// by this run, plays back the same changes.
#include "fuzzsupport.h"
#include "netconfig/networkjournal.h"
#include "platform/ipv4.h"
#include "platform/sim/memoryjournalstore.h"

using namespace lumvex;
using namespace lumvex::platform;

namespace {

// Records what a playback asks of the machine; every change succeeds.
class Recorder final : public RouteTable, public DnsConfig
{
public:
    QStringList routeCalls;
    QList<QByteArray> dnsRestores;

    std::optional<QList<RouteRow>> readRows() override { return QList<RouteRow>(); }
    RouteStatus createRow(const RouteRow& row) override { return note("create", row); }
    RouteStatus deleteRow(const RouteRow& row) override { return note("delete", row); }
    RouteStatus restoreRow(const RouteRow& row) override { return note("restore", row); }
    std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() override { return QList<Ipv6Route>(); }
    RouteStatus deleteIpv6Route(const Ipv6Route& r) override { return note6("delete6", r); }
    RouteStatus restoreIpv6Route(const Ipv6Route& r) override { return note6("restore6", r); }

    std::optional<QString> staticServers(const QString&) override { return QString(); }
    std::optional<QString> learnedServers(const QString&) override { return QString(); }
    bool writeStaticServers(const QString&, const QString&) override { return touch(); }
    bool clearStaticServers(const QString&) override { return touch(); }
    QByteArray saveState(const QString&) override { return {}; }
    bool restoreState(const QByteArray& state) override
    {
        dnsRestores.append(state);
        return true;
    }

    bool untouched() const { return routeCalls.isEmpty() && dnsRestores.isEmpty() && !m_other; }

private:
    RouteStatus note(const char* what, const RouteRow& r)
    {
        routeCalls << QLatin1String(what) + u' ' + DescribeRoute(r) + u' ' +
                          QString::fromLatin1(r.record.toHex());
        return RouteStatus::Ok;
    }
    RouteStatus note6(const char* what, const Ipv6Route& r)
    {
        routeCalls << QStringLiteral("%1 %2/%3 %4 %5 %6 %7")
                          .arg(QLatin1String(what), r.destination)
                          .arg(r.prefixLength)
                          .arg(r.nextHop)
                          .arg(r.ifIndex)
                          .arg(r.metric)
                          .arg(QString::fromLatin1(r.record.toHex()));
        return RouteStatus::Ok;
    }
    bool touch()
    {
        m_other = true;
        return true;
    }
    bool m_other = false;
};

const QString kAdapter = QStringLiteral("fuzz0");
const QByteArray kState = QByteArrayLiteral("state recorded by this run");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);

    MemoryJournalStore store;
    store.bytes = input;
    Recorder first;
    PlaybackReport report;
    {
        NetworkJournal journal(&store);
        report = journal.playBack(first, first);
    }
    if (report.status == PlaybackReport::Status::Damaged) {
        FUZZ_CHECK(first.untouched());
        FUZZ_CHECK(store.setAsideBytes == input && !store.bytes);
        return 0;
    }
    FUZZ_CHECK(report.status == PlaybackReport::Status::Restored);
    FUZZ_CHECK(report.failures.isEmpty());
    FUZZ_CHECK(!store.bytes); // played back, the record is gone

    // This run records one change of its own, which rewrites the whole record.
    MemoryJournalStore rewritten;
    rewritten.bytes = input;
    {
        NetworkJournal journal(&rewritten);
        journal.recordDnsState(kAdapter, kState);
    }
    FUZZ_CHECK(rewritten.bytes.has_value() && rewritten.setAsideBytes.isEmpty());
    Recorder second;
    {
        NetworkJournal journal(&rewritten);
        FUZZ_CHECK(journal.playBack(second, second).status == PlaybackReport::Status::Restored);
    }
    // The same route changes; the newest DNS state is put back first, the oldest last.
    FUZZ_CHECK(second.routeCalls == first.routeCalls);
    FUZZ_CHECK(!second.dnsRestores.isEmpty() && second.dnsRestores.first() == kState);
    FUZZ_CHECK(second.dnsRestores.mid(1) == first.dnsRestores);
    return 0;
}
