#pragma once

#include "platform/registry.h"
#include "platform/registrytree.h"

namespace lumvex::platform {

// The settings store held in memory, for tests and the demo. Both roots start empty and
// writable; a root made read-only behaves like a machine store the user may not change:
// reads work, key creation fails and writes throw.
class SimRegistry final : public Registry
{
public:
    void setWritable(RegistryRoot root, bool writable);

    bool keyExists(RegistryRoot root, const QString& key) const override;
    bool createKey(RegistryRoot root, const QString& key) override;
    std::optional<RegistryValue> value(RegistryRoot root, const QString& key,
                                       const QString& name) const override;
    void setValue(RegistryRoot root, const QString& key, const QString& name,
                  const RegistryValue& value) override;
    bool deleteValue(RegistryRoot root, const QString& key, const QString& name) override;

private:
    struct Root
    {
        RegistryTree tree;
        bool writable = true;
    };
    Root& at(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? m_user : m_machine; }
    const Root& at(RegistryRoot root) const
    {
        return root == RegistryRoot::CurrentUser ? m_user : m_machine;
    }

    Root m_user;
    Root m_machine;
};

} // namespace lumvex::platform
