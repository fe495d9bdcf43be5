// Construction of the main window: its controls and menus.
#include "app/mainwindow.h"
#include "app/mainwindowhints.h"
#include "backend/webfetcher.h"
#include "backend/webpane.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "common/language.h"
#include "dialogs/captionfit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <lumvex/buildconfig.h>

namespace lumvex {

namespace {

// The window font: 12 px, a CJK face so Chinese renders.
constexpr int kFontPixelSize = 12;
// The preferred face, passed through WithCjkFaces to get the list of families the window font is
// given.
const QString kDesignFontFamily = QStringLiteral("SimSun");
// Pixel size of the connect and disconnect captions, which are also bold; the other controls start
// from the 12 px window font.
constexpr int kBigButtonPixelSize = 15;

// Hints stay up this long.
constexpr int kHintHidePauseMs = 10000;

// Controls that are never seen sit beyond the right edge of the client area.
constexpr int kOffscreenX = 900;

// Creates a child widget that its parent owns, with an object name by which it can be looked up. A
// size is applied only when both w and h are given; with either left at -1 the widget is just
// moved and keeps its own size, for the caller to settle.
template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w = -1, int h = -1)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    if (w >= 0 && h >= 0)
        widget->setGeometry(x, y, w, h);
    else
        widget->move(x, y);
    return widget;
}

// The label is sized for the text it gets here. One that starts empty, or whose text grows later,
// needs a new size from elsewhere, as createStatusArea and fitStatusRow give it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = Make<QLabel>(parent, name, x, y);
    label->setText(text);
    label->adjustSize();
    return label;
}

// Without a width the button takes the size its caption needs. Pass w and h together: with w
// alone, Make sets no geometry and the adjustSize() below is skipped too.
template <typename B>
B* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w = -1,
              int h = -1)
{
    auto* button = Make<B>(parent, name, x, y, w, h);
    button->setText(text);
    if (w < 0)
        button->adjustSize();
    return button;
}

// The parent owns the action. Adding it to a menu or the menu bar does not transfer ownership, so
// removing it from there does not delete it.
QAction* MakeAction(QObject* parent, const char* name, const QString& text)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// Builds the whole window at a fixed size, leaving out the maximise button by naming the title
// bar's hints one by one. The state, catalogue and saved selection are kept as references and have
// to outlive the window; messages is moved from, so the body must use m_messages. A tray host,
// when given, is kept as a plain pointer.
MainWindow::MainWindow(const AppState& state, const LineCatalogue& catalogue, Messages messages,
                       const SavedSelectionStore& savedSelection, QWidget* parent,
                       platform::TrayHostWatch* trayHost)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_state(state), m_catalogue(catalogue), m_messages(std::move(messages)),
      m_savedSelection(savedSelection), m_trayHost(trayHost)
{
    setObjectName(QStringLiteral("frmmain"));
    QFont font;
    font.setFamilies(WithCjkFaces(kDesignFontFamily));
    font.setPixelSize(kFontPixelSize);
    // Set before any control is made: MakeLabel and MakeButton measure captions as they create
    // them, and children take the window's font.
    setFont(font);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    // The coordinates in the create methods are laid out for this fixed area, so the client widget
    // must not stretch or shrink with the window.
    m_client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(m_client);

    // The steps depend on their order. createControls makes m_client's line group and buttons,
    // createOptionControls the options and createStatusArea the status labels; fitCaptions
    // dereferences widgets from these steps, so it has to come after them.
    createMenus();
    createControls();
    createOptionControls();
    createStatusArea();
    createBusyBarAndLockNotice();
    createHiddenControls();
    createTray();
    connectIntents();
    fitCaptions();

    adjustSize();
    // The size hint covers the 791 x 603 client area plus the menu bar where that sits inside the
    // window, so the bar takes nothing from the controls.
    setFixedSize(sizeHint());
    setWindowTitle(ApplicationTitle(m_state.login.LanguageCode));
    // The search goes through nested children too, but picks only widgets that have a hint by now.
    // One that gets its first hint later keeps Qt's default display time.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!widget->toolTip().isEmpty())
            widget->setToolTipDuration(kHintHidePauseMs);
    }
}

