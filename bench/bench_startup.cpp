// Start-up cost of the two programs against a bare Qt window showing one Chinese label
// (bench_barewindow): the time from starting the process to its first mapped window (the
// login window), polled every 1 ms, and the resident memory and threads at that moment.
// Everything runs on a private X server (Xvfb). The programs take turns, so load from
// elsewhere falls on all of them alike; one warm-up round is not counted. Medians are
// printed, with the ratios to the bare window: of the medians, and the median of each
// round's own ratio (the bare window started just before, under the same load).
//
//   bench_startup [runs per program, default 9] [--client PATH] [--demo PATH]
//
// --client and --demo measure other builds of the two programs (an earlier commit's, to
// compare).
//
// Each run gets an empty home and configuration folders; the normal program's back-end
// hosts point at a closed loopback port, so no name lookup leaves the machine.
#include "xvfbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

using namespace lumvex;

namespace {

constexpr int kDefaultRuns = 9;
// The pause between two looks at the X server, so a mapped time can run late by about this much
// plus one query.
constexpr int kPollMs = 1;
// A program with no viewable window by then yields no sample, and main then ends the whole
// benchmark.
constexpr int kMapDeadlineMs = 20000;
// Applied twice at worst, once after the polite stop and once after the kill.
constexpr int kStopWaitMs = 3000;
constexpr const char* kClosedHost = "127.0.0.1:9";

// One measured program and its samples. The vectors gain one value per counted round, so equal
// indexes belong to the same round; the member order matters to the brace initialisers in main.
struct Program
{
    const char* name;
    QString path;
    std::vector<double> mappedMs;
    std::vector<double> residentMiB;
    // Kept as double only so that median() can take it.
    std::vector<double> threads;
    // Against the bare window of the same round.
    std::vector<double> roundRatio;
    // A difference in MiB, not a ratio; like roundRatio it stays empty for the bare window itself.
    std::vector<double> roundExtraMiB;
};

struct Sample
{
    double mappedMs = 0;
    double residentMiB = 0;
    int threads = 0;
};

// Polls an X server for a viewable top-level window of a process (_NET_WM_PID).
class MapWatcher
{
public:
    // A failed connection or atom request leaves m_pidAtom at 0, which ok() reports; call ok()
    // before polling.
    explicit MapWatcher(const QString& display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const char name[] = "_NET_WM_PID";
        // The 0 asks the server to create the atom if it does not exist yet, as on a fresh server
        // no client may have used it. The length leaves out the terminating NUL.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            m_pidAtom = atom->atom;
            std::free(atom);
        }
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    // A copy would disconnect the same connection a second time.
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_connection) && m_pidAtom != 0; }

    // Looks only at direct children of the root, where a top-level window stays as long as no
    // window manager reparents it. A failed query counts as no window, so the caller simply polls
    // again.
    bool viewableWindowOf(qint64 pid)
    {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
        std::vector<xcb_get_property_cookie_t> pids(count);
        // All requests go out before any reply is awaited, so the cost is about one round trip
        // however many windows there are, instead of two per window.
        for (int i = 0; i < count; ++i) {
            attributes[i] = xcb_get_window_attributes(m_connection, children[i]);
            pids[i] =
                xcb_get_property(m_connection, 0, children[i], m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
        }
        bool found = false;
        // There is no early exit on a match: each reply has to be collected and freed, or it would
        // pile up in the connection over thousands of polls.
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr);
            xcb_get_property_reply_t* p = xcb_get_property_reply(m_connection, pids[i], nullptr);
            // A window destroyed since the tree query gives null replies and is passed over. A
            // window without the property gives length 0; a single 32-bit value gives 4 bytes.
            if (a && p && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                xcb_get_property_value_length(p) == 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(pid))
                found = true;
            std::free(a);
            std::free(p);
        }
        std::free(tree);
        return found;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
};

// VmRSS (MiB) and Threads of a process.
std::pair<double, int> residentAndThreads(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    double mib = 0;
    int threads = 0;
    // A process that is already gone gives zeros rather than an error.
    if (!status.open(QIODevice::ReadOnly))
        return {mib, threads};
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the figure in kB: "VmRSS:   51200 kB" is cut to "51200" and becomes
        // 50.0 MiB.
        if (line.startsWith("VmRSS:"))
            mib = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        else if (line.startsWith("Threads:"))
            threads = line.mid(8).trimmed().toInt();
    }
    return {mib, threads};
}

