// Figures for the line catalogue and the line tree: reading a large catalogue, filling the
// tree with a large area, sorting it by delay, and the main window's line browser starting
// on an area of 100,000 lines against a plain combo box and item model given the same
// names. Prints the median of several runs.
#include "app/mainwindow.h"
#include "app/widgetpresenter.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "catalogue/savedselection.h"
#include "common/appstate.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace lumvex;

namespace {

constexpr int kRuns = 15;
constexpr int kBrowserRuns = 7;
constexpr int kBrowserLines = 100000;

class NothingSaved final : public SavedSelectionStore
{
public:
    QString areaIndexText() const override { return {}; }
    QString lineIndexText() const override { return {}; }
};

// Median wall time of fn in milliseconds; setup runs before each timed call.
double MedianMs(const std::function<void()>& setup, const std::function<void()>& fn,
                int runs = kRuns)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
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

    // The line browser's start on one area of 100,000 lines, the main window on the screen
    // as the start-up step finds it. The anchor: the same names into a plain combo box and
    // a three-column item model in a tree view.
    const LineCatalogue hugeCatalogue = LineCatalogue::fromText(MakeCatalogue(1, kBrowserLines));
    const QString hugeArea = hugeCatalogue.listAreas().first();
    AppState state;
    WidgetPresenter presenter;
    NothingSaved nothingSaved;
    std::unique_ptr<MainWindow> main;
    const double browserMs = MedianMs(
        [&] {
            main.reset();
            main = std::make_unique<MainWindow>(
                state, hugeCatalogue, Messages(presenter, [] { return 0; }), nothingSaved);
            main->show();
            QCoreApplication::processEvents();
        },
        [&] {
            main->startLineBrowser();
            QCoreApplication::processEvents();
        },
        kBrowserRuns);
    const int browserRows = main->lineTreeModel->rowCount();
    main.reset();

    std::unique_ptr<QWidget> anchor;
    QComboBox* box = nullptr;
    QStandardItemModel* items = nullptr;
    const double anchorMs = MedianMs(
        [&] {
            anchor = std::make_unique<QWidget>();
            box = new QComboBox(anchor.get());
            auto* tree = new QTreeView(anchor.get());
            tree->move(0, 30);
            items = new QStandardItemModel(0, 3, tree);
            tree->setModel(items);
            anchor->show();
            QCoreApplication::processEvents();
        },
        [&] {
            const QStringList lines = hugeCatalogue.listLines(hugeArea);
            box->addItems(lines);
            items->setRowCount(int(lines.size()));
            for (int row = 0; row < lines.size(); ++row) {
                items->setItem(row, 0, new QStandardItem(lines[row]));
                items->setItem(row, 1, new QStandardItem(QStringLiteral("NA")));
                items->setItem(row, 2, new QStandardItem(QStringLiteral("50%")));
            }
            QCoreApplication::processEvents();
        },
        kBrowserRuns);
    anchor.reset();
    std::printf("line browser's start on an area of %d lines: %.1f ms; plain combo box and item "
                "model: %.1f ms; ratio %.2fx\n",
                browserRows, browserMs, anchorMs, browserMs / anchorMs);
    return 0;
}