// Widgets, menus and actions are created with a parent, so the QObject tree deletes them and
// nothing is released by hand.
MainWindow::~MainWindow() = default;

// Makes the actions and puts them into the menu bar, the tray menu and the line menu. Captions
// start in Simplified Chinese, and relabel() sets them for another language. The window owns the
// actions, so a hidden one still exists and its pointer stays valid.
void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mm1"));

    accountMenu = bar->addMenu(QStringLiteral("帐户管理"));
    accountMenu->setObjectName(QStringLiteral("N2"));
    registerAction = MakeAction(this, "N11", QStringLiteral("帐户注册"));
    rechargeAction = MakeAction(this, "N3", QStringLiteral("帐户充值"));
    changePasswordAction = MakeAction(this, "N4", QStringLiteral("修改密码"));
    spareAccountAction = MakeAction(this, "N10", QString());
    spareAccountAction->setVisible(false);
    accountMenu->addActions(
        {registerAction, rechargeAction, changePasswordAction, spareAccountAction});

    helpMenu = bar->addMenu(QStringLiteral("使用帮助"));
    helpMenu->setObjectName(QStringLiteral("H1"));
    tutorialAction = MakeAction(this, "V1", QStringLiteral("使用教程"));
    faqAction = MakeAction(this, "A1", QStringLiteral("常见问题"));
    readmeAction = MakeAction(this, "N12", QStringLiteral("用户须知"));
    newsAction = MakeAction(this, "N13", QStringLiteral("新闻公告"));
    aboutAction = MakeAction(this, "N1", QStringLiteral("关于"));
    helpMenu->addActions({tutorialAction, faqAction, readmeAction, newsAction, aboutAction});
    // A menu's entry in the bar is its menuAction(), so that is what gets hidden; the menu's own
    // visibility is about its popup. The actions inside are left as they are.
    helpMenu->menuAction()->setVisible(false);

    refreshMenu = bar->addMenu(QStringLiteral("刷新线路"));
    refreshMenu->setObjectName(QStringLiteral("O1"));
    refreshLinesAction = MakeAction(this, "N14", QStringLiteral("刷新线路"));
    l2tpAction = MakeAction(this, "L2TPQ1", QStringLiteral("L2TP"));
    l2tpAction->setVisible(false);
    refreshMenu->addActions({refreshLinesAction, l2tpAction});

    settingsAction = MakeAction(this, "N15", QStringLiteral("高级设置"));
    // Placed straight on the bar, without a menu of its own, so one click triggers it; the actions
    // added to the bar below work the same way.
    bar->addAction(settingsAction);
    oneClickChangeAction = MakeAction(this, "onechangeline", QStringLiteral("一键换IP"));
    oneClickChangeAction->setVisible(false);
    bar->addAction(oneClickChangeAction);
    publicIpHistoryAction = MakeAction(this, "publiciphistory", QStringLiteral("公网IP记录"));
    bar->addAction(publicIpHistoryAction);
    fastestLineAction = MakeAction(this, "fastestLineAction", QStringLiteral("连接最快线路"));
    bar->addAction(fastestLineAction);
    connectionLogAction = MakeAction(this, "connectionLogAction", QStringLiteral("连接日志"));
    bar->addAction(connectionLogAction);

    // Belongs to the window but not to the menu bar, so it has to be attached to the tray icon or
    // popped up by code. Its settings, about and change-IP items are separate actions from those
    // of the main menu, which lets each be enabled or shown on its own.
    trayMenu = new QMenu(this);
    trayMenu->setObjectName(QStringLiteral("taskmenu1"));
    trayShowAction = MakeAction(this, "N9", QStringLiteral("显示主界面"));
    trayConnectAction = MakeAction(this, "N5", QStringLiteral("连接"));
    trayDisconnectAction = MakeAction(this, "N6", QStringLiteral("断开"));
    traySettingsAction = MakeAction(this, "N16", QStringLiteral("高级设置"));
    trayAboutAction = MakeAction(this, "N8", QStringLiteral("关于"));
    trayExitAction = MakeAction(this, "N7", QStringLiteral("退出"));
    trayChangeIpAction = MakeAction(this, "trayChangeIp", QStringLiteral("一键换IP"));
    trayMenu->addActions({trayShowAction, trayConnectAction, trayDisconnectAction,
                          trayChangeIpAction, traySettingsAction, trayAboutAction, trayExitAction});

    // Like the tray menu it is not part of the menu bar and appears only when code pops it up.
    lineMenu = new QMenu(this);
    lineMenu->setObjectName(QStringLiteral("linemenu"));
    lineSpeedTestAction = MakeAction(this, "N17", QStringLiteral("单个测速"));
    lineConnectAction = MakeAction(this, "N18", QStringLiteral("启用连接"));
    copyLineNameAction = MakeAction(this, "N19", QStringLiteral("复制线路名称"));
    lineMenu->addActions({lineSpeedTestAction, lineConnectAction, copyLineNameAction});
}

