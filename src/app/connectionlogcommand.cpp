/*
 * Ties one log window to the connection log. The first open() makes the window, connects the log's
 * signals and fills in the lines so far; later calls bring the same window to the front.
 */
#include "app/connectionlogcommand.h"

#include "app/connectionlogwindow.h"
#include "tunnel/connectionlog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

namespace lumvex {

ConnectionLogCommand::ConnectionLogCommand(ConnectionLog& log, Messages messages, QWidget* owner,
                                           QObject* parent)
    : QObject(parent), m_log(log), m_messages(std::move(messages)), m_owner(owner)
{
}

ConnectionLogCommand::~ConnectionLogCommand()
{
    // The owner may have deleted the window already; the QPointer is then null and this does
    // nothing.
    delete m_window.data();
}

ConnectionLogWindow* ConnectionLogCommand::window() const
{
    return m_window;
}

void ConnectionLogCommand::open()
{
    if (!m_window) {
        m_window = new ConnectionLogWindow(m_messages, m_owner.data());
        ConnectionLogWindow* window = m_window;
        connect(&m_log, &ConnectionLog::lineAdded, window, &ConnectionLogWindow::appendLine);
        // Trimming removes lines the view still shows, so the view is filled afresh.
        connect(&m_log, &ConnectionLog::trimmed, window,
                [this, window] { window->showLines(m_log.lines()); });
        connect(window, &ConnectionLogWindow::copyRequested, this, &ConnectionLogCommand::copy);
        window->showLines(m_log.lines());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ConnectionLogCommand::copy()
{
    QGuiApplication::clipboard()->setText(m_log.text());
}

} // namespace lumvex
