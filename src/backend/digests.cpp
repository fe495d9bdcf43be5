/*
 * Computes MD5 login digests and check keys, and unscrambles texts by rounds of swapping and
 * Base64 decoding. SwapRound ends in Base64Text, and both Descramble functions chain such rounds,
 * each working on the output of the one before. The Compute functions chain Md5Hex over
 * hexadecimal text and salts from the build configuration. The order of rounds, pieces and salts
 * is part of the result, so changing it changes every value derived from it.
 */
#include "backend/digests.h"

#include <lumvex/buildconfig.h>

#include <QCryptographicHash>

namespace lumvex {
namespace {

int sextet(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 0;
}

void appendByte(QString& out, int value)
{
    // The callers' sums already fit a byte: the largest are 63 * 4 + 3, 15 * 16 + 15 and 3 * 64 +
    // 63, each 255.
    out.append(QChar(static_cast<char16_t>(value & 0xFF)));
}

} // namespace

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Base64Text(const QString& text)
{
    qsizetype len = text.size();
    if (len > 0 && text[len - 1] == u'=')
        --len;
    if (len > 0 && text[len - 1] == u'=')
        --len;

    QString out;
    out.reserve(len * 3 / 4 + 2);
    qsizetype i = 0;
    // Four characters of 6 bits make three bytes: "TWFu" gives 19, 22, 5, 46 and so 77, 97, 110,
    // which is "Man".
    for (; i + 4 <= len; i += 4) {
        const int a = sextet(text[i]), b = sextet(text[i + 1]);
        const int c = sextet(text[i + 2]), d = sextet(text[i + 3]);
        appendByte(out, a * 4 + b / 16);
        appendByte(out, (b % 16) * 16 + c / 4);
        appendByte(out, (c % 4) * 64 + d);
    }
    const qsizetype rest = len - i;
    // "TWE=" leaves three characters, 19, 22, 4, and yields 77 and 97, "Ma"; "TQ==" leaves two and
    // yields "M".
    if (rest >= 2) {
        const int a = sextet(text[i]), b = sextet(text[i + 1]);
        appendByte(out, a * 4 + b / 16);
        if (rest == 3) {
            const int c = sextet(text[i + 2]);
            appendByte(out, (b % 16) * 16 + c / 4);
        }
    }
    return out;
}

QString SwapRound(const QString& text, int n)
{
    // With n = 2, "abcdef" is put together as "cdabef" before decoding, and the shorter "abc" as
    // "cab".
    const QString head = text.left(n);
    const QString second = text.mid(n, n);
    const QString rest = text.mid(qsizetype(n) * 2);
    return Base64Text(second + head + rest);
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
