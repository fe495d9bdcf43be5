/*
 * Works out how fetched web text is encoded and converts it to a QString. DecodeWebText tries one
 * source of the encoding after another; the two charset functions supply names, and decodeWith
 * gives no result for an empty or unknown name, so the next source gets its turn.
 */
#include "backend/webpage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace lumvex {
namespace {

// A meta tag declaring the charset sits near the top of the page.
constexpr qsizetype kCharsetSniffBytes = 4096;

std::optional<QString> decodeWith(const QByteArray& name, const QByteArray& body)
{
    if (name.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return std::nullopt;
    // decode() yields a lazy result that refers to the decoder; converting to QString here does
    // the work while the decoder still exists.
    return QString(decoder.decode(body));
}

} // namespace

QByteArray CharsetOfContentType(const QByteArray& contentType)
{
    // An opening quote is skipped, not captured: charset="GBK" and charset=GBK both give GBK, in
    // the case it was written.
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QByteArray DeclaredHtmlCharset(const QByteArray& html)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the tags can be searched before the real
    // encoding is known.
    const QString head = QString::fromLatin1(html.left(kCharsetSniffBytes));
    QRegularExpressionMatchIterator it = meta.globalMatch(head);
    while (it.hasNext()) {
        const QByteArray charset = CharsetOfContentType(it.next().captured(0).toLatin1());
        if (!charset.isEmpty())
            return charset;
    }
    return {};
}

QString DecodeWebText(const QByteArray& body, const QByteArray& contentType,
                      const QByteArray& fallbackEncoding, bool isHtml)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(body);
    if (body.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(body);
    if (body.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(body);
    for (const QByteArray& name :
         {CharsetOfContentType(contentType), isHtml ? DeclaredHtmlCharset(body) : QByteArray()}) {
        if (std::optional<QString> text = decodeWith(name, body))
            return *text;
    }
    // Undeclared: text that is valid UTF-8 is taken as such (the back end's encoding
    // practically never forms valid UTF-8 sequences); anything else is the back end's.
    QStringDecoder utf8(QStringConverter::Utf8);
    // The conversion to QString runs the decoder, so hasError() tells something only after this
    // line.
    const QString asUtf8 = utf8.decode(body);
    if (!utf8.hasError())
        return asUtf8;
    if (std::optional<QString> text = decodeWith(fallbackEncoding, body))
        return *text;
    // Reached only when the fallback name is empty or unknown; invalid bytes become replacement
    // characters.
    return QString::fromUtf8(body);
}

} // namespace lumvex
