#pragma once

#include <QString>

namespace lumvex {

// MD5 of the UTF-8 bytes of the text, as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& text);

// Base64 decoding (standard alphabet). Up to two trailing "=" are dropped; each decoded
// byte becomes one character whose code is the byte value (0..255), never UTF-8 decoded.
// A trailing group of two or three characters yields one or two more characters; a
// single leftover character is ignored. Characters outside the alphabet count as 0.
QString Base64Text(const QString& text);

// Swaps the first two pieces of n characters (the second may be shorter, or empty for
// texts of n characters or fewer), then decodes with Base64Text.
QString SwapRound(const QString& text, int n);

// Dial password: Base64Text four times, then four SwapRounds (A1..A4); the third drops
// an A0-character prefix before cutting.
QString DescrambleA(const QString& text);

// Line server address: three SwapRounds (B1..B3).
QString DescrambleB(const QString& text);

// Login digests, computed from the trimmed user name and password at each login press.
struct LoginDigests
{
    QString UserKey;
    QString PassKey;
    QString ViewToken;
};
LoginDigests ComputeLoginDigests(const QString& user, const QString& password);

// Check keys, computed once when the main window starts.
struct CheckKeys
{
    QString CheckKeyA;
    QString CheckKeyB;
};
CheckKeys ComputeCheckKeys(const QString& userKey, const QString& passKey);

// The ipcheck request's check code, computed at every connect.
QString ComputeCheckCode(const QString& checkKeyA, const QString& checkKeyB);

} // namespace lumvex
