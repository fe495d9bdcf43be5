// Construction of the main window: controls, menus, timers and their wiring.
#include "app/webpane.h"
#include "app/widgetpresenter.h"
#include "backend/webfetcher.h"
#include "catalogue/areabar.h"
#include "catalogue/frmmain.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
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
// Qt tries the families in this order and takes the first one installed, so the window keeps a
// Chinese face on systems without SimSun.
const QStringList kFontFamilies{QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Noto Sans CJK")};
constexpr int kBigButtonPixelSize = 15;

// Controls that are never seen sit beyond the right edge of the client area.
constexpr int kOffscreenX = 900;

const QString kModeHint =
    QStringLiteral("模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
                   "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络");
const QString kStopLocalHint = QStringLiteral(
    "说明：\n"
    "1、当断开或无连接状态时，本机不能访问外网，仅能连接列表中的线路，当连接线路成功后才能访问外网"
    "\n"
    "2、当你在远程电脑或VPS上使用时，启用此功能可能会导致你无法远程连接你的电脑或VPS\n"
    "3、软件关闭后会自动恢复本地网络");

// Creates a child owned by parent, at a position relative to that parent. The size is applied only
// when both w and h are given; with the default -1 the widget is just moved, and the caller sizes
// it from its content. The object name repeats the member name, so the widget can be found with
// findChild.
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

// adjustSize has to follow setText because it measures the text. The label does not grow by itself
// when a longer text is set later, which is why createStatusArea gives its labels a fixed size.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = Make<QLabel>(parent, name, x, y);
    label->setText(text);
    label->adjustSize();
    return label;
}

// Without a width the button shrinks or grows to its text, so the text is set first. With a width,
// as in 72 by 21 for cesu, the given size stays and the text has to fit.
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

