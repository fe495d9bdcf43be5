// The line browser of the main window: area bar, selectors, tree, search and tree menu.
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "mainwindowfixture.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using namespace lumvex;
using lumvex::test::MainWindowFixture;

namespace {

// Each oddity serves a test. "DE-spare" has no value: it appears in the line selector but not in
// the tree, so FR01 is selector entry 2 but tree row 1. "Empty" is an area without lines. In Asia
// the percentages fall as the names rise, so an ascending sort by name and a descending sort by
// rate give the same order.
const QString kCatalogue = QStringLiteral("[Asia]\n"
                                          "HK01=SCR1,90%,1,1|1\n"
                                          "HK02=SCR2,80%,1,1|1\n"
                                          "JP01=SCR3,70%,1,1|1\n"
                                          "[Europe]\n"
                                          "DE01=SCR4,60%,1,1|1\n"
                                          "DE-spare=\n"
                                          "FR01=SCR5,50%,1,1|1\n"
                                          "[Empty]\n");

// Reads the model row by row, so the result shows the order and the filtering of the tree as it
// stands.
QStringList TreeNames(const MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.lineTreeModel->rowCount(); ++i)
        names.append(w.lineTreeModel->record(i).name);
    return names;
}

QStringList SelectorItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

class LineBrowserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedSelection_data();
    void savedSelection();
    void selectionIsTheUsers_data();
    void selectionIsTheUsers();
    void areaClicks();
    void linesFilledOncePerChange();
    void search_data();
    void search();
    void treeClickSelectsLine();
    void headerClickFlipsDirection();
    void sortKeepsFocusSelectionAndScroll();
    void copyTakesTheSelectorText();
    void rightClickChoosesTheRow();
    void batchTestGuard_data();
    void batchTestGuard();
};

void LineBrowserTest::savedSelection_data()
{
    QTest::addColumn<QString>("savedArea"); // "none": nothing saved
    QTest::addColumn<QString>("savedLine");
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("highlighted"); // area bar index of the highlighted title, -1 none

    const QStringList asia{"HK01", "HK02", "JP01"};
    const QStringList europe{"DE01", "FR01"};
    QTest::newRow("nothing saved: first area, first line") << "none"
                                                           << "" << 0 << "HK01" << asia << 0;
    // The saved line is an index into the selector, which counts "DE-spare": 0 is DE01, 1 is
    // DE-spare, 2 is FR01.
    QTest::newRow("saved area and line") << "1"
                                         << "2" << 1 << "FR01" << europe << 1;
    QTest::newRow("saved line -1: first line") << "1"
                                               << "-1" << 1 << "DE01" << europe << 1;
    // Unlike "none", this row does write values, and they are empty strings. The result has to be
    // the same as with nothing saved.
    QTest::newRow("empty saved values") << ""
                                        << "" << 0 << "HK01" << asia << 0;
    // An index past the last area is not pulled back into range. The selector ends at -1 and no
    // title is highlighted.
    QTest::newRow("area beyond the catalogue: nothing selected, empty tree")
        << "7"
        << "1" << -1 << "" << QStringList{} << -1;
    QTest::newRow("area that is not a number: first area") << "x1"
                                                           << "1" << 0 << "HK01" << asia << 0;
    // The area exists, so it is selected and highlighted although it has nothing to show.
    QTest::newRow("area without lines: empty tree and selector")
        << "2"
        << "0" << 2 << "" << QStringList{} << 2;
}

void LineBrowserTest::savedSelection()
{
    QFETCH(QString, savedArea);
    QFETCH(QString, savedLine);
    QFETCH(int, area);
    QFETCH(QString, line);
    QFETCH(QStringList, tree);
    QFETCH(int, highlighted);

    MainWindowFixture f(kCatalogue);
    // The selection has to be stored before startUp(), which reads it.
    if (savedArea != "none")
        f.saveSelection(savedArea, savedLine);
    f.startUp();
    MainWindow& w = *f.window;

    QCOMPARE(w.areaSelector->currentIndex(), area);
    QCOMPARE(w.lineSelector->currentText(), line);
    QCOMPARE(TreeNames(w), tree);
    QCOMPARE(w.areaBar->count(), 3);
    QCOMPARE(w.areaBar->indexOf(w.highlightedAreaTitle()), highlighted);
    // The label keeps its prefix even when no line is selected, as in the rows with an empty line
    // name.
    QCOMPARE(w.currentLineLabel->text(), "当前节点：" + line);
    // Unusable saved values are handled silently: no row of the table may raise a message box.
    QVERIFY(f.presenter.boxes.isEmpty());
}

