#pragma once

#include "netnamespace.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

namespace lumvex::test {

// A real systemd-resolved in a network namespace: Debian's package, fetched once into the
// build folder (tests/support/fetch-resolved) and never installed, runs in a private mount
// namespace that holds a tmpfs /run, a passwd and group with its user, an empty
// /etc/resolv.conf (no servers of the machine's own) and a private system bus of type
// system started inside that same mount namespace, with resolved's own bus policy. The
// test reaches the bus at address(). resolved runs without a cache, LLMNR, mDNS, DNSSEC
// and fallback servers, so that every lookup reaches a link's servers.
//
// Skips the test (exit 77) without root or when the package cannot be fetched. Needs the
// namespace to exist first. `busPolicies` are more policy files for the bus (another
// service that is to live on it).
class ResolvedLab
{
public:
    explicit ResolvedLab(const NetNamespace& ns, const QStringList& busPolicies = {});
    ~ResolvedLab();
    ResolvedLab(const ResolvedLab&) = delete;
    ResolvedLab& operator=(const ResolvedLab&) = delete;

    QDBusConnection bus() const;
    QString address() const { return m_address; }
    // resolved's list of every link's servers, /run/systemd/resolve/resolv.conf as it sees it.
    QByteArray resolvConf() const;
    // What resolved and its bus wrote so far.
    QString log() const;

private:
    void stop();

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_process;
};

} // namespace lumvex::test
