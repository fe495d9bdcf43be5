#pragma once

#include "platform/lockfirewall.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumvex::platform {

// The lock's packet filter as one nftables table of its own (`inet lumvex_lock`), given
// to the `nft` program as one generated file on its standard input: nft applies a file as
// one transaction, so the old table is replaced by the new one, or removed, in one step.
// The file is built only from the rules' numbers and a checked interface name, never from
// text handed in.
class NftLockFirewall final : public LockFirewall
{
public:
    static inline const QString kDefaultNft = QStringLiteral("/usr/sbin/nft");
    static inline const QString kTableName = QStringLiteral("lumvex_lock");

    explicit NftLockFirewall(QString nftPath = kDefaultNft);

    bool apply(const LockRules& rules) override;
    bool remove() override;
    QString lastError() const override { return m_error; }

private:
    bool run(const QByteArray& file);

    QString m_nft;
    QString m_error;
};

// The nft file that replaces the table by one for `rules`; std::nullopt when a tunnel's
// interface name is not one (see IsInterfaceName).
std::optional<QByteArray> NftLockRuleset(const LockRules& rules);
// The nft file that removes the table, whether or not it is there.
QByteArray NftLockRemoval();

} // namespace lumvex::platform
