/*
 * Builds the compatible family's handshake frame once, on first use, and keeps it for the life of
 * the process. The answer check compares a received frame's fixed bytes and payload against that
 * frame. TakeCompatibleFrame logs each frame that a compatible read returns and, on the answer,
 * sets g_handshakePending to -1, which callers read as success.
 */
#include "link/compatible_handshake.h"

#include "common/hex_format.h"
#include "common/log.h"
#include "link/handover.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kPayloadOffset = 8;
constexpr int kPayloadSize = 20;

static_assert(sizeof(kHandshakeWord) - 1 == 5, "the identification word has five letters");
static_assert(kPayloadSize == 4 * (sizeof(kHandshakeWord) - 1), "four digits per letter");

std::array<unsigned char, kHandshakeFrameSize> buildHandshake()
{
    std::array<unsigned char, kHandshakeFrameSize> frame{};
    const unsigned char head[] = {0xAA, 0x55, 0x1A, 0x00, 0x00, 0x02, 0x00, 0x03};
    std::memcpy(frame.data(), head, sizeof head);
    char digits[kPayloadSize + 1];
    // Each letter becomes four lower-case hexadecimal digits, so 'h' (0x68) becomes 0068. The
    // terminator snprintf writes lands one past each group and is never copied into the frame.
    for (int i = 0; i < 5; ++i)
        std::snprintf(digits + 4 * i, 5, "%04x", static_cast<unsigned char>(kHandshakeWord[i]));
    std::memcpy(frame.data() + kPayloadOffset, digits, kPayloadSize);
    unsigned sum = 0;
    // The checksum covers bytes 2 to 27: LEN, the header and the 20 digits.
    for (int i = 2; i < kPayloadOffset + kPayloadSize; ++i)
        sum += frame[i];
    frame[28] = static_cast<unsigned char>(sum & 0xFF);
    frame[29] = static_cast<unsigned char>((sum >> 8) & 0xFF);
    frame[30] = 0x55;
    frame[31] = 0xAA;
    return frame;
}

} // namespace

const std::array<unsigned char, kHandshakeFrameSize>& HandshakeFrame()
{
    static const std::array<unsigned char, kHandshakeFrameSize> frame = buildHandshake();
    return frame;
}

bool IsHandshakeAnswer(const unsigned char* frame, int length)
{
    if (frame == nullptr || length < kHandshakeFrameSize)
        return false;
    // The answer's header differs from the request's at byte 5, which holds 10 instead of 02.
    return frame[0] == 0xAA && frame[1] == 0x55 && frame[5] == 0x10 && frame[6] == 0x00 &&
           frame[7] == 0x03 &&
           std::memcmp(frame + kPayloadOffset, HandshakeFrame().data() + kPayloadOffset, kPayloadSize) == 0 &&
           frame[30] == 0x55 && frame[31] == 0xAA;
}

bool TakeCompatibleFrame(const char* tag, const unsigned char* frame, int length)
{
    WriteLog(tag, 6, "===>ReadRa2Ra3ComByHeader status:[%d]\n", length);
    WriteLog(tag, 6, "===>Get Android data through serial port (%d)[%s]\n", length,
             FormatHex(frame, static_cast<unsigned>(length)));
    if (!IsHandshakeAnswer(frame, length))
        return false;
    g_handshakePending.store(-1, std::memory_order_release);
    WriteLog(tag, 6, "===>Get Android Handshake return success\n");
    return true;
}
