#pragma once

#include "platform/autostart.h"

#include <QString>

namespace lumvex::platform::linux_impl {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/NAME.desktop (~/.config when the
// variable is unset or not an absolute path), which the desktops start at log-in.
class XdgAutostart final : public Autostart
{
public:
    // `program`: the executable the entry starts (absolute path); `name`: the entry's
    // file name without ".desktop" and the shown name.
    XdgAutostart(QString program, QString name, QString shownName);

    bool enabled() const override;
    bool setEnabled(bool enabled, QString* error) override;

    QString entryPath() const;
    // The argument that tells the program it was started by the session.
    static constexpr const char* kArgument = "--minimized";

private:
    QString entryText() const;

    QString m_program;
    QString m_name;
    QString m_shownName;
};

// The entry's folder: $XDG_CONFIG_HOME/autostart or ~/.config/autostart.
QString AutostartFolder();

} // namespace lumvex::platform::linux_impl