void LineBrowserTest::selectionIsTheUsers_data()
{
    // "" : no value in that key.
    QTest::addColumn<QString>("machineArea");
    QTest::addColumn<QString>("machineLine");
    QTest::addColumn<QString>("userArea");
    QTest::addColumn<QString>("userLine");
    QTest::addColumn<QString>("line");

    QTest::newRow("left in the machine key by an older install")
        << QStringLiteral("1") << QStringLiteral("2") << QString() << QString() << "FR01";
    QTest::newRow("saved by the user")
        << QString() << QString() << QStringLiteral("1") << QStringLiteral("0") << "DE01";
    QTest::newRow("the user's wins over the machine's")
        << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("0") << QStringLiteral("2")
        << "JP01";
}

void LineBrowserTest::selectionIsTheUsers()
{
    QFETCH(QString, machineArea);
    QFETCH(QString, machineLine);
    QFETCH(QString, userArea);
    QFETCH(QString, userLine);
    QFETCH(QString, line);

    MainWindowFixture f(kCatalogue);
    // The two saves go to different keys: the fixture's own helper writes the machine key, and
    // savedSelection writes the user's.
    if (!machineArea.isEmpty())
        f.saveSelection(machineArea, machineLine);
    if (!userArea.isEmpty())
        f.savedSelection.save(userArea, userLine);
    f.startUp();
    QCOMPARE(f.window->lineSelector->currentText(), line);
    // The program's own writes never go to the machine key.
    const auto machine = f.registry.value(platform::RegistryRoot::LocalMachine,
                                          QStringLiteral("\\SOFTWARE\\lumvexsoftclient"),
                                          QStringLiteral("AREACombobox2"));
    // The machine key holds a value exactly when the test put one there. The row saved only by the
    // user is the one that would show a stray write.
    QCOMPARE(machine.has_value(), !machineArea.isEmpty());
}

void LineBrowserTest::areaClicks()
{
    MainWindowFixture f(kCatalogue);
    f.saveSelection("1", "2");
    f.startUp();
    MainWindow& w = *f.window;
    // Both buttons are kept across several clicks, which relies on the bar changing the state of
    // its titles and not rebuilding them.
    QAbstractButton* asia = w.areaBar->item(0);
    QAbstractButton* europe = w.areaBar->item(1);
    QCOMPARE(AreaBar::titleState(europe), AreaBar::TitleState::Current);

    // Another area: its first line, and the titles change places.
    w.areaTitleClicked(asia);
    QCOMPARE(w.areaSelector->currentText(), QString("Asia"));
    QCOMPARE(w.lineSelector->currentText(), QString("HK01"));
    QCOMPARE(AreaBar::titleState(asia), AreaBar::TitleState::Current);
    QCOMPARE(AreaBar::titleState(europe), AreaBar::TitleState::Normal);

    // Back to the saved area: the saved line again.
    w.areaTitleClicked(europe);
    // The saved line applies only in its own area. Asia opened on its first line, while Europe
    // returns to FR01 and not to DE01.
    QCOMPARE(w.lineSelector->currentText(), QString("FR01"));
    QCOMPARE(TreeNames(w), (QStringList{"DE01", "FR01"}));

    // An area without lines stays green, and the selector keeps what it had.
    w.areaTitleClicked(w.areaBar->item(2));
    // Highlighted is a different state from Current, which a title reached in the clicks above. An
    // area without lines stays in the first.
    QCOMPARE(AreaBar::titleState(w.areaBar->item(2)), AreaBar::TitleState::Highlighted);
    QCOMPARE(w.lineTreeModel->rowCount(), 0);
    // The tree is emptied but the selector is not refilled, so it still lists Europe's three
    // entries, DE-spare included.
    QCOMPARE(SelectorItems(w.lineSelector), (QStringList{"DE01", "DE-spare", "FR01"}));
}

// The start and an area click put the area's lines into the selector once; a large area
// makes every extra fill as slow as the whole tree.
void LineBrowserTest::linesFilledOncePerChange()
{
    MainWindowFixture f(kCatalogue);
    MainWindow& w = *f.window;
    int fills = 0;
    QObject::connect(w.lineSelector->model(), &QAbstractItemModel::rowsInserted,
                     [&fills] { ++fills; });
    f.startUp();
    QCOMPARE(SelectorItems(w.lineSelector), (QStringList{"HK01", "HK02", "JP01"}));
    QCOMPARE(fills, 1);
    w.areaTitleClicked(w.areaBar->item(1));
    QCOMPARE(SelectorItems(w.lineSelector), (QStringList{"DE01", "DE-spare", "FR01"}));
    QCOMPARE(fills, 2);
}

void LineBrowserTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("line");

    QTest::newRow("part of a name") << "HK" << QStringList{"HK01", "HK02"} << "HK01";
    // The match is the second line of the area, so the selector must move off HK01 and follow the
    // first row found.
    QTest::newRow("later match gets the focus") << "02" << QStringList{"HK02"} << "HK02";
    // With no match the tree is empty, but the selector still names a line, the first of the area.
    QTest::newRow("case matters") << "hk" << QStringList{} << "HK01";
    QTest::newRow("no match: empty tree, first line") << "zz" << QStringList{} << "HK01";
    QTest::newRow("empty text: whole area") << "" << QStringList{"HK01", "HK02", "JP01"} << "HK01";
}

void LineBrowserTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tree);
    QFETCH(QString, line);

    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    w.lineSearchEdit->setText(text);
    // The search is started by the Return key, so this also covers the connection from the edit
    // field to the search.
    QTest::keyClick(w.lineSearchEdit, Qt::Key_Return);

    QCOMPARE(TreeNames(w), tree);
    QCOMPARE(w.lineSelector->currentText(), line);
    // Only the tree is filtered. The selector keeps the whole area, so a line outside the search
    // result can still be picked.
    QCOMPARE(SelectorItems(w.lineSelector), (QStringList{"HK01", "HK02", "JP01"}));
    QCOMPARE(w.areaSelector->currentText(), QString("Asia"));
    // The focused row counts within the filtered tree: for "02" it is row 0, although HK02 is
    // entry 1 of the selector.
    QCOMPARE(w.lineTree->focusedRow(), tree.isEmpty() ? -1 : 0);
    QCOMPARE(w.lineSearchEdit->text(), text);
    QCOMPARE(w.areaBar->indexOf(w.highlightedAreaTitle()), 0);
}

void LineBrowserTest::treeClickSelectsLine()
{
    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    // The handler takes no argument and works from the focused row, so the focus is set first, as
    // a real click would do.
    w.lineTree->setFocusedRow(2);
    w.lineTreeClicked();
    QCOMPARE(w.lineSelector->currentText(), QString("JP01"));
    QCOMPARE(w.currentLineLabel->text(), QString("当前节点：JP01"));

    // The language is changed after start-up, and the label takes the new prefix at the next
    // selection. A double click selects a line just as a single click does.
    f.state.login.LanguageCode = 2;
    w.lineTree->setFocusedRow(1);
    w.lineTreeDoubleClicked();
    QCOMPARE(w.currentLineLabel->text(), QString("Line:HK02"));
}

void LineBrowserTest::headerClickFlipsDirection()
{
    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    w.lineTreeHeaderClicked(kNameColumn);
    // The first click already sorts downwards, because the direction is flipped before sorting and
    // starts as ascending.
    QCOMPARE(TreeNames(w), (QStringList{"JP01", "HK02", "HK01"}));
    QCOMPARE(w.lineTreeModel->sortColumn(), kNameColumn);
    w.lineTreeHeaderClicked(kNameColumn);
    QCOMPARE(TreeNames(w), (QStringList{"HK01", "HK02", "JP01"}));
    // Another column flips the direction too.
    w.lineTreeHeaderClicked(kOnlineRateColumn);
    // The third click flips to descending again, now by rate: 90, 80, 70. That happens to be the
    // order already shown, so the sort order is checked separately below.
    QCOMPARE(TreeNames(w), (QStringList{"HK01", "HK02", "JP01"}));
    QCOMPARE(w.lineTreeModel->sortOrder(), Qt::DescendingOrder);
}

