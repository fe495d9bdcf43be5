#pragma once

#include "backend/hosts.h"
#include "refserver/refserver.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace lumvex::test {

// The reference back end running inside the test process on free loopback ports.
//
//     RefServerFixture backend;                    // the bundled demo fixture
//     QVERIFY2(backend.start(), qPrintable(backend.error()));
//     backend.exportHosts();                       // client code now finds it
//     ... backend.log().forEndpoint("usercheck") ...
//
// The destructor stops the server and puts the host variables back as they were.
class RefServerFixture final
{
public:
    // Accounts of the demo fixture.
    static constexpr const char* kDemoUser = "demo";
    static constexpr const char* kDemoPassword = "demo123";

    explicit RefServerFixture(refserver::Fixture fixture = refserver::Fixture::demo());
    ~RefServerFixture();
    RefServerFixture(const RefServerFixture&) = delete;
    RefServerFixture& operator=(const RefServerFixture&) = delete;

    bool start();
    QString error() const { return m_error; }

    refserver::RefServer& server() { return *m_server; }
    refserver::RequestLog& log() { return m_server->log(); }
    refserver::ServiceLogic& logic() { return m_server->logic(); }
    // "127.0.0.1:port" of a listener.
    QString host(refserver::ListenerRole role) const { return m_server->host(role); }

    // The client's host settings pointing at this server (banner and notice: the web
    // listener).
    Hosts hosts() const;

    // Points the client's host settings at this server through LUMVEX_PRIMARY_CHECK_HOST,
    // LUMVEX_FALLBACK_CHECK_HOST, LUMVEX_ACCOUNT_HOST, LUMVEX_BANNER_HOST and
    // LUMVEX_NOTICE_HOST; restoreHosts() (or the destructor) puts back what was there.
    void exportHosts();
    void restoreHosts();

    // A fixture built in code: account "alice"/"secret1" (normal), one area "测试区" with
    // three lines on 127.0.0.2..4 (own account, ipcheck credentials, ipcheck token), the
    // four pages, default discovery fields.
    static refserver::Fixture smallFixture();

private:
    std::unique_ptr<refserver::RefServer> m_server;
    QString m_error;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};

} // namespace lumvex::test
