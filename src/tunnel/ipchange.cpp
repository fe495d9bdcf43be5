// The IP change: scheduled, one-click (the hotkey) and the choice of the next line.
#include "tunnel/ipchange.h"

#include "common/textflag.h"
#include "netconfig/cachecleaning.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"

#include <QScopeGuard>
#include <QTimer>

namespace lumvex {

IpChangeController::IpChangeController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    m_lockoutTimer = new QTimer(this);
    m_lockoutTimer->setObjectName(QStringLiteral("onechangetime"));
    m_lockoutTimer->setInterval(m_deps.timings.lockoutMs);
    connect(m_lockoutTimer, &QTimer::timeout, this, &IpChangeController::lockoutTick);
    m_lockoutTail = new QTimer(this);
    m_lockoutTail->setSingleShot(true);
    m_lockoutTail->setTimerType(Qt::PreciseTimer);
    m_lockoutTail->setInterval(m_deps.timings.lockoutTailMs);
    connect(m_lockoutTail, &QTimer::timeout, m_lockoutTimer, &QTimer::stop);
    m_deps.connection.setAutoChangeHandler(
        [this](std::function<void()> done) { runScheduledChange(std::move(done)); });
}

IpChangeController::~IpChangeController()
{
    m_deps.connection.setAutoChangeHandler({});
}

void IpChangeController::after(int ms, std::function<void()> step)
{
    ++m_waiting;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, step = std::move(step)] {
        --m_waiting;
        step();
    });
}

bool IpChangeController::clearBrowserIfAsked()
{
    if (!IsFlagOn(m_deps.state.options.ClearOnChangeMode))
        return true;
    m_deps.view.setLabelRed(ConnectionView::Label::Status, true);
    m_deps.view.setStatusText(m_deps.messages.localize(connectiontext::kClearingBrowser));
    return !m_deps.browserTraces || ClearBrowserTraces(*m_deps.browserTraces);
}

// Runs whether or not a tunnel is up: with none, the disconnect sends no report and the
// next line is dialled anyway. A failed clearing ends it silently with the tunnel down.
void IpChangeController::scheduledChange()
{
    runScheduledChange({});
}

void IpChangeController::runScheduledChange(std::function<void()> done)
{
    auto end = qScopeGuard([&done] {
        if (done)
            done();
    });
    if (!IsFlagOn(m_deps.state.options.AutoChangeMode) || m_deps.connection.endedForClose())
        return;
    ConnectionView& view = m_deps.view;
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(m_deps.messages.localize(connectiontext::kReadyForNextLine));
    end.dismiss();
    m_deps.connection.disconnectForIpChangeThen([this, done = std::move(done)]() mutable {
        if (!clearBrowserIfAsked()) {
            if (done)
                done();
            return;
        }
        selectNextLineThen(std::move(done));
    });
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
    if (!IsFlagOn(m_deps.state.options.HotkeyMode)) {
        m_lockoutTimer->start();
        return;
    }
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(m_deps.messages.localize(connectiontext::kReadyForNextLine));
    // A failed clearing ends the click here, the lockout included.
    if (!clearBrowserIfAsked())
        return;
    // Counted from the row the user last selected, or from the selector's line.
    const int chosen = ChosenLineRow(view);
    view.focusLineTree();
    m_deps.state.connection.CurrentLineRow = chosen;
    // The lockout starts once the change's connect command has ended.
    m_deps.connection.disconnectForIpChangeThen(
        [this] { selectNextLineThen([this] { m_lockoutTimer->start(); }); });
}

// The lockout's tick holds it a while longer, then ends it.
void IpChangeController::lockoutTick()
{
    if (!m_lockoutTail->isActive())
        m_lockoutTail->start();
}

void IpChangeController::selectNextLine()
{
    selectNextLineThen({});
}

void IpChangeController::selectNextLineThen(std::function<void()> done)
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
    after(m_deps.timings.nextLinePauseMs, [this, done = std::move(done)]() mutable {
        m_deps.connection.ipChangeConnectThen(std::move(done));
    });
}

bool IpChangeController::waiting() const
{
    return m_waiting > 0 || m_deps.connection.waiting();
}

} // namespace lumvex
