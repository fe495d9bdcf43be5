#include "app/relabel.h"

#include "app/frmlogin.h"
#include "app/language.h"
#include "catalogue/frmmain.h"
#include "catalogue/linetreemodel.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace lumvex {
namespace {

// Labels size themselves to their text, as single-line labels do in the designer.
void set(QLabel* w, const QString& text)
{
    if (!w)
        return;
    w->setText(text);
    if (!w->wordWrap())
        w->adjustSize();
}

void set(QAbstractButton* w, const QString& text)
{
    if (w)
        w->setText(text);
}

void set(QGroupBox* w, const QString& text)
{
    if (w)
        w->setTitle(text);
}

void set(QAction* w, const QString& text)
{
    if (w)
        w->setText(text);
}

void set(QMenu* w, const QString& text)
{
    if (w)
        w->setTitle(text);
}

// The shown text of a one-entry drop-down list.
void set(QComboBox* w, const QString& text)
{
    if (w && w->count() > 0)
        w->setItemText(w->currentIndex() >= 0 ? w->currentIndex() : 0, text);
}

} // namespace

void RelabelLoginWindow(frmlogin& w, int languageCode)
{
    const auto L = [languageCode](const char* english, const char* simplified) {
        return Localize(languageCode, QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    set(w.sLabel1, L("UserName:", "用户名:"));
    set(w.sLabel2, L("Password:", "密  码:"));
    set(w.sLabel3, L("Language:", "语  言:"));
    set(w.chkpass, L("save pass", "记住密码"));
    set(w.sButton1, L("Register", "帐户注册"));
    set(w.sButton2, L("Top Up", "帐户充值"));
    set(w.sButton3, L("AliWang", "连接旺旺"));
    set(w.sButton4, L("website", "官方网站"));
    set(w.btn_login, L("Login", "登  录"));
    set(w.btn_exit, L("Cancel", "关  闭"));
    // Traditional Chinese shows the title alone, without the welcome words.
    set(w.Label3, languageCode == kTraditionalChinese
                      ? ApplicationTitle(languageCode)
                      : L("Welcome to use Lumvex Client v8.1", "欢迎使用Lumvex v8.1"));
    set(w.sGroupBox1, L("Login", "登录"));
    w.setWindowTitle(ApplicationTitle(languageCode));
}

void RelabelMainWindow(frmmain& w, int languageCode)
{
    const auto L = [languageCode](const char* english, const char* simplified) {
        return Localize(languageCode, QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    w.setWindowTitle(ApplicationTitle(languageCode));
    set(w.sLabel2, L("Area:", "地区:"));
    set(w.sLabel3, L("Line:", "线路:"));
    set(w.sLabel4, L("Protocol:", "模式:"));
    set(w.sLabel5, L("Route:", "路由:"));
    set(w.routetype, L("global", "全局加速"));
    set(w.sCheckBox1, L("128bit Encryption", "增强加密"));
    set(w.btn_speed, L("Bat Speed", "批量测速"));
    set(w.cesu, L("Speed test", "单个测速"));
    set(w.statuslabel, L("Disconnected", "未连接"));
    set(w.protocollabel, L("Protocol: Mode two", "模式: 模式二"));
    if (w.vt1Model) {
        w.vt1Model->setHeaderText(0, L("Line name", "线路名称"));
        w.vt1Model->setHeaderText(1, L("Delay(ms)", "延时(ms)"));
        w.vt1Model->setHeaderText(2, L("Online rate", "在线率"));
    }
    set(w.N2, L("User Management", "用户管理"));
    set(w.N11, L("Register", "用户注册"));
    set(w.N3, L("Top Up", "用户充值"));
    set(w.N4, L("Update Password", "修改密码"));
    set(w.H1, L("Help", "使用帮助"));
    set(w.V1, L("Tutorial", "使用教程"));
    set(w.A1, L("FAQ", "常见问题"));
    set(w.N12, L("Readme", "用户须知"));
    set(w.N13, L("News", "新闻公告"));
    set(w.N1, L("About", "关于"));
    set(w.O1, L("Refresh line", "刷新线路"));
    set(w.N14, L("Refresh line", "刷新线路"));
    set(w.N15, L("Advanced settings", "高级设置"));
    set(w.N16, L("Advanced settings", "高级设置"));
    set(w.N17, L("Speed test", "单个测速"));
    set(w.N18, L("Connect", "启动连接"));
    set(w.N19, L("copy line name", "复制线路名称"));
    set(w.N9, L("Show Main Window", "显示主界面"));
    set(w.N7, L("Exit", "退出"));
    set(w.N8, L("About", "关于"));
    set(w.btn_conn, L("Connect", "启动连接"));
    set(w.btn_disconn, L("Disconnect", "断开连接"));
    set(w.linenamesearch, L("Search", "搜索"));
    set(w.aclcheck, L("Enable Auto Change IP", "启用自动换IP"));
    set(w.sLabel6, L("Interval:", "时间间隔为："));
    set(w.sLabel7, L("seconds", "秒"));
    set(w.acldelcheck, L("Auto clean  IE cache and Cookies", "自动清理IE缓存和Cookies"));
    set(w.shortcutkeycheck, L("Enable Hotkey", "启用手工换IP热键"));
    set(w.redialcheck, L("Enable auto redial", "启用断线自动重拨"));
    set(w.sLabel8, L("interval:", "重拨间隔时间："));
    set(w.sLabel9, L("seconds", "秒"));
    set(w.stoplocalcheck, L("Automatically disable local networks when disconnected",
                            "断线状态时自动禁止本地网络(掉线断网)"));
}

} // namespace lumvex
