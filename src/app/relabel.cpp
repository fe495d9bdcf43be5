// The texts of the login window and the main window per language.
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/mainwindowhints.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "common/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace lumvex {
namespace {

// A single-line label grows to its text; it keeps the room it has for longer ones (the
// status labels). The windows then fit their caption rows.
void set(QLabel* w, const QString& text)
{
    // A null control is skipped, here and in the overloads below, so the relabel functions can run
    // on a window that lacks some of them.
    if (!w)
        return;
    w->setText(text);
    // expandedTo takes the larger value per dimension: an 80x20 label with a 120x16 hint becomes
    // 120x20. Word-wrapped labels keep their size and break the text instead.
    if (!w->wordWrap())
        w->resize(w->size().expandedTo(w->sizeHint()));
}

// Serves push buttons and check boxes alike, as both derive from QAbstractButton; a new text
// leaves the checked state alone.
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

// The title is also the text of the menu's own action, so its entry in a menu bar or parent menu
// changes with it.
void set(QMenu* w, const QString& text)
{
    if (w)
        w->setTitle(text);
}

// The shown text of a one-entry drop-down list.
void set(QComboBox* w, const QString& text)
{
    // Overwrites the current entry, or entry 0 when nothing is selected (index -1). The text is
    // replaced in place, so the index does not move. An empty list stays empty, as there is no
    // entry to rename.
    if (w && w->count() > 0)
        w->setItemText(w->currentIndex() >= 0 ? w->currentIndex() : 0, text);
}

} // namespace

