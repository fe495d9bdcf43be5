/*
 * Turns field lists into the bytes of a form body, one Unicode character at a time:
 * EncodeFormFields joins the pairs and passes each value, but not the names, through
 * EncodeFormValue.
 */
#include "backend/formencoding.h"

#include <QStringView>

namespace lumvex {

namespace {

bool NeedsEncoding(char32_t code)
{
    switch (code) {
    case U'*':
    case U'#':
    case U'%':
    case U'<':
    case U'>':
    case U'[':
    case U']':
        return true;
    default:
        // A space (32) is encoded, giving "%20" and not "+"; code 128 itself still passes as plain
        // UTF-8.
        return code < 33 || code > 128;
    }
}

void AppendPercentEncoded(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would index outside kHex
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
}

} // namespace

QByteArray EncodeFormValue(const QString& value)
{
    QByteArray out;
    out.reserve(value.size());
    // Working on UTF-16 units would split a surrogate pair, and neither half has a UTF-8 form of
    // its own.
    const QList<uint> codes = value.toUcs4(); // lone surrogates become U+FFFD
    for (const uint code : codes) {
        const QByteArray utf8 =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).toUtf8();
        if (NeedsEncoding(code))
            AppendPercentEncoded(out, utf8);
        else
            out += utf8;
    }
    return out;
}

QByteArray EncodeFormFields(const FormFields& fields)
{
    QByteArray body;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            body += '&';
        body += fields[i].name.toUtf8();
        body += '=';
        body += EncodeFormValue(fields[i].value);
    }
    return body;
}

} // namespace lumvex
