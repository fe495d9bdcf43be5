// The line browser: area bar, area and line selectors, line tree, search and tree menu.
#include "app/registrylayout.h"
#include "catalogue/areabar.h"
#include "catalogue/frmmain.h"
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
    // A -1 from findText, or 0 for an empty box, ends as no selection, so callers need no check of
    // their own.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

} // namespace

// True means a batch test is running and the user has been told; callers then return before they
// touch the tree.
bool frmmain::refuseWhileTesting()
{
    if (!SpeedTestRunning.load())
        return false;
    m_messages.WarnBoxInformation(m_messages.localize(QStringLiteral("please close bat speed"),
                                                      QStringLiteral("请先关闭测速")),
                                  this);
    return true;
}

// Refilling loses the old selection, as Qt selects the first item added to an empty box; callers
// set the index afterwards.
void frmmain::fillAreaSelector()
{
    AreaTxt2->clear();
    AreaTxt2->addItems(m_state.login.LineCatalogue.listAreas());
}

// Reads the area from AreaTxt2, so the area has to be selected first.
void frmmain::fillLineSelector()
{
    IPAddrTxt->clear();
    IPAddrTxt->addItems(m_state.login.LineCatalogue.listLines(AreaTxt2->currentText()));
}

void frmmain::rebuildAreaBar()
{
    sb->clear();
    // The old titles go with clear(), so both pointers are dropped before anything can restyle a
    // removed button.
    _XZ = nullptr;
    _zz = nullptr;
    const QString selected = AreaTxt2->currentIndex() >= 0 ? AreaTxt2->currentText() : QString();
    const QStringList areas = m_state.login.LineCatalogue.listAreas();
    for (const QString& area : areas) {
        QAbstractButton* title = sb->addItem(area);
        // The index test keeps an area with an empty name from matching when nothing is selected.
        // The title is only recorded here; AreaTxt2Change or AreaTxt2Change2 marks it as Current.
        if (AreaTxt2->currentIndex() >= 0 && area == selected) {
            _zz = title;
            _XZ = title;
        }
    }
}

void frmmain::LoadAreaLists()
{
    fillAreaSelector();
    const auto area = ParseSavedIndex(ReadSavedIndexText(m_registry, reglayout::kAreaIndex));
    // A missing or unparsable value means the first area, but a saved 7 with five areas leaves
    // none selected.
    SelectIndex(AreaTxt2, area.value_or(0));
    fillLineSelector();
    const auto line = ParseSavedIndex(ReadSavedIndexText(m_registry, reglayout::kLineIndex));
    SelectIndex(IPAddrTxt, line.value_or(0));
    rebuildAreaBar();
}

void frmmain::RebuildAreaLists()
{
    fillAreaSelector();
    SelectIndex(AreaTxt2, SearchAreaIndex);
    fillLineSelector();
    rebuildAreaBar();
}

// Resets the old title before highlighting the new one, so a second click on the same title still
// ends highlighted. An area without entries stops there, with an empty tree.
void frmmain::AreaButtonClick(QAbstractButton* sender)
{
    if (refuseWhileTesting())
        return;
    if (_XZ)
        AreaBar::setTitleState(_XZ, AreaBar::TitleState::Normal);
    vt1Model->clear();
    // Works because the bar and AreaTxt2 are both filled from listAreas() in the same order.
    SelectIndex(AreaTxt2, sb->indexOf(sender));
    AreaBar::setTitleState(sender, AreaBar::TitleState::Highlighted);
    // Must precede AreaTxt2Change, which turns the title in _XZ from Highlighted to Current.
    _XZ = sender;
    if (!m_state.login.LineCatalogue.areaHasEntries(AreaTxt2->currentText()))
        return;
    AreaTxt2Change();

    // Back to the area saved at the last exit: its saved line, else the first line.
    try {
        const auto savedArea =
            ParseSavedIndex(ReadSavedIndexText(m_registry, reglayout::kAreaIndex));
        const auto savedLine =
            ParseSavedIndex(ReadSavedIndexText(m_registry, reglayout::kLineIndex));
        if (savedArea && *savedArea == AreaTxt2->currentIndex() && savedLine)
            SelectIndex(IPAddrTxt, *savedLine);
        else
            SelectIndex(IPAddrTxt, 0);
    } catch (const std::exception&) {
        // An unreadable saved value leaves the first line selected.
    }
}

