#pragma once

#include "refserver/fixture.h"

#include <QByteArray>
#include <QString>

namespace lumvex::refserver {

// Texts of the replies that carry data, before they are encoded for the wire.

// "local-bypass|version-level-carried-ms|host|(url)|extra". `clientAddress` stands in for
// an empty local address; `serviceHost` for an empty discovery.serviceHost and for
// "{service}" in the download URL.
QString DiscoveryText(const Discovery& discovery, const QString& clientAddress,
                      const QString& serviceHost);

// The line list as INI text (CR LF line ends): a section per area, an entry per line,
// names in the given language, each address scrambled.
QString LineListText(const QList<Area>& areas, Language language);

// One line's entry value: scrambled address, online rate, marknum, l2tpstatus|mode and, for a
// non-empty pattern list, the patterns.
QString LineEntry(const Line& line, Language language);

// A small HTML page whose head declares the back end's encoding.
QString PageHtml(const Page& page, Language language);

// Text in the back end's encoding (config::kBackendEncoding).
QByteArray EncodeForBackend(const QString& text);

} // namespace lumvex::refserver
