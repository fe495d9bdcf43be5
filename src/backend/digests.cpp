#include "backend/digests.h"

#include <QCryptographicHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <lumvex/buildconfig.h>

namespace lumvex {
namespace {

// The value of a base-64 digit; anything else counts as 0.
constexpr std::array<quint8, 128> kSextets = [] {
    std::array<quint8, 128> t{};
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = quint8(i);
        t['a' + i] = quint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = quint8(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}();

int sextet(char16_t u)
{
    return u < kSextets.size() ? kSextets[u] : 0;
}

// Base64Text of the `len` code units at `in`, written straight into the result: the line
// tree decodes an address for every row it shows.
QString DecodeBase64Text(const char16_t* in, qsizetype len)
{
    if (len > 0 && in[len - 1] == u'=')
        --len;
    if (len > 0 && in[len - 1] == u'=')
        --len;
    const qsizetype rest = len % 4;
    QString out(len / 4 * 3 + (rest >= 2 ? rest - 1 : 0), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    for (; i + 4 <= len; i += 4) {
        const int a = sextet(in[i]), b = sextet(in[i + 1]);
        const int c = sextet(in[i + 2]), d = sextet(in[i + 3]);
        *o++ = char16_t((a * 4 + b / 16) & 0xFF);
        *o++ = char16_t(((b % 16) * 16 + c / 4) & 0xFF);
        *o++ = char16_t(((c % 4) * 64 + d) & 0xFF);
    }
    if (rest >= 2) {
        const int a = sextet(in[i]), b = sextet(in[i + 1]);
        *o++ = char16_t((a * 4 + b / 16) & 0xFF);
        if (rest == 3) {
            const int c = sextet(in[i + 2]);
            *o++ = char16_t(((b % 16) * 16 + c / 4) & 0xFF);
        }
    }
    return out;
}

} // namespace

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Base64Text(const QString& text)
{
    return DecodeBase64Text(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

QString SwapRound(const QString& text, int n)
{
    if (n < 0) // left() and mid() read a negative count as "all"
        return Base64Text(text.mid(n, n) + text.left(n) + text.mid(qsizetype(n) * 2));
    // The second n units, then the first n, then the rest.
    const qsizetype size = text.size();
    const qsizetype headEnd = std::min<qsizetype>(n, size);
    const qsizetype secondEnd = std::min<qsizetype>(qsizetype(n) * 2, size);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    QVarLengthArray<char16_t, 256> swapped(size);
    char16_t* o = swapped.data();
    o = std::copy(t + headEnd, t + secondEnd, o);
    o = std::copy(t, t + headEnd, o);
    std::copy(t + secondEnd, t + size, o);
    return DecodeBase64Text(swapped.data(), size);
}

QString DescrambleA(const QString& text)
{
    QString t = text;
    for (int i = 0; i < 4; ++i)
        t = Base64Text(t);
    t = SwapRound(t, config::kScrambleA1);
    t = SwapRound(t, config::kScrambleA2);
    // The prefix is cut from the output of the second round, not from the input text; a text no
    // longer than the prefix becomes empty.
    t = SwapRound(t.mid(config::kScrambleA0), config::kScrambleA3);
    return SwapRound(t, config::kScrambleA4);
}

QString DescrambleB(const QString& text)
{
    QString t = SwapRound(text, config::kScrambleB1);
    t = SwapRound(t, config::kScrambleB2);
    return SwapRound(t, config::kScrambleB3);
}

LoginDigests ComputeLoginDigests(const QString& user, const QString& password)
{
    LoginDigests d;
    // The inner digest goes in as its 32 hexadecimal characters, not as 16 raw bytes, with the
    // salt after it.
    d.UserKey = Md5Hex(Md5Hex(user) + QLatin1String(config::kSaltS1));
    d.PassKey = Md5Hex(Md5Hex(password) + QLatin1String(config::kSaltS2));
    const QString t1 = Md5Hex(user + password);
    // Takes digits 10 to 31, the last 22 of the 32, and the token is the first 8 digits of their
    // digest.
    const QString t2 = Md5Hex(t1).mid(10, 22);
    d.ViewToken = Md5Hex(t2).left(8);
    return d;
}

CheckKeys ComputeCheckKeys(const QString& userKey, const QString& passKey)
{
    CheckKeys k;
    k.CheckKeyA = Md5Hex(userKey + passKey + QLatin1String(config::kSaltS3));
    // CheckKeyB is derived from this key, so this one must come first.
    k.CheckKeyB = Md5Hex(k.CheckKeyA + QLatin1String(config::kSaltS4));
    return k;
}

QString ComputeCheckCode(const QString& checkKeyA, const QString& checkKeyB)
{
    return Md5Hex(checkKeyA + QLatin1String(config::kSaltS5) + checkKeyB);
}

} // namespace lumvex
