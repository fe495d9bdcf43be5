// The line browser: area bar, area and line selectors, line tree, search and tree menu.
#include "app/mainwindow.h"
#include "catalogue/areabar.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "catalogue/savedselection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace lumvex {

namespace {

// Selects index in a list; an index that names no item leaves nothing selected.
void SelectIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

} // namespace

// Returns true when the caller must stop: a speed test is running, and the user has been shown a
// notice to close it first.
bool MainWindow::refuseWhileTesting()
{
    if (!m_state.connection.SpeedTestRunning.load())
        return false;
    m_messages.WarnBoxInformation(m_messages.localize(QStringLiteral("please close bat speed"),
                                                      QStringLiteral("请先关闭测速")),
                                  this);
    return true;
}

void MainWindow::fillAreaSelector()
{
    areaSelector->clear();
    areaSelector->addItems(m_catalogue.listAreas());
}

void MainWindow::fillLineSelector()
{
    setLineSelectorItems(m_catalogue.listLines(areaSelector->currentText()));
}

// A list already holding exactly these lines (the start and an area click fill it before
// the tree does) keeps its items: refilling a large area costs as much as the tree.
void MainWindow::setLineSelectorItems(const QStringList& lines)
{
    if (lineSelector->count() == lines.size() && m_lineSelectorItems == lines)
        return;
    lineSelector->clear();
    lineSelector->addItems(lines);
    m_lineSelectorItems = lines;
}

// Adds the titles in the same catalogue order as fillAreaSelector, because areaTitleClicked uses a
// title's position in the bar as the selector index.
void MainWindow::rebuildAreaBar()
{
    areaBar->clear();
    // Both pointers refer to titles of the bar just cleared. They stay null when no area is
    // selected, and the code that uses them tests for that.
    m_highlightedTitle = nullptr;
    m_selectedTitle = nullptr;
    const QString selected =
        areaSelector->currentIndex() >= 0 ? areaSelector->currentText() : QString();
    const QStringList areas = m_catalogue.listAreas();
    for (const QString& area : areas) {
        QAbstractButton* title = areaBar->addItem(area);
        if (areaSelector->currentIndex() >= 0 && area == selected) {
            m_selectedTitle = title;
            m_highlightedTitle = title;
        }
    }
}

void MainWindow::loadLineLists()
{
    fillAreaSelector();
    const auto area = ParseSavedIndex(m_savedSelection.areaIndexText());
    // No saved value means the first area, but a saved index past the end selects none: with 5
    // areas, a saved 7 passes value_or and SelectIndex turns it into -1.
    SelectIndex(areaSelector, area.value_or(0));
    fillLineSelector();
    const auto line = ParseSavedIndex(m_savedSelection.lineIndexText());
    SelectIndex(lineSelector, line.value_or(0));
    rebuildAreaBar();
}

void MainWindow::startLineBrowser()
{
    try {
        loadLineLists();
    } catch (const std::exception&) {
        selectFirstAreaAndFill();
    }
    // Opens the area the same way as a user's click. That fills the tree, which puts the line
    // selector back to 0, and then selects the saved line again.
    if (m_selectedTitle)
        areaTitleClicked(m_selectedTitle);
}

void MainWindow::selectFirstAreaAndFill()
{
    areaSelector->setCurrentIndex(areaSelector->count() > 0 ? 0 : -1);
    // The area bar is built last by loadLineLists; build it here too, or an unreadable
    // saved value would leave the user without area buttons for the whole run.
    rebuildAreaBar();
    showSelectedArea();
}

void MainWindow::reloadLineLists()
{
    loadLineLists();
    showSelectedArea();
}

// Works like loadLineLists, but takes the area from m_searchAreaIndex instead of the saved
// selection, so the caller must store it first.
void MainWindow::rebuildLineListsForSearch()
{
    fillAreaSelector();
    SelectIndex(areaSelector, m_searchAreaIndex);
    fillLineSelector();
    rebuildAreaBar();
}

