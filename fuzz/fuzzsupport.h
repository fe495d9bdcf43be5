#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets. A target states what must hold for every input with
// FUZZ_CHECK; a broken property aborts, which the fuzzer reports like a crash and keeps the
// input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::lumvex::fuzz::Fail(__FILE__, __LINE__, #condition);                                  \
    } while (false)

namespace lumvex::fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition);

// The input as bytes.
QByteArray Bytes(const uint8_t* data, size_t size);

// The input cut at NUL bytes into at most `count` parts; the last part keeps the rest,
// NUL bytes included. Seeds are written in this form (printf 'a\0b').
QList<QByteArray> Parts(const QByteArray& input, int count);

// Bytes read as the client reads the back end's replies (the build's back-end encoding).
QString BackendText(const QByteArray& bytes);

} // namespace lumvex::fuzz
