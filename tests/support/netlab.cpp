/*
 * Builds a two-namespace network with `ip` commands and reads the client's state back as text, so
 * that a test can tell whether and when that state equals an earlier one. The constructor depends
 * on its order: the veth pair, then the addresses, then the routes through the gateway, and last
 * the resolver file. A test can take a snapshot(), let a program act and pass the snapshot to
 * msUntil(), which polls until the state matches again.
 */
#include "netlab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace lumvex::test {

namespace {

// Trims each line and drops blank ones, such as the one after the last newline, so spaces at line
// ends do not make two route lists differ.
QStringList nonEmptyLines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

constexpr int kWarmUpAttempts = 10;
constexpr int kSnapshotPollMs = 2;

// Splits at every single space: a double space in the text would give `ip` an empty argument.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

NetLab::NetLab(const QString& tag)
    : m_client(tag + QLatin1Char('c')), m_gateway(tag + QLatin1Char('g'))
{
    // Creates both ends in one step, with veth1 placed straight into the gateway's namespace,
    // which therefore has to exist by now.
    m_client.ip(QStringList{QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("veth0"),
                            QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                            QStringLiteral("name"), QStringLiteral("veth1"),
                            QStringLiteral("netns"), m_gateway.name()});
    for (const char* step : {"addr add 10.77.0.2/24 dev veth0",
                             "addr add fd00:77::2/64 dev veth0 nodad", "link set veth0 up"})
        m_client.ip(words(step));
    // The /32 and /128 addresses on lo make the gateway itself answer for the hosts behind it, so
    // it needs no forwarding.
    for (const char* step :
         {"addr add 10.77.0.1/24 dev veth1", "addr add fd00:77::1/64 dev veth1 nodad",
          "link set veth1 up", "addr add 203.0.113.10/32 dev lo",
          "addr add 198.51.100.53/32 dev lo", "addr add 198.51.100.54/32 dev lo",
          "addr add 192.0.2.99/32 dev lo", "addr add 2001:db8:99::1/128 dev lo"})
        m_gateway.ip(words(step));
    // veth0 must be up with its addresses by now, as `ip` refuses a next hop that it cannot reach
    // directly.
    for (const char* step :
         {"route add default via 10.77.0.1 dev veth0 proto static",
          "-6 route add default via fd00:77::1 dev veth0 proto static metric 1024",
          "tuntap add dev ppp0 mode tun", "addr add 10.99.0.2 peer 10.99.0.1 dev ppp0",
          "link set ppp0 up"})
        m_client.ip(words(step));
    // A fresh veth link takes a moment before IPv6 carries traffic over it.
    for (int attempt = 0; attempt < kWarmUpAttempts && !ping(kOtherHost6); ++attempt) {
    }
    QDir().mkpath(QFileInfo(resolverFile()).path());
    QFile file(resolverFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(kResolverFile) != kResolverFile.size())
        qFatal("cannot write %s", qPrintable(resolverFile()));
}

NetLab::~NetLab()
{
    QDir(QFileInfo(resolverFile()).path()).removeRecursively();
}

QString NetLab::resolverFile() const
{
    return QStringLiteral("/etc/netns/%1/resolv.conf").arg(m_client.name());
}

QStringList NetLab::routes4() const
{
    QString out;
    m_client.exec(words("ip -4 route show table main"), &out);
    return nonEmptyLines(out);
}

QStringList NetLab::routes6() const
{
    QString out;
    m_client.exec(words("ip -6 route show table main"), &out);
    return nonEmptyLines(out);
}

QString NetworkSnapshot::describe() const
{
    return QStringLiteral("IPv4:\n  %1\nIPv6:\n  %2\nresolver file:\n%3")
        .arg(routes4.join(QStringLiteral("\n  ")), routes6.join(QStringLiteral("\n  ")),
             QString::fromUtf8(resolver));
}

NetworkSnapshot NetLab::snapshot() const
{
    QFile file(resolverFile());
    // The parts are read one after another, so a snapshot taken during a change can mix old and
    // new state. A resolver file that cannot be opened counts as empty.
    return {routes4(), routes6(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
}

qint64 NetLab::msUntil(const NetworkSnapshot& wanted, const QElapsedTimer& since,
                       int deadlineMs) const
{
    const QDeadlineTimer deadline(deadlineMs);
    // Each round runs two `ip` processes, so the time returned includes that work and up to one 2
    // ms pause.
    while (!deadline.hasExpired()) {
        if (snapshot() == wanted)
            return since.elapsed();
        QTest::qWait(kSnapshotPollMs);
    }
    return -1;
}

bool NetLab::ping(const QString& address) const
{
    const QString family =
        address.contains(QLatin1Char(':')) ? QStringLiteral("-6") : QStringLiteral("-4");
    return m_client.exec({QStringLiteral("ping"), family, QStringLiteral("-n"),
                          QStringLiteral("-c1"), QStringLiteral("-W1"), address}) == 0;
}

bool NetLab::tryIp(const QStringList& args) const
{
    // Unlike client().ip(), which ends the test process on failure, this returns the failure.
    // execute() gives a negative value when `ip` cannot start or crashes, so those cases are false
    // as well.
    return QProcess::execute(QStringLiteral("ip"),
                             QStringList{QStringLiteral("-n"), m_client.name()} + args) == 0;
}

} // namespace lumvex::test
