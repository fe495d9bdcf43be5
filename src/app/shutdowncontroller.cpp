#include "app/shutdowncontroller.h"

#include "app/iphotkey.h"
#include "app/optionboxcontroller.h"

namespace lumvex {

ShutdownController::ShutdownController(MainWindow& main, const LoginState& login,
                                       OptionBoxController& options, IpChangeHotkey& hotkey,
                                       QObject* parent)
    : QObject(parent), m_main(&main), m_login(login), m_options(options), m_hotkey(hotkey)
{
    main.setCloseGuard(this);
    connect(&main, &MainWindow::closing, this, &ShutdownController::windowClosing);
}

ShutdownController::~ShutdownController()
{
    if (m_main)
        m_main->setCloseGuard(nullptr);
}

bool ShutdownController::closeAllowed()
{
    return m_options.checkForClose() == OptionCheckResult::Passed;
}

void ShutdownController::windowClosing()
{
    if (m_login.LoggedIn)
        m_options.save();
    m_hotkey.remove();
}

} // namespace lumvex