// The action belongs to parent, not to a menu: adding a QAction to a menu does not transfer
// ownership. It shows up nowhere until it is added.
QAction* MakeAction(QObject* parent, const char* name, const QString& text)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// state and registry are kept as references and must outlive the window; hooks and messages are
// moved in. CustomizeWindowHint switches off the default title bar set, so only the listed buttons
// are asked for. There is no maximise button, in keeping with the fixed size set at the end.
frmmain::frmmain(AppState& state, Messages messages, platform::Registry& registry,
                 frmmainHooks hooksIn, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      hooks(std::move(hooksIn)), m_state(state), m_messages(std::move(messages)),
      m_registry(registry)
{
    setObjectName(QStringLiteral("frmmain"));
    QFont font;
    font.setFamilies(kFontFamilies);
    font.setPixelSize(kFontPixelSize);
    // Set before any child exists; the children inherit it, and MakeLabel and MakeButton measure
    // their texts with it.
    setFont(font);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    m_client->setFixedSize(kClientWidth, kClientHeight);
    // The create functions below place their controls in m_client by absolute coordinates, so it
    // has to exist before they run. No layout manager moves the controls afterwards.
    setCentralWidget(m_client);

    createMenus();
    createControls();
    createOptionControls();
    createStatusArea();
    createHiddenControls();
    createTimers();
    createTray();
    // Comes last of the steps because the wiring needs the controls, menus, timers and tray icon
    // made above.
    connectHandlers();

    adjustSize();
    // The client area is fixed at 791 by 603, and the size hint adds the room the menu bar needs.
    // Fixing the window at that size keeps the absolute positions valid.
    setFixedSize(sizeHint());
}

frmmain::~frmmain()
{
    // Removes the balloon sink so that the presenter cannot call into a destroyed window. The cast
    // yields null for a presenter of another type, which is then left alone.
    if (auto* presenter = dynamic_cast<WidgetPresenter*>(&m_messages.presenter()))
        presenter->setBalloonSink({});
}

// Builds the menu bar and the two popup menus. Entries that start hidden are still created and
// added, so other code can use their pointers and show them with setVisible alone.
void frmmain::createMenus()
{
    mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));

    N2 = mm1->addMenu(QStringLiteral("帐户管理"));
    N2->setObjectName(QStringLiteral("N2"));
    N11 = MakeAction(this, "N11", QStringLiteral("帐户注册"));
    N3 = MakeAction(this, "N3", QStringLiteral("帐户充值"));
    N4 = MakeAction(this, "N4", QStringLiteral("修改密码"));
    N10 = MakeAction(this, "N10", QString());
    N10->setVisible(false);
    N2->addActions({N11, N3, N4, N10});

    H1 = mm1->addMenu(QStringLiteral("使用帮助"));
    H1->setObjectName(QStringLiteral("H1"));
    V1 = MakeAction(this, "V1", QStringLiteral("使用教程"));
    A1 = MakeAction(this, "A1", QStringLiteral("常见问题"));
    N12 = MakeAction(this, "N12", QStringLiteral("用户须知"));
    N13 = MakeAction(this, "N13", QStringLiteral("新闻公告"));
    N1 = MakeAction(this, "N1", QStringLiteral("关于"));
    H1->addActions({V1, A1, N12, N13, N1});
    // A menu's entry in the bar is its menuAction; hiding the QMenu itself would only affect the
    // popup.
    H1->menuAction()->setVisible(false);

    O1 = mm1->addMenu(QStringLiteral("刷新线路"));
    O1->setObjectName(QStringLiteral("O1"));
    N14 = MakeAction(this, "N14", QStringLiteral("刷新线路"));
    L2TPQ1 = MakeAction(this, "L2TPQ1", QStringLiteral("L2TP"));
    L2TPQ1->setVisible(false);
    O1->addActions({N14, L2TPQ1});

    N15 = MakeAction(this, "N15", QStringLiteral("高级设置"));
    mm1->addAction(N15);
    onechangeline = MakeAction(this, "onechangeline", QStringLiteral("一键换IP"));
    onechangeline->setVisible(false);
    mm1->addAction(onechangeline);

    // This menu and linemenu are not part of the menu bar; the window is only their parent and
    // owner. vt1PopupMenu opens linemenu at the mouse position.
    taskmenu1 = new QMenu(this);
    taskmenu1->setObjectName(QStringLiteral("taskmenu1"));
    N9 = MakeAction(this, "N9", QStringLiteral("显示主界面"));
    N5 = MakeAction(this, "N5", QStringLiteral("连接"));
    N6 = MakeAction(this, "N6", QStringLiteral("断开"));
    N16 = MakeAction(this, "N16", QStringLiteral("高级设置"));
    N8 = MakeAction(this, "N8", QStringLiteral("关于"));
    N7 = MakeAction(this, "N7", QStringLiteral("退出"));
    N5->setVisible(false);
    N6->setVisible(false);
    taskmenu1->addActions({N9, N5, N6, N16, N8, N7});

    linemenu = new QMenu(this);
    linemenu->setObjectName(QStringLiteral("linemenu"));
    N17 = MakeAction(this, "N17", QStringLiteral("单个测速"));
    N18 = MakeAction(this, "N18", QStringLiteral("启用连接"));
    N19 = MakeAction(this, "N19", QStringLiteral("复制线路名称"));
    linemenu->addActions({N17, N18, N19});
}

WebPane* frmmain::MakePane(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    // One fetcher serves all panes. It is created on the first call and shared through the
    // pointer, so a pane can go away without ending it for the others.
    static const auto fetcher = std::make_shared<const HttpWebFetcher>();
    auto* pane = new WebPane(fetcher, QByteArray(config::kBackendEncoding), parent);
    pane->setObjectName(QLatin1String(name));
    pane->setGeometry(x, y, w, h);
    // The pane hands links to this opener, which passes them to m_messages.OpenUrl.
    pane->setLinkOpener([this](const QUrl& url) { m_messages.OpenUrl(url.toString()); });
    return pane;
}