// Coordinates are relative to the given parent, which also owns the pane. A clicked link is handed
// to the window's m_messages to open, not loaded by code here.
WebPane* MainWindow::makePane(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    // One fetcher serves every pane. It is made on the first call and the static pointer keeps it
    // until the program ends, beyond the life of the panes.
    static const auto fetcher = std::make_shared<const HttpWebFetcher>();
    auto* pane = new WebPane(fetcher, QByteArray(config::kBackendEncoding), parent);
    pane->setObjectName(QLatin1String(name));
    pane->setGeometry(x, y, w, h);
    pane->setLinkOpener([this](const QUrl& url) { m_messages.OpenUrl(url.toString()); });
    return pane;
}

// Creates the banner, area bar, line group, search row, line tree, connect buttons and news pane
// at their design positions. Captions that need more room than the design gives are dealt with
// later by fitCaptions.
void MainWindow::createControls()
{
    QWidget* c = m_client;
    bannerPane = makePane(c, "web1", 0, 1, 790, 75);
    // The banner strip is just 75 px high, where scroll bars would cover much of it, so both are
    // off; the news pane below keeps its defaults.
    bannerPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bannerPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    areaBar = Make<AreaBar>(c, "sb", 1, 83, 112, 482);
    areaBar->setToolTip(mainwindowhint::kArea.simplified);

    lineGroup = Make<QGroupBox>(c, "GroupBox2", 114, 80, 370, 76);
    // Positions from here count from the group's corner, not the client area's: the line selector
    // at 49, 15 in a group at 114, 80 lies at 163, 95 in the client area.
    QWidget* g = lineGroup;
    lineSelectorCaption = MakeLabel(g, "sLabel3", QStringLiteral("线路："), 10, 18);
    lineSelector = Make<QComboBox>(g, "IPAddrTxt", 49, 15, 234, 20);
    modeCaption = MakeLabel(g, "sLabel4", QStringLiteral("模式："), 10, 48);
    pptpModeButton = MakeButton<QRadioButton>(g, "rb_pptp", QStringLiteral("模式一"), 43, 45);
    l2tpModeButton = MakeButton<QRadioButton>(g, "rb_lp2p", QStringLiteral("模式二"), 120, 45);
    pptpModeButton->setToolTip(mainwindowhint::kMode.simplified);
    l2tpModeButton->setToolTip(mainwindowhint::kMode.simplified);
    // Radio buttons with the same parent exclude each other, so this also leaves the first mode's
    // button unchecked. The window thus starts in mode two.
    l2tpModeButton->setChecked(true);
    strongEncryptionCheck =
        MakeButton<QCheckBox>(g, "sCheckBox1", QStringLiteral("增强加密"), 195, 45);
    strongEncryptionCheck->setChecked(true);
    strongEncryptionCheck->setToolTip(mainwindowhint::kStrongEncryption.simplified);
    singleTestButton =
        MakeButton<QPushButton>(g, "cesu", QStringLiteral("单个测速"), 290, 15, 72, 21);
    batchTestButton =
        MakeButton<QPushButton>(g, "btn_speed", QStringLiteral("批量测速"), 290, 42, 72, 21);
    // These four lie on the same spots as the line selector's row and the mode row, for example
    // both selectors at 49, 15. They are hidden below; showing them without moving something would
    // draw one over the other. They still hold values and are enabled and disabled with the
    // visible controls.
    areaSelectorCaption = MakeLabel(g, "sLabel2", QStringLiteral("地区："), 10, 18);
    areaSelector = Make<QComboBox>(g, "AreaTxt2", 49, 15, 234, 20);
    routeTypeCaption = MakeLabel(g, "sLabel5", QStringLiteral("路由："), 10, 48);
    routeTypeSelector = Make<QComboBox>(g, "routetype", 49, 45, 234, 20);
    // With one entry the current index is 0 from the start and not -1, so a reader of the index
    // gets a valid row.
    routeTypeSelector->addItem(QStringLiteral("全局加速"));
    routeTypeSelector->setCurrentIndex(0);
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* hidden :
         {static_cast<QWidget*>(areaSelectorCaption), static_cast<QWidget*>(areaSelector),
          static_cast<QWidget*>(routeTypeCaption), static_cast<QWidget*>(routeTypeSelector)})
        hidden->setVisible(false);

    lineSearchEdit = Make<QLineEdit>(c, "linenametxt", 116, 162, 314, 20);
    lineSearchButton =
        MakeButton<QPushButton>(c, "linenamesearch", QStringLiteral("搜索"), 432, 162, 50, 20);

    lineTree = Make<LineTreeView>(c, "vt1", 114, 187, 370, 378);
    // The view is the model's parent, so the model is deleted with it and needs no owner of its
    // own.
    lineTreeModel = new LineTreeModel(lineTree);
    lineTreeModel->setObjectName(QStringLiteral("vt1Model"));
    lineTree->setLineModel(lineTreeModel);
    // Column sections exist only once the view has its model, so the widths are set after
    // setLineModel. They add up to 190 + 80 + 75 = 345, which leaves 25 px of the tree's 370 for
    // its frame and a scroll bar.
    lineTree->header()->resizeSection(kNameColumn, 190);
    lineTree->header()->resizeSection(kDelayColumn, 80);
    lineTree->header()->resizeSection(kOnlineRateColumn, 75);

    // A copy of the window font with the same families; changing it leaves the other controls
    // alone.
    QFont big = font();
    big.setPixelSize(kBigButtonPixelSize);
    big.setBold(true);
    connectButton =
        MakeButton<QPushButton>(c, "btn_conn", QStringLiteral("启动连接"), 500, 93, 130, 45);
    disconnectButton =
        MakeButton<QPushButton>(c, "btn_disconn", QStringLiteral("断开连接"), 647, 93, 130, 45);
    connectButton->setFont(big);
    disconnectButton->setFont(big);
    // With no connection at the start, this gives the same state that unlockConnectControls
    // restores: connect enabled, disconnect disabled.
    disconnectButton->setEnabled(false);

    newsPane = makePane(c, "web2", 488, 272, 300, 293);
}

