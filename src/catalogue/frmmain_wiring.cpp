// Timers of the main window and the wiring of controls, menus and timers to handlers.
#include "catalogue/areabar.h"
#include "catalogue/frmmain.h"
#include "catalogue/linetreeview.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace lumvex {

namespace {

// Timer intervals in milliseconds.
constexpr int kMainShowMs = 1000;
constexpr int kTimer1Ms = 2000;
constexpr int kVerCheckMs = 15000;
constexpr int kRast12Ms = 4000;
constexpr int kTimer2Ms = 1000;
constexpr int kDialupStatusMs = 1000;
constexpr int kDialupCheckMs = 14000;
// 218000 ms is 218 seconds, or 3 minutes 38 seconds.
constexpr int kStatusCheckMs = 218000;
constexpr int kStatusCheck1Ms = 4000;
constexpr int kStatusCheck2Ms = 16000;
constexpr int kAutoDialStatusMs = 20000;
constexpr int kAutoChangeLineMs = 30000;
constexpr int kOneChangeTimeMs = 15000;

// Creates an idle timer: setInterval does not start it, and a later start() without an argument
// uses this interval. The timer repeats until stop() is called and is deleted with its parent.
QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

// Must run before connectHandlers, which connects these pointers. A new timer needs a line here
// and one there, and something that starts it.
void frmmain::createTimers()
{
    // FormShow starts this timer and mainshowTimer stops it on its first timeout, so the interval
    // acts as a delay of about one second between showing the window and the start-up work.
    mainshow = MakeTimer(this, "mainshow", kMainShowMs);
    Timer1 = MakeTimer(this, "Timer1", kTimer1Ms);
    vercheck = MakeTimer(this, "vercheck", kVerCheckMs);
    rast12 = MakeTimer(this, "rast12", kRast12Ms);
    Timer2 = MakeTimer(this, "Timer2", kTimer2Ms);
    dialupstatus = MakeTimer(this, "dialupstatus", kDialupStatusMs);
    dialupcheck = MakeTimer(this, "dialupcheck", kDialupCheckMs);
    statuscheck = MakeTimer(this, "statuscheck", kStatusCheckMs);
    statuscheck1 = MakeTimer(this, "statuscheck1", kStatusCheck1Ms);
    statuscheck2 = MakeTimer(this, "statuscheck2", kStatusCheck2Ms);
    autodialstatus = MakeTimer(this, "autodialstatus", kAutoDialStatusMs);
    autochangeline = MakeTimer(this, "autochangeline", kAutoChangeLineMs);
    onechangetime = MakeTimer(this, "onechangetime", kOneChangeTimeMs);
}

// Ties signals to handlers once the actions, controls and timers exist. It must run only once per
// window: a repeated connect adds a second connection, and each click or timeout would then run
// its handler twice.
void frmmain::connectHandlers()
{
    // triggered carries a checked flag; handlers without a parameter, such as N14Click, simply do
    // not receive it.
    connect(N11, &QAction::triggered, this, &frmmain::N11Click);
    connect(N3, &QAction::triggered, this, &frmmain::N3Click);
    connect(N4, &QAction::triggered, this, &frmmain::N4Click);
    // N1 and N8 share one handler, so both actions open the same About box.
    connect(N1, &QAction::triggered, this, &frmmain::N8Click);
    connect(N14, &QAction::triggered, this, &frmmain::N14Click);
    connect(N15, &QAction::triggered, this, &frmmain::N15Click);
    connect(onechangeline, &QAction::triggered, this, &frmmain::onechangelineClick);
    connect(N9, &QAction::triggered, this, &frmmain::N9Click);
    connect(N7, &QAction::triggered, this, &frmmain::N7Click);
    // N5Click and N6Click forward to btn_connClick and btn_disconnClick, so the menu and the
    // buttons below follow the same path. A change to connecting belongs in the button handlers.
    connect(N5, &QAction::triggered, this, &frmmain::N5Click);
    connect(N6, &QAction::triggered, this, &frmmain::N6Click);
    connect(N16, &QAction::triggered, this, &frmmain::N16Click);
    connect(N8, &QAction::triggered, this, &frmmain::N8Click);
    connect(N17, &QAction::triggered, this, &frmmain::N17Click);
    connect(N18, &QAction::triggered, this, &frmmain::N18Click);
    connect(N19, &QAction::triggered, this, &frmmain::N19Click);

    // The clicked title goes to the same handler that mainshowTimer calls with _zz, so start-up
    // and user clicks select an area in the same way.
    connect(sb, &AreaBar::titleClicked, this, &frmmain::AreaButtonClick);
    connect(linenamesearch, &QPushButton::clicked, this, &frmmain::linenamesearchClick);
    // Return in the edit field and the search button have separate handlers; a change to one does
    // not reach the other by itself.
    connect(linenametxt, &QLineEdit::returnPressed, this, &frmmain::linenametxtKeyPress);
    connect(vt1, &LineTreeView::clicked, this, &frmmain::vt1Click);
    connect(vt1, &LineTreeView::doubleClicked, this, &frmmain::vt1DblClick);
    connect(vt1, &LineTreeView::enterPressed, this, &frmmain::vt1KeyPress);
    // Qt emits this signal only while the view's context menu policy is Qt::CustomContextMenu.
    connect(vt1, &LineTreeView::customContextMenuRequested, this, &frmmain::vt1PopupMenu);
    // The connection belongs to the header object present now; giving vt1 another header later
    // would lose it. The header also has to be clickable for the signal to be emitted.
    connect(vt1->header(), &QHeaderView::sectionClicked, this, &frmmain::vt1HeaderClick);
    // Fires on changes made by code as well as by the user, but not when the same index is set
    // again, which is why mainshowTimer calls the handler itself.
    connect(routetype, &QComboBox::currentIndexChanged, this, &frmmain::routetypeChange);

    connect(btn_conn, &QPushButton::clicked, this, &frmmain::btn_connClick);
    connect(btn_conn2, &QPushButton::clicked, this, &frmmain::btn_conn2Click);
    connect(btn_disconn, &QPushButton::clicked, this, &frmmain::btn_disconnClick);
    connect(btn_speed, &QPushButton::clicked, this, &frmmain::btn_speedClick);
    connect(cesu, &QPushButton::clicked, this, &frmmain::cesuClick);

    // From here each timer gets its timeout handler. Connecting starts nothing; a timer stays idle
    // until its start() is called.
    connect(mainshow, &QTimer::timeout, this, &frmmain::mainshowTimer);
    connect(Timer1, &QTimer::timeout, this, &frmmain::Timer1Timer);
    connect(vercheck, &QTimer::timeout, this, &frmmain::vercheckTimer);
    connect(rast12, &QTimer::timeout, this, &frmmain::rast12Timer);
    connect(Timer2, &QTimer::timeout, this, &frmmain::Timer2Timer);
    connect(dialupstatus, &QTimer::timeout, this, &frmmain::dialupstatusTimer);
    connect(dialupcheck, &QTimer::timeout, this, &frmmain::dialupcheckTimer);
    connect(statuscheck, &QTimer::timeout, this, &frmmain::statuscheckTimer);
    connect(statuscheck1, &QTimer::timeout, this, &frmmain::statuscheck1Timer);
    connect(statuscheck2, &QTimer::timeout, this, &frmmain::statuscheck2Timer);
    connect(autodialstatus, &QTimer::timeout, this, &frmmain::autodialstatusTimer);
    connect(autochangeline, &QTimer::timeout, this, &frmmain::autochangelineTimer);
    connect(onechangetime, &QTimer::timeout, this, &frmmain::onechangetimeTimer);
}

} // namespace lumvex