void frmmain::createControls()
{
    QWidget* c = m_client;
    web1 = MakePane(c, "web1", 0, 1, 790, 75);
    // Both bars are off, so content larger than 790 by 75 is cut at the edge with no bar to reach
    // it.
    web1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    web1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Ends at 83 + 482 = 565, as do the tree (187 + 378) and web2 (272 + 293), one pixel above the
    // status panel at 566. Change these heights together. At 30 px a title, about 16 areas fit
    // before the bar scrolls.
    sb = Make<AreaBar>(c, "sb", 1, 83, 112, 482);
    sb->setToolTip(QStringLiteral("选择你需要连接的国家或地区"));

    GroupBox2 = Make<QGroupBox>(c, "GroupBox2", 114, 80, 370, 76);
    QWidget* g = GroupBox2;
    sLabel3 = MakeLabel(g, "sLabel3", QStringLiteral("线路："), 10, 18);
    IPAddrTxt = Make<QComboBox>(g, "IPAddrTxt", 49, 15, 234, 20);
    sLabel4 = MakeLabel(g, "sLabel4", QStringLiteral("模式："), 10, 48);
    // Radio buttons with the same parent exclude each other, so checking rb_lp2p below unchecks
    // this one. sRadioButton1 sits in the client area instead and takes no part in this pair.
    rb_pptp = MakeButton<QRadioButton>(g, "rb_pptp", QStringLiteral("模式一"), 43, 45);
    rb_lp2p = MakeButton<QRadioButton>(g, "rb_lp2p", QStringLiteral("模式二"), 120, 45);
    rb_pptp->setToolTip(kModeHint);
    rb_lp2p->setToolTip(kModeHint);
    rb_lp2p->setChecked(true);
    sCheckBox1 = MakeButton<QCheckBox>(g, "sCheckBox1", QStringLiteral("增强加密"), 195, 45);
    sCheckBox1->setChecked(true);
    sCheckBox1->setToolTip(QStringLiteral("采用128位强加密，用于增强访问的稳定性和安全性"));
    cesu = MakeButton<QPushButton>(g, "cesu", QStringLiteral("单个测速"), 290, 15, 72, 21);
    btn_speed =
        MakeButton<QPushButton>(g, "btn_speed", QStringLiteral("批量测速"), 290, 42, 72, 21);
    sLabel2 = MakeLabel(g, "sLabel2", QStringLiteral("地区："), 10, 18);
    // Lies exactly over IPAddrTxt and is hidden, yet it holds the selected area: the browser code
    // reads its index and text for every fill. A hidden combo box keeps both, so it must not be
    // removed as unused.
    AreaTxt2 = Make<QComboBox>(g, "AreaTxt2", 49, 15, 234, 20);
    sLabel5 = MakeLabel(g, "sLabel5", QStringLiteral("路由："), 10, 48);
    routetype = Make<QComboBox>(g, "routetype", 49, 45, 234, 20);
    routetype->addItem(QStringLiteral("全局加速"));
    routetype->setCurrentIndex(0);
    // The casts give the braced list a single element type; without them the loop does not
    // compile.
    for (QWidget* hidden : {static_cast<QWidget*>(sLabel2), static_cast<QWidget*>(AreaTxt2),
                            static_cast<QWidget*>(sLabel5), static_cast<QWidget*>(routetype)})
        hidden->setVisible(false);

    linenametxt = Make<QLineEdit>(c, "linenametxt", 116, 162, 314, 20);
    linenamesearch =
        MakeButton<QPushButton>(c, "linenamesearch", QStringLiteral("搜索"), 432, 162, 50, 20);

    vt1 = Make<LineTreeView>(c, "vt1", 114, 187, 370, 378);
    // The view is the model's parent, so the model is destroyed with it.
    vt1Model = new LineTreeModel(vt1);
    vt1Model->setObjectName(QStringLiteral("vt1Model"));
    vt1->setLineModel(vt1Model);
    // The header has no sections until a model supplies columns, so the widths follow
    // setLineModel. They add up to 190 + 80 + 75 = 345 of the view's 370 px, which leaves 25 px
    // for the frame and a vertical scroll bar.
    vt1->header()->resizeSection(kNameColumn, 190);
    vt1->header()->resizeSection(kDelayColumn, 80);
    vt1->header()->resizeSection(kOnlineRateColumn, 75);

    // A copy of the window font, so the two big buttons keep its families and differ only in size
    // and weight.
    QFont big = font();
    big.setPixelSize(kBigButtonPixelSize);
    big.setBold(true);
    btn_conn = MakeButton<QPushButton>(c, "btn_conn", QStringLiteral("启动连接"), 500, 93, 130, 45);
    btn_disconn =
        MakeButton<QPushButton>(c, "btn_disconn", QStringLiteral("断开连接"), 647, 93, 130, 45);
    btn_conn->setFont(big);
    btn_disconn->setFont(big);
    // Nothing is connected at creation, so only btn_conn can be used at first.
    btn_disconn->setEnabled(false);

    web2 = MakePane(c, "web2", 488, 272, 300, 293);
}

