#pragma once

#include "platform/dnsconfig.h"
#include "platform/service/serviceconnection.h"

#include <functional>

namespace lumvex::platform {

// DNS servers per adapter, read and changed by the network service, which keeps the
// backend's state between calls. The service records each adapter's configuration in its
// own journal before its first change and puts it back from there: saveState() gives an
// empty record and restoreState() refuses, as no configuration record ever travels from
// the window to the service.
class ServiceDnsConfig final : public DnsConfig
{
public:
    explicit ServiceDnsConfig(ServiceConnection& service);

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

private:
    template <typename Type> using PendingCall = std::function<QDBusPendingReply<Type>()>;
    std::optional<QString> text(const PendingCall<QString>& makeCall);
    bool flag(const PendingCall<bool>& makeCall);

    ServiceConnection& m_service;
};

} // namespace lumvex::platform
