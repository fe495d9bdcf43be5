/*
 * Maps the two registry roots to two settings files and passes each call to the file of its root.
 * Reads go through the file's tree, and changes are made by a function handed to its update().
 * createKey() and deleteValue() look first and skip the update when there is nothing to change.
 */
#include "platform/linux/fileregistry.h"

#include <QDir>

namespace lumvex::platform {

FileRegistryFolders DefaultRegistryFolders()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one; otherwise the folder would depend
    // on the current directory.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    QString machine = qEnvironmentVariable("LUMVEX_MACHINE_STORE_DIR");
    if (machine.isEmpty())
        machine = QStringLiteral("/var/lib/lumvex");
    return {config + QStringLiteral("/lumvex"), machine};
}

FileRegistry::FileRegistry(const FileRegistryFolders& folders)
    : m_user(std::make_unique<SettingsFile>(folders.user, QStringLiteral("user-registry.json"),
                                            SettingsFile::Access::Private)),
      m_machine(std::make_unique<SettingsFile>(
          folders.machine, QStringLiteral("machine-registry.json"), SettingsFile::Access::Shared))
{
}

FileRegistry::~FileRegistry() = default;

SettingsFile& FileRegistry::file(RegistryRoot root) const
{
    return root == RegistryRoot::CurrentUser ? *m_user : *m_machine;
}

bool FileRegistry::keyExists(RegistryRoot root, const QString& key) const
{
    return file(root).tree().hasKey(key);
}

bool FileRegistry::createKey(RegistryRoot root, const QString& key)
{
    // An existing key succeeds without an update, so this also works for a caller that may read
    // the file but not write it.
    if (keyExists(root, key))
        return true;
    try {
        file(root).update([&](RegistryTree& tree) { tree.createKey(key); });
        // A RegistryError becomes false here, whereas setValue() and deleteValue() let it reach
        // their caller.
        return true;
    } catch (const RegistryError&) {
        return false;
    }
}

std::optional<RegistryValue> FileRegistry::value(RegistryRoot root, const QString& key,
                                                 const QString& name) const
{
    return file(root).tree().value(key, name);
}

void FileRegistry::setValue(RegistryRoot root, const QString& key, const QString& name,
                            const RegistryValue& value)
{
    file(root).update([&](RegistryTree& tree) { tree.setValue(key, name, value); });
}

bool FileRegistry::deleteValue(RegistryRoot root, const QString& key, const QString& name)
{
    if (!value(root, key, name))
        return false;
    bool removed = false;
    // The result comes from the tree being updated, not from the check above, which looked at it
    // earlier.
    file(root).update([&](RegistryTree& tree) { removed = tree.deleteValue(key, name); });
    return removed;
}

} // namespace lumvex::platform
