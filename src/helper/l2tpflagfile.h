#pragma once

#include <QString>

namespace lumvex::helper {

// The first-use flag of L2TP dials ("ProhibitIpSec": this machine dials L2TP without
// IPsec), kept by the service in a small root-only file of its state folder, so that it is
// the machine's and no user can set it without the service.
class L2tpFlagFile
{
public:
    static inline const QString kFileName = QStringLiteral("l2tp-state");

    explicit L2tpFlagFile(QString folder);

    bool isSet() const;
    // Stores the flag; false when the file cannot be written.
    bool set();

    QString path() const;

private:
    const QString m_folder;
};

} // namespace lumvex::helper
