#pragma once

#include <QByteArray>
#include <optional>

namespace lumvex::platform {

// Per-user protection of a secret at rest (the remembered password).
//
// Contract: protect() returns an opaque blob that only unprotect() for the same user on
// the same machine turns back into the plain bytes; std::nullopt when protection is not
// available. unprotect() returns std::nullopt for a blob it cannot open (damaged, or made
// for another user). Neither call blocks the caller for more than about two seconds.
class DataProtection
{
public:
    virtual ~DataProtection() = default;
    virtual std::optional<QByteArray> protect(const QByteArray& plain) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray& blob) = 0;
};

} // namespace lumvex::platform