// Places five option rows 22 px apart, with check boxes at y 6, 28, 50, 72 and 94, relative to the
// group. A check box without a width takes its caption's size, and fitCaptions later moves the
// controls to its right if the caption needs more.
void MainWindow::createOptionControls()
{
    optionsGroup = Make<QGroupBox>(m_client, "sGroupBox1", 488, 148, 300, 118);
    QWidget* g = optionsGroup;
    autoChangeCheck = MakeButton<QCheckBox>(g, "aclcheck", QStringLiteral("启用自动换IP"), 8, 6);
    autoChangeIntervalCaption = MakeLabel(g, "sLabel6", QStringLiteral("时间间隔:"), 150, 9);
    autoChangeIntervalEdit = Make<QLineEdit>(g, "acltime", 212, 6, 40, 19);
    // A starting value in seconds, held as plain text, so whoever reads the field has to convert
    // it and cope with an empty or non-numeric entry.
    autoChangeIntervalEdit->setText(QStringLiteral("180"));
    autoChangeIntervalEdit->setToolTip(mainwindowhint::kAutoChangeInterval.simplified);
    autoChangeSecondsCaption = MakeLabel(g, "sLabel7", QStringLiteral("秒"), 256, 9);

    hotkeyCheck =
        MakeButton<QCheckBox>(g, "shortcutkeycheck", QStringLiteral("启用手工换IP热键"), 8, 28);
    hotkeySelector = Make<QComboBox>(g, "shortcutname", 150, 27, 70, 20);
    hotkeySelector->addItems({QStringLiteral("F6"), QStringLiteral("F7"), QStringLiteral("F8"),
                              QStringLiteral("F9"), QStringLiteral("F10"), QStringLiteral("F11"),
                              QStringLiteral("F12"), QStringLiteral("HOME"),
                              QStringLiteral("END")});
    // Lets the user type a key name that is not in the list. It also changes setCurrentText below:
    // in an editable box that writes the text as given, while otherwise it would only pick a
    // matching entry.
    hotkeySelector->setEditable(true);
    hotkeySelector->setCurrentText(QStringLiteral("F6"));

    clearBrowserCheck = MakeButton<QCheckBox>(g, "acldelcheck",
                                              QStringLiteral("自动清理浏览器缓存和Cookies"), 8, 50);

    redialCheck =
        MakeButton<QCheckBox>(g, "redialcheck", QStringLiteral("启用断线自动重拨"), 8, 72);
    redialIntervalCaption = MakeLabel(g, "sLabel8", QStringLiteral("重拨间隔时间:"), 150, 75);
    redialIntervalEdit = Make<QLineEdit>(g, "redialtime", 232, 72, 40, 19);
    redialIntervalEdit->setText(QStringLiteral("30"));
    redialIntervalEdit->setToolTip(mainwindowhint::kRedialInterval.simplified);
    redialSecondsCaption = MakeLabel(g, "sLabel9", QStringLiteral("秒"), 276, 75);

    localLockCheck = MakeButton<QCheckBox>(
        g, "stoplocalcheck", QStringLiteral("断线状态时自动禁止本地网络(掉线断网)"), 8, 94);
    localLockCheck->setToolTip(mainwindowhint::kLocalLock.simplified);
}

