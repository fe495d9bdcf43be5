// The settings file: any bytes are either refused with a reason or read into a tree that,
// written out and read again, keeps every key and value.
#include "fuzzsupport.h"
#include "platform/linux/settingsformat.h"

using namespace lumvex;
using namespace lumvex::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString why;
    const std::optional<RegistryTree> tree = DecodeSettings(fuzz::Bytes(data, size), &why);
    if (!tree) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    const QByteArray written = EncodeSettings(*tree);
    QString whyAgain;
    const std::optional<RegistryTree> again = DecodeSettings(written, &whyAgain);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->keys().size() == tree->keys().size());
    for (const RegistryTree::Key& key : tree->keys()) {
        FUZZ_CHECK(again->hasKey(key.path));
        for (const RegistryTree::Value& v : key.values)
            FUZZ_CHECK(again->value(key.path, v.name) == v.data);
    }
    FUZZ_CHECK(EncodeSettings(*again) == written);
    return 0;
}
