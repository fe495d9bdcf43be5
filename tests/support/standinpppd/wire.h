#pragma once

#include <QByteArray>
#include <QList>

// PPP in HDLC-like framing over a tty (RFC 1662), as far as the stand-in speaks it: whole
// frames with address, control and FCS-16, and PAP's Authenticate-Request and its answers
// (RFC 1334).

inline constexpr quint16 kPapProtocol = 0xC023;
inline constexpr quint8 kPapRequest = 1;
inline constexpr quint8 kPapAck = 2;
inline constexpr quint8 kPapNak = 3;

QByteArray FramePpp(quint16 protocol, const QByteArray& payload);

// Collects bytes read from the tty and hands out whole frames (address, control and FCS
// checked and removed): protocol in the first two bytes, then the payload.
class FrameReader
{
public:
    QList<QByteArray> feed(const QByteArray& bytes);

private:
    QByteArray m_current;
    bool m_escape = false;
};

QByteArray PapRequest(quint8 id, const QByteArray& user, const QByteArray& password);
QByteArray PapAnswer(quint8 code, quint8 id);
// Reads a request's user and password; false when the payload is no request.
bool ReadPapRequest(const QByteArray& payload, QByteArray* user, QByteArray* password);