void frmmain::fillTree(bool filtered)
{
    const LineCatalogue& catalogue = m_state.login.LineCatalogue;
    const QString area = AreaTxt2->currentText();
    const QString search = filtered ? linenametxt->text() : QString();
    const QStringList lines = catalogue.listLines(area);
    QList<ps> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        // An empty search keeps every line; otherwise the match is a case-sensitive substring.
        if (!search.isEmpty() && !line.contains(search, Qt::CaseSensitive))
            continue;
        if (auto row = FillLineRow(catalogue, area, line))
            rows.append(std::move(*row));
    }
    vt1Model->setRows(rows);

    if (catalogue.areaHasEntries(area)) {
        IPAddrTxt->clear();
        // The selector takes all lines even when the tree is filtered, so its indexes do not
        // follow the tree rows and clicks look lines up by name.
        IPAddrTxt->addItems(lines);
        SelectIndex(IPAddrTxt, 0);
        if (!filtered)
            linenametxt->clear();
    } else {
        IPAddrTxt->clear();
    }
}

void frmmain::AreaTxt2Change()
{
    if (refuseWhileTesting())
        return;
    if (_XZ)
        AreaBar::setTitleState(_XZ, AreaBar::TitleState::Current);
    fillTree(false);
}

// Unlike AreaTxt2Change, filters by the search text and keeps that text.
void frmmain::AreaTxt2Change2()
{
    if (refuseWhileTesting())
        return;
    if (_XZ)
        AreaBar::setTitleState(_XZ, AreaBar::TitleState::Current);
    fillTree(true);
}

void frmmain::linenamesearchClick()
{
    // Saved first because the rebuild empties AreaTxt2: with area 3 selected, the refill would
    // otherwise fall back to area 0.
    SearchAreaIndex = AreaTxt2->currentIndex();
    RebuildAreaLists();
    AreaTxt2Change2();
    if (vt1Model->rowCount() == 0)
        return;
    vt1->setFocusedRow(0);
    // MatchFixedString compares whole names and ignores case.
    SelectIndex(IPAddrTxt, IPAddrTxt->findText(vt1Model->record(0).name, Qt::MatchFixedString));
}

void frmmain::linenametxtKeyPress()
{
    linenamesearchClick();
}

QString frmmain::currentLineLabel() const
{
    return m_messages.localize(QStringLiteral("Line:"), QStringLiteral("当前节点：")) +
           IPAddrTxt->currentText();
}

void frmmain::vt1Click()
{
    const int row = vt1->focusedRow();
    if (row < 0) {
        SelectIndex(IPAddrTxt, 0);
        return;
    }
    const QString name = vt1Model->record(row).name;
    if (name.isEmpty())
        return;
    SelectIndex(IPAddrTxt, IPAddrTxt->findText(name, Qt::MatchFixedString));
    // Set after the selection, since the label text is read from IPAddrTxt.
    linelabel->setText(currentLineLabel());
}

// Only selects the line; connecting goes through btn_connClick.
void frmmain::vt1DblClick()
{
    vt1Click();
}

void frmmain::vt1KeyPress()
{
    btn_connClick();
}

void frmmain::vt1HeaderClick(int column)
{
    vt1Model->setSortColumn(column);
    // The order flips even when the column changes: ascending by one column becomes descending by
    // the next.
    vt1Model->setSortOrder(vt1Model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
    vt1Model->sortRows();
    vt1->syncSortIndicator();
}

void frmmain::vt1PopupMenu(const QPoint& pos)
{
    linemenu->popup(vt1->viewport()->mapToGlobal(pos));
}

void frmmain::N17Click()
{
    cesuClick();
}

void frmmain::N18Click()
{
    btn_connClick();
}

void frmmain::N19Click()
{
    // Copies the selector's line, not the tree's focused row; the two agree after vt1Click finds
    // the name.
    QApplication::clipboard()->setText(IPAddrTxt->currentText());
}

} // namespace lumvex