void MainWindow::areaTitleClicked(QAbstractButton* sender)
{
    if (refuseWhileTesting())
        return;
    // The old title is reset before the new one is lit, so clicking the title that is already
    // highlighted still ends with it highlighted.
    if (m_highlightedTitle)
        AreaBar::setTitleState(m_highlightedTitle, AreaBar::TitleState::Normal);
    lineTreeModel->clear();
    SelectIndex(areaSelector, areaBar->indexOf(sender));
    AreaBar::setTitleState(sender, AreaBar::TitleState::Highlighted);
    m_highlightedTitle = sender;
    if (!m_catalogue.areaHasEntries(areaSelector->currentText()))
        return;
    showSelectedArea();

    // Back to the area saved at the last exit: its saved line, else the first line.
    try {
        const auto savedArea = ParseSavedIndex(m_savedSelection.areaIndexText());
        const auto savedLine = ParseSavedIndex(m_savedSelection.lineIndexText());
        if (savedArea && *savedArea == areaSelector->currentIndex() && savedLine)
            SelectIndex(lineSelector, *savedLine);
        else
            SelectIndex(lineSelector, 0);
    } catch (const std::exception&) {
        // An unreadable saved value leaves the first line selected.
    }
}

void MainWindow::fillTree(bool filtered)
{
    const LineCatalogue& catalogue = m_catalogue;
    const QString area = areaSelector->currentText();
    const QString search = filtered ? lineSearchEdit->text() : QString();
    const QStringList lines = catalogue.listLines(area);
    QList<LineRow> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        if (!search.isEmpty() && !line.contains(search, Qt::CaseSensitive))
            continue;
        if (auto row = FillLineRow(catalogue, area, line))
            rows.append(std::move(*row));
    }
    lineTreeModel->setRows(rows);

    if (catalogue.areaHasEntries(area)) {
        setLineSelectorItems(lines);
        SelectIndex(lineSelector, 0);
        if (!filtered)
            lineSearchEdit->clear();
    } else {
        setLineSelectorItems({});
    }
}

void MainWindow::showSelectedArea()
{
    if (refuseWhileTesting())
        return;
    if (m_highlightedTitle)
        AreaBar::setTitleState(m_highlightedTitle, AreaBar::TitleState::Current);
    fillTree(false);
}

void MainWindow::showSelectedAreaFiltered()
{
    if (refuseWhileTesting())
        return;
    if (m_highlightedTitle)
        AreaBar::setTitleState(m_highlightedTitle, AreaBar::TitleState::Current);
    fillTree(true);
}

void MainWindow::searchClicked()
{
    // Taken before the rebuild, because clearing the area selector loses its index.
    m_searchAreaIndex = areaSelector->currentIndex();
    rebuildLineListsForSearch();
    showSelectedAreaFiltered();
    if (lineTreeModel->rowCount() == 0)
        return;
    lineTree->setFocusedRow(0);
    // The first hit may stand further down the full list: a sole hit on the fourth line is tree
    // row 0 but selector index 3. The comparison ignores case, and no match gives -1, which
    // selects nothing.
    SelectIndex(lineSelector,
                lineSelector->findText(lineTreeModel->record(0).name, Qt::MatchFixedString));
}

QString MainWindow::currentLineText() const
{
    return m_messages.localize(QStringLiteral("Line:"), QStringLiteral("当前节点：")) +
           lineSelector->currentText();
}

void MainWindow::lineTreeClicked()
{
    const int row = lineTree->focusedRow();
    if (row < 0) {
        SelectIndex(lineSelector, 0);
        return;
    }
    const QString name = lineTreeModel->record(row).name;
    if (name.isEmpty())
        return;
    SelectIndex(lineSelector, lineSelector->findText(name, Qt::MatchFixedString));
    showCurrentLine();
}

void MainWindow::lineTreeDoubleClicked()
{
    lineTreeClicked();
}

// Each click flips the one sort order, even when the column changes: after an ascending sort by
// one column, a first click on another sorts descending.
void MainWindow::lineTreeHeaderClicked(int column)
{
    lineTreeModel->setSortColumn(column);
    lineTreeModel->setSortOrder(lineTreeModel->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder);
    lineTreeModel->sortRows();
    lineTree->syncSortIndicator();
}

// The menu's actions take the current line; a right-click on a row first makes that row
// the current line, as a left click does.
void MainWindow::showLineMenu(const QPoint& pos)
{
    if (const QModelIndex row = lineTree->indexAt(pos); row.isValid()) {
        lineTree->setFocusedRow(row.row());
        lineTreeClicked();
    }
    lineMenu->popup(lineTree->viewport()->mapToGlobal(pos));
}

void MainWindow::copyLineName()
{
    QApplication::clipboard()->setText(lineSelector->currentText());
}

} // namespace lumvex
