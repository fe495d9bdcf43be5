/*
 * Turns fixture data into the reply bodies of the back end. The builders return plain QString
 * text, and EncodeForBackend is the separate last step that makes wire bytes of it. LineListText
 * gets each entry's value from LineEntry, and nothing here keeps state between calls.
 */
#include "refserver/replytext.h"

#include "refserver/scramble.h"

#include <QStringEncoder>
#include <lumvex/buildconfig.h>

namespace lumvex::refserver {

QString DiscoveryText(const Discovery& d, const QString& clientAddress, const QString& serviceHost)
{
    const QString local = d.localAddress.isEmpty() ? clientAddress : d.localAddress;
    const QString host = d.serviceHost.isEmpty() ? serviceHost : d.serviceHost;
    // Works on a copy, so the fixture text keeps its placeholder. The URL gets the same host as
    // the reply's own host field, fallback included.
    QString url = d.downloadUrl;
    url.replace(QLatin1String("{service}"), host);
    return local + u'-' + d.bypassAddress + u'|' + d.version + u'-' + d.updateLevel + u'-' +
           d.carried + u'-' + d.heartbeatMs + u'|' + host + QStringLiteral("|(") + url +
           QStringLiteral(")|") + d.extra;
}

QString LineEntry(const Line& line, Language language)
{
    const QString scrambled = ScrambleB(line.address.toLatin1());
    // A raw entry replaces the whole value: rate, marknum, status, mode and patterns are left out,
    // and the address appears only where "{scrambled}" stands.
    if (line.rawEntry) {
        QString raw = *line.rawEntry;
        return raw.replace(QLatin1String("{scrambled}"), scrambled);
    }
    // With scrambled address S, rate 35, marknum 2, status 1 and mode m this gives "S,35,2,1|m";
    // patterns p make it "S,35,2,1|m,p".
    QString value = scrambled + u',' + line.onlineRate + u',' + line.marknum + u',' +
                    line.l2tpStatus + u'|' + line.mode;
    const QString patterns = line.modeKey.in(language);
    if (!patterns.isEmpty())
        value += u',' + patterns;
    return value;
}

QString LineListText(const QList<Area>& areas, Language language)
{
    QString text;
    for (const Area& area : areas) {
        text += u'[' + area.name.in(language) + QStringLiteral("]\r\n");
        for (const Line& line : area.lines)
            text +=
                line.name.in(language) + u'=' + LineEntry(line, language) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString PageHtml(const Page& page, Language language)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the title or body is
    // left as it is.
    return QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\r\n"
                          "<title>%2</title>\r\n</head>\r\n<body>\r\n%3\r\n</body>\r\n</html>\r\n")
        .arg(QLatin1String(config::kBackendEncoding), page.title.in(language), page.body);
}

QByteArray EncodeForBackend(const QString& text)
{
    QStringEncoder encoder(config::kBackendEncoding);
    if (!encoder.isValid())
        qFatal("text encoding %s is not available", config::kBackendEncoding);
    return encoder.encode(text);
}

} // namespace lumvex::refserver
