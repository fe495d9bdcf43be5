#pragma once

#include "app/fastestline.h"
#include "app/loginflow.h"
#include "app/traystate.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/mainoptions.h"
#include "latency/latencyview.h"
#include "platform/desktopnotifications.h"
#include "tunnel/connectionview.h"
#include "tunnel/publicip.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <array>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace lumvex {

class AreaBar;
class LineCatalogue;
class LineTreeModel;
class LineTreeView;
class SavedSelectionStore;
class WebPane;

// The main window: area bar, line selector and line tree, connect buttons, options, web
// panes, status area, menus and the tray icon.
//
// It shows and reports. The line browser (area bar, selectors, tree, search, tree menu)
// is its own; everything else is done by controllers: the window emits an intent signal
// for each command the user gives, and controllers update it through the view methods
// below (and, for the latency tests and the connection, through LatencyView and
// ConnectionView). Controls are public so that
// tests can reach them; no other class writes them.
//
// Life: construct; the program runs the login, then finishCreation(), which closes the
// window when no account was accepted and otherwise shows the tray icon.
class MainWindow final : public QMainWindow,
                         private LatencyView,
                         private ConnectionView,
                         private PublicIpView,
                         private FastestLineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int kClientWidth = 791;
    static constexpr int kClientHeight = 603;

    // Decides whether the window may close (the close box, the tray menu's exit).
    class CloseGuard
    {
    public:
        virtual ~CloseGuard() = default;
        virtual bool closeAllowed() = 0;
    };

    // `trayHost` null: whether there is a tray is decided once, now (Qt's own test).
    // Otherwise the tray icon is made when a tray is there, now or once one comes, and
    // made again when the panel's StatusNotifier watcher comes back.
    MainWindow(const AppState& state, const LineCatalogue& catalogue, Messages messages,
               const SavedSelectionStore& savedSelection, QWidget* parent = nullptr,
               platform::TrayHostWatch* trayHost = nullptr);
    ~MainWindow() override;

    const Messages& messages() const { return m_messages; }
    // Null: the window always closes.
    void setCloseGuard(CloseGuard* guard) { m_closeGuard = guard; }

    // --- The view: what controllers show ------------------------------------------------

    // Closes the window when no account was accepted (the program then ends); otherwise
    // shows the tray icon with the window title as its hint.
    void finishCreation();
    // The texts of every control for a language (1 Simplified, 2 English, 3 Traditional).
    void relabel(int languageCode);
    // The labels of an accepted login, and the first route type selected.
    void showAcceptedLogin(const AcceptedLabels& labels);
    // The option box.
    MainOptions optionBox() const;
    void setOptionBox(const MainOptions& options);
    int routeTypeIndex() const override;
    // Fills the line browser from the catalogue and the saved selection, as at start-up:
    // an unusable saved selection shows the first area; then the selected area is shown
    // as if its title had been clicked.
    void startLineBrowser();
    // Refills the selectors and the area bar after the catalogue was replaced, and shows
    // the selected area. Throws ConversionError or platform::RegistryError when the saved
    // selection cannot be read; the selectors are then refilled but not the tree.
    void reloadLineLists();
    // "Line:" and the chosen line's name in the status area.
    void showCurrentLine();
    void openWebPanes(const QString& serviceHost);
    // A balloon from the tray icon; without a tray a notification of the desktop, or,
    // where no notification service takes it, an in-window notice.
    void showBalloon(const QString& title, const QString& text);
    // The desktop's notifications for balloons without a tray; null: the in-window notice.
    void setDesktopNotifications(platform::DesktopNotifications* notifications)
    {
        m_notifications = notifications;
    }
    // The program ends: the tray icon goes.
    void removeTrayIcon();
    LatencyView& latencyView() { return *this; }
    ConnectionView& connectionView() { return *this; }
    PublicIpView& publicIpView() { return *this; }
    FastestLineView& fastestLineView() { return *this; }

    // The in-window notice (used when no system tray exists).
    QLabel* trayNotice() const { return m_trayNotice; }
    bool hasSystemTray() const { return m_hasSystemTray; }
    // What the tray icon shows now.
    TrayState trayState() const { return m_trayState; }
    // The area title shown highlighted, if any.
    QAbstractButton* highlightedAreaTitle() const { return m_highlightedTitle; }

    // --- Menus --------------------------------------------------------------------------
    QMenu* accountMenu = nullptr;
    QAction* registerAction = nullptr;
    QAction* rechargeAction = nullptr;
    QAction* changePasswordAction = nullptr;
    QAction* spareAccountAction = nullptr; // hidden
    QMenu* helpMenu = nullptr;             // hidden
    QAction* tutorialAction = nullptr;
    QAction* faqAction = nullptr;
    QAction* readmeAction = nullptr;
    QAction* newsAction = nullptr;
    QAction* aboutAction = nullptr;
    QMenu* refreshMenu = nullptr;
    QAction* refreshLinesAction = nullptr;
    QAction* l2tpAction = nullptr; // hidden
    QAction* settingsAction = nullptr;
    QAction* oneClickChangeAction = nullptr; // hidden
    QAction* publicIpHistoryAction = nullptr;
    QAction* fastestLineAction = nullptr;
    QAction* connectionLogAction = nullptr;
    QMenu* trayMenu = nullptr;
    QAction* trayShowAction = nullptr;
    QAction* trayExitAction = nullptr;
    QAction* trayConnectAction = nullptr;
    QAction* trayDisconnectAction = nullptr;
    // The one-click IP change, as the hidden main menu item runs it.
    QAction* trayChangeIpAction = nullptr;
    QAction* traySettingsAction = nullptr;
    QAction* trayAboutAction = nullptr;
    QMenu* lineMenu = nullptr;
    QAction* lineSpeedTestAction = nullptr;
    QAction* lineConnectAction = nullptr;
    QAction* copyLineNameAction = nullptr;

    // --- Visible controls ---------------------------------------------------------------
    WebPane* bannerPane = nullptr;
    AreaBar* areaBar = nullptr;
    QGroupBox* lineGroup = nullptr;
    QLabel* lineSelectorCaption = nullptr;
    QComboBox* lineSelector = nullptr;
    QLabel* modeCaption = nullptr;
    QRadioButton* pptpModeButton = nullptr;
    QRadioButton* l2tpModeButton = nullptr;
    QCheckBox* strongEncryptionCheck = nullptr;
    QPushButton* singleTestButton = nullptr;
    QPushButton* batchTestButton = nullptr;
    QLabel* areaSelectorCaption = nullptr;  // hidden
    QComboBox* areaSelector = nullptr;      // hidden
    QLabel* routeTypeCaption = nullptr;     // hidden
    QComboBox* routeTypeSelector = nullptr; // hidden
    QLineEdit* lineSearchEdit = nullptr;
    QPushButton* lineSearchButton = nullptr;
    LineTreeView* lineTree = nullptr;
    LineTreeModel* lineTreeModel = nullptr;
    QPushButton* connectButton = nullptr;
    QPushButton* disconnectButton = nullptr;
    QGroupBox* optionsGroup = nullptr;
    QCheckBox* autoChangeCheck = nullptr;
    QLabel* autoChangeIntervalCaption = nullptr;
    QLineEdit* autoChangeIntervalEdit = nullptr;
    QLabel* autoChangeSecondsCaption = nullptr;
    QCheckBox* hotkeyCheck = nullptr;
    QComboBox* hotkeySelector = nullptr;
    QCheckBox* clearBrowserCheck = nullptr;
    QCheckBox* redialCheck = nullptr;
    QLabel* redialIntervalCaption = nullptr;
    QLineEdit* redialIntervalEdit = nullptr;
    QLabel* redialSecondsCaption = nullptr;
    QCheckBox* localLockCheck = nullptr;
    WebPane* newsPane = nullptr;
    QFrame* statusPanel = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* protocolLabel = nullptr;
    QLabel* currentLineLabel = nullptr;
    QLabel* localAddressLabel = nullptr;
    QLabel* trafficLabel = nullptr;
    QLabel* accountLabel = nullptr;
    // The public address a connection gives, beside the local address.
    QLabel* publicAddressLabel = nullptr;
    // Beside the status text while a connect is under way.
    QProgressBar* connectBusyBar = nullptr;
    // Above the status area while the local network lock holds with no tunnel: what it
    // means and how to leave it.
    QFrame* lockNotice = nullptr;
    QLabel* lockNoticeText = nullptr;

    // --- Hidden controls ----------------------------------------------------------------
    QPushButton* ipChangeConnectButton = nullptr;
    QPushButton* loadRoutesButton = nullptr;
    QPushButton* deleteRoutesButton = nullptr;
    QPushButton* showAdaptersButton = nullptr;
    QRadioButton* openVpnButton = nullptr;

    // --- Controls beyond the right edge of the client area, never seen ------------------
    QLabel* speedLabel = nullptr;
    QLabel* sentDataLabel = nullptr;
    QLabel* receivedDataLabel = nullptr;
    QLabel* connectionNameLabel = nullptr;
    QLabel* clientAddressLabel = nullptr;
    QLabel* serverAddressLabel = nullptr;
    QLabel* unusedLabel1 = nullptr;
    QLabel* unusedLabel2 = nullptr;
    QLabel* unusedLabel3 = nullptr;
    QGroupBox* cardGroup = nullptr;
    QLabel* cardLabel = nullptr;
    QFrame* infoPanel = nullptr;
    QLabel* infoLabel = nullptr;
    QPushButton* infoButton = nullptr;
    QFrame* spareFrame = nullptr;
    QStatusBar* offscreenStatusBar = nullptr;
    std::array<QLabel*, 3> offscreenStatusPanels{}; // 200, 220 and 200 px
    QComboBox* spareAreaSelector = nullptr;
    QComboBox* gameSelector = nullptr;

    // Tray icon (hidden until finishCreation). Null while the window waits for a tray to
    // come (see the constructor).
    QSystemTrayIcon* trayIcon = nullptr;

