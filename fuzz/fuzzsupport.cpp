/*
 * Turns a fuzzer's raw buffer into the byte arrays and text that the targets check, and ends the
 * process with the failed condition on stderr when a property is broken.
 */
#include "fuzzsupport.h"

#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>
#include <lumvex/buildconfig.h>

namespace lumvex::fuzz {

void Fail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::abort();
}

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QList<QByteArray> Parts(const QByteArray& input, int count)
{
    QList<QByteArray> parts;
    qsizetype start = 0;
    // Stops one short of count to leave room for the tail: with count 2, "a\0b\0c" gives "a" and
    // "b\0c". Empty input still gives one empty part, so parts[0] exists.
    while (parts.size() + 1 < count) {
        const qsizetype nul = input.indexOf('\0', start);
        if (nul < 0)
            break;
        parts.append(input.mid(start, nul - start));
        start = nul + 1;
    }
    parts.append(input.mid(start));
    return parts;
}

QString BackendText(const QByteArray& bytes)
{
    QStringDecoder decoder(config::kBackendEncoding);
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

} // namespace lumvex::fuzz
