// Newer family: 7F LEN 99 A2 B3 C4 02 FF CMD TYPE params SUM CF, LEN + 3 bytes.

#include "link/display_protocol.h"

#include "common/clock.h"
#include "common/log.h"
#include "link/log_hex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kAnswerSize = 64;
constexpr int kAnswerWaitMs = 2000;
constexpr int kAnswerPollMs = 2;

} // namespace

int COMDEV::ReadComByHeader(unsigned char* buffer, int size)
{
    int unread = 0;
    if (const int decided = startFramedRead({"COMDEV::ReadComByHeader", 5, 10, -1, -1}, buffer, size, unread))
        return decided;

    int length = 0;
    for (;;) {
        while (unread > 0 && ringAt(0) != 0x7F) {
            drop(1);
            --unread;
        }
        if (unread == 0)
            return -2;
        if (unread < 2)
            return -5;
        length = ringAt(1) + 3;
        if (length <= size)
            break;
        // A frame the buffer cannot take would be dropped anyway; waiting for all of it
        // (line noise after a start byte, mostly) would hold up the frames behind it.
        drop(1);
        --unread;
    }
    if (unread < length)
        return -5;
    if (ringAt(length - 1) != 0xCF) {
        drop(length);
        return -3;
    }
    return copyOut(buffer, length);
}

int COM_SndCmdPkg(COMDEV* device, const void* frame, unsigned char* answer, int length)
{
    static const char tag[] = "COM_SndCmdPkg";
    if (device == nullptr || frame == nullptr || answer == nullptr)
        return -11;
    const int written = device->WriteCom(frame, length);
    if (written <= 0)
        return 1;
    WriteLog(tag, 6, "com snd pkg write (%s) ok", LogHex(frame, written));

    const int start = GetDayMilliseconds();
    unsigned seen = device->ArrivalCount();
    for (;;) {
        // The pause between looks ends early when bytes arrive.
        device->WaitForArrival(seen, kAnswerPollMs);
        seen = device->ArrivalCount();
        const int got = device->ReadComByHeader(answer, kAnswerSize);
        if (got > 0) {
            WriteLog(tag, 6, "com snd pkg read (%s)", LogHex(answer, got));
            return 0;
        }
        if (GetElapsedMilliseconds(start) > kAnswerWaitMs)
            return 1;
    }
}

int Com_Write(COMDEV* device, const void* frame, int length)
{
    static const char tag[] = "Com_Write";
    if (device == nullptr || frame == nullptr)
        return -11;
    const unsigned char* s = static_cast<const unsigned char*>(frame);
    unsigned char r[kAnswerSize];
    std::memset(r, 0, sizeof r);
    if (COM_SndCmdPkg(device, frame, r, length) != 0) {
        WriteLog(tag, 3, "com_write (%s) failed", LogHex(frame, length));
        return 1;
    }
    WriteLog(tag, 6, "com_write (%s) ok", LogHex(frame, length));
    WriteLog(tag, 6, "read again to check contant(%s)",
             LogHex(r, std::min(length + 1, kAnswerSize)));

    // The answer echoes the request's start, fixed bytes, command and first two parameter
    // bytes around its own type and status. A request too short to hold them, or an answer
    // whose end lies past the buffer, is no match.
    const int len = r[1];
    if (length < 12 || len + 2 >= kAnswerSize)
        return 1;
    if (r[0] != s[0] || std::memcmp(r + 2, s + 2, 6) != 0 || r[8] != s[8] || r[9] != 0xA1 ||
        r[10] != 0x00 || r[11] != s[10] || r[12] != s[11] || r[len + 2] != 0xCF)
        return 1;

    unsigned sum = 0;
    for (int i = 1; i <= len; ++i)
        sum += r[i];
    sum &= 0xFF;
    WriteLog(tag, 6, " CHeckSum(%d)=?acRcvBuf(%d)", int(sum), int(r[len + 1]));
    return sum == r[len + 1] ? 0 : 1;
}