// Writes all texts anew from the language code, so it can be called again on each change of
// language and does not depend on the language shown before.
void LoginWindow::relabel(int languageCode)
{
    // Binds the language code so that the calls below give just the English and the Simplified
    // text. What Traditional Chinese gets is up to Localize, as no third text is passed. The
    // literals are decoded as UTF-8, so this source must stay saved in that encoding.
    const auto L = [languageCode](const char* english, const char* simplified) {
        return Localize(languageCode, QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    set(userNameCaption, L("UserName:", "用户名:"));
    set(passwordCaption, L("Password:", "密  码:"));
    set(languageCaption, L("Language:", "语  言:"));
    set(rememberPasswordCheck, L("save pass", "记住密码"));
    set(registerButton, L("Register", "帐户注册"));
    set(rechargeButton, L("Top Up", "帐户充值"));
    set(contactButton, L("AliWang", "连接旺旺"));
    set(websiteButton, L("website", "官方网站"));
    set(loginButton, L("Login", "登  录"));
    set(closeButton, L("Cancel", "关  闭"));
    // Traditional Chinese shows the title alone, without the welcome words.
    set(statusLabel, languageCode == kTraditionalChinese
                         ? ApplicationTitle(languageCode)
                         : L("Welcome to use Lumvex Client v8.1", "欢迎使用Lumvex v8.1"));
    set(loginGroup, L("Login", "登录"));
    setWindowTitle(ApplicationTitle(languageCode));
    // Comes after the texts, because set may have widened the labels that are fitted here.
    fitCaptions();
}

void MainWindow::relabel(int languageCode)
{
    const auto L = [languageCode](const char* english, const char* simplified) {
        return Localize(languageCode, QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    setWindowTitle(ApplicationTitle(languageCode));
    set(areaSelectorCaption, L("Area:", "地区:"));
    set(lineSelectorCaption, L("Line:", "线路:"));
    set(modeCaption, L("Protocol:", "模式:"));
    set(routeTypeCaption, L("Route:", "路由:"));
    set(routeTypeSelector, L("global", "全局加速"));
    set(strongEncryptionCheck, L("128bit Encryption", "增强加密"));
    set(batchTestButton, L("Bat Speed", "批量测速"));
    set(singleTestButton, L("Speed test", "单个测速"));
    set(statusLabel, L("Disconnected", "未连接"));
    set(protocolLabel, L("Protocol: Mode two", "模式: 模式二"));
    if (lineTreeModel) {
        lineTreeModel->setHeaderText(0, L("Line name", "线路名称"));
        lineTreeModel->setHeaderText(1, L("Delay(ms)", "延时(ms)"));
        lineTreeModel->setHeaderText(2, L("Online rate", "在线率"));
    }
    set(accountMenu, L("User Management", "用户管理"));
    set(registerAction, L("Register", "用户注册"));
    set(rechargeAction, L("Top Up", "用户充值"));
    set(changePasswordAction, L("Update Password", "修改密码"));
    set(helpMenu, L("Help", "使用帮助"));
    set(tutorialAction, L("Tutorial", "使用教程"));
    set(faqAction, L("FAQ", "常见问题"));
    set(readmeAction, L("Readme", "用户须知"));
    set(newsAction, L("News", "新闻公告"));
    set(aboutAction, L("About", "关于"));
    set(refreshMenu, L("Refresh line", "刷新线路"));
    set(refreshLinesAction, L("Refresh line", "刷新线路"));
    set(settingsAction, L("Advanced settings", "高级设置"));
    set(traySettingsAction, L("Advanced settings", "高级设置"));
    set(publicIpHistoryAction, L("Public IP history", "公网IP记录"));
    set(fastestLineAction, L("Fastest line", "连接最快线路"));
    set(connectionLogAction, L("Connection log", "连接日志"));
    set(lineSpeedTestAction, L("Speed test", "单个测速"));
    set(lineConnectAction, L("Connect", "启动连接"));
    set(copyLineNameAction, L("copy line name", "复制线路名称"));
    set(trayShowAction, L("Show Main Window", "显示主界面"));
    set(trayExitAction, L("Exit", "退出"));
    set(trayAboutAction, L("About", "关于"));
    set(trayConnectAction, L("Connect", "连接"));
    set(trayDisconnectAction, L("Disconnect", "断开"));
    set(trayChangeIpAction, L("Change IP", "一键换IP"));
    set(connectButton, L("Connect", "启动连接"));
    set(disconnectButton, L("Disconnect", "断开连接"));
    set(lineSearchButton, L("Search", "搜索"));
    set(autoChangeCheck, L("Enable Auto Change IP", "启用自动换IP"));
    set(autoChangeIntervalCaption, L("Interval:", "时间间隔为："));
    set(autoChangeSecondsCaption, L("seconds", "秒"));
    // The browsers of this desktop, not the one the option was first named after.
    set(clearBrowserCheck,
        L("Auto clean browser cache and cookies", "自动清理浏览器缓存和Cookies"));
    set(hotkeyCheck, L("Enable Hotkey", "启用手工换IP热键"));
    set(redialCheck, L("Enable auto redial", "启用断线自动重拨"));
    set(redialIntervalCaption, L("interval:", "重拨间隔时间："));
    set(redialSecondsCaption, L("seconds", "秒"));
    set(localLockCheck, L("Automatically disable local networks when disconnected",
                          "断线状态时自动禁止本地网络(掉线断网)"));
    // The mode buttons and the hints follow the language as well.
    set(pptpModeButton, L("Mode one", "模式一"));
    set(l2tpModeButton, L("Mode two", "模式二"));
    const auto hint = [languageCode](QWidget* w, const MessageText& text) {
        if (w)
            w->setToolTip(Localize(languageCode, text.english, text.simplified));
    };
    hint(areaBar, mainwindowhint::kArea);
    hint(pptpModeButton, mainwindowhint::kMode);
    hint(l2tpModeButton, mainwindowhint::kMode);
    hint(strongEncryptionCheck, mainwindowhint::kStrongEncryption);
    hint(autoChangeIntervalEdit, mainwindowhint::kAutoChangeInterval);
    hint(redialIntervalEdit, mainwindowhint::kRedialInterval);
    hint(localLockCheck, mainwindowhint::kLocalLock);
    fitCaptions();
    refreshTrayState();
}

} // namespace lumvex
