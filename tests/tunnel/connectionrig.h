#pragma once

// The main window with the connection controller as the program wires it, against the
// reference back end, on the simulated dialer (with a clock the test moves), L2TP
// readiness and network, with every message recorded.

#include "app/iphotkey.h"
#include "app/mainwindow.h"
#include "app/mainwindowwiring.h"
#include "app/optionboxcontroller.h"
#include "app/registrysavedselection.h"
#include "backend/digests.h"
#include "backend/endpoints.h"
#include "backend/serviceclient.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "common/appstate.h"
#include "netconfig/netconfig.h"
#include "platform/sim/memoryjournalstore.h"
#include "platform/sim/simbrowsertraces.h"
#include "platform/sim/simdialer.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simglobalhotkey.h"
#include "platform/sim/siml2tpreadiness.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"
#include "refserverfixture.h"
#include "serviceclientwait.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectionlog.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

namespace lumvex::test {

class ConnectionRig
{
public:
    // Longer than any step waits in these tests.
    static constexpr int kSettleLimitMs = 60000;

    // The moment the test's clock starts at: 14 December 2026, 09:05:03.045 local time.
    static QDateTime startTime() { return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3, 45)); }

    explicit ConnectionRig(refserver::Fixture fixture = refserver::Fixture::demo())
        : backend(std::move(fixture))
    {
        QString error;
        script = *platform::ParseSimDialScript(refserver::Fixture::demoDialScript(), &error);
        dialer = std::make_unique<platform::SimDialer>(script, [this] { return nowMs; });
    }

    // Starts the back end, discovers it and logs in as `user` (the state a login leaves),
    // fetching the line list; then makes the windows and shows the first area.
    bool start(const QString& user = QStringLiteral("demo"),
               const QString& password = QStringLiteral("demo123"))
    {
        if (!backend.start())
            return false;
        client = std::make_unique<ServiceClient>(backend.hosts(), state.login);
        if (!test::Discover(*client))
            return false;
        LoginState& login = state.login;
        login.UserName = user;
        login.UserPassword = password;
        login.LoggedIn = true;
        login.AccountSummary = QStringLiteral("到期时间：2027-12-31");
        const LoginDigests digests = ComputeLoginDigests(user, password);
        login.UserKey = digests.UserKey;
        login.PassKey = digests.PassKey;
        login.ViewToken = digests.ViewToken;
        const CheckKeys keys = ComputeCheckKeys(login.UserKey, login.PassKey);
        login.CheckKeyA = keys.CheckKeyA;
        login.CheckKeyB = keys.CheckKeyB;
        catalogue = LineCatalogue::fromText(test::FetchLineList(*client, Endpoint::VpnList, user));
        if (catalogue.isEmpty())
            return false;
        makeWindows();
        return true;
    }

    void makeWindows()
    {
        state.network.DnsMode = QStringLiteral("1");
        network.dns().recordLocalDns();
        window = std::make_unique<MainWindow>(state, catalogue, messages, savedSelection);
        hotkey = std::make_unique<IpChangeHotkey>(keys);
        optionBox = std::make_unique<OptionBoxController>(*window, registry, state.options, *hotkey,
                                                          messages);
        OptionBoxController* box = optionBox.get();
        controller = std::make_unique<ConnectionController>(ConnectionController::Dependencies{
            .view = window->connectionView(),
            .state = state,
            .catalogue = catalogue,
            .messages = messages,
            .client = *client,
            .dialer = *dialer,
            .l2tp = l2tp,
            .network = &network,
            .facts = &facts,
            .browserTraces = &traces,
            .saveOptions = [box] { return box->save() == OptionCheckResult::Passed; },
            .clock = [this] { return startTime().addMSecs(nowMs); },
            .random = [this](int bound) { return draws.isEmpty() ? 0 : draws.takeFirst() % bound; },
            .timings = timings,
            .log = &log,
        });
        ConnectConnection(*window, *controller);
        window->finishCreation();
        window->startLineBrowser();
    }

    // Chooses a line as a click in the tree would: its area shown, the line selected and
    // its row focused.
    void choose(const QString& area, const QString& line)
    {
        window->areaSelector->setCurrentIndex(window->areaSelector->findText(area));
        window->showSelectedArea();
        window->lineSelector->setCurrentIndex(window->lineSelector->findText(line));
        for (int row = 0; row < window->lineTreeModel->rowCount(); ++row) {
            if (window->lineTreeModel->record(row).name == line)
                window->lineTree->setCurrentIndex(window->lineTreeModel->index(row, 0));
        }
    }

    // Chooses the line and presses the connect button at the clock's time `atMs`; returns
    // once the connect command has ended (dialling, or stopped where it stops).
    void connect(const QString& area, const QString& line, qint64 atMs = 0)
    {
        nowMs = atMs;
        choose(area, line);
        window->connectButton->click();
        settle();
    }

    // Moves the clock on and runs one dial poll (and what it starts).
    void pollAt(qint64 atMs)
    {
        nowMs = atMs;
        controller->dialPollTick();
        settle();
    }

    // Runs the event loop while a step of the connection waits for its result (a request,
    // a lookup, the preparation, a pause), here or in `alsoWaiting`.
    void settle()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const auto waiting = [this] {
            return controller && (controller->waiting() || (alsoWaiting && alsoWaiting()));
        };
        while (waiting() && elapsed.elapsed() < kSettleLimitMs)
            QTest::qWait(1);
    }

    // Rows of the routing table as "destination/mask via next hop ...".
    QStringList routes()
    {
        QStringList rows;
        const std::optional<QList<platform::RouteRow>> table = net.readRows();
        for (const platform::RouteRow& row : *table)
            rows.append(platform::DescribeRoute(row));
        return rows;
    }

    platform::DialEntry dialled() const
    {
        return dialer->dialledEntry(quint32(state.connection.ConnHandle))
            .value_or(platform::DialEntry{});
    }

    // Object names of the controller's timers that run, sorted.
    QStringList runningTimers() const
    {
        QStringList names;
        for (const QTimer* timer : controller->findChildren<QTimer*>()) {
            if (timer->isActive())
                names.append(timer->objectName());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QList<refserver::RecordedRequest> requests(const char* endpoint)
    {
        return backend.log().forEndpoint(QLatin1String(endpoint));
    }

    RefServerFixture backend;
    AppState state;
    LineCatalogue catalogue;
    PresenterRecorder presenter;
    Messages messages{presenter, [this] { return state.login.LanguageCode; }};
    platform::SimRegistry registry;
    RegistrySavedSelection savedSelection{registry};
    platform::sim::SimGlobalHotkey keys;
    qint64 nowMs = 0;
    platform::SimDialScript script;
    std::unique_ptr<platform::SimDialer> dialer;
    platform::SimL2tpReadiness l2tp;
    platform::SimBrowserTraces traces;
    // The demo's machine: eth0 192.168.1.100 through 192.168.1.1, DNS 198.51.100.53.
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    platform::SimMachineFacts facts{net, net};
    platform::MemoryJournalStore journalStore;
    NetworkJournal journal{&journalStore};
    NetConfig network{{net, net, dns, facts}, state, journal, {}};
    QList<int> draws;          // the random source's answers, in order (0 when none are left)
    ConnectionTimings timings; // taken when the windows are made
    // The connection's log, stamped with the test's clock.
    ConnectionLog log{[this] { return startTime().addMSecs(nowMs); }};
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<IpChangeHotkey> hotkey;
    std::unique_ptr<OptionBoxController> optionBox;
    std::unique_ptr<ConnectionController> controller;
    // Another part that waits (the IP change's pauses); unset: none.
    std::function<bool()> alsoWaiting;
};

} // namespace lumvex::test
