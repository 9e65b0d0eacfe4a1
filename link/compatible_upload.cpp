// The compatible family's list upload: one frame per payload, written a byte at a time at
// the pace the display can take. The family never answers, so only the writes can fail.

#include "common/hex_format.h"
#include "common/log.h"
#include "link/compatible_upload.h"
#include "link/display_protocol.h"
#include "link/handover.h"
#include "link/link_manager.h"
#include "platform/thread.h"

#include <cstring>

Ra2Ra3ByteWriter g_ra2Ra3ByteWriter = Ra2Ra3Com_Write;

namespace {

constexpr int kFrameBufferSize = 256;
constexpr int kMaxPayloadBytes = kFrameBufferSize - 12;
constexpr int kByteTries = 3;

// AA 55, LEN (payload + 6, low byte first), header 00 02 00 03, payload, sum of the bytes
// from LEN to the end of the payload (low byte first), 55 AA. Returns the frame length.
int BuildUploadFrame(unsigned char (&frame)[kFrameBufferSize], const CharList& payload)
{
    static const unsigned char kHeader[] = {0x00, 0x02, 0x00, 0x03};
    std::memset(frame, 0, kFrameBufferSize);
    const int len = payload.size() + 6;
    frame[0] = 0xAA;
    frame[1] = 0x55;
    frame[2] = static_cast<unsigned char>(len & 0xFF);
    frame[3] = static_cast<unsigned char>((len >> 8) & 0xFF);
    std::memcpy(frame + 4, kHeader, sizeof kHeader);
    if (!payload.isEmpty())
        std::memcpy(frame + 8, payload.constData(), static_cast<size_t>(payload.size()));
    unsigned sum = 0;
    for (int i = 2; i <= len + 1; ++i)
        sum += frame[i];
    frame[len + 2] = static_cast<unsigned char>(sum & 0xFF);
    frame[len + 3] = static_cast<unsigned char>((sum >> 8) & 0xFF);
    frame[len + 4] = 0x55;
    frame[len + 5] = 0xAA;
    return len + 6;
}

// A frame with a byte missing would reach the display corrupt, so a byte that does not go
// is tried again before the entry is given up.
bool WriteByte(COMDEV* device, unsigned char byte)
{
    for (int attempt = 0; attempt < kByteTries; ++attempt) {
        if (g_ra2Ra3ByteWriter(device, &byte, 1) == 0) {
            WriteLog("Ops_WriteRa2Ra3Files", 6, "START SENDE SNDBUF TO UART BY BYTE[%d] (0x%02x)", 1, byte);
            platform::sleepMs(10);
            return true;
        }
        platform::sleepMs(1);
    }
    return false;
}

// Index of the first payload too long for a frame, or -1.
int FindOversizedPayload(const AppListHandover& handover)
{
    for (int i = 0; i < handover.count; ++i) {
        if (handover.names.value(i).size() > kMaxPayloadBytes)
            return i;
    }
    return -1;
}

} // namespace

int Ops_WriteRa2Ra3Files(COMDEV* device)
{
    if (device == nullptr) {
        WriteLog("Ops_WriteRa2Ra3Files", 6, "++++++++Com dev not found++++++\n");
        return -11;
    }
    // The list as handed over when the upload starts; a later hand-over waits its turn:
    // its request stays raised (OPS_EndListRequest) and the next pass sends it.
    const auto handover = g_appListHandover.load();
    g_transferHandover = handover->sequence;

    // Refused before anything goes out: the display keeps its whole list rather than
    // getting the clear payload and only part of the new one.
    const int oversized = FindOversizedPayload(*handover);
    if (oversized >= 0) {
        WriteLog("Ops_WriteRa2Ra3Files", 3, "payload[%d] has %d bytes, a frame holds %d: nothing sent", oversized,
                 handover->names.value(oversized).size(), kMaxPayloadBytes);
        g_transferStatus = -100;
        PUB_SS->PostFileNameTooLong();
        return -100;
    }

    g_totalPkgNum = handover->count;
    PUB_SS->PostTotalPkgNum(g_totalPkgNum, handover->sequence);
    WriteLog("Ops_WriteRa2Ra3Files", 6, "PUB_SS->>PostTotalPkgNum: (%d)", g_totalPkgNum);
    g_currentPkgNum = 0;
    platform::sleepMs(1000);
    PUB_SS->PostTotalPkgNum(g_totalPkgNum, handover->sequence);

    for (int i = 0; i < g_totalPkgNum; ++i) {
        unsigned char frame[kFrameBufferSize];
        const int length = BuildUploadFrame(frame, handover->names.value(i));
        WriteLog("Ops_WriteRa2Ra3Files", 6, "===Snder data to uart(%d)[%s]", length, FormatHex(frame, length));

        bool whole = true;
        for (int b = 0; b < length && whole; ++b)
            whole = WriteByte(device, frame[b]);
        WriteLog("Ops_WriteRa2Ra3Files", 6, "===================SENDER END==========================");

        if (!whole) {
            g_transferStatus = -100;
            WriteLog("Ops_WriteRa2Ra3Files", 6, "======Ra2 Ra3 Write status(%d)===== ", g_transferStatus);
            g_totalPkgNum = 0;
            return -100;
        }
        PUB_SS->PostCurrentPkgNum(++g_currentPkgNum, handover->sequence);
        WriteLog("Ops_WriteRa2Ra3Files", 6, "PUB_SS->>PostCurrentPkgNum: (%d)\n", g_currentPkgNum);
        platform::sleepMs(100);
    }

    g_currentPkgNum = 0;
    g_totalPkgNum = 0;
    // Emptied only if the user interface has not handed over a newer list meanwhile; the
    // emptied list is still the hand-over this upload served.
    g_appListHandover.replaceIfUnchanged(
        handover, AppListHandover{0, QList<CharList>(), handover->contents, handover->sequence});
    g_transferStatus = 0;
    return 0;
}
