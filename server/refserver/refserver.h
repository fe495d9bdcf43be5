#pragma once

#include "refserver/endpoints.h"
#include "refserver/fixture.h"
#include "refserver/requestlog.h"
#include "refserver/servicelogic.h"

#include <QMap>
#include <QString>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace lumvex::refserver {

class Listener;

// The operator's back end on loopback: real HTTP, scrambled addresses and credentials,
// real tokens, a record of every request and faults on demand.
class RefServer final
{
public:
    explicit RefServer(Fixture fixture);
    ~RefServer();
    RefServer(const RefServer&) = delete;
    RefServer& operator=(const RefServer&) = delete;

    // Starts every listener on 127.0.0.1, each on its port from `ports` or a free one.
    bool start(QString* error, const QMap<ListenerRole, int>& ports = {});
    void stop();

    int port(ListenerRole role) const;
    // "127.0.0.1:port", the form the client's host settings take.
    QString host(ListenerRole role) const;
    // "http://127.0.0.1:port" + path.
    QString url(ListenerRole role, const QString& path) const;

    // A stopped listener refuses connections (a host that is down) until it is restarted
    // on the same port.
    void stopListener(ListenerRole role);
    bool restartListener(ListenerRole role, QString* error);

    RequestLog& log() { return m_log; }
    ServiceLogic& logic() { return m_logic; }

private:
    void dispatch(ListenerRole role, const httplib::Request& request, httplib::Response& response);
    // Requests the HTTP layer refused before dispatch: recorded, answered 400.
    void refused(ListenerRole role, const httplib::Request& request, httplib::Response& response);
    // Waits up to `ms`; returns early when the listener stops.
    void delay(ListenerRole role, int ms);

    ServiceLogic m_logic;
    RequestLog m_log;
    std::array<std::unique_ptr<Listener>, kAllListeners.size()> m_listeners;
    std::mutex m_delayMutex;
    std::condition_variable m_delayWake;
};

} // namespace lumvex::refserver
