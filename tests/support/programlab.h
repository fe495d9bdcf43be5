#pragma once

#include "refserverfixture.h"
#include "servicelab.h"
#include "throwawayuser.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace lumvex::test {

// The whole client on one machine, for end-to-end tests: the normal program (through
// program_driver: its own platform layer, windows offscreen) running as a throwaway user
// that polkit lets use the network service, lumvexd started by the lab's system bus with
// the stand-in pppd, the namespaces of a ServiceLab, and the reference back end in this
// process (reached on loopback inside the lab's client namespace). The back end has the
// account kUser, whose line kLine on the lab's VPN server dials with line credentials
// from the authorisation reply (so the connection is reported), two more lines (for IP
// changes) on addresses of their own beside it, and the bypass address NetLab::kOtherHost.
//
//     ProgramLab lab(QStringLiteral("e2e"));
//     QVERIFY2(lab.start(), qPrintable(lab.error()));
//     lab.send("connect " + ProgramLab::kLine + " 1");
//     QVERIFY2(lab.waitFor("connected"), qPrintable(lab.output()));
//
// The program can be killed, restarted (start() again) and the service's pid looked up
// for tests that end processes on purpose. Needs root.
class ProgramLab
{
public:
    static inline const QString kUser = QStringLiteral("alice");
    static inline const QString kPassword = QStringLiteral("secret1");
    static inline const QString kLine = QStringLiteral("测试02");
    static inline const QString kDialUser = QStringLiteral("line02");
    static inline const QString kDialPassword = QStringLiteral("pass02");
    static inline const QString kChosenDns = QStringLiteral("8.8.8.8,8.8.4.4");
    static constexpr int kStepTimeoutMs = 30000;

    // `moreRules`: polkit rules that run before the lab's own (one that returns nothing
    // leaves the decision to the next).
    explicit ProgramLab(const QString& tag, const QByteArray& moreRules = {});
    ~ProgramLab();
    ProgramLab(const ProgramLab&) = delete;
    ProgramLab& operator=(const ProgramLab&) = delete;

    // Starts the program and waits until it is logged in and shows its lines. False (with
    // error()) when something of the lab or the program could not start.
    bool start();
    // The connection's pauses of the programs started from now on (see program_driver's
    // PAUSE_MS); std::nullopt: the program's own.
    void setPauseMs(std::optional<int> ms) { m_pauseMs = ms; }
    QString error() const { return m_error; }
    bool polkitRunning() { return m_service->bus().polkitRunning(); }

    // One command line to the program (see program_driver.cpp).
    void send(const QString& command);
    // Waits until the program has printed a line that starts with `prefix` since the
    // last call that found one, and returns it (without the prefix); std::nullopt when the
    // program printed none in time (or ended).
    std::optional<QString> waitFor(const QString& prefix, int timeoutMs = kStepTimeoutMs);
    // All the program printed.
    QString output() const { return QString::fromUtf8(m_output); }
    int languageCode() const { return m_language; }
    // Ends the program with SIGKILL.
    void kill();
    qint64 programPid() const { return m_program ? m_program->processId() : 0; }
    uint servicePid();

    // Whether a dial is under way or up: a stand-in pppd runs.
    bool dialRunning() const;
    // The interface the tunnel's halves of the address space go through; empty when none.
    QString tunnelInterface();
    // Loses the link of the dial that is up (its peer stops answering), waits until the
    // dial has ended, then has the program's drop check tick at once. False when no link was
    // up or the dial did not end.
    bool dropLink();

    ServiceLab& service() { return *m_service; }
    NetLab& net() { return m_service->net(); }
    DialLab& dial() { return m_service->dial(); }
    RefServerFixture& backend() { return *m_backend; }
    QByteArray resolverFile() const;

private:
    std::unique_ptr<ThrowawayUser> m_user;
    std::unique_ptr<ServiceLab> m_service;
    std::unique_ptr<RefServerFixture> m_backend;
    std::unique_ptr<QProcess> m_program;
    QByteArray m_output;
    qsizetype m_consumed = 0; // where the next waitFor starts looking
    int m_language = 0;
    std::optional<int> m_pauseMs;
    bool m_backendStarted = false;
    QString m_error;
};

} // namespace lumvex::test
