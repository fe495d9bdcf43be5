/*
 * Keeps two separate roots, each with its own tree and write permission, and picks one through
 * at() for each call. Reads go straight to the tree whatever the permission.
 */
#include "platform/sim/simregistry.h"

namespace lumvex::platform {

void SimRegistry::setWritable(RegistryRoot root, bool writable)
{
    at(root).writable = writable;
}

bool SimRegistry::keyExists(RegistryRoot root, const QString& key) const
{
    return at(root).tree.hasKey(key);
}

bool SimRegistry::createKey(RegistryRoot root, const QString& key)
{
    Root& r = at(root);
    // Tested before the permission, so an existing key counts as success on a read-only root as
    // well; only a missing one returns false there.
    if (r.tree.hasKey(key))
        return true;
    if (!r.writable)
        return false;
    r.tree.createKey(key);
    return true;
}

std::optional<RegistryValue> SimRegistry::value(RegistryRoot root, const QString& key,
                                                const QString& name) const
{
    return at(root).tree.value(key, name);
}

void SimRegistry::setValue(RegistryRoot root, const QString& key, const QString& name,
                           const RegistryValue& value)
{
    Root& r = at(root);
    if (!r.writable)
        throw RegistryError("settings store is read-only");
    r.tree.setValue(key, name, value);
}

bool SimRegistry::deleteValue(RegistryRoot root, const QString& key, const QString& name)
{
    Root& r = at(root);
    // Tested before the lookup, so on a read-only root even deleting a missing value throws.
    if (!r.writable)
        throw RegistryError("settings store is read-only");
    return r.tree.deleteValue(key, name);
}

} // namespace lumvex::platform
