/*
 * Keeps the tree as a flat map from case-folded path to key, each key holding a map from
 * case-folded name to value. Parents and children are linked only by their path text. Writing goes
 * through createKey, which makes the missing ancestors; reading and deleting leave the set of keys
 * as it is.
 */
#include "platform/registrytree.h"

namespace lumvex::platform {

bool RegistryTree::hasKey(const QString& key) const
{
    return find(key) != nullptr;
}

const RegistryTree::Key* RegistryTree::find(const QString& key) const
{
    const auto it = m_keys.constFind(CanonicalKey(key));
    return it == m_keys.cend() ? nullptr : &it.value();
}

RegistryTree::Key& RegistryTree::createKey(const QString& key)
{
    // The root is the entry with the empty path, so an empty key returns it directly.
    Key* current = &m_keys[QString()];
    QString canonical;
    for (const QString& component : KeyComponents(key)) {
        if (!canonical.isEmpty())
            canonical += QLatin1Char('\\');
        canonical += CanonicalName(component);
        auto it = m_keys.find(canonical);
        if (it == m_keys.end()) {
            // The path builds on the parent's stored spelling: if "Software" exists, creating
            // "SOFTWARE\New" stores the path "Software\New" under the lookup key "software\new".
            const QString path =
                current->path.isEmpty() ? component : current->path + QLatin1Char('\\') + component;
            it = m_keys.insert(canonical, Key{path, {}});
        }
        current = &it.value();
    }
    return *current;
}

std::optional<RegistryValue> RegistryTree::value(const QString& key, const QString& name) const
{
    const Key* k = find(key);
    if (!k)
        return std::nullopt;
    const auto it = k->values.constFind(CanonicalName(name));
    if (it == k->values.cend())
        return std::nullopt;
    return it->data;
}

void RegistryTree::setValue(const QString& key, const QString& name, const RegistryValue& value)
{
    Key& k = createKey(key);
    auto it = k.values.find(CanonicalName(name));
    if (it == k.values.end())
        k.values.insert(CanonicalName(name), Value{name, value});
    else
        it->data = value;
}

bool RegistryTree::deleteValue(const QString& key, const QString& name)
{
    const auto kit = m_keys.find(CanonicalKey(key));
    if (kit == m_keys.end())
        return false;
    // The key itself stays, even when its last value goes.
    return kit->values.remove(CanonicalName(name)) > 0;
}

} // namespace lumvex::platform
