// Creation, the one-shot start-up after the window is shown, and the line-list refresh.
#include "app/language.h"
#include "app/webpane.h"
#include "app/widgetpresenter.h"
#include "backend/digests.h"
#include "backend/endpoints.h"
#include "backend/http.h"
#include "catalogue/frmmain.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/savedselection.h"
#include "catalogue/startupoptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>

namespace lumvex {

namespace {

// Hints stay up this long.
constexpr int kHintHidePauseMs = 10000;

// MainShowPending holds one of these two texts and is compared as a string; kDisarmed is also the
// value mainshowTimer writes to DnsMode.
const QString kArmed = QStringLiteral("2");
const QString kDisarmed = QStringLiteral("1");

} // namespace

// Runs the hooks in a fixed order: the network layer is prepared before the login hook, and the
// dial-up components are created before the login result is tested. createTray must have run
// already, because RzTrayIcon1 and m_hasSystemTray are used here.
void frmmain::FormCreate()
{
    if (hooks.prepareNetworkLayer)
        hooks.prepareNetworkLayer(*this);
    setWindowTitle(ApplicationTitle(m_state.login.LanguageCode));
    if (hooks.runLogin)
        hooks.runLogin(*this);
    if (hooks.createDialupComponents)
        hooks.createDialupComponents(*this);
    // Without a login the window asks to close, which still passes through closeEvent and its
    // hooks. The return leaves the tray icon hidden and the balloon sink unset.
    if (!m_state.login.LoggedIn) {
        close();
        return;
    }
    RzTrayIcon1->setToolTip(windowTitle());
    if (m_hasSystemTray)
        RzTrayIcon1->show();
    // Only a WidgetPresenter can take the sink; with another presenter this step is skipped. The
    // lambda captures this, so it must not be called after the window is destroyed.
    if (auto* presenter = dynamic_cast<WidgetPresenter*>(&m_messages.presenter()))
        presenter->setBalloonSink(
            [this](const QString& title, const QString& text) { showBalloon(title, text); });
    // Covers the child widgets that exist now and already have a hint; one created or given a hint
    // later keeps its own duration.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!widget->toolTip().isEmpty())
            widget->setToolTipDuration(kHintHidePauseMs);
    }
}

void frmmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when the user restores a
    // minimised window, and must not arm the start-up again.
    if (!event->spontaneous())
        FormShow();
}

void frmmain::FormShow()
{
    MainShowPending = kArmed;
    mainshow->start();
}

// Does the start-up work once for each arming by FormShow, then disarms the flag and stops the
// repeating timer. Running from a timer lets the window appear before the lists are filled.
void frmmain::mainshowTimer()
{
    if (MainShowPending == kArmed) {
        try {
            LoadAreaLists();
        } catch (const std::exception&) {
            // A failed load is not reported here; the first area is selected instead and start-up
            // goes on.
            SelectIndex0AndFill();
        }
        if (_zz)
            AreaButtonClick(_zz);

        // The keys are derived from the logged-in user's UserKey and PassKey, so this can only run
        // after the login hook has filled them in.
        const CheckKeys keys = ComputeCheckKeys(m_state.login.UserKey, m_state.login.PassKey);
        m_state.login.CheckKeyA = keys.CheckKeyA;
        m_state.login.CheckKeyB = keys.CheckKeyB;

        // Called directly because the combo box signal fires only when the index changes.
        routetypeChange();
        linelabel->setText(currentLineLabel());
        if (hooks.getlocaldns && hooks.getlocaldns())
            m_state.network.DnsMode = kDisarmed;
        restoreOptions();
        navigateWebPanes();
    }
    MainShowPending = kDisarmed;
    mainshow->stop();
}

void frmmain::SelectIndex0AndFill()
{
    // Index -1 means no selection, which is what an empty list gets. AreaTxt2Change is then called
    // by hand, since connectHandlers wires no signal of AreaTxt2 to it.
    AreaTxt2->setCurrentIndex(AreaTxt2->count() > 0 ? 0 : -1);
    // The area bar is built last by LoadAreaLists; build it here too, or an unreadable
    // saved value would leave the user without area buttons for the whole run.
    rebuildAreaBar();
    AreaTxt2Change();
}

void frmmain::restoreOptions()
{
    // The structure starts with what the widgets show now, so a field that RestoreStartupOptions
    // leaves alone is written back unchanged. An option added here needs both its read and its
    // write-back line.
    MainOptionControls controls;
    controls.acltime = acltime->text();
    controls.aclcheck = aclcheck->isChecked();
    controls.shortcutname = shortcutname->currentText();
    controls.shortcutkeycheck = shortcutkeycheck->isChecked();
    controls.acldelcheck = acldelcheck->isChecked();
    controls.redialtime = redialtime->text();
    controls.redialcheck = redialcheck->isChecked();
    controls.stoplocalcheck = stoplocalcheck->isChecked();

    const HotkeyRequest hotkey = RestoreStartupOptions(m_registry, controls, m_state.options);

    acltime->setText(controls.acltime);
    aclcheck->setChecked(controls.aclcheck);
    shortcutname->setCurrentText(controls.shortcutname);
    shortcutkeycheck->setChecked(controls.shortcutkeycheck);
    acldelcheck->setChecked(controls.acldelcheck);
    redialtime->setText(controls.redialtime);
    redialcheck->setChecked(controls.redialcheck);
    stoplocalcheck->setChecked(controls.stoplocalcheck);

    // The hotkey is handled last, when the widgets already show the restored options.
    switch (hotkey.kind) {
    case HotkeyRequest::Kind::Register:
        SetHotKeyClick(hotkey.keyCode);
        break;
    case HotkeyRequest::Kind::Unregister:
        RemoveHotKey();
        break;
    case HotkeyRequest::Kind::None:
        break;
    }
}

void frmmain::navigateWebPanes()
{
    const QString host = m_state.login.ServiceHost;
    web1->navigate(PageUrl(host, Page::MainTop));
    web2->navigate(PageUrl(host, Page::News));
}

// Fetches a fresh line list, swaps it in and rebuilds the area lists from it. An empty body counts
// as a failed fetch and leaves the present catalogue in place.
void frmmain::N14Click()
{
    const LoginState& login = m_state.login;
    const QString url = LineListUrl(login.ServiceHost, Endpoint::FlushVpnList, login.LanguageCode,
                                    login.ViewToken, login.UserName);
    // The fetch dispatches events while it waits.
    const QString body = FetchPage(url);
    QCoreApplication::processEvents();
    if (body.isEmpty()) {
        m_messages.InfoBox(
            m_messages.localize(
                QStringLiteral("Unable to update the server list, please try again later"),
                QStringLiteral("无法更新服务器列表，请稍后再试")),
            this);
        return;
    }
    // The catalogue is replaced before LoadAreaLists reads it. If that call throws, the new
    // catalogue stays and AreaTxt2Change is not run.
    m_state.login.LineCatalogue = LineCatalogue::fromText(body);
    try {
        LoadAreaLists();
    } catch (const ConversionError& error) {
        m_messages.WarnBox(error.message(), this);
        return;
    } catch (const std::exception& error) {
        m_messages.WarnBox(QString::fromStdString(error.what()), this);
        return;
    }
    AreaTxt2Change();
}

} // namespace lumvex
