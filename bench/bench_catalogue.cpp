// Figures for the line catalogue and the line tree: reading a large catalogue, filling the
// tree with a large area, sorting it by delay. Prints the median of several runs.
#include "catalogue/linecatalogue.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lumvex;

namespace {

constexpr int kRuns = 15;

// Median wall time of fn in milliseconds; setup runs before each timed call.
double MedianMs(const std::function<void()>& setup, const std::function<void()>& fn)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A catalogue of `areas` sections with `linesPerArea` lines each, entries shaped like the
// back end's (a 44-character scrambled address, rate, kind, protocol|mode, no patterns).
QString MakeCatalogue(int areas, int linesPerArea)
{
    QString text;
    text.reserve(areas * linesPerArea * 80);
    auto* rng = QRandomGenerator::global();
    for (int a = 0; a < areas; ++a) {
        text += QStringLiteral("[区域%1]\r\n").arg(a);
        for (int l = 0; l < linesPerArea; ++l) {
            QString scrambled;
            for (int c = 0; c < 44; ++c)
                scrambled += QChar(
                    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[rng->bounded(
                        62)]);
            text += QStringLiteral("线路%1-%2=%3,%4%,1,1|1,\r\n")
                        .arg(a)
                        .arg(l)
                        .arg(scrambled)
                        .arg(rng->bounded(100));
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString big = MakeCatalogue(50, 200); // 10,000 lines
    LineCatalogue catalogue;
    const double readMs = MedianMs([] {}, [&] { catalogue = LineCatalogue::fromText(big); });
    std::printf("read a catalogue of %lld lines (%lld KiB): %.2f ms\n",
                qlonglong(catalogue.listAreas().size()) * 200, qlonglong(big.size() * 2 / 1024),
                readMs);

    const LineCatalogue areaCatalogue = LineCatalogue::fromText(MakeCatalogue(1, 2000));
    const QString area = areaCatalogue.listAreas().first();
    LineTreeView view;
    LineTreeModel model;
    view.setLineModel(&model);
    view.resize(370, 378);
    view.show();
    const double fillMs = MedianMs([&] { model.clear(); },
                                   [&] {
                                       const QStringList lines = areaCatalogue.listLines(area);
                                       QList<LineRow> rows;
                                       rows.reserve(lines.size());
                                       for (const QString& line : lines) {
                                           if (auto row = FillLineRow(areaCatalogue, area, line))
                                               rows.append(std::move(*row));
                                       }
                                       model.setRows(rows);
                                       QCoreApplication::processEvents();
                                   });
    std::printf("fill the tree with an area of %d lines: %.2f ms\n", model.rowCount(), fillMs);

    // Delays as a batch test leaves them: most measured, some unmeasured or failed.
    auto* rng = QRandomGenerator::global();
    const double sortMs = MedianMs(
        [&] {
            QList<LineProbeResult> results;
            for (int i = 0; i < model.rowCount(); ++i) {
                const int pick = rng->bounded(10);
                const QString delay = pick == 0   ? QStringLiteral("NA")
                                      : pick == 1 ? QStringLiteral("禁ping")
                                                  : QString::number(rng->bounded(600));
                results.append({model.rowId(i), delay, 0});
            }
            model.applyResults(results);
            view.setFocusedRow(rng->bounded(model.rowCount()));
            QCoreApplication::processEvents();
        },
        [&] { model.sort(kDelayColumn, Qt::AscendingOrder); });
    std::printf("sort %d rows by delay (view attached, a row focused): %.2f ms\n", model.rowCount(),
                sortMs);
    return 0;
}