// Starts one program, waits for its window and stops it again before returning, so runs never
// overlap. No value means it did not start or showed no window in time.
std::optional<Sample> measure(const QString& path, const QString& display, MapWatcher& watcher)
{
    // Declared before the process, so the folder is removed only after the QProcess object is
    // gone.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Without this the program would inherit the caller's session bus and could depend on what
    // runs there.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    for (const char* variable : {"LUMVEX_PRIMARY_CHECK_HOST", "LUMVEX_FALLBACK_CHECK_HOST",
                                 "LUMVEX_ACCOUNT_HOST", "LUMVEX_BANNER_HOST", "LUMVEX_NOTICE_HOST"})
        env.insert(QLatin1String(variable), QLatin1String(kClosedHost));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Started before the process so that creating and loading it counts towards the time.
    QElapsedTimer clock;
    clock.start();
    process.start(path, {});
    if (!process.waitForStarted())
        return std::nullopt;
    const qint64 pid = process.processId();
    std::optional<Sample> sample;
    while (clock.elapsed() < kMapDeadlineMs && process.state() == QProcess::Running) {
        if (watcher.viewableWindowOf(pid)) {
            Sample s;
            // Read before the /proc lookup, whose cost therefore stays out of the time.
            s.mappedMs = double(clock.elapsed());
            const auto [mib, threads] = residentAndThreads(pid);
            s.residentMiB = mib;
            s.threads = threads;
            sample = s;
            break;
        }
        QThread::msleep(kPollMs);
    }
    process.terminate();
    if (!process.waitForFinished(kStopWaitMs)) {
        process.kill();
        process.waitForFinished(kStopWaitMs);
    }
    return sample;
}

// Takes a copy, so sorting leaves the caller's values in round order. {3, 1, 2} gives 2, {4, 1, 3,
// 2} gives 2.5, and an empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = kDefaultRuns;
    QString client = QStringLiteral(LUMVEX_BENCH_CLIENT);
    QString demo = QStringLiteral(LUMVEX_BENCH_DEMO);
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--client") && i + 1 < args.size())
            client = args[++i];
        else if (args[i] == QLatin1String("--demo") && i + 1 < args.size())
            demo = args[++i];
        else
            runs = std::max(1, args[i].toInt());
    }

    test::XvfbServer xserver;
    if (!xserver.start()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(xserver.error()));
        return 1;
    }
    // Connects at once, so the server must already be running.
    MapWatcher watcher(xserver.display());
    if (!watcher.ok()) {
        std::fprintf(stderr, "bench_startup: cannot watch the X server %s\n",
                     qPrintable(xserver.display()));
        return 1;
    }

    // The bare window must stay first: the rounds below divide by its latest sample, and the
    // tables take front() as the baseline.
    std::vector<Program> programs{
        {"bare window", QStringLiteral(LUMVEX_BENCH_BARE_WINDOW), {}, {}, {}, {}, {}},
        {"lumvex", client, {}, {}, {}, {}, {}},
        {"lumvex-demo", demo, {}, {}, {}, {}, {}},
    };
    // Round 0 is the warm-up, hence <=: 9 runs make 10 rounds.
    for (int round = 0; round <= runs; ++round) {
        for (Program& p : programs) {
            const std::optional<Sample> s = measure(p.path, xserver.display(), watcher);
            if (!s) {
                std::fprintf(stderr, "bench_startup: %s showed no window\n", p.name);
                return 1;
            }
            if (round == 0)
                continue; // warm-up
            p.mappedMs.push_back(s->mappedMs);
            // The bare window has already had its turn in this round, so back() is this round's
            // value: 150 ms against 100 ms stores 1.5.
            if (&p != &programs.front()) {
                const Program& bare = programs.front();
                p.roundRatio.push_back(s->mappedMs / bare.mappedMs.back());
                p.roundExtraMiB.push_back(s->residentMiB - bare.residentMiB.back());
            }
            p.residentMiB.push_back(s->residentMiB);
            p.threads.push_back(s->threads);
        }
    }

    std::printf("%d runs each, medians; time from the start of the process to its mapped "
                "first window (polled every %d ms)\n\n",
                runs, kPollMs);
    std::printf("%-12s %10s %8s %8s %13s %10s %9s\n", "program", "mapped ms", "min", "max",
                "resident MiB", "threads", "");
    const Program& bare = programs.front();
    const double bareMs = median(bare.mappedMs);
    const double bareMiB = median(bare.residentMiB);
    for (const Program& p : programs) {
        const double ms = median(p.mappedMs);
        const double mib = median(p.residentMiB);
        // At least one round was counted, so both iterators point at a value.
        const auto [lo, hi] = std::minmax_element(p.mappedMs.begin(), p.mappedMs.end());
        std::printf("%-12s %10.0f %8.0f %8.0f %13.1f %10.0f", p.name, ms, *lo, *hi, mib,
                    median(p.threads));
        if (&p != &bare)
            std::printf("   time %.2fx, memory %.2fx (%+.1f MiB)", ms / bareMs, mib / bareMiB,
                        mib - bareMiB);
        std::printf("\n");
    }
    std::printf("\nagainst the bare window of the same round (median, min, max)\n");
    for (const Program& p : programs) {
        // It has no round ratios, and the minimum and maximum of an empty list could not be
        // dereferenced.
        if (&p == &bare)
            continue;
        const auto [lo, hi] = std::minmax_element(p.roundRatio.begin(), p.roundRatio.end());
        // This can differ from the ratio of medians above: bare times 100, 200, 400 against 300,
        // 200, 440 give round ratios 3, 1, 1.1 with median 1.1, while the medians give 300 / 200 =
        // 1.5.
        std::printf("%-12s time %.2fx (%.2fx .. %.2fx), memory %+.1f MiB\n", p.name,
                    median(p.roundRatio), *lo, *hi, median(p.roundExtraMiB));
    }
    return 0;
}