public Q_SLOTS:
    // Line browser.
    void areaTitleClicked(QAbstractButton* title);
    void showSelectedArea();
    void showSelectedAreaFiltered();
    void searchClicked();
    void lineTreeClicked();
    void lineTreeDoubleClicked();
    void lineTreeHeaderClicked(int column);
    void showLineMenu(const QPoint& pos);
    void copyLineName();
    void showProtocolMode();

    // Tray.
    void restoreFromTray();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void exitClicked();
    // The connection ended: an exit that waited for its disconnect closes the window now.
    void connectionEnded();
    void aboutClicked();
    // Where the connection stands (the connection controller's phase).
    void showConnectionPhase(lumvex::ConnectionPhase phase);
    // The tray icon, its tooltip and menu, the busy bar and the lock's notice again, for
    // the phase, the lock and the texts of now.
    void refreshTrayState();

    // A click of the hidden one-click IP change item (the IP-change hotkey does this).
    void clickOneClickChange();

Q_SIGNALS:
    // The window was shown (not restored from being minimised by the system).
    void shown();
    // The close was allowed and goes ahead.
    void closing();

    // Intents.
    void connectRequested();
    void ipChangeConnectRequested();
    void disconnectRequested();
    void batchTestRequested();
    void singleTestRequested();
    void lineListRefreshRequested();
    void registrationRequested();
    void rechargeRequested();
    void passwordChangeRequested();
    void settingsRequested();
    void oneClickChangeRequested();
    void publicIpHistoryRequested();
    void routeTypeChanged(int index);
    void fastestLineRequested();
    void connectionLogRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createMenus();
    WebPane* makePane(QWidget* parent, const char* name, int x, int y, int w, int h);
    void createControls();
    void createOptionControls();
    void createStatusArea();
    void createHiddenControls();
    void createBusyBarAndLockNotice();
    void createTray();
    void makeTrayIcon();
    void trayHostAppeared();
    // The main menu offers the tray menu's about box and exit where there is no tray.
    void offerTrayItemsInMenu(bool offer);
    // The tray menu's connection items, enabled as the window's own commands are.
    void updateTrayMenu();
    void updateTrayToolTip();
    void showNotice(const QString& title, const QString& text);
    void connectIntents();
    // Lays the captioned controls out again for their present captions.
    void fitCaptions();
    void fitStatusRow();

    // LatencyView.
    QString lineSelectorText() const override;
    QString selectedArea() const override;
    void focusLineSelector() override;
    QString batchTestCaption() const override;
    void setBatchTestCaption(const QString& caption) override;
    void setSingleTestEnabled(bool enabled) override;
    QPoint windowPosition() const override;

    // ConnectionView (mainwindow_connection.cpp); lineSelectorText, selectedArea,
    // focusLineSelector and routeTypeIndex serve both views.
    int focusedLineRow() const override;
    int lineRowCount() const override;
    QString lineRowName(int row) const override;
    void focusLineRow(int row) override;
    bool selectLineByName(const QString& name) override;
    void focusLineTree() override;
    ConnectChoice connectChoice() const override;
    bool pptpModeChosen() const override;
    bool l2tpModeChosen() const override;
    bool strongEncryptionChosen() const override;
    void lockConnectControls() override;
    void unlockConnectControls() override;
    void setConnectEnabled(bool enabled) override;
    void showConnectedControls() override;
    void showDisconnectedControls() override;
    void setStatusText(const QString& text) override;
    void setStatusPanelText(const QString& text) override;
    void setTrafficPanelText(const QString& text) override;
    void setLineText(const QString& text) override;
    void setTrafficText(const QString& text) override;
    void setLabelRed(Label label, bool red) override;
    void setOnlineTime(qint64 onlineMs) override;
    void setAccountText(const QString& text) override;
    QString windowCaption() const override;
    void minimizeToTray() override;
    void setTrayHint(const QString& hint) override;
    QObject* boxParent() override;

    // PublicIpView (mainwindow_publicip.cpp).
    void setPublicIpText(const QString& text, bool red) override;

    // FastestLineView (mainwindow_connection.cpp).
    int shownRowCount() const override;
    QString shownRowDelay(int row) const override;
    void chooseShownRow(int row) override;
    bool connectAllowed() const override;

    // Line browser.
    void loadLineLists();
    void rebuildLineListsForSearch();
    bool refuseWhileTesting();
    void fillAreaSelector();
    void fillLineSelector();
    void setLineSelectorItems(const QStringList& lines);
    void rebuildAreaBar();
    void fillTree(bool filtered);
    void selectFirstAreaAndFill();
    QString currentLineText() const;

    const AppState& m_state;
    const LineCatalogue& m_catalogue;
    Messages m_messages;
    const SavedSelectionStore& m_savedSelection;
    CloseGuard* m_closeGuard = nullptr;
    QWidget* m_client = nullptr;
    QLabel* m_trayNotice = nullptr;
    QTimer* m_trayNoticeTimer = nullptr;
    bool m_hasSystemTray = false;
    platform::TrayHostWatch* m_trayHost = nullptr;
    platform::DesktopNotifications* m_notifications = nullptr;
    bool m_trayWanted = false; // after finishCreation, until removeTrayIcon
    // The exit asked for the disconnect and closes the window once it is complete.
    bool m_closeWhenDisconnected = false;
    QString m_trayHint;
    ConnectionPhase m_phase = ConnectionPhase::Idle;
    TrayState m_trayState = TrayState::Disconnected;
    qint64 m_onlineMs = -1; // of the live connection; negative while not known
    // The tray's exit asked the close's question already.
    bool m_closeApproved = false;
    QAction* m_helpExitSeparator = nullptr;

    // Line browser state.
    QAbstractButton* m_highlightedTitle = nullptr; // area title shown highlighted
    QStringList m_lineSelectorItems;               // what lineSelector holds
    QAbstractButton* m_selectedTitle = nullptr;    // title of the selected area at the last rebuild
    int m_searchAreaIndex = -1;
};

} // namespace lumvex
