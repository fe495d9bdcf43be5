#pragma once

#include "app/mainwindow.h"
#include "common/appstate.h"

#include <QObject>
#include <QPointer>

namespace lumvex {

class IpChangeHotkey;
class OptionBoxController;

// The close of the main window, which ends the program: refused while an option check
// fails; once it goes ahead, a logged-in user's options are saved and the hotkey is given
// back.
class ShutdownController final : public QObject, public MainWindow::CloseGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShutdownController)
public:
    ShutdownController(MainWindow& main, const LoginState& login, OptionBoxController& options,
                       IpChangeHotkey& hotkey, QObject* parent = nullptr);
    ~ShutdownController() override;

    bool closeAllowed() override;

public Q_SLOTS:
    void windowClosing();

private:
    QPointer<MainWindow> m_main;
    const LoginState& m_login;
    OptionBoxController& m_options;
    IpChangeHotkey& m_hotkey;
};

} // namespace lumvex
