#pragma once

#include "refserver/endpoints.h"
#include "refserver/fixture.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace lumvex::refserver {

// What an endpoint answers, before any fault is applied.
struct Reply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html";
};

// One request as the endpoints see it.
struct ServiceRequest
{
    Route route;
    QByteArray query; // text after "?" in the target, not decoded
    QByteArray body;
    QString clientAddress;
};

// Fixed texts of the protocol, besides the build's tokens and codes.
namespace reply {
inline constexpr const char* kLoginRefused = "error";
inline constexpr const char* kLoginExpired = "expire";
inline constexpr const char* kLoginUsedUp = "useup";
inline constexpr const char* kOk = "ok"; // registration, password change
inline constexpr const char* kRegistrationClosed = "1";
inline constexpr const char* kNameTaken = "2";
inline constexpr const char* kWrongNameOrPassword = "1"; // password change
inline constexpr const char* kRefused = "0";             // other registration/change failures
inline constexpr const char* kIpcheckRefused = "error";  // bad check code or unknown line
inline constexpr const char* kReportAccepted = "ok";     // heartbeat or stop report
} // namespace reply

// The operator's back end: accounts, the catalogue and the replies of every endpoint, with
// the state that requests change (registrations, password changes, heartbeat counts).
// Thread-safe: every call takes the one lock.
class ServiceLogic
{
public:
    explicit ServiceLogic(Fixture fixture);

    // The reply to a request whose route and method are already checked. Fills *fields with
    // the decoded form fields or query parameters when they could be read. Malformed input
    // gives status 400.
    Reply handle(const ServiceRequest& request, QMap<QString, QString>* fields);

    // Field 3 of the discovery reply when the fixture names no host.
    void setServiceHost(const QString& host);

    Fixture fixture() const;
    // Runs `change` on the live fixture under the lock (accounts, lines, pages, faults...).
    void update(const std::function<void(Fixture&)>& change);
    std::optional<Account> account(const QString& name) const;
    void setAccountState(const QString& name, AccountState state);
    // The heartbeat answers `reply` from the (after + 1)-th report counted from now.
    void setHeartbeatReply(const QString& name, HeartbeatReply reply, int after = 0);

    void addFault(const Fault& fault);
    void clearFaults();
    // The first fault for this endpoint and listener that still applies; counts it down.
    std::optional<Fault> takeFault(const QString& endpoint, const QString& listener);

private:
    Reply discovery(const ServiceRequest& request);
    Reply login(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply lineList(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply ipcheck(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply report(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply registration(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply passwordChange(const ServiceRequest& request, QMap<QString, QString>* fields);
    Reply page(const ServiceRequest& request);

    mutable std::mutex m_mutex;
    Fixture m_fixture;
    QString m_serviceHost;
    // Discovery replies given, for the fixture's list of local addresses.
    qsizetype m_discoveryReplies = 0;
    QMap<QString, int> m_heartbeats; // reports counted per account
};

} // namespace lumvex::refserver
