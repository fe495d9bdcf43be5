#pragma once

#include "platform/registrytree.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumvex::platform {

// The text form of one settings root, as stored on disk: a JSON document that people can
// read and edit, listing every key with its values and their types, in the spelling they
// were created with.
//
//   {
//       "lumvex-settings": 1,
//       "keys": [
//           { "key": "Software\\lumvexsoftclient",
//             "values": [ { "name": "savepassword", "dword": 1 },
//                         { "name": "username", "sz": "bob" },
//                         { "name": "password", "binary": "4c50..." } ] }
//       ]
//   }
//
// Each value names exactly one type: "sz" (text), "dword" (0 to 4294967295) or "binary"
// (bytes as lower-case hex). Keys without values are listed too, so created keys persist.
QByteArray EncodeSettings(const RegistryTree& tree);

// Parses the text form. Anything that does not follow it (bad JSON, another format
// version, a value of unknown or mixed type, a number out of range) gives std::nullopt
// and a one-line reason in *why.
std::optional<RegistryTree> DecodeSettings(const QByteArray& text, QString* why);

} // namespace lumvex::platform
