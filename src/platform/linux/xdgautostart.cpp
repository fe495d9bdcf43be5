/*
 * Turns the program's start at log-in on and off through one desktop entry file. No on/off flag is
 * kept in memory: the path is worked out from the environment at each call, enabled() reads the
 * file back, and setEnabled() removes it or writes it whole from the strings given at
 * construction. The program path goes through ExecArgument() on its way into the Exec line.
 */
#include "platform/linux/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace lumvex::platform::linux_impl {

namespace {

// A path as one argument of an Exec line: quoted, with the characters the desktop entry
// format reserves inside quotes escaped.
QString ExecArgument(const QString& path)
{
    // An empty path is not plain, so it comes out as a pair of quotes and still counts as one
    // argument.
    bool plain = !path.isEmpty();
    for (const QChar c : path) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('/') || c == QLatin1Char('.') ||
              c == QLatin1Char('-') || c == QLatin1Char('_')))
            plain = false;
    }
    if (plain)
        return path;
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // "%" introduces a field code; a literal one is doubled. In a desktop file a
    // backslash itself is escaped once more.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Must come after the loop above, so that the backslashes added there are doubled too: a$b
    // becomes a\$b and then a\\$b, while a single backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString AutostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

XdgAutostart::XdgAutostart(QString program, QString name, QString shownName)
    : m_program(std::move(program)), m_name(std::move(name)), m_shownName(std::move(shownName))
{
}

QString XdgAutostart::entryPath() const
{
    return AutostartFolder() + QLatin1Char('/') + m_name + QStringLiteral(".desktop");
}

QString XdgAutostart::entryText() const
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the shown name or
    // the path is not taken for a place to fill.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Starts %1 with the desktop session, in the tray\n"
                          "Exec=%2 %3\n"
                          "Icon=lumvex\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(m_shownName, ExecArgument(m_program), QLatin1String(kArgument));
}

bool XdgAutostart::enabled() const
{
    const QString path = entryPath();
    if (!QFileInfo(path).isFile())
        return false;
    // An entry switched off in the desktop's own start-up settings stays off.
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    const auto off = [&entry](const char* key, const char* offValue) {
        // A missing key reads as empty text, which equals neither off value, so an entry without
        // these keys counts as on.
        return entry.value(QLatin1String(key))
                   .toString()
                   .compare(QLatin1String(offValue), Qt::CaseInsensitive) == 0;
    };
    return !off("Hidden", "true") && !off("X-GNOME-Autostart-enabled", "false");
}

bool XdgAutostart::setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    if (!enabled) {
        // An entry that is already gone counts as success, so switching off can be repeated.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("%1 cannot be removed").arg(path);
        return false;
    }
    if (!QDir().mkpath(AutostartFolder())) {
        if (error)
            *error = QStringLiteral("%1 cannot be made").arg(AutostartFolder());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed
    // write leaves the former entry as it was. A successful one replaces the whole entry,
    // including a "Hidden=true" set elsewhere.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace lumvex::platform::linux_impl
