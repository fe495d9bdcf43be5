// The IP change: scheduled, one-click (the hotkey) and the choice of the next line.
#include "tunnel/ipchange.h"

#include "netconfig/cachecleaning.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/pumpwait.h"

#include <QTimer>

namespace lumvex {

namespace {

const QString kOn = QStringLiteral("2");

} // namespace

IpChangeController::IpChangeController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    m_lockoutTimer = new QTimer(this);
    m_lockoutTimer->setObjectName(QStringLiteral("onechangetime"));
    m_lockoutTimer->setInterval(m_deps.timings.lockoutMs);
    connect(m_lockoutTimer, &QTimer::timeout, this, &IpChangeController::lockoutTick);
    connect(&m_deps.connection, &ConnectionController::autoChangeDue, this,
            &IpChangeController::scheduledChange);
}

bool IpChangeController::clearBrowserIfAsked()
{
    if (m_deps.state.options.ClearOnChangeMode != kOn)
        return true;
    m_deps.view.setLabelRed(ConnectionView::Label::Status, true);
    m_deps.view.setStatusText(m_deps.messages.localize(connectiontext::kClearingBrowser));
    return !m_deps.browserTraces || ClearBrowserTraces(*m_deps.browserTraces);
}

// Runs whether or not a tunnel is up: with none, the disconnect sends no report and the
// next line is dialled anyway. A failed clearing ends it silently with the tunnel down.
void IpChangeController::scheduledChange()
{
    if (m_deps.state.options.AutoChangeMode != kOn || m_deps.connection.endedForClose())
        return;
    ConnectionView& view = m_deps.view;
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(m_deps.messages.localize(connectiontext::kReadyForNextLine));
    m_deps.connection.disconnectForIpChange();
    if (!clearBrowserIfAsked())
        return;
    selectNextLine();
}

void IpChangeController::oneClickChange()
{
    ConnectionView& view = m_deps.view;
    if (m_lockoutTimer->isActive()) {
        m_deps.messages.WarnBox(m_deps.messages.localize(connectiontext::kChangingTooOften),
                                view.boxParent());
        return;
    }
    if (m_deps.connection.endedForClose())
        return;
    if (m_deps.state.options.HotkeyMode == kOn) {
        view.setLabelRed(ConnectionView::Label::Status, true);
        view.setStatusText(m_deps.messages.localize(connectiontext::kReadyForNextLine));
        // A failed clearing ends the click here, the lockout included.
        if (!clearBrowserIfAsked())
            return;
        // Counted from the row the user last selected, or from the selector's line.
        const int chosen = ChosenLineRow(view);
        view.focusLineTree();
        m_deps.state.connection.CurrentLineRow = chosen;
        m_deps.connection.disconnectForIpChange();
        selectNextLine();
    }
    m_lockoutTimer->start();
}

void IpChangeController::lockoutTick()
{
    PumpWait(m_deps.timings.lockoutTailMs);
    m_lockoutTimer->stop();
}

void IpChangeController::selectNextLine()
{
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    const int rows = view.lineRowCount();
    if (rows > 1) {
        int next = c.CurrentLineRow + 1;
        if (c.CurrentLineRow < 0 || next >= rows)
            next = 0;
        view.focusLineRow(next);
        c.CurrentLineRow = next;
        if (!view.selectLineByName(view.lineRowName(next)))
            view.selectLineByName(view.lineRowName(0));
    }
    PumpWait(m_deps.timings.nextLinePauseMs);
    m_deps.connection.ipChangeConnect();
}

} // namespace lumvex
