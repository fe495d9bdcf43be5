#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"
#include "catalogue/frmmain_hooks.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <array>
#include <atomic>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace lumvex {

namespace platform {
class Registry;
}

class AreaBar;
class LineTreeModel;
class LineTreeView;
class WebPane;

// The main window: area bar, line selector and line tree, connect buttons, options, web
// panes and status area, the menus, the tray icon and the timers the other subsystems
// run. Controls are public members so that the login, relabelling and the connection
// subsystems can set them; handlers are slots. Handlers that belong to other subsystems
// forward to hooks (frmmain_hooks.h).
//
// Life: construct, attach hooks, call FormCreate (runs the login). When the login was not
// accepted FormCreate closes the window and the program ends; otherwise show it. Showing
// arms the one-shot start-up (mainshow, one second later).
class frmmain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmmain)

public:
    static constexpr int kClientWidth = 791;
    static constexpr int kClientHeight = 603;

    frmmain(AppState& state, Messages messages, platform::Registry& registry,
            frmmainHooks hooks = {}, QWidget* parent = nullptr);
    ~frmmain() override;

    AppState& state() const { return m_state; }
    const Messages& messages() const { return m_messages; }
    platform::Registry& registry() const { return m_registry; }
    frmmainHooks hooks;

    // Where balloons go: the tray icon, or an in-window notice when there is no tray.
    void showBalloon(const QString& title, const QString& text);
    // The in-window notice (used when no system tray exists).
    QLabel* trayNotice() const { return m_trayNotice; }
    bool hasSystemTray() const { return m_hasSystemTray; }
    // Restores the window from the tray or from being minimised.
    void restoreFromTray();
    // The window-text colour titles and labels return to.
    QColor windowTextColour() const;

    // Menus.
    QMenuBar* mm1 = nullptr;
    QMenu* N2 = nullptr; // account management
    QAction* N11 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N10 = nullptr;
    QMenu* H1 = nullptr; // help (hidden)
    QAction* V1 = nullptr;
    QAction* A1 = nullptr;
    QAction* N12 = nullptr;
    QAction* N13 = nullptr;
    QAction* N1 = nullptr;
    QMenu* O1 = nullptr; // refresh lines
    QAction* N14 = nullptr;
    QAction* L2TPQ1 = nullptr;
    QAction* N15 = nullptr;
    QAction* onechangeline = nullptr;
    QMenu* taskmenu1 = nullptr; // tray menu
    QAction* N9 = nullptr;
    QAction* N7 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N16 = nullptr;
    QAction* N8 = nullptr;
    QMenu* linemenu = nullptr; // line tree menu
    QAction* N17 = nullptr;
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;

    // Visible controls.
    WebPane* web1 = nullptr;
    AreaBar* sb = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QComboBox* IPAddrTxt = nullptr;
    QLabel* sLabel4 = nullptr;
    QRadioButton* rb_pptp = nullptr;
    QRadioButton* rb_lp2p = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
    QPushButton* cesu = nullptr;
    QPushButton* btn_speed = nullptr;
    QLabel* sLabel2 = nullptr;
    QComboBox* AreaTxt2 = nullptr;
    QLabel* sLabel5 = nullptr;
    QComboBox* routetype = nullptr;
    QLineEdit* linenametxt = nullptr;
    QPushButton* linenamesearch = nullptr;
    LineTreeView* vt1 = nullptr;
    LineTreeModel* vt1Model = nullptr;
    QPushButton* btn_conn = nullptr;
    QPushButton* btn_disconn = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QCheckBox* aclcheck = nullptr;
    QLabel* sLabel6 = nullptr;
    QLineEdit* acltime = nullptr;
    QLabel* sLabel7 = nullptr;
    QCheckBox* shortcutkeycheck = nullptr;
    QComboBox* shortcutname = nullptr;
    QCheckBox* acldelcheck = nullptr;
    QCheckBox* redialcheck = nullptr;
    QLabel* sLabel8 = nullptr;
    QLineEdit* redialtime = nullptr;
    QLabel* sLabel9 = nullptr;
    QCheckBox* stoplocalcheck = nullptr;
    WebPane* web2 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* statuslabel = nullptr;
    QLabel* protocollabel = nullptr;
    QLabel* linelabel = nullptr;
    QLabel* localiplabel = nullptr;
    QLabel* datalabel = nullptr;
    QLabel* userlabel = nullptr;

    // Hidden controls.
    QPushButton* btn_conn2 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QPushButton* sButton3 = nullptr;
    QRadioButton* sRadioButton1 = nullptr;

    // Controls beyond the right edge of the client area, never seen.
    QLabel* LabelSpeed = nullptr;
    QLabel* LabelDataXmit = nullptr;
    QLabel* LabelDataRecv = nullptr;
    QLabel* connname = nullptr;
    QLabel* clientip = nullptr;
    QLabel* serverip = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Lab_card = nullptr;
    QFrame* pan_button = nullptr;
    QLabel* lbl_info = nullptr;
    QPushButton* btn_zz = nullptr;
    QFrame* sb001 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> StatusBar1Panels{}; // 200, 220 and 200 px
    QComboBox* AreaTxt = nullptr;
    QComboBox* com_game = nullptr;

    // Tray icon (created disabled; FormCreate enables it).
    QSystemTrayIcon* RzTrayIcon1 = nullptr;

    // Timers, all stopped at creation.
    QTimer* mainshow = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* vercheck = nullptr;
    QTimer* rast12 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* dialupstatus = nullptr;
    QTimer* dialupcheck = nullptr;
    QTimer* statuscheck = nullptr;
    QTimer* statuscheck1 = nullptr;
    QTimer* statuscheck2 = nullptr;
    QTimer* autodialstatus = nullptr;
    QTimer* autochangeline = nullptr;
    QTimer* onechangetime = nullptr;

    // Line browser state.
    QAbstractButton* _XZ = nullptr; // area title shown highlighted
    QAbstractButton* _zz = nullptr; // area title of the selected area at the last rebuild
    int SearchAreaIndex = -1;
    // A batch latency test runs: written on the user-interface thread, read by workers.
    std::atomic_bool SpeedTestRunning{false};
    // "2" while the start-up step is armed.
    QString MainShowPending;

