#pragma once

#include <QProcess>
#include <QString>

namespace lumvex::test {

// A private X server (Xvfb) on a display number it picks itself; stopped when the object
// goes. start() returns false, with the reason in error(), when Xvfb is missing or does
// not come up.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool start(int timeoutMs = 10000);
    // ":N" once started.
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    // Runs a program against this display and waits for it; false when it fails.
    bool run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

} // namespace lumvex::test
