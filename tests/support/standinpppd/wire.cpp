/*
 * Packs PAP messages into PPP frames and unpacks them again. FramePpp() adds the protocol, while
 * FrameReader leaves it at the front of what it returns; so PapRequest() builds a message without
 * it and ReadPapRequest() expects it.
 */
#include "wire.h"

namespace {

constexpr char kFlag = 0x7E;
constexpr char kEscape = 0x7D;
constexpr quint8 kEscapeBit = 0x20;
constexpr quint16 kFcsInit = 0xFFFF;
// What the checksum leaves when run over a body and its own appended FCS, so the reader needn't
// split them.
constexpr quint16 kFcsGood = 0xF0B8;
constexpr quint16 kFcsPolynomial = 0x8408;

quint16 fcs16(quint16 fcs, const QByteArray& bytes)
{
    for (const char c : bytes) {
        fcs ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            fcs = (fcs & 1) ? quint16((fcs >> 1) ^ kFcsPolynomial) : quint16(fcs >> 1);
    }
    return fcs;
}

} // namespace

QByteArray FramePpp(quint16 protocol, const QByteArray& payload)
{
    QByteArray body;
    body += char(0xFF);
    body += char(0x03);
    body += char(protocol >> 8);
    body += char(protocol & 0xFF);
    body += payload;
    const quint16 fcs = quint16(~fcs16(kFcsInit, body));
    // The FCS goes out low byte first; the other order would break the kFcsGood check.
    body += char(fcs & 0xFF);
    body += char(fcs >> 8);
    QByteArray out(1, kFlag);
    for (const char c : body) {
        // 0x03 is sent as 0x7D 0x23.
        if (quint8(c) < kEscapeBit || c == kFlag || c == kEscape) {
            out += kEscape;
            out += char(c ^ kEscapeBit);
        } else {
            out += c;
        }
    }
    return out + kFlag;
}

QList<QByteArray> FrameReader::feed(const QByteArray& bytes)
{
    QList<QByteArray> frames;
    for (const char c : bytes) {
        if (c == kFlag) {
            // Damaged frames and the empty ones between adjacent flags are dropped silently.
            if (m_current.size() > 4 && fcs16(kFcsInit, m_current) == kFcsGood &&
                quint8(m_current[0]) == 0xFF && m_current[1] == 0x03)
                frames << m_current.mid(2, m_current.size() - 4);
            m_current.clear();
            m_escape = false;
        } else if (c == kEscape) {
            m_escape = true;
        } else {
            m_current += m_escape ? char(c ^ kEscapeBit) : c;
            m_escape = false;
        }
    }
    return frames;
}

QByteArray PapRequest(quint8 id, const QByteArray& user, const QByteArray& password)
{
    // User "ab" and password "xyz" give 4 + 1 + 2 + 1 + 3 = 11.
    const int length = 4 + 1 + int(user.size()) + 1 + int(password.size());
    QByteArray out;
    out += char(kPapRequest);
    out += char(id);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += char(user.size());
    out += user;
    out += char(password.size());
    out += password;
    return out;
}

QByteArray PapAnswer(quint8 code, quint8 id)
{
    QByteArray out;
    out += char(code);
    out += char(id);
    out += char(0);
    // Four header bytes plus a zero message length.
    out += char(5);
    out += char(0);
    return out;
}

bool ReadPapRequest(const QByteArray& payload, QByteArray* user, QByteArray* password)
{
    // Eight bytes are the protocol, the header and two zero lengths.
    if (payload.size() < 8 || quint8(payload[0]) != (kPapProtocol >> 8) ||
        quint8(payload[1]) != (kPapProtocol & 0xFF) || payload[2] != kPapRequest)
        return false;
    const QByteArray pap = payload.mid(2);
    const int userLength = quint8(pap[4]);
    if (pap.size() < 5 + userLength + 1)
        return false;
    *user = pap.mid(5, userLength);
    const int passwordLength = quint8(pap[5 + userLength]);
    *password = pap.mid(6 + userLength, passwordLength);
    // mid() stops at the end of the data, so a truncated password comes out short.
    return password->size() == passwordLength;
}
