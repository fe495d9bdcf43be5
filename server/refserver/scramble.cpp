#include "refserver/scramble.h"

#include <QRandomGenerator>
#include <lumvex/buildconfig.h>

namespace lumvex::refserver {
namespace {

QByteArray unpaddedBase64(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
}

// SwapRound cuts its input into a head of up to n characters, a second piece of up to n
// characters and the rest, and decodes second + head + rest. Given the decoder's input
// E = second + head + rest, the original text is head + second + rest, where the second
// piece is as long as what followed the first n characters of the original.
QByteArray unswap(const QByteArray& e, int n)
{
    const qsizetype m = e.size();
    const qsizetype headLen = std::min<qsizetype>(n, m);
    const qsizetype secondLen = std::clamp<qsizetype>(m - n, 0, n);
    return e.mid(secondLen, headLen) + e.left(secondLen) + e.mid(secondLen + headLen);
}

QByteArray randomLetters(int count)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
    return out;
}

} // namespace

QByteArray UnswapRound(const QByteArray& bytes, int n)
{
    return unswap(unpaddedBase64(bytes), n);
}

QString ScrambleB(const QByteArray& address)
{
    QByteArray t = UnswapRound(address, config::kScrambleB3);
    t = UnswapRound(t, config::kScrambleB2);
    t = UnswapRound(t, config::kScrambleB1);
    return QString::fromLatin1(t);
}

QString ScrambleA(const QByteArray& password)
{
    QByteArray t = UnswapRound(password, config::kScrambleA4);
    t = UnswapRound(t, config::kScrambleA3);
    t = randomLetters(config::kScrambleA0) + t;
    t = UnswapRound(t, config::kScrambleA2);
    t = UnswapRound(t, config::kScrambleA1);
    for (int i = 0; i < 4; ++i)
        t = unpaddedBase64(t);
    return QString::fromLatin1(t);
}

QString EncodeDialName(const QByteArray& name)
{
    return QString::fromLatin1(name.toBase64().toBase64());
}

} // namespace lumvex::refserver
