#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace lumvex::test {

class NetNamespace;

// Whether the labs dial with the real pppd, pptp and xl2tpd against RealServers instead of
// the stand-in pppd: set LUMVEX_REAL_STACK=1 (tests/vm/run-in-guest does, on a kernel
// with PPP).
bool RealStackEnabled();

// Real PPTP and L2TP servers in a lab's gateway namespace, with the addresses the
// stand-in hands out (the client gets 10.98.0.2, the server is 10.98.0.1):
// - Debian's pptpd on kMppeServer:1723, its pppd requiring MS-CHAPv2 and 128-bit MPPE;
// - a second pptpd on kPlainServer:1723 whose pppd refuses MPPE;
// - an xl2tpd LNS (no IPsec) on kMppeServer:1701, its pppd requiring MS-CHAPv2, no MPPE.
// The accounts live in chap-secrets on a tmpfs laid over /etc/ppp in the process's
// private mount namespace (the machine's own files are copied in first), so nothing of
// the machine changes. Each successful login is recorded (auth-up). A server's pppd
// knows a peer by the visible form of its name (M-x for each byte past 127) and hashes
// MS-CHAPv2 with that form, so a user name outside ASCII logs in only with CHAP-MD5.
// Needs root and a kernel with PPP.
class RealServers
{
public:
    static inline const QString kMppeServer = QStringLiteral("203.0.113.10");
    static inline const QString kPlainServer = QStringLiteral("203.0.113.20");

    explicit RealServers(NetNamespace& gateway);
    ~RealServers();
    RealServers(const RealServers&) = delete;
    RealServers& operator=(const RealServers&) = delete;

    // Lets `user` log in with `password` on every server.
    void addAccount(const QString& user, const QString& password);
    // One record per login the servers accepted, oldest first: "user" and, from the
    // account, "password".
    QList<QJsonObject> records() const;
    // Refuses every login from now on (the accounts' passwords change), or no more.
    void setLoginsRefused(bool refused);
    // Makes the servers fall silent for new dials (a dial waits for answers that never
    // come; sessions already up go on), or answer again.
    void setSilent(bool silent);
    // Kills every server-side pppd (the peer stops answering mid-session); how many.
    int killSessions() const;
    // Server-side pppd sessions running.
    int sessions() const;
    // What the servers printed, for a failure message.
    QString log() const;

private:
    void writeSecrets() const;
    void start(QProcess& process, const QStringList& command);
    void waitForListener(const QString& address, const QString& protocolPort);

    NetNamespace& m_gateway;
    QTemporaryDir m_dir;
    QMap<QString, QString> m_accounts;
    bool m_loginsRefused = false;
    QProcess m_pptpd;
    QProcess m_plainPptpd;
    QProcess m_lns;
};

// pppd, pptp and xl2tpd processes whose network namespace is the one named, as "pid name".
QStringList DialProgramsIn(const QString& netnsName);
// The processes named one of `names` whose network namespace is the one named, as "pid name".
QStringList ProgramsIn(const QString& netnsName, const QStringList& names);

} // namespace lumvex::test
