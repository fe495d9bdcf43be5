#include "app/shutdowncontroller.h"

#include "app/iphotkey.h"
#include "app/optionboxcontroller.h"
#include "app/registrysavedselection.h"
#include "netconfig/netconfig.h"
#include "platform/registry.h"
#include "tunnel/connectioncontroller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>

namespace lumvex {

namespace {

const MessageText kCloseWhileConnected{
    QStringLiteral("Network is connected, are you sure you want to close it?"),
    QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗")};

} // namespace

ShutdownController::ShutdownController(Dependencies deps, QObject* parent)
    : QObject(parent), m_main(&deps.main), m_deps(std::move(deps))
{
    if (!m_deps.exit)
        m_deps.exit = [](int code) { QCoreApplication::exit(code); };
    m_deps.main.setCloseGuard(this);
    connect(&m_deps.main, &MainWindow::closing, this, &ShutdownController::windowClosing);
}

ShutdownController::~ShutdownController()
{
    if (m_main)
        m_main->setCloseGuard(nullptr);
}

// Leaves everything as it was when it refuses.
bool ShutdownController::closeAllowed()
{
    if (m_closed || m_ending)
        return true;
    if (m_deps.state.connection.VpnConnected &&
        !m_deps.messages.AskYesNo(m_deps.messages.localize(kCloseWhileConnected), m_main)) {
        if (m_main)
            m_main->showMinimized();
        return false;
    }
    return m_deps.options.checkForClose() == OptionCheckResult::Passed;
}

void ShutdownController::windowClosing()
{
    runClose();
}

void ShutdownController::endRequested()
{
    if (m_closed)
        return;
    m_ending = true;
    runClose();
    if (m_main)
        m_main->close();
}

void ShutdownController::runClose()
{
    if (m_closed)
        return;
    m_closed = true;
    AppState& state = m_deps.state;
    // Nothing dials any more, whatever was waiting.
    if (m_deps.connection)
        m_deps.connection->endForClose();
    if (state.login.LoggedIn) {
        saveSelection();
        // Nobody may be there to answer a box when a request from outside ends the
        // program: options that fail their checks are then not saved.
        if (m_ending)
            m_deps.options.saveQuietly();
        else
            m_deps.options.save();
    }
    m_deps.hotkey.remove();
    state.connection.SpeedTestRunning = false;
    // Routes the program added go, a lock is lifted, DNS comes back, each by its flag.
    if (m_deps.network)
        m_deps.network->RestoreOnClose();
    if (m_deps.connection)
        m_deps.connection->hangUpAndDeleteEntry();
    state.connection.VpnConnected = false;
    if (m_main)
        m_main->removeTrayIcon();
    if (!state.login.ProgramDirectory.isEmpty()) {
        for (const char* name : kBatchFiles)
            QFile::remove(state.login.ProgramDirectory + QLatin1String(name));
    }
    Q_EMIT closeFinished();
    m_deps.exit(0);
}

// A settings store error skips the rest of the writes; the close goes on.
void ShutdownController::saveSelection()
{
    if (!m_deps.savedSelection || !m_main)
        return;
    try {
        m_deps.savedSelection->save(QString::number(m_main->areaSelector->currentIndex()),
                                    QString::number(m_main->lineSelector->currentIndex()));
    } catch (const platform::RegistryError&) {
    }
}

} // namespace lumvex
