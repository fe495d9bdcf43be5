// Base64 and the two de-scramblers: any text decodes within its bounds to characters of
// one byte each, and whatever the back end's scrambles make of some bytes decodes back to
// exactly those bytes.
#include "backend/digests.h"
#include "fuzzsupport.h"
#include "refserver/scramble.h"

using namespace lumvex;

namespace {

constexpr int kMaxRoundLength = 40;

void CheckDecoded(const QString& input, const QString& decoded)
{
    FUZZ_CHECK(decoded.size() <= input.size() / 4 * 3 + 2);
    for (const QChar c : decoded)
        FUZZ_CHECK(c.unicode() <= 0xFF);
}

void CheckAnyText(const QString& text, int n)
{
    CheckDecoded(text, Base64Text(text));
    CheckDecoded(text, SwapRound(text, n));
    CheckDecoded(text, DescrambleB(text));
    CheckDecoded(text, DescrambleA(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const int n = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]) % kMaxRoundLength;
    CheckAnyText(QString::fromLatin1(bytes), n);
    CheckAnyText(QString::fromUtf8(bytes), n);

    const QString original = QString::fromLatin1(bytes);
    FUZZ_CHECK(Base64Text(QString::fromLatin1(bytes.toBase64())) == original);
    FUZZ_CHECK(Base64Text(QString::fromLatin1(bytes.toBase64(
                   QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals))) == original);
    FUZZ_CHECK(SwapRound(QString::fromLatin1(refserver::UnswapRound(bytes, n)), n) == original);
    FUZZ_CHECK(DescrambleB(refserver::ScrambleB(bytes)) == original);
    FUZZ_CHECK(DescrambleA(refserver::ScrambleA(bytes)) == original);
    FUZZ_CHECK(Base64Text(Base64Text(refserver::EncodeDialName(bytes))) == original);
    return 0;
}
