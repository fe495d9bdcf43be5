#include "app/startupcontroller.h"

#include "app/mainwindow.h"
#include "app/optionboxcontroller.h"
#include "backend/digests.h"

#include <QTimer>

namespace lumvex {

namespace {

// The DNS mode once the machine's own servers are recorded and untouched.
const QString kDnsRecorded = QStringLiteral("1");

} // namespace

StartUpController::StartUpController(MainWindow& main, AppState& state,
                                     OptionBoxController& options, Network* network,
                                     QObject* parent)
    : QObject(parent), m_main(main), m_state(state), m_options(options), m_network(network)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("mainshow"));
    m_timer->setInterval(kStartUpDelayMs);
    connect(m_timer, &QTimer::timeout, this, &StartUpController::startUpTick);
    connect(&m_main, &MainWindow::shown, this, &StartUpController::arm);
}

// Once per run: a window restored from the tray is shown again, and must not record the
// program's own DNS servers as the machine's.
void StartUpController::arm()
{
    if (m_done)
        return;
    m_pending = true;
    m_timer->start();
}

void StartUpController::startUpTick()
{
    if (m_pending) {
        m_main.startLineBrowser();

        const CheckKeys keys = ComputeCheckKeys(m_state.login.UserKey, m_state.login.PassKey);
        m_state.login.CheckKeyA = keys.CheckKeyA;
        m_state.login.CheckKeyB = keys.CheckKeyB;

        if (m_network)
            m_network->applyRouteType(m_main.routeTypeIndex());
        m_main.showCurrentLine();
        if (m_network && m_network->snapshotDns())
            m_state.network.DnsMode = kDnsRecorded;
        m_options.restore();
        m_main.openWebPanes(m_state.login.ServiceHost);
        m_done = true;
    }
    m_pending = false;
    m_timer->stop();
}

} // namespace lumvex
