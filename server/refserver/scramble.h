#pragma once

#include <QByteArray>
#include <QString>

namespace lumvex::refserver {

// The operator's side of the address and credential scrambles. Each function is the exact
// inverse of the client's decoder for every input length: feeding the result to the
// decoder gives back the bytes, one character per byte (codes 0..255).
//
// Base64 is written without padding, so no "=" ever appears inside a scrambled text and a
// trailing group of two or three characters carries the last one or two bytes.

// Inverse of DescrambleB: the text sent as the first field of a line entry.
QString ScrambleB(const QByteArray& address);

// Inverse of DescrambleA: the dial password piece of an authorisation reply. The prefix
// the decoder drops before its third round is filled with random letters.
QString ScrambleA(const QByteArray& password);

// The dial user name piece of an authorisation reply: base64 applied twice (with padding,
// which the client's decoder drops).
QString EncodeDialName(const QByteArray& name);

// Inverse of one SwapRound(text, n): the text that SwapRound turns into `bytes`.
QByteArray UnswapRound(const QByteArray& bytes, int n);

} // namespace lumvex::refserver
