#pragma once

#include "platform/linux/settingsfile.h"
#include "platform/registry.h"

#include <QString>
#include <memory>

namespace lumvex::platform {

// Where the two roots of the settings store live.
struct FileRegistryFolders
{
    QString user;    // the current user's root, kept private to the user
    QString machine; // the machine-wide root, written by root and readable by all
};

// The default folders: the user's "$XDG_CONFIG_HOME/lumvex" (or "~/.config/lumvex") and
// "/var/lib/lumvex" for the machine, which LUMVEX_MACHINE_STORE_DIR can move (demo, tests).
FileRegistryFolders DefaultRegistryFolders();

// The settings store on disk: one file per root ("user-registry.json" and
// "machine-registry.json"), see SettingsFile for how they are read and written.
class FileRegistry final : public Registry
{
public:
    explicit FileRegistry(const FileRegistryFolders& folders);
    ~FileRegistry() override;

    bool keyExists(RegistryRoot root, const QString& key) const override;
    bool createKey(RegistryRoot root, const QString& key) override;
    std::optional<RegistryValue> value(RegistryRoot root, const QString& key,
                                       const QString& name) const override;
    void setValue(RegistryRoot root, const QString& key, const QString& name,
                  const RegistryValue& value) override;
    bool deleteValue(RegistryRoot root, const QString& key, const QString& name) override;

private:
    SettingsFile& file(RegistryRoot root) const;

    std::unique_ptr<SettingsFile> m_user;
    std::unique_ptr<SettingsFile> m_machine;
};

} // namespace lumvex::platform