// Creates the two status rows, at y 5 and 23 in the panel. Several labels start empty and get a
// fixed size at the end; the positions are starting points, because fitStatusRow lays the rows out
// again whenever a text changes.
void MainWindow::createStatusArea()
{
    statusPanel = Make<QFrame>(m_client, "Panel1", 1, 566, 788, 38);
    statusPanel->setFrameShape(QFrame::StyledPanel);
    QWidget* p = statusPanel;
    statusLabel = MakeLabel(p, "statuslabel", QStringLiteral("未连接"), 6, 5);
    protocolLabel = MakeLabel(p, "protocollabel", QStringLiteral("协议：PPTP"), 6, 23);
    currentLineLabel = MakeLabel(p, "linelabel", QString(), 270, 5);
    localAddressLabel = MakeLabel(p, "localiplabel", QString(), 270, 23);
    // Between the protocol and the local address, which move right when it needs the room.
    publicAddressLabel = MakeLabel(p, "publiciplabel", QString(), 96, 23);
    // Right-to-left labels: their text ends at the right edge of the panel.
    trafficLabel = Make<QLabel>(p, "datalabel", 528, 4, 254, 16);
    accountLabel = Make<QLabel>(p, "userlabel", 528, 23, 254, 14);
    // Right alignment keeps the end of the text at the label's right edge, 528 + 254 = 782 in a
    // panel 788 px wide. That leaves 6 px, the same margin the left labels have.
    trafficLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    accountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Labels that others rewrite keep room for their longest texts.
    for (QLabel* label : {statusLabel, protocolLabel, currentLineLabel, localAddressLabel})
        label->resize(250, 14);
    // Narrower than the others to fit its place: from x 96 it ends at 266, just before the local
    // address at 270.
    publicAddressLabel->resize(170, 14);
}

