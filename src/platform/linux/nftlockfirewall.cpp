/*
 * Builds the nftables text for the lock and hands it to nft over standard input. NftLockRuleset
 * and NftLockRemoval only make text, both starting with the same reset, while run() carries it out
 * for apply() and remove() and blocks its caller until nft has ended or a wait has timed out.
 * m_error describes the last failure and is emptied by the next success.
 */
#include "platform/linux/nftlockfirewall.h"

#include "platform/ipv4.h"

#include <QProcess>
#include <algorithm>

namespace lumvex::platform {

namespace {

constexpr int kNftTimeoutMs = 10000;

// Declaring the table first makes the deletion that follows succeed when it was not there;
// the file is one transaction, so the machine never sees the table missing in between.
QByteArray tableReset()
{
    const QByteArray name = NftLockFirewall::kTableName.toLatin1();
    return "table inet " + name + " {}\ndelete table inet " + name + "\n";
}

} // namespace

std::optional<QByteArray> NftLockRuleset(const LockRules& rules)
{
    // Names are checked before they are put between quotes in the file; one bad name rejects the
    // whole set of rules.
    for (const QString& name : rules.tunnelInterfaces)
        if (!IsInterfaceName(name))
            return std::nullopt;
    QList<quint32> hosts = rules.ipv4Hosts;
    // std::unique drops only neighbouring duplicates, so the sort has to come first: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3.
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());

    QByteArray file = tableReset();
    file += "table inet " + NftLockFirewall::kTableName.toLatin1() + " {\n";
    file += "\tchain output {\n";
    // Outgoing packets that no accept rule below matches are dropped by the policy.
    file += "\t\ttype filter hook output priority filter; policy drop;\n";
    file += "\t\toifname \"lo\" accept\n";
    for (const QString& name : rules.tunnelInterfaces)
        file += "\t\toifname \"" + name.toLatin1() + "\" accept\n";
    // An nft set needs at least one element, so without hosts the rule is left out.
    if (!hosts.isEmpty()) {
        QByteArrayList listed;
        for (const quint32 host : std::as_const(hosts))
            listed << FormatDottedIPv4(host).toLatin1();
        file += "\t\tip daddr { " + listed.join(", ") + " } accept\n";
    }
    // The machine keeps its addresses: DHCP and DHCPv6 requests, router and neighbour
    // discovery.
    file += "\t\tudp sport 68 udp dport 67 accept\n";
    file += "\t\tudp sport 546 udp dport 547 accept\n";
    file += "\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } "
            "accept\n";
    file += "\t}\n}\n";
    return file;
}

QByteArray NftLockRemoval()
{
    return tableReset();
}

NftLockFirewall::NftLockFirewall(QString nftPath) : m_nft(std::move(nftPath)) {}

bool NftLockFirewall::apply(const LockRules& rules)
{
    const auto file = NftLockRuleset(rules);
    if (!file) {
        // nft is not run in this case, so the filter in force stays as it was.
        m_error = QStringLiteral("the tunnel's interface name is not one");
        return false;
    }
    return run(*file);
}

bool NftLockFirewall::remove()
{
    return run(NftLockRemoval());
}

bool NftLockFirewall::run(const QByteArray& file)
{
    QProcess nft;
    nft.setProgram(m_nft);
    nft.setArguments({QStringLiteral("-f"), QStringLiteral("-")});
    nft.setProcessEnvironment(QProcessEnvironment()); // nothing of ours reaches it
    nft.start();
    if (!nft.waitForStarted(kNftTimeoutMs)) {
        m_error = QStringLiteral("%1 cannot be started: %2").arg(m_nft, nft.errorString());
        return false;
    }
    nft.write(file);
    // nft reads to the end of its input, so with the channel open it would wait until the timeout.
    nft.closeWriteChannel();
    if (!nft.waitForFinished(kNftTimeoutMs)) {
        nft.kill();
        // Reaps the killed process before the QProcess is destroyed.
        nft.waitForFinished();
        m_error = QStringLiteral("%1 did not finish").arg(m_nft);
        return false;
    }
    if (nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0) {
        m_error = QStringLiteral("%1 refused the rules: %2")
                      .arg(m_nft, QString::fromLocal8Bit(nft.readAllStandardError().trimmed()));
        return false;
    }
    m_error.clear();
    return true;
}

} // namespace lumvex::platform
