/*
 * Encrypts and authenticates byte arrays with libsodium's secretbox and opens them again. Seal
 * writes header, nonce and ciphertext into one buffer, and Unseal finds them by the same offsets,
 * so the layout constants bind both. SealedWith checks length and header first, which lets Unseal
 * do its size arithmetic without further checks.
 */
#include "platform/linux/sealedbox.h"

#include <sodium.h>

namespace lumvex::platform {

namespace {

constexpr char kMagic0 = 'L';
constexpr char kMagic1 = 'P';
constexpr quint8 kVersion = 1;
constexpr int kHeaderBytes = 4;
constexpr int kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr int kMacBytes = crypto_secretbox_MACBYTES;

static_assert(kSealKeyBytes == crypto_secretbox_KEYBYTES);

bool cryptoReady()
{
    // sodium_init returns 1 when the library was already started, so a negative result alone means
    // failure. The static local runs it once and keeps the answer, a failure included, for the
    // life of the process.
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QByteArray> Seal(const QByteArray& plain, const QByteArray& key, SealKeySource source)
{
    if (!cryptoReady() || key.size() != kSealKeyBytes)
        return std::nullopt;
    // An empty plain still gives 4 + 24 + 16 = 44 bytes, the shortest blob SealedWith accepts.
    QByteArray blob(kHeaderBytes + kNonceBytes + kMacBytes + plain.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = kVersion;
    out[3] = static_cast<unsigned char>(source);
    // A nonce must not repeat under one key, so a fresh random one is drawn per call and travels
    // in the blob.
    unsigned char* nonce = out + kHeaderBytes;
    ::randombytes_buf(nonce, kNonceBytes);
    ::crypto_secretbox_easy(out + kHeaderBytes + kNonceBytes,
                            reinterpret_cast<const unsigned char*>(plain.constData()),
                            static_cast<unsigned long long>(plain.size()), nonce,
                            reinterpret_cast<const unsigned char*>(key.constData()));
    return blob;
}

std::optional<SealKeySource> SealedWith(const QByteArray& blob)
{
    if (blob.size() < kHeaderBytes + kNonceBytes + kMacBytes || blob[0] != kMagic0 ||
        blob[1] != kMagic1 || quint8(blob[2]) != kVersion)
        return std::nullopt;
    const auto source = static_cast<SealKeySource>(quint8(blob[3]));
    if (source != SealKeySource::SecretService && source != SealKeySource::KeyFile)
        return std::nullopt;
    return source;
}

std::optional<QByteArray> Unseal(const QByteArray& blob, const QByteArray& key)
{
    if (!cryptoReady() || key.size() != kSealKeyBytes || !SealedWith(blob))
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(blob.constData());
    const qsizetype cipherBytes = blob.size() - kHeaderBytes - kNonceBytes;
    // Cannot be negative after the SealedWith check: a 50-byte blob has 22 cipher bytes and so 6
    // of plain.
    QByteArray plain(cipherBytes - kMacBytes, Qt::Uninitialized);
    if (::crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), in + kHeaderBytes + kNonceBytes,
            static_cast<unsigned long long>(cipherBytes), in + kHeaderBytes,
            reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

QByteArray NewSealKey()
{
    QByteArray key(kSealKeyBytes, Qt::Uninitialized);
    if (!cryptoReady())
        return {};
    ::randombytes_buf(key.data(), size_t(key.size()));
    return key;
}

} // namespace lumvex::platform
