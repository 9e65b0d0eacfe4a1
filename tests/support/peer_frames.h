#pragma once

// The display's side of the two frame layouts, written separately from the program's own
// framing so that a fault in one cannot hide the same fault in the other.
//
//   newer:      7F LEN 99 A2 B3 C4 02 FF CMD TYPE params SUM CF
//               LEN = 9 + params, SUM = bytes 1..LEN mod 256
//   compatible: AA 55 LEN(lo hi) H0 H1 H2 H3 payload SUM(lo hi) 55 AA
//               LEN = payload + 6, SUM = bytes 2..LEN+1 mod 65536

#include <QByteArray>
#include <QString>

namespace peer {

enum class Family { Newer, Compatible };

constexpr unsigned char kRequest = 0xA0;
constexpr unsigned char kAnswer = 0xA1;

// Header bytes of a compatible frame written by the display (byte 4 may be anything).
QByteArray displayHeader();
// Header bytes of a compatible frame written by the PC.
QByteArray pcHeader();

QByteArray newerFrame(unsigned char command, unsigned char type, const QByteArray& params = {});
QByteArray compatibleFrame(const QByteArray& payload, const QByteArray& header = displayHeader());

// Four lower-case hexadecimal digits per UTF-16 unit, as the compatible family writes text.
QByteArray hexText(const QString& text);

// Copies with one fault: checksum off by one, end byte(s) wrong.
QByteArray withBadChecksum(const QByteArray& frame);
QByteArray withBadEnd(const QByteArray& frame);

// One frame found in a byte stream.
struct Frame {
    Family family = Family::Newer;
    QByteArray bytes;   // the whole frame, start to end bytes
    qint64 atUs = 0;    // steady-clock time its last byte arrived

    // Newer family.
    unsigned char command() const { return static_cast<unsigned char>(bytes.at(8)); }
    unsigned char type() const { return static_cast<unsigned char>(bytes.at(9)); }
    QByteArray params() const { return bytes.mid(10, bytes.size() - 12); }
    bool checksumOk() const;
    // Compatible family.
    QByteArray header() const { return bytes.mid(4, 4); }
    QByteArray payload() const { return bytes.mid(8, bytes.size() - 12); }
};

// Takes every complete frame of either family off the front of buffer; bytes that cannot
// start a frame are dropped, an incomplete frame stays for more bytes.
QList<Frame> takeFrames(QByteArray& buffer, qint64 atUs);

} // namespace peer
