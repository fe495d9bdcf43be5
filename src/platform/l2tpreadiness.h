#pragma once

#include <QString>

namespace lumvex::platform {

// What the machine needs before its first L2TP dial: a first-use flag ("ProhibitIpSec":
// the machine dials L2TP without IPsec) and a preparation step.
//
// Contract:
// - ipsecFlag() tells whether the flag is set to 1, or that the setting cannot be reached
//   at all: the network layer refuses to change this machine for the user, or the L2TP
//   programs (xl2tpd) are not installed. It returns at once.
// - setIpsecFlag() stores the flag as 1; false when that was refused.
// - prepare() readies the machine for L2TP dials and returns 0 or a dial error number
//   (dialerrors.h). It may take seconds. It touches no state of its caller and no dial, so
//   it may run on a worker thread while the window's event loop stays live; the other two
//   belong to the thread that made the object.
class L2tpReadiness
{
public:
    enum class IpsecFlag { Set, NotSet, Unavailable };

    virtual ~L2tpReadiness() = default;

    virtual IpsecFlag ipsecFlag() = 0;
    virtual bool setIpsecFlag() = 0;
    virtual int prepare() = 0;
};

// Name of the first-use flag where it is stored.
inline const QString kProhibitIpsecValue = QStringLiteral("ProhibitIpSec");

} // namespace lumvex::platform