// Has to run again after captions change, since it works from the texts and fonts of the moment.
// Each row gets a right limit it must stay within. For the single buttons the limit is their own
// right edge; the + 1 is there because QRect::right() is inclusive: a button at x 290 and 72 px
// wide reports 361, while its edge is 362.
void MainWindow::fitCaptions()
{
    // The line group: the captions left of the two test buttons, which stay where they are.
    const int beforeTestButtons = singleTestButton->x() - kCaptionGapPx;
    FitCaptionRow({lineSelectorCaption, lineSelector}, beforeTestButtons);
    // The hidden area and route type controls are left out of both rows, since they would take
    // room from the captions the user sees.
    FitCaptionRow({modeCaption, pptpModeButton, l2tpModeButton, strongEncryptionCheck},
                  beforeTestButtons);
    // The option group, row by row.
    const int options = InnerRight(optionsGroup);
    // Caption, field and unit go in as one row, so a longer check box caption shifts the interval
    // field and its unit together.
    FitCaptionRow({autoChangeCheck, autoChangeIntervalCaption, autoChangeIntervalEdit,
                   autoChangeSecondsCaption},
                  options);
    FitCaptionRow({hotkeyCheck, hotkeySelector}, options);
    FitCaptionRow({clearBrowserCheck}, options);
    FitCaptionRow({redialCheck, redialIntervalCaption, redialIntervalEdit, redialSecondsCaption},
                  options);
    FitCaptionRow({localLockCheck}, options);
    // Buttons keep their size; a caption that does not fit gets a smaller font.
    for (QPushButton* button :
         {singleTestButton, batchTestButton, lineSearchButton, connectButton, disconnectButton})
        FitCaptionRow({button}, button->geometry().right() + 1);
    fitStatusRow();
}

// The status panel's rows, whose texts the connection rewrites: the traffic text and the
// account keep their right edge and take the room they need to the left; the labels
// before them take theirs, in a smaller font where the row is short of room.
void MainWindow::fitStatusRow()
{
    // The right label is fitted first because its x is the limit for the labels before it; taken
    // earlier, that x would belong to the previous text. The second row repeats this with the
    // account label.
    FitRightAlignedLabel(trafficLabel);
    FitCaptionRow({statusLabel, connectBusyBar, currentLineLabel},
                  trafficLabel->x() - kCaptionGapPx);
    FitRightAlignedLabel(accountLabel);
    FitCaptionRow({protocolLabel, publicAddressLabel, localAddressLabel},
                  accountLabel->x() - kCaptionGapPx);
}