public Q_SLOTS:
    // Creation, show and start-up.
    void FormCreate();
    void FormShow();
    void mainshowTimer();

    // Line browser.
    void LoadAreaLists();
    void RebuildAreaLists();
    void AreaButtonClick(QAbstractButton* sender);
    void AreaTxt2Change();
    void AreaTxt2Change2();
    void linenamesearchClick();
    void linenametxtKeyPress();
    void vt1Click();
    void vt1DblClick();
    void vt1KeyPress();
    void vt1HeaderClick(int column);
    void vt1PopupMenu(const QPoint& pos);
    void N17Click();
    void N18Click();
    void N19Click();
    void N14Click();

    // Forwarded to the subsystems that own them.
    void btn_connClick();
    void btn_conn2Click();
    void btn_disconnClick();
    void btn_disconn2Click();
    void btn_speedClick();
    void cesuClick();
    void routetypeChange();
    void SetHotKeyClick(quint32 keyCode);
    void RemoveHotKey();
    void onechangelineClick();
    void N11Click();
    void N3Click();
    void N4Click();
    void N15Click();
    void N16Click();

    // Tray menu and tray icon.
    void N9Click();
    void N7Click();
    void N5Click();
    void N6Click();
    void N8Click();
    void RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

    // Timer ticks forwarded to their owners.
    void Timer1Timer();
    void vercheckTimer();
    void rast12Timer();
    void Timer2Timer();
    void dialupstatusTimer();
    void dialupcheckTimer();
    void statuscheckTimer();
    void statuscheck1Timer();
    void statuscheck2Timer();
    void autodialstatusTimer();
    void autochangelineTimer();
    void onechangetimeTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createMenus();
    WebPane* MakePane(QWidget* parent, const char* name, int x, int y, int w, int h);
    void createControls();
    void createOptionControls();
    void createStatusArea();
    void createHiddenControls();
    void createTimers();
    void createTray();
    void connectHandlers();

    // Fills of the tree and the selectors.
    bool refuseWhileTesting();
    void fillAreaSelector();
    void fillLineSelector();
    void rebuildAreaBar();
    void fillTree(bool filtered);
    void restoreOptions();
    void SelectIndex0AndFill();
    void navigateWebPanes();
    QString currentLineLabel() const;

    AppState& m_state;
    Messages m_messages;
    platform::Registry& m_registry;
    QWidget* m_client = nullptr;
    QLabel* m_trayNotice = nullptr;
    QTimer* m_trayNoticeTimer = nullptr;
    bool m_hasSystemTray = false;
};

} // namespace lumvex
