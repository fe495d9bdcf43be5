// Handlers of the main window that belong to other subsystems: each forwards to its hook.
#include "catalogue/frmmain.h"

namespace lumvex {

namespace {

// Calling an empty std::function throws std::bad_function_call, so an unset hook is skipped here.
// The hook is looked up at each call, which lets a subsystem attach or replace it while the window
// is alive.
void Run(const frmmainHooks::Action& action)
{
    if (action)
        action();
}

} // namespace

// Also reached from the tree: vt1KeyPress and N18Click both call this slot, so one hook serves all
// three ways to connect.
void frmmain::btn_connClick()
{
    Run(hooks.btn_connClick);
}
void frmmain::btn_conn2Click()
{
    Run(hooks.btn_conn2Click);
}
void frmmain::btn_disconnClick()
{
    Run(hooks.btn_disconnClick);
}
void frmmain::btn_disconn2Click()
{
    Run(hooks.btn_disconn2Click);
}
void frmmain::btn_speedClick()
{
    Run(hooks.btn_speedClick);
}
// N17Click in the tree menu ends here too.
void frmmain::cesuClick()
{
    Run(hooks.cesuClick);
}
void frmmain::routetypeChange()
{
    Run(hooks.routetypeChange);
}
void frmmain::RemoveHotKey()
{
    Run(hooks.RemoveHotKey);
}
void frmmain::onechangelineClick()
{
    Run(hooks.onechangelineClick);
}
void frmmain::N11Click()
{
    Run(hooks.N11Click);
}
void frmmain::N3Click()
{
    Run(hooks.N3Click);
}
void frmmain::N4Click()
{
    Run(hooks.N4Click);
}
void frmmain::N15Click()
{
    Run(hooks.N15Click);
}
void frmmain::N16Click()
{
    Run(hooks.N16Click);
}

// Takes an argument and so cannot go through Run; it makes the same test for an unset hook.
void frmmain::SetHotKeyClick(quint32 keyCode)
{
    if (hooks.SetHotKeyClick)
        hooks.SetHotKeyClick(keyCode);
}

// The tick slots from here on neither stop nor restart their timers; that is left to the hooks.
void frmmain::Timer1Timer()
{
    Run(hooks.Timer1Timer);
}
void frmmain::vercheckTimer()
{
    Run(hooks.vercheckTimer);
}
void frmmain::rast12Timer()
{
    Run(hooks.rast12Timer);
}
void frmmain::Timer2Timer()
{
    Run(hooks.Timer2Timer);
}
void frmmain::dialupstatusTimer()
{
    Run(hooks.dialupstatusTimer);
}
void frmmain::dialupcheckTimer()
{
    Run(hooks.dialupcheckTimer);
}
void frmmain::statuscheckTimer()
{
    Run(hooks.statuscheckTimer);
}
void frmmain::statuscheck1Timer()
{
    Run(hooks.statuscheck1Timer);
}
void frmmain::statuscheck2Timer()
{
    Run(hooks.statuscheck2Timer);
}
void frmmain::autodialstatusTimer()
{
    Run(hooks.autodialstatusTimer);
}
void frmmain::autochangelineTimer()
{
    Run(hooks.autochangelineTimer);
}
void frmmain::onechangetimeTimer()
{
    Run(hooks.onechangetimeTimer);
}

} // namespace lumvex
