#pragma once

#include <QString>
#include <QStringList>

namespace lumvex::test {

// A network namespace made for one test run ("lvx-<tag>-<pid>"), deleted again when the
// object goes. Needs root; callers skip first with requireRoot.
class NetNamespace
{
public:
    explicit NetNamespace(const QString& tag);
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    const QString& name() const { return m_name; }

    // Runs "ip -n <name> <args>"; fails the test process on error.
    void ip(const QStringList& args) const;
    // Runs a program inside the namespace ("ip netns exec"); returns its exit status and
    // its standard output in *output when given.
    int exec(const QStringList& command, QString* output = nullptr, int timeoutMs = 30000) const;
    // Sets a sysctl of the namespace, e.g. ("net.ipv4.ping_group_range", "0 2147483647").
    void sysctl(const QString& key, const QString& value) const;

    // Moves the calling thread into the namespace; threads it starts afterwards are
    // there too. leave() (or the destructor, on the same thread) moves it back.
    void enter();
    void leave();

private:
    QString m_name;
    int m_previous = -1;
};

// Runs a program; fails the test process with its output when it does not exit with 0.
void runOrDie(const QString& program, const QStringList& args);

} // namespace lumvex::test
