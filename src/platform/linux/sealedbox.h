#pragma once

#include <QByteArray>
#include <optional>

namespace lumvex::platform {

// The protected form of a secret: authenticated encryption (XSalsa20-Poly1305) under a
// 32-byte key, behind a small header that says which key sealed it.
//
//   "LP" | version (1) | key source | nonce (24 bytes) | MAC (16 bytes) + ciphertext
enum class SealKeySource : quint8 {
    SecretService = 1, // the key kept in the user's Secret Service
    KeyFile = 2,       // the key kept in the user's private key file
};

inline constexpr int kSealKeyBytes = 32;

// Seals plain under key; std::nullopt when the key has the wrong size or the crypto
// library cannot start.
std::optional<QByteArray> Seal(const QByteArray& plain, const QByteArray& key,
                               SealKeySource source);

// The key source a sealed blob names; std::nullopt when blob is not one of ours.
std::optional<SealKeySource> SealedWith(const QByteArray& blob);

// Opens a sealed blob; std::nullopt when it is damaged, altered or sealed with another key.
std::optional<QByteArray> Unseal(const QByteArray& blob, const QByteArray& key);

// A new random key.
QByteArray NewSealKey();

} // namespace lumvex::platform
