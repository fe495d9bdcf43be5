/*
 * Checks and splits DNS server text in one pass; the caller's list is replaced only once every
 * piece has passed, and text without pieces succeeds with an empty list.
 */
#include "platform/dnsconfig.h"

#include <QRegularExpression>
#include <arpa/inet.h>

namespace lumvex::platform {

bool SplitServerList(const QString& servers, QStringList* out)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList list;
    for (const QString& piece : servers.split(separators, Qt::SkipEmptyParts)) {
        // Characters outside Latin-1 become "?", which inet_pton refuses.
        const QByteArray text = piece.toLatin1();
        unsigned char buffer[16];
        if (piece.size() > 45 || (inet_pton(AF_INET, text.constData(), buffer) != 1 &&
                                  inet_pton(AF_INET6, text.constData(), buffer) != 1))
            return false;
        list << piece;
    }
    *out = list;
    return true;
}

} // namespace lumvex::platform