// Creates controls the user does not see, in two ways: a few are hidden inside the client area,
// the rest stand to the right of it. Other methods still write to some of them, such as the status
// bar panels, infoButton and gameSelector, so the pointers have to be set before those methods
// run.
void MainWindow::createHiddenControls()
{
    QWidget* c = m_client;
    // This and the next four share the position 500, 40, on top of the banner, and are told apart
    // only by being hidden.
    ipChangeConnectButton =
        MakeButton<QPushButton>(c, "btn_conn2", QStringLiteral("l2tp"), 500, 40);
    loadRoutesButton =
        MakeButton<QPushButton>(c, "sButton1", QStringLiteral("加载路由表"), 500, 40);
    deleteRoutesButton =
        MakeButton<QPushButton>(c, "sButton2", QStringLiteral("删除路由表"), 500, 40);
    showAdaptersButton =
        MakeButton<QPushButton>(c, "sButton3", QStringLiteral("查看网卡"), 500, 40);
    openVpnButton =
        MakeButton<QRadioButton>(c, "sRadioButton1", QStringLiteral("OPENVPN"), 500, 40);
    openVpnButton->setEnabled(false);
    for (QWidget* hidden :
         {static_cast<QWidget*>(ipChangeConnectButton), static_cast<QWidget*>(loadRoutesButton),
          static_cast<QWidget*>(deleteRoutesButton), static_cast<QWidget*>(showAdaptersButton),
          static_cast<QWidget*>(openVpnButton)})
        hidden->setVisible(false);

    // The client area is 791 px wide and the window cannot be resized, so x 900 is out of sight
    // without hiding. These widgets therefore count as visible to Qt, unlike the ones above.
    const int x = kOffscreenX;
    speedLabel = MakeLabel(c, "LabelSpeed", QString(), x, 10);
    sentDataLabel = MakeLabel(c, "LabelDataXmit", QString(), x, 30);
    receivedDataLabel = MakeLabel(c, "LabelDataRecv", QString(), x, 50);
    connectionNameLabel = MakeLabel(c, "connname", QString(), x, 70);
    clientAddressLabel = MakeLabel(c, "clientip", QString(), x, 90);
    serverAddressLabel = MakeLabel(c, "serverip", QString(), x, 110);
    unusedLabel1 = MakeLabel(c, "sLabel1", QString(), x, 130);
    unusedLabel2 = MakeLabel(c, "Label1", QString(), x, 150);
    unusedLabel3 = MakeLabel(c, "Label2", QString(), x, 170);
    cardGroup = Make<QGroupBox>(c, "GroupBox1", x, 190, 200, 40);
    // Its parent is the group box, so 8, 16 is a position inside the group, as it is for the
    // controls inside infoPanel.
    cardLabel = MakeLabel(cardGroup, "Lab_card", QString(), 8, 16);
    infoPanel = Make<QFrame>(c, "pan_button", x, 240, 200, 40);
    infoLabel = MakeLabel(infoPanel, "lbl_info", QString(), 8, 4);
    infoButton = MakeButton<QPushButton>(infoPanel, "btn_zz", QString(), 8, 16, 80, 20);
    spareFrame = Make<QFrame>(c, "sb001", x, 290, 100, 100);
    offscreenStatusBar = Make<QStatusBar>(c, "StatusBar1", x, 400, 620, 20);
    offscreenStatusBar->setSizeGripEnabled(false);
    // The count must match offscreenStatusPanels in the class: the loop runs over the widths and
    // indexes that array unchecked, so a fourth width would write past its end.
    constexpr std::array<int, 3> kPanelWidths{200, 220, 200};
    for (size_t i = 0; i < kPanelWidths.size(); ++i) {
        auto* panel = new QLabel(offscreenStatusBar);
        // Numbered from 0, so the name matches the array index: StatusBar1Panel0 is the one
        // setStatusPanelText writes and StatusBar1Panel1 the one setTrafficPanelText writes.
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        offscreenStatusBar->addWidget(panel);
        offscreenStatusPanels[i] = panel;
    }
    spareAreaSelector = Make<QComboBox>(c, "AreaTxt", x, 430, 100, 20);
    // Starts empty. Its enabled flag follows the connection through showConnectedControls and
    // showDisconnectedControls, which need this pointer.
    gameSelector = Make<QComboBox>(c, "com_game", x, 460, 100, 20);
}

} // namespace lumvex