void frmmain::createOptionControls()
{
    sGroupBox1 = Make<QGroupBox>(m_client, "sGroupBox1", 488, 148, 300, 118);
    QWidget* g = sGroupBox1;
    aclcheck = MakeButton<QCheckBox>(g, "aclcheck", QStringLiteral("启用自动换IP"), 8, 6);
    sLabel6 = MakeLabel(g, "sLabel6", QStringLiteral("时间间隔:"), 150, 9);
    acltime = Make<QLineEdit>(g, "acltime", 212, 6, 40, 19);
    // A default in seconds. The field has no validator here, so its text may be empty, not a
    // number or below the 30 seconds named in the tooltip.
    acltime->setText(QStringLiteral("180"));
    acltime->setToolTip(QStringLiteral("间隔时间不能小于30秒"));
    sLabel7 = MakeLabel(g, "sLabel7", QStringLiteral("秒"), 256, 9);

    shortcutkeycheck =
        MakeButton<QCheckBox>(g, "shortcutkeycheck", QStringLiteral("启用手工换IP热键"), 8, 28);
    shortcutname = Make<QComboBox>(g, "shortcutname", 150, 27, 70, 20);
    shortcutname->addItems({QStringLiteral("F6"), QStringLiteral("F7"), QStringLiteral("F8"),
                            QStringLiteral("F9"), QStringLiteral("F10"), QStringLiteral("F11"),
                            QStringLiteral("F12"), QStringLiteral("HOME"), QStringLiteral("END")});
    // Once editable, the box can hold a key name that is not in the list, so currentText need not
    // match an item. The list only offers suggestions.
    shortcutname->setEditable(true);
    shortcutname->setCurrentText(QStringLiteral("F6"));

    acldelcheck =
        MakeButton<QCheckBox>(g, "acldelcheck", QStringLiteral("自动清理IE缓存和Cookies"), 8, 50);

    redialcheck =
        MakeButton<QCheckBox>(g, "redialcheck", QStringLiteral("启用断线自动重拨"), 8, 72);
    sLabel8 = MakeLabel(g, "sLabel8", QStringLiteral("重拨间隔时间:"), 150, 75);
    redialtime = Make<QLineEdit>(g, "redialtime", 232, 72, 40, 19);
    // Also seconds in a free text field; the 15 second minimum is stated only in the tooltip.
    redialtime->setText(QStringLiteral("30"));
    redialtime->setToolTip(QStringLiteral("重拨间隔时间不能小于15秒"));
    sLabel9 = MakeLabel(g, "sLabel9", QStringLiteral("秒"), 276, 75);

    stoplocalcheck = MakeButton<QCheckBox>(
        g, "stoplocalcheck", QStringLiteral("断线状态时自动禁止本地网络(掉线断网)"), 8, 94);
    stoplocalcheck->setToolTip(kStopLocalHint);
}

void frmmain::createStatusArea()
{
    Panel1 = Make<QFrame>(m_client, "Panel1", 1, 566, 788, 38);
    Panel1->setFrameShape(QFrame::StyledPanel);
    QWidget* p = Panel1;
    // The loop at the end resizes this label and the next three to 250 px. The left column then
    // spans 6 to 256 and the middle one 270 to 520, clear of the right-hand labels at 528.
    statuslabel = MakeLabel(p, "statuslabel", QStringLiteral("未连接"), 6, 5);
    protocollabel = MakeLabel(p, "protocollabel", QStringLiteral("协议：PPTP"), 6, 23);
    linelabel = MakeLabel(p, "linelabel", QString(), 270, 5);
    localiplabel = MakeLabel(p, "localiplabel", QString(), 270, 23);
    // Right-to-left labels: their text ends at the right edge of the panel.
    datalabel = Make<QLabel>(p, "datalabel", 528, 4, 254, 16);
    // 528 + 254 = 782 leaves 6 px to the right edge of the 788 px panel, the same margin as on the
    // left.
    userlabel = Make<QLabel>(p, "userlabel", 528, 23, 254, 14);
    datalabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Labels that others rewrite keep room for their longest texts.
    for (QLabel* label : {statuslabel, protocollabel, linelabel, localiplabel})
        label->resize(250, 14);
}

