/*
 * Builds test frames of both families and splits a received byte stream back into them. takeFrames
 * scans for a start byte and asks newerAt or compatibleAt whether a whole frame, no frame or too
 * few bytes sit there. It then removes consumed and skipped bytes from the buffer, leaving an
 * incomplete tail. The builders and Frame::checksumOk share the two sum helpers.
 */
#include "tests/support/peer_frames.h"

#include <QList>

namespace peer {

namespace {

// Plain bytes, not a QByteArray: frames may be built during other files' static set-up.
const char kMagic[] = "\x99\xA2\xB3\xC4\x02\xFF";
constexpr int kMagicSize = 6;
constexpr int kMaxCompatibleFrame = 4096;

unsigned char byteAt(const QByteArray& b, int i) { return static_cast<unsigned char>(b.at(i)); }

// Sums LEN bytes from the length byte on: with no params LEN is 9, so bytes 1 to 9 (length, magic,
// command, type) count, mod 256.
unsigned newerSum(const QByteArray& frame, int len)
{
    unsigned sum = 0;
    for (int i = 1; i <= len; ++i)
        sum += byteAt(frame, i);
    return sum & 0xFF;
}

// Sums from the first length byte to the payload's end: for a two-byte payload len is 8, so bytes
// 2 to 9 count, mod 65536.
unsigned compatibleSum(const QByteArray& frame, int len)
{
    unsigned sum = 0;
    for (int i = 2; i <= len + 1; ++i)
        sum += byteAt(frame, i);
    return sum & 0xFFFF;
}

enum class Candidate { Frame, NotAFrame, NeedMore };

// A newer frame at the front: start byte, then the magic as far as it has arrived.
Candidate newerAt(const QByteArray& b, int& length)
{
    if (b.size() < 2)
        return Candidate::NeedMore;
    const int len = byteAt(b, 1);
    // Below 9 the magic, command and type cannot fit, so the 0x7F is taken as a plain data byte.
    if (len < 9)
        return Candidate::NotAFrame;
    // The magic is compared only as far as bytes have arrived, so a partial header that already
    // differs is rejected without waiting.
    for (int i = 0; i < kMagicSize && 2 + i < b.size(); ++i)
        if (b.at(2 + i) != kMagic[i])
            return Candidate::NotAFrame;
    // Start, length and end bytes around LEN bytes: for LEN 9 the frame is 12 bytes, and the end
    // byte sits at index 11 (len + 2).
    length = len + 3;
    if (b.size() < length)
        return Candidate::NeedMore;
    return byteAt(b, len + 2) == 0xCF ? Candidate::Frame : Candidate::NotAFrame;
}

// A compatible frame at the front: start pair, a sane length, 00 03 closing the header.
Candidate compatibleAt(const QByteArray& b, int& length)
{
    // With under four bytes only a wrong second byte decides; otherwise the scan waits.
    if (b.size() < 4)
        return b.size() < 2 || byteAt(b, 1) == 0x55 ? Candidate::NeedMore : Candidate::NotAFrame;
    if (byteAt(b, 1) != 0x55)
        return Candidate::NotAFrame;
    const int len = byteAt(b, 2) | (byteAt(b, 3) << 8);
    // Without this bound, noise after AA 55 could read as a huge length and keep the scan waiting
    // for bytes that never come.
    if (len < 6 || len + 6 > kMaxCompatibleFrame)
        return Candidate::NotAFrame;
    // Header bytes 6 and 7 are checked as soon as they are present, before the whole frame has
    // arrived.
    if ((b.size() > 6 && byteAt(b, 6) != 0x00) || (b.size() > 7 && byteAt(b, 7) != 0x03))
        return Candidate::NotAFrame;
    length = len + 6;
    if (b.size() < length)
        return Candidate::NeedMore;
    // The sum's two bytes sit at len + 2 and len + 3, and the closing pair at len + 4 and len + 5.
    return byteAt(b, len + 4) == 0x55 && byteAt(b, len + 5) == 0xAA ? Candidate::Frame
                                                                     : Candidate::NotAFrame;
}

} // namespace

QByteArray displayHeader() { return QByteArray::fromHex("01100003"); }
QByteArray pcHeader() { return QByteArray::fromHex("00020003"); }

QByteArray newerFrame(unsigned char command, unsigned char type, const QByteArray& params)
{
    QByteArray f;
    f.append(char(0x7F));
    f.append(char(9 + params.size()));
    f.append(kMagic, kMagicSize);
    f.append(char(command));
    f.append(char(type));
    f.append(params);
    // The sum is taken before SUM and CF are appended, so every byte after the start byte is
    // counted.
    f.append(char(newerSum(f, 9 + params.size())));
    f.append(char(0xCF));
    return f;
}

QByteArray compatibleFrame(const QByteArray& payload, const QByteArray& header)
{
    const int len = payload.size() + 6;
    QByteArray f;
    f.append(char(0xAA));
    f.append(char(0x55));
    f.append(char(len & 0xFF));
    f.append(char(len >> 8));
    f.append(header);
    f.append(payload);
    // With a four-byte header f now holds len + 2 bytes, so the sum covers the length, header and
    // payload.
    const unsigned sum = compatibleSum(f, len);
    f.append(char(sum & 0xFF));
    f.append(char(sum >> 8));
    f.append(char(0x55));
    f.append(char(0xAA));
    return f;
}

QByteArray hexText(const QString& text)
{
    QByteArray out;
    // Each UTF-16 unit becomes four digits, for example 'A' gives "0041"; a surrogate pair gives
    // two groups.
    for (QChar unit : text)
        out.append(QByteArray::number(unit.unicode(), 16).rightJustified(4, '0'));
    return out;
}

QByteArray withBadChecksum(const QByteArray& frame)
{
    QByteArray f = frame;
    // A newer frame ends SUM CF, so its sum is second from last; a compatible one ends lo hi 55
    // AA, so its low sum byte is fourth from last.
    const int at = byteAt(f, 0) == 0x7F ? f.size() - 2 : f.size() - 4;
    f[at] = char(byteAt(f, at) + 1);
    return f;
}

QByteArray withBadEnd(const QByteArray& frame)
{
    QByteArray f = frame;
    f[f.size() - 1] = char(byteAt(f, f.size() - 1) ^ 0x01);
    return f;
}

bool Frame::checksumOk() const
{
    // Recomputes over bytes 1 to size - 3 and compares with the stored sum byte.
    if (family == Family::Newer)
        return newerSum(bytes, bytes.size() - 3) == byteAt(bytes, bytes.size() - 2);
    const unsigned sum = byteAt(bytes, bytes.size() - 4) | (byteAt(bytes, bytes.size() - 3) << 8);
    return compatibleSum(bytes, bytes.size() - 6) == sum;
}

QList<Frame> takeFrames(QByteArray& buffer, qint64 atUs)
{
    QList<Frame> frames;
    int pos = 0;
    while (pos < buffer.size()) {
        const unsigned char first = byteAt(buffer, pos);
        if (first != 0x7F && first != 0xAA) {
            ++pos;
            continue;
        }
        // A copy is taken so that the candidate checks can index from 0.
        const QByteArray rest = buffer.mid(pos);
        int length = 0;
        const Candidate c = first == 0x7F ? newerAt(rest, length) : compatibleAt(rest, length);
        // The scan stops at the first incomplete frame, so it and everything after it stay in the
        // buffer for the next call.
        if (c == Candidate::NeedMore)
            break;
        // A false start skips only its first byte, so a real frame beginning inside it is still
        // found.
        if (c == Candidate::NotAFrame) {
            ++pos;
            continue;
        }
        Frame f;
        f.family = first == 0x7F ? Family::Newer : Family::Compatible;
        f.bytes = rest.left(length);
        // Every frame taken in one call gets the same arrival time.
        f.atUs = atUs;
        frames.append(f);
        pos += length;
    }
    buffer.remove(0, pos);
    return frames;
}

} // namespace peer