void LineBrowserTest::sortKeepsFocusSelectionAndScroll()
{
    QString text = "[A]\n";
    // Gives 200 lines with padded names, for instance "L007=SCR,7%,1,1|1", enough to make the tree
    // scroll.
    for (int i = 0; i < 200; ++i)
        text += QString("L%1=SCR,%2%,1,1|1\n").arg(i, 3, 10, QChar('0')).arg(i);
    MainWindowFixture f(text);
    f.startUp();
    MainWindow& w = *f.window;
    // The window has to be shown, since the tree gets its real size and scroll range only through
    // layout.
    w.show();
    w.lineTree->setFocusedRow(150);
    w.lineTree->scrollTo(w.lineTreeModel->index(150, 0), QAbstractItemView::PositionAtCenter);
    QList<LineProbeResult> results;
    for (int i = 0; i < w.lineTreeModel->rowCount(); ++i)
        results.append({w.lineTreeModel->rowId(i), QString::number(1000 - i), 0});
    w.lineTreeModel->applyResults(results);
    const int scroll = w.lineTree->verticalScrollBar()->value();
    // At 0 the final comparison would prove nothing, because a view reset to the top would pass it
    // as well.
    QVERIFY(scroll > 0);

    w.lineTreeModel->sortRows(); // by delay, ascending: the order turns round
    QCOMPARE(w.lineTreeModel->record(0).name, QString("L199"));
    // The focus follows the line and not the row number: after the reversal L150 stands at 199 -
    // 150 = 49.
    QCOMPARE(w.lineTree->focusedRow(), 49);
    QCOMPARE(w.lineTreeModel->record(w.lineTree->focusedRow()).name, QString("L150"));
    // The selection is kept apart from the focus in Qt, so it is checked by itself. It must be one
    // row, with nothing left selected at 150.
    const auto selected = w.lineTree->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 49);
    // The view stays where it was and does not scroll after the moved line, even though the
    // focused row is now far from the old position.
    QCOMPARE(w.lineTree->verticalScrollBar()->value(), scroll);
}

void LineBrowserTest::copyTakesTheSelectorText()
{
    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    // The selector is set to HK02 and the tree focus to JP01, so the clipboard shows which of the
    // two the command reads.
    w.lineSelector->setCurrentIndex(1);
    w.lineTree->setFocusedRow(2); // the row under the mouse is another line
    w.copyLineNameAction->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("HK02"));
}

// A right-click on a row makes it the current line before the menu opens, so the menu's
// actions act on the row the user pointed at.
void LineBrowserTest::rightClickChoosesTheRow()
{
    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.lineSelector->setCurrentIndex(1);
    const QPoint at = w.lineTree->visualRect(w.lineTreeModel->index(2, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w.lineTree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(w.lineTree->viewport(), &click);
    QVERIFY(w.lineMenu->isVisible());
    w.lineMenu->close();
    QCOMPARE(w.lineSelector->currentText(), QString("JP01"));
    QCOMPARE(w.currentLineLabel->text(), QString("当前节点：JP01"));
    w.copyLineNameAction->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("JP01"));
}

void LineBrowserTest::batchTestGuard_data()
{
    QTest::addColumn<int>("action"); // 0 area click, 1 unfiltered fill, 2 search
    QTest::newRow("area click") << 0;
    QTest::newRow("area fill") << 1;
    QTest::newRow("search") << 2;
}

void LineBrowserTest::batchTestGuard()
{
    QFETCH(int, action);

    MainWindowFixture f(kCatalogue);
    f.startUp();
    MainWindow& w = *f.window;
    // The delay is a marker. Refilling the area would bring back the same three names, so the
    // names alone could not show that the tree was left untouched.
    w.lineTreeModel->applyResults({{w.lineTreeModel->rowId(0), "12", 0}});
    // Only the flag is set and no test really runs, so the guard is shown to depend on this state
    // alone.
    f.state.connection.SpeedTestRunning = true;
    // Set for all three actions but of use to the search, which would otherwise cut the tree down
    // to JP01.
    w.lineSearchEdit->setText("JP");
    switch (action) {
    case 0:
        w.areaTitleClicked(w.areaBar->item(1));
        break;
    case 1:
        w.showSelectedArea();
        break;
    default:
        w.searchClicked();
        break;
    }

    // One refused action gives one message. A handler that passed the refusal on to a second guard
    // would show two.
    QCOMPARE(f.presenter.boxes.size(), 1);
    QCOMPARE(f.presenter.lastText(), QString("请先关闭测速"));
    QCOMPARE(f.presenter.boxes.last().icon, MessagePresenter::Icon::Information);
    QCOMPARE(TreeNames(w), (QStringList{"HK01", "HK02", "JP01"}));
    QCOMPARE(w.lineTreeModel->record(0).delay, QString("12"));
    // For the area click this shows that the guard acts before the area selector is moved to
    // Europe.
    QCOMPARE(w.areaSelector->currentText(), QString("Asia"));
}

QTEST_MAIN(LineBrowserTest)
#include "test_linebrowser.moc"