void frmmain::createHiddenControls()
{
    QWidget* c = m_client;
    // These five share one spot because none of them is shown; revealing more than one would stack
    // them.
    btn_conn2 = MakeButton<QPushButton>(c, "btn_conn2", QStringLiteral("l2tp"), 500, 40);
    sButton1 = MakeButton<QPushButton>(c, "sButton1", QStringLiteral("加载路由表"), 500, 40);
    sButton2 = MakeButton<QPushButton>(c, "sButton2", QStringLiteral("删除路由表"), 500, 40);
    sButton3 = MakeButton<QPushButton>(c, "sButton3", QStringLiteral("查看网卡"), 500, 40);
    sRadioButton1 =
        MakeButton<QRadioButton>(c, "sRadioButton1", QStringLiteral("OPENVPN"), 500, 40);
    sRadioButton1->setEnabled(false);
    for (QWidget* hidden : {static_cast<QWidget*>(btn_conn2), static_cast<QWidget*>(sButton1),
                            static_cast<QWidget*>(sButton2), static_cast<QWidget*>(sButton3),
                            static_cast<QWidget*>(sRadioButton1)})
        hidden->setVisible(false);

    // 900 lies beyond the 791 px client width, so the parent clips these controls although they
    // are not hidden. Their texts can still be set and read like those of any other label.
    const int x = kOffscreenX;
    LabelSpeed = MakeLabel(c, "LabelSpeed", QString(), x, 10);
    LabelDataXmit = MakeLabel(c, "LabelDataXmit", QString(), x, 30);
    LabelDataRecv = MakeLabel(c, "LabelDataRecv", QString(), x, 50);
    connname = MakeLabel(c, "connname", QString(), x, 70);
    clientip = MakeLabel(c, "clientip", QString(), x, 90);
    serverip = MakeLabel(c, "serverip", QString(), x, 110);
    sLabel1 = MakeLabel(c, "sLabel1", QString(), x, 130);
    Label1 = MakeLabel(c, "Label1", QString(), x, 150);
    Label2 = MakeLabel(c, "Label2", QString(), x, 170);
    GroupBox1 = Make<QGroupBox>(c, "GroupBox1", x, 190, 200, 40);
    // Coordinates are relative to GroupBox1, so this label too ends up beyond the edge, at 908.
    Lab_card = MakeLabel(GroupBox1, "Lab_card", QString(), 8, 16);
    pan_button = Make<QFrame>(c, "pan_button", x, 240, 200, 40);
    lbl_info = MakeLabel(pan_button, "lbl_info", QString(), 8, 4);
    btn_zz = MakeButton<QPushButton>(pan_button, "btn_zz", QString(), 8, 16, 80, 20);
    sb001 = Make<QFrame>(c, "sb001", x, 290, 100, 100);
    // A plain child, not installed with setStatusBar, so the main window reserves no strip for it
    // at the bottom.
    StatusBar1 = Make<QStatusBar>(c, "StatusBar1", x, 400, 620, 20);
    StatusBar1->setSizeGripEnabled(false);
    constexpr std::array<int, 3> kPanelWidths{200, 220, 200};
    // Runs over kPanelWidths and fills StatusBar1Panels at the same index; both arrays hold three
    // entries and must stay equal in length. The panels are named StatusBar1Panel0 to
    // StatusBar1Panel2.
    for (size_t i = 0; i < kPanelWidths.size(); ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        StatusBar1->addWidget(panel);
        StatusBar1Panels[i] = panel;
    }
    AreaTxt = Make<QComboBox>(c, "AreaTxt", x, 430, 100, 20);
    com_game = Make<QComboBox>(c, "com_game", x, 460, 100, 20);
}

} // namespace lumvex
