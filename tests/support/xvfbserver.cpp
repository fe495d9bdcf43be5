/*
 * Starts Xvfb, reads the display number it chose from its standard output, and runs programs with
 * DISPLAY set to it. start() has to succeed before run(), which uses the display name stored
 * there.
 */
#include "xvfbserver.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace lumvex::test {

XvfbServer::~XvfbServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Asks first and kills only after 3 seconds, then waits again so the process is gone
        // before its QProcess.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool XvfbServer::start(int timeoutMs)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return false;
    }
    // -displayfd 1: the server picks a free display number and writes it to our end of
    // its standard output once it accepts connections. -noreset: otherwise the server
    // resets each time its last client leaves and refuses connections meanwhile.
    m_process.start(xvfb,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("Xvfb did not start: %1").arg(m_process.errorString());
        return false;
    }
    QByteArray out;
    // Counts from here, so starting the process and waiting for the number may each take the full
    // timeout.
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            break;
        // At least 1 ms, even if the deadline passes between the loop's test and this call.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    // The newline proves the number is complete: "99\n" gives display ":99", while "9" alone could
    // be cut short.
    if (!out.contains('\n') || !ok) {
        m_error = QStringLiteral("Xvfb did not come up: %1")
                      .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

bool XvfbServer::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // Also false when the program could not be started, not only on timeout.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // A crash counts as failure, as does any exit code but 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace lumvex::test
